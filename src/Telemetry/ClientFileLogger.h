#pragma once
// The log buffer: records that are not sent at once, kept newest first in
// memory and, once enough changes have piled up (or enough time has
// passed), in "debug.plist"; uploaded to the log collector in one request
// some time after start, then dropped from memory and file alike, so each
// is sent once. A failed upload keeps them for the next start. One buffer
// serves every user (each record names its own), and what is still in
// memory when the buffer goes is written, so nothing is lost between runs.
//
// Every operation runs on the buffer's own serial work queue (a thread with
// an event loop); log() may be called from any thread and only queues. The
// upload blocks that queue, never the caller, for at most its time-out.

#include <QObject>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

class QTimer;

class ClientFileLogger {
public:
    struct Environment {
        std::function<QString()> logFileDirectory;  // holds "debug.plist"
        int weightTickMs = 30'000;                  // a waiting change gains 5 this often
        int uploadTimeoutMs = 10'000;
        // Buffer files an earlier version kept per user: their records join
        // the buffer when it first loads, and the files go.
        std::function<QStringList()> formerLogFiles = {};
    };

    explicit ClientFileLogger(Environment environment);
    ~ClientFileLogger();  // writes what is not yet in the file, stops the work queue
    ClientFileLogger(const ClientFileLogger&) = delete;
    ClientFileLogger& operator=(const ClientFileLogger&) = delete;

    // The process's buffer, as start-up installed it.
    static ClientFileLogger& instance();

    QString logFilePath() const;
    // Sets the threshold and loads the logs an earlier run left in the file
    // (behind any logged before).
    void setWriteToDiskThreshold(int threshold, bool debugMode);
    void setServerUrl(const QString& url);
    // Adds one log text (the base64 of an envelope); empty bytes add nothing.
    void log(const QByteArray& bytes);
    // Uploads the stored logs once, `seconds` from now.
    void sendLogAfterDelay(int seconds);
    void startSendLog();

    // For tests and for quitting: waits until everything queued so far has run.
    void sync();
    QStringList logsInMemory();
    int writeToDiskWeight();

private:
    void onQueue(std::function<void()> work);
    void onQueueAndWait(const std::function<void()>& work);
    void writeOneLog(const QString& text);
    void setWeight(int weight);
    void loadStoredLogs();
    bool flush();  // false: the file could not be written, and the records wait in memory
    void removeLog();

    Environment m_environment;
    QThread m_thread;
    std::unique_ptr<QObject> m_context;  // lives on m_thread; queued work runs there
    // Touched only on the work queue.
    QStringList m_logs;
    QString m_serverUrl;
    int m_weight = 0;
    int m_threshold = 10;
    bool m_loaded = false;  // the file's logs are in m_logs
    QTimer* m_tick = nullptr;
};
