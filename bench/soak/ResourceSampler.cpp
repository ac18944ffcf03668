/*
 * A thread started by the constructor samples this process and the vesk-cli and web-engine
 * processes below it about once a second, appending one point per process to a series kept by pid.
 * It also watches the main thread: heartbeat() stamps the time, and the first time a sample finds
 * the stamp older than hangAfter it prints a warning and calls onHang. mark() adds timed labels;
 * series() and marks() return copies under the mutex, and the destructor stops and joins the
 * thread.
 */
#include "ResourceSampler.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// What the soak watches of a process below the window: "web:<type>" for the
// web engine's, "vesk-cli", or nothing (the service, the bus).
QString kindOf(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> words = file.readAll().split('\0');
    // By the command, not the program file: a rebuild while it runs renames that "(deleted)".
    if (!words.isEmpty() && words.first().endsWith("/vesk-cli")) return QStringLiteral("vesk-cli");
    if (words.isEmpty() || !words.first().contains("QtWebEngineProcess")) return {};
    for (const QByteArray& word : words)
        if (word.startsWith("--type="))
            return QStringLiteral("web:") + QString::fromUtf8(word.mid(7));
    return QStringLiteral("web");
}

}  // namespace

ResourceSampler::ResourceSampler(std::chrono::seconds hangAfter, std::function<void()> onHang)
    : m_hangAfter(hangAfter), m_onHang(std::move(onHang)), m_thread([this] { run(); }) {}

ResourceSampler::~ResourceSampler() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

double ResourceSampler::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void ResourceSampler::heartbeat() {
    m_lastBeat = seconds();
}

void ResourceSampler::mark(const QString& what) {
    std::lock_guard lock(m_mutex);
    m_marks.append({seconds(), what});
}

QList<ProcessSeries> ResourceSampler::series() const {
    std::lock_guard lock(m_mutex);
    return m_series;
}

QList<SoakMark> ResourceSampler::marks() const {
    std::lock_guard lock(m_mutex);
    return m_marks;
}

QList<ProcessSeries> ResourceSampler::sampleNow() {
    QList<ProcessSeries> now;
    const auto add = [&now](pid_t pid, const QString& kind) {
        if (const std::optional<ProcessSample> sample = sampleProcess(pid))
            now.append({pid, kind, {{0, *sample}}});
    };
    add(::getpid(), QStringLiteral("window"));
    for (const pid_t pid : descendantsOf(::getpid()))
        if (const QString kind = kindOf(pid); !kind.isEmpty()) add(pid, kind);
    return now;
}

void ResourceSampler::record(double at) {
    // /proc is read before the lock is taken, so mark() and the getters are not held up by it. A
    // pid not yet known starts a new series; one that has gone keeps its points.
    const QList<ProcessSeries> now = sampleNow();
    std::lock_guard lock(m_mutex);
    for (const ProcessSeries& process : now) {
        auto known = std::find_if(m_series.begin(), m_series.end(),
                                  [&](const ProcessSeries& s) { return s.pid == process.pid; });
        if (known == m_series.end())
            known = m_series.insert(m_series.end(), {process.pid, process.kind, {}});
        known->points.append({at, process.points.first().sample});
    }
}

void ResourceSampler::run() {
    heartbeat();
    bool hangTold = false;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        const double at = seconds();
        record(at);
        // hangTold makes the warning and onHang fire once per run.
        if (!hangTold && at - m_lastBeat > double(m_hangAfter.count())) {
            hangTold = true;
            std::fprintf(stderr, "soak: the main thread has not moved for %.0f s\n",
                         at - m_lastBeat);
            if (m_onHang) m_onHang();
        }
        lock.lock();
        // The next whole second since m_start: a sample at 3.4 s waits until 4 s, and the
        // predicate ends the wait early when the destructor sets m_stopping.
        const auto next = m_start + std::chrono::seconds(qint64(at) + 1);
        m_wake.wait_until(lock, next, [this] { return m_stopping; });
    }
}
