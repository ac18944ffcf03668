/*
 * Implements the test sink's two modes. Unpaced, every write counts as heard at once and returns
 * immediately. Paced, a simulated device clock advances with steady_clock, and write sleeps until
 * no more than kBufferMs of audio is ahead of it. The clock is a frame count taken at a start
 * instant; pause folds the elapsed time into that count, so paused time is never counted. open
 * resets the clock for each new format, and the output file is opened in append mode, so several
 * plays accumulate in one file.
 */
#include "CaptureSink.h"

#include <algorithm>
#include <thread>

namespace {
// A paced capture keeps this much audio "in the device", like a real one.
constexpr std::int64_t kBufferMs = 100;
}  // namespace

CaptureSink::CaptureSink(bool paced, QString outputFile)
    : m_paced(paced), m_outputPath(std::move(outputFile)) {}

void CaptureSink::setTap(Tap tap) {
    m_tap = std::move(tap);
}

AudioFormat CaptureSink::format() const {
    std::lock_guard lock(m_mutex);
    return m_format;
}

// Answers wanted unchanged; it fails only when the output file cannot be opened.
std::optional<AudioFormat> CaptureSink::open(const AudioFormat& wanted, QString* error) {
    std::lock_guard lock(m_mutex);
    m_format = wanted;
    m_framesWritten = 0;
    m_clockFrames = 0;
    m_paused = false;
    m_clockStart = std::chrono::steady_clock::now();
    // The isOpen check keeps a second open without a close from reopening the file.
    if (!m_outputPath.isEmpty() && !m_output.isOpen()) {
        m_output.setFileName(m_outputPath);
        if (!m_output.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (error != nullptr) *error = QStringLiteral("cannot write %1").arg(m_outputPath);
            return std::nullopt;
        }
    }
    return wanted;
}

// Caller holds m_mutex. Heard frames are the frozen count plus the elapsed time at the format's
// rate, capped at what was written. For example, 250000 µs at 48000 Hz from zero gives 12000
// frames, or fewer if fewer were written.
std::int64_t CaptureSink::heardLocked() const {
    if (!m_paced) return m_framesWritten;
    if (m_paused || m_format.sampleRate == 0) return m_clockFrames;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - m_clockStart);
    return std::min<std::int64_t>(m_framesWritten,
                                  m_clockFrames + elapsed.count() * m_format.sampleRate / 1000000);
}

bool CaptureSink::write(const std::uint8_t* data, std::int64_t frames) {
    // format() takes the mutex only briefly; the file write, the tap and the sleep run outside it.
    const AudioFormat format = this->format();
    const std::int64_t bytes = frames * format.bytesPerFrame();
    // A short file write fails the call before the tap or the frame count see the block.
    if (m_output.isOpen() && m_output.write(reinterpret_cast<const char*>(data), bytes) != bytes)
        return false;
    if (m_tap) m_tap(data, bytes, format);
    m_framesWritten += frames;
    if (!m_paced || format.sampleRate == 0) return true;
    std::chrono::steady_clock::time_point due;
    {
        std::lock_guard lock(m_mutex);
        // Wait until no more than the device buffer is ahead of what was heard.
        const std::int64_t bufferFrames = kBufferMs * format.sampleRate / 1000;
        const std::int64_t mustHaveHeard = m_framesWritten - bufferFrames - m_clockFrames;
        // Clamping at zero makes the due time m_clockStart, which has already passed, so there is
        // no sleep.
        due = m_clockStart + std::chrono::microseconds(std::max<std::int64_t>(0, mustHaveHeard) *
                                                       1000000 / format.sampleRate);
    }
    std::this_thread::sleep_until(due);
    return true;
}

// Freezes the heard count at each change; while paused heardLocked answers that frozen count, and
// on resume counting starts again from now.
void CaptureSink::pause(bool paused) {
    std::lock_guard lock(m_mutex);
    if (paused == m_paused) return;
    m_clockFrames = heardLocked();
    m_clockStart = std::chrono::steady_clock::now();
    m_paused = paused;
}

std::int64_t CaptureSink::latencyFrames() const {
    std::lock_guard lock(m_mutex);
    return m_framesWritten - heardLocked();
}

// Unpaced, latency is zero, so this returns at once; paced, it polls every 5 ms until the
// simulated clock has caught up.
void CaptureSink::drain() {
    while (latencyFrames() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Only the file is closed; the counters are kept until the next open.
void CaptureSink::close() {
    if (m_output.isOpen()) m_output.close();
}

QString CaptureSink::name() const {
    return QStringLiteral("capture%1%2")
        .arg(m_paced ? QString() : QStringLiteral(" (unpaced)"),
             m_outputPath.isEmpty() ? QString() : QStringLiteral(" to ") + m_outputPath);
}
