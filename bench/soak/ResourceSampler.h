#pragma once
// Samples, once a second on a thread of its own, what this process (the
// window), its web engine processes and any vesk-cli below it hold: RSS,
// private memory, threads, fds and timer fds. Also the soak's watchdog: when
// the main thread's heartbeat stops for too long, `onHang` runs on the
// sampling thread. Thread-safe; the destructor stops and joins the thread.

#include <QList>
#include <QString>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "ProcessSample.h"

struct SamplePoint {
    double seconds = 0;  // since the sampler started
    ProcessSample sample;
};

struct ProcessSeries {
    pid_t pid = 0;
    QString kind;  // "window", "web:<type>" or "vesk-cli"
    QList<SamplePoint> points;
};

struct SoakMark {
    double seconds = 0;
    QString what;
};

class ResourceSampler {
public:
    ResourceSampler(std::chrono::seconds hangAfter, std::function<void()> onHang);
    ~ResourceSampler();
    ResourceSampler(const ResourceSampler&) = delete;
    ResourceSampler& operator=(const ResourceSampler&) = delete;

    double seconds() const;
    void heartbeat();  // main thread, at least every few seconds
    void mark(const QString& what);

    QList<ProcessSeries> series() const;
    QList<SoakMark> marks() const;
    // The processes sampled now, by kind; taken at once, not from the series.
    static QList<ProcessSeries> sampleNow();

private:
    void run();
    void record(double at);

    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    const std::chrono::seconds m_hangAfter;
    std::function<void()> m_onHang;
    std::atomic<double> m_lastBeat{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    QList<ProcessSeries> m_series;
    QList<SoakMark> m_marks;
    std::thread m_thread;
};
