#pragma once
// The log manager: takes client log records from any thread and, on its own
// worker thread, wraps each in the collector's envelope and sends it at once
// (real-time records) or hands it to the log buffer. Records leave in the
// order they came; the worker is the only thread that sends.
//
// Nothing here blocks a producer or loses a record without a word: when
// `capacity` records are already waiting, a new one is dropped, counted
// (droppedRecords) and warned about once per run of drops; a real-time
// record the collector does not take (down, refusing, slower than the
// time-out) goes to the log buffer instead, for its next upload; stop()
// hands whatever is still queued to the log buffer too.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "LogRecord.h"

class LogManager {
public:
    struct Environment {
        QString uploadUrl;      // "http://<log host>/music.yl?iscompress="
        QString mobileApiHost;  // "http://host": the server of an error record that names none
        // What the envelope says of client and device; called on the producer's thread.
        std::function<LogHeaderFields()> headerFields;
        // The log buffer's `log` (base64 of the envelope and its zero byte); any thread.
        std::function<void(const QByteArray& base64)> buffer;
        // Run on the worker before it takes the first record.
        std::function<void()> onStart;
        std::chrono::milliseconds sendTimeout{5000};
        std::size_t capacity = 1024;
    };

    explicit LogManager(Environment environment);
    ~LogManager();  // stop()
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    // The process's manager, as start-up installed it.
    static LogManager& instance();

    // Starts the worker; returns once it is ready. Records written before
    // wait in the queue.
    void start();
    // Finishes the record in hand, hands the rest to the log buffer, joins.
    void stop();

    // Queues a record whose text is "|NAME:value…"; false when it is not
    // sent (kind 0 or filtered out, text too long, queue full).
    bool WriteLog(const QString& server, int kind, int subCode, bool realtime,
                  const QString& description, const QString& uploadUrl, const QString& text);
    bool WriteRealtimeLog(const QString& server, int kind, int subCode, const QString& description,
                          const QString& uploadUrl, const QString& text);

    std::uint64_t droppedRecords() const { return m_dropped; }
    std::uint64_t handledRecords() const { return m_handled; }
    // The envelopes handed to the log buffer so far (sent later).
    std::uint64_t bufferedRecords() const { return m_buffered; }

private:
    void run();
    void handle(LogRecord& record);
    bool send(const LogRecord& record, const QByteArray& envelope) const;
    void toBuffer(const QByteArray& envelope);
    void drop(const char* why, int kind);

    Environment m_environment;
    std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::deque<std::unique_ptr<LogRecord>> m_queue;
    std::thread m_worker;
    bool m_running = false;
    bool m_inDropRun = false;
    QString m_serverAddresses;  // of the last error record's server; worker only
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_handled{0};
    std::atomic<std::uint64_t> m_buffered{0};
};
