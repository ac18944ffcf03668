/*
 * Wraps a CaptureSink, forwarding every written block to the StreamCheck through its tap and
 * sleeping after each write for the block's length divided by the speed.
 */
#include "FastCaptureSink.h"

#include <chrono>
#include <thread>

#include "StreamCheck.h"

FastCaptureSink::FastCaptureSink(StreamCheck& check, int speed) : m_speed(speed) {
    m_sink.setTap([&check](const std::uint8_t* data, std::int64_t bytes, const AudioFormat&) {
        check.feed(reinterpret_cast<const char*>(data), qsizetype(bytes));
    });
}

std::optional<AudioFormat> FastCaptureSink::open(const AudioFormat& wanted, QString* error) {
    const std::optional<AudioFormat> format = m_sink.open(wanted, error);
    if (format) m_sampleRate = format->sampleRate;
    return format;
}

bool FastCaptureSink::write(const std::uint8_t* data, std::int64_t frames) {
    if (!m_sink.write(data, frames)) return false;
    // No pacing before open sets a rate. 4096 frames at 44100 Hz and speed 8 sleep 11609 µs.
    if (m_sampleRate > 0)
        std::this_thread::sleep_for(
            std::chrono::microseconds(frames * 1'000'000 / (std::int64_t(m_sampleRate) * m_speed)));
    return true;
}
