/*
 * Every 500 ms, while a transfer runs, the byte count is sampled and the rate is taken over about
 * the last 2 s; the tick also notes whether the playing position has moved. Playback counts as
 * waiting when the player means to play, less than 2 s of audio lies ahead and the position has
 * stood for 1 s. start() resets everything for a new track; stop() halts the ticks and clears what
 * is shown.
 */
#include "StreamWatch.h"

namespace {

constexpr int kTickMs = 500;
constexpr qint64 kRateWindowMs = 2000;
// A position standing this long with little audio ahead is a wait the listener hears.
constexpr qint64 kStillBeforeWaitingMs = 1000;
constexpr double kLittleAheadSeconds = 2.0;
constexpr double kMovedSeconds = 0.05;

}  // namespace

StreamWatch::StreamWatch(Readings readings, QObject* parent)
    : QObject(parent), m_readings(std::move(readings)) {
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &StreamWatch::tick);
}

QString StreamWatch::rateText(double bytesPerSecond) {
    if (bytesPerSecond >= 1'000'000) return QString::asprintf("%.2fMB/s", bytesPerSecond / 1e6);
    // Zero and negative rates both read "0KB/s"; at 1,000,000 and above the unit is MB.
    if (bytesPerSecond <= 0) return QStringLiteral("0KB/s");
    return QString::asprintf("%.2fKB/s", bytesPerSecond / 1e3);
}

void StreamWatch::start() {
    m_samples.clear();
    m_clock.start();
    m_lastPosition = -1;
    m_stillSince.invalidate();
    setWaiting(Waiting::No);
    speed.set(QStringLiteral("0KB/s"));
    m_timer.start();
}

void StreamWatch::stop() {
    m_timer.stop();
    setWaiting(Waiting::No);
    speed.set(QStringLiteral("0KB/s"));
}

void StreamWatch::tick() {
    const qint64 now = m_clock.elapsed();
    const bool transferring = m_readings.transferring();
    if (transferring) {
        m_samples.push_back({now, m_readings.bytesPresent()});
        // At least two samples are kept. With samples at 0..2500 ms, only 0 is dropped, giving a
        // 2000 ms span; bytes from 1,000,000 to 3,000,000 give "1.00MB/s".
        while (m_samples.size() > 2 && now - m_samples.front().atMs > kRateWindowMs)
            m_samples.pop_front();
        const Sample& first = m_samples.front();
        const Sample& last = m_samples.back();
        const qint64 spanMs = last.atMs - first.atMs;
        if (spanMs > 0)
            speed.set(rateText(double(last.bytes - std::min(first.bytes, last.bytes)) * 1000.0 /
                               double(spanMs)));
    } else {
        m_samples.clear();
        speed.set(QStringLiteral("0KB/s"));
    }

    const double position = m_readings.positionSeconds();
    // Drift of 0.05 s or less does not count as movement, while any step backward, such as a seek,
    // does.
    if (m_lastPosition < 0 || position - m_lastPosition > kMovedSeconds ||
        position < m_lastPosition) {
        m_lastPosition = position;
        m_stillSince.start();
    }
    const bool starved = transferring && m_readings.playing() &&
                         m_readings.bufferedSeconds() - position < kLittleAheadSeconds &&
                         m_stillSince.isValid() && m_stillSince.elapsed() >= kStillBeforeWaitingMs;
    if (!starved) {
        setWaiting(Waiting::No);
        return;
    }
    setWaiting(m_readings.recovering() ? Waiting::Reconnecting : Waiting::Buffering);
    waitedSeconds.set(m_waitingSince.elapsed() / 1000);
}

void StreamWatch::setWaiting(Waiting now) {
    if (now == waiting.get()) return;
    // Waiting is counted from when the position stopped, so waitedSeconds already includes the
    // first second.
    if (now != Waiting::No && waiting.get() == Waiting::No) m_waitingSince = m_stillSince;
    if (now == Waiting::No) waitedSeconds.set(0);
    waiting.set(now);
}
