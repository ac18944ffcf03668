/*
 * Implements a simulated sound device with its own clock thread, started in the constructor and
 * joined in the destructor. write fills a bounded byte deque under m_mutex. At each period
 * boundary, counted from m_origin, the clock thread takes one period from the front of the deque,
 * pads it with zeros when it is short, and hands it to play() under m_outputMutex. play() feeds
 * the file, the tap, the in-memory capture and the counters. m_clockGeneration lets a restart or
 * stop cut short a wait computed for an older clock. Closing records when silence began, and the
 * next open plays zeros for that closed time in the old format before it records a segment for the
 * new one.
 */
#include "DeviceCaptureSink.h"

#include <algorithm>

namespace {

// Never less than one frame, so a tiny period still yields a nonempty period and buffer; 10 ms at
// 44100 Hz gives 441 frames.
std::int64_t framesIn(std::chrono::milliseconds length, int sampleRate) {
    return std::max<std::int64_t>(1, length.count() * sampleRate / 1000);
}

}  // namespace

// m_clock is declared last, so every other member is constructed before the thread starts using
// them.
DeviceCaptureSink::DeviceCaptureSink(Options options)
    : m_options(std::move(options)), m_clock([this] { runClock(); }) {}

// m_quit is set under the lock and all waiters are notified, so the clock thread wakes from
// whichever wait it is in. The join must finish before the members it reads are destroyed.
DeviceCaptureSink::~DeviceCaptureSink() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_clock.join();
}

void DeviceCaptureSink::setTap(Tap tap) {
    std::lock_guard output(m_outputMutex);
    m_tap = std::move(tap);
}

std::vector<std::uint8_t> DeviceCaptureSink::captured() const {
    std::lock_guard output(m_outputMutex);
    return m_captured;
}

std::vector<DeviceCaptureSink::Segment> DeviceCaptureSink::segments() const {
    std::lock_guard output(m_outputMutex);
    return m_segments;
}

std::int64_t DeviceCaptureSink::starvedPeriods() const {
    std::lock_guard output(m_outputMutex);
    return m_starvedPeriods;
}

std::int64_t DeviceCaptureSink::zeroFramesInserted() const {
    std::lock_guard output(m_outputMutex);
    return m_zeroFrames;
}

std::optional<AudioFormat> DeviceCaptureSink::open(const AudioFormat& wanted, QString* error) {
    if (wanted.sampleRate <= 0 || wanted.channels <= 0) {
        if (error != nullptr) *error = QStringLiteral("no audio format to open");
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    // Opening while already open stops the clock as close would, so the gap counts as silence.
    // Stopping happens before m_outputMutex is taken, which keeps the lock order.
    if (m_open) stopLocked();
    std::lock_guard output(m_outputMutex);
    if (!m_options.outputFile.isEmpty() && !m_output.isOpen()) {
        m_output.setFileName(m_options.outputFile);
        if (!m_output.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (error != nullptr)
                *error = QStringLiteral("cannot write %1").arg(m_options.outputFile);
            return std::nullopt;
        }
    }
    const Clock::time_point now = Clock::now();
    // m_format is still the old format here, so the silence is played in it. Before the first
    // samples, no time is accounted for.
    if (m_started) playSilenceSince(now);
    // A format that never played leaves no segment.
    if (!m_segments.empty() && m_segments.back().firstFrame == m_playedFrames)
        m_segments.pop_back();
    // A new segment is added only when the format changes. Example: A plays, B is opened, then A
    // is reopened before any of B plays. B's segment is popped above, the last segment is A again,
    // and nothing is pushed.
    if (m_segments.empty() || !(m_segments.back().format == wanted))
        m_segments.push_back({wanted, m_playedFrames, m_playedBytes});
    m_format = wanted;
    // At 48000 Hz with 4 bytes per frame and the default options, a period is 480 frames (1920
    // bytes) and the buffer 38400 bytes.
    m_periodBytes = framesIn(m_options.period, wanted.sampleRate) * wanted.bytesPerFrame();
    // The buffer is never smaller than one period.
    m_bufferBytes = std::max(m_periodBytes, framesIn(m_options.bufferLength, wanted.sampleRate) *
                                                wanted.bytesPerFrame());
    m_open = true;
    m_paused = false;
    m_interrupted = false;
    // Once the listener has heard anything, the time from here to the next
    // samples is silence too.
    if (m_started) startClockLocked(now);
    return wanted;
}

// Caller holds both mutexes. Closed time becomes frames at the old rate, played in chunks of at
// most one buffer length from one reused zero block. For example, 250 ms at 48000 Hz gives 12000
// frames: 9600, then 2400. These count as inserted zeros but not as starved periods.
void DeviceCaptureSink::playSilenceSince(Clock::time_point now) {
    const auto closedFor =
        std::chrono::duration_cast<std::chrono::microseconds>(now - m_silentSince).count();
    std::int64_t frames = std::max<std::int64_t>(0, closedFor) * m_format.sampleRate / 1000000;
    const std::int64_t chunkFrames = framesIn(m_options.bufferLength, m_format.sampleRate);
    const std::vector<std::uint8_t> zeros(
        std::size_t(std::min(frames, chunkFrames) * m_format.bytesPerFrame()), 0);
    while (frames > 0) {
        const std::int64_t chunk = std::min(frames, chunkFrames);
        play(zeros.data(), chunk * m_format.bytesPerFrame(), m_format, chunk, false);
        frames -= chunk;
    }
}

// A restart counts ticks from a new origin. The generation bump and notify make a clock thread
// waiting on an older deadline recompute it.
void DeviceCaptureSink::startClockLocked(Clock::time_point origin) {
    m_running = true;
    m_origin = origin;
    m_ticks = 0;
    ++m_clockGeneration;
    m_changed.notify_all();
}

void DeviceCaptureSink::stopClockLocked() {
    m_running = false;
    ++m_clockGeneration;
    m_changed.notify_all();
}

// If the clock ran, silence begins at the end of the last played period, so the unplayed rest is
// counted as closed time. Otherwise it begins now.
void DeviceCaptureSink::stopLocked() {
    // What the clock has not played is dropped, and silence starts where it stopped.
    if (m_started) m_silentSince = m_running ? m_origin + m_options.period * m_ticks : Clock::now();
    stopClockLocked();
    m_buffer.clear();
    m_open = false;
}

// Copies in pieces as room appears. The first copy starts the clock unless paused, so the clock's
// origin is the arrival of the first samples.
bool DeviceCaptureSink::write(const std::uint8_t* data, std::int64_t frames) {
    std::unique_lock lock(m_mutex);
    const std::int64_t bytes = frames * m_format.bytesPerFrame();
    std::int64_t done = 0;
    while (m_open && !m_interrupted && !m_outputFailed && done < bytes) {
        m_changed.wait(lock, [&] {
            return m_interrupted || !m_open || std::int64_t(m_buffer.size()) < m_bufferBytes;
        });
        if (m_interrupted || !m_open) break;
        const std::int64_t room =
            std::min(bytes - done, m_bufferBytes - std::int64_t(m_buffer.size()));
        m_buffer.insert(m_buffer.end(), data + done, data + done + room);
        done += room;
        if (!m_started) {
            m_started = true;
            if (!m_paused) startClockLocked(Clock::now());
        }
    }
    // A partly copied block answers false, although the copied part stays buffered and will play.
    return m_open && !m_interrupted && !m_outputFailed && done == bytes;
}

// While stopped, it waits for any notify. While running, it waits for the next tick's deadline,
// counted from m_origin so late wakeups do not drift. A quit or generation change ends the wait
// early, and the loop re-reads the state.
void DeviceCaptureSink::runClock() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_running) {
            m_changed.wait(lock);
            continue;
        }
        const std::uint64_t generation = m_clockGeneration;
        const Clock::time_point due = m_origin + m_options.period * (m_ticks + 1);
        if (m_changed.wait_until(lock, due,
                                 [&] { return m_quit || m_clockGeneration != generation; }))
            continue;
        ++m_ticks;
        const std::int64_t taken =
            std::min<std::int64_t>(std::int64_t(m_buffer.size()), m_periodBytes);
        // Example: with a 1920-byte period and 480 bytes buffered, 480 are taken. missing is 1440
        // / 4 = 360 frames, and the period counts as starved.
        std::vector<std::uint8_t> period(std::size_t(m_periodBytes), 0);
        std::copy_n(m_buffer.begin(), taken, period.begin());
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + taken);
        const AudioFormat format = m_format;
        // Held across the hand-over so a reopen's silence cannot overtake this period.
        std::unique_lock output(m_outputMutex);
        // Releasing m_mutex before play lets writers refill while the file and tap are fed. Taking
        // m_outputMutex first keeps the lock order.
        lock.unlock();
        m_changed.notify_all();
        const std::int64_t missing = (m_periodBytes - taken) / format.bytesPerFrame();
        play(period.data(), m_periodBytes, format, missing, missing > 0);
        output.unlock();
        lock.lock();
    }
}

// Caller holds m_outputMutex. A failed file write sets m_outputFailed, so later writes answer
// false, yet this block still counts as played.
void DeviceCaptureSink::play(const std::uint8_t* data, std::int64_t bytes,
                             const AudioFormat& format, std::int64_t zeroFrames, bool starved) {
    if (m_output.isOpen() && m_output.write(reinterpret_cast<const char*>(data), bytes) != bytes)
        m_outputFailed = true;
    if (m_tap) m_tap(data, bytes, format);
    if (m_options.keepCaptured) m_captured.insert(m_captured.end(), data, data + bytes);
    m_playedFrames += bytes / format.bytesPerFrame();
    m_playedBytes += bytes;
    m_zeroFrames += zeroFrames;
    if (starved) ++m_starvedPeriods;
}

// Pausing stops the clock without marking any silence. Resuming restarts it from now with zero
// ticks, so paused time plays nothing; the clock restarts only if the sink is open and has
// started.
void DeviceCaptureSink::pause(bool paused) {
    std::lock_guard lock(m_mutex);
    m_paused = paused;
    if (paused && m_running) stopClockLocked();
    if (!paused && m_open && m_started && !m_running) startClockLocked(Clock::now());
}

// Counts only buffered bytes, not a period already handed to play().
std::int64_t DeviceCaptureSink::latencyFrames() const {
    std::lock_guard lock(m_mutex);
    return m_format.bytesPerFrame() == 0 ? 0
                                         : std::int64_t(m_buffer.size()) / m_format.bytesPerFrame();
}

// Returns once the buffer is empty. Taking m_outputMutex then waits for a period still inside
// play() before the flush.
void DeviceCaptureSink::drain() {
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_buffer.empty() || m_interrupted || !m_open; });
    }
    std::lock_guard output(m_outputMutex);
    if (m_output.isOpen()) m_output.flush();
}

// The file is flushed but left open, so the next open appends to it.
void DeviceCaptureSink::close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_open) stopLocked();
    }
    std::lock_guard output(m_outputMutex);
    if (m_output.isOpen()) m_output.flush();
}

// Writers waiting for room are woken, and the clock plays starved periods until new samples
// arrive.
void DeviceCaptureSink::discard() {
    {
        std::lock_guard lock(m_mutex);
        m_buffer.clear();
    }
    m_changed.notify_all();
}

// The flag stays set until the next open clears it.
void DeviceCaptureSink::interrupt() {
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
    }
    m_changed.notify_all();
}

QString DeviceCaptureSink::name() const {
    return m_options.outputFile.isEmpty()
               ? QStringLiteral("device-capture")
               : QStringLiteral("device-capture to ") + m_options.outputFile;
}
