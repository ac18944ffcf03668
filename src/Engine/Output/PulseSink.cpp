/*
 * Plays through the blocking simple API. open creates a playback stream in the wanted format with
 * about kBufferMs as its target buffer, and write blocks inside pa_simple_write. interrupt flushes
 * the stream from another thread so that a held write can return. m_streamMutex guards the stream
 * pointer between open or close and interrupt.
 */
#include "PulseSink.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace {

constexpr int kBufferMs = 100;

// The return after the switch is reached only for values outside the listed cases.
pa_sample_format_t pulseFormat(SampleFormat format) {
    switch (format) {
        case SampleFormat::S16:
            return PA_SAMPLE_S16LE;
        case SampleFormat::S24In3:
            return PA_SAMPLE_S24LE;
        case SampleFormat::S32:
            return PA_SAMPLE_S32LE;
    }
    return PA_SAMPLE_S16LE;
}

}  // namespace

PulseSink::PulseSink(QString device) : m_device(std::move(device)) {}

PulseSink::~PulseSink() {
    close();
}

std::optional<AudioFormat> PulseSink::open(const AudioFormat& wanted, QString* error) {
    // Closing first lets open be called again without a close.
    close();
    const pa_sample_spec streamFormat{pulseFormat(wanted.sampleFormat), std::uint32_t(wanted.sampleRate),
                              std::uint8_t(wanted.channels)};
    pa_buffer_attr buffer;
    buffer.maxlength = std::uint32_t(-1);
    // Example: 4 bytes per frame at 48000 Hz gives 19200 bytes. The fields set to -1 are left to
    // the server's defaults.
    buffer.tlength = std::uint32_t(wanted.bytesPerFrame() * wanted.sampleRate * kBufferMs / 1000);
    buffer.prebuf = std::uint32_t(-1);
    buffer.minreq = std::uint32_t(-1);
    buffer.fragsize = std::uint32_t(-1);
    int code = 0;
    const QByteArray device = m_device.toUtf8();
    // Cleared before the new stream exists, so an interrupt aimed at an earlier write does not
    // fail writes to this stream.
    m_interrupted = false;
    // An empty device name passes null, which selects the server's default sink.
    pa_simple* stream = pa_simple_new(nullptr, "vesk", PA_STREAM_PLAYBACK,
                             m_device.isEmpty() ? nullptr : device.constData(), "music", &streamFormat,
                             nullptr, &buffer, &code);
    {
        // Stored under the lock even when null, so interrupt sees either a whole stream or none.
        std::lock_guard lock(m_streamMutex);
        m_stream = stream;
    }
    if (stream == nullptr) {
        if (error != nullptr)
            *error = QStringLiteral("PulseAudio: %1").arg(QString::fromUtf8(pa_strerror(code)));
        return std::nullopt;
    }
    m_format = wanted;
    return wanted;
}

// m_interrupted is checked both before and after the write: a write cut short by interrupt's flush
// may still report success, and the second check turns it into false.
bool PulseSink::write(const std::uint8_t* data, std::int64_t frames) {
    int code = 0;
    return m_stream != nullptr && !m_interrupted &&
           pa_simple_write(m_stream, data, std::size_t(frames * m_format.bytesPerFrame()), &code) >=
               0 &&
           !m_interrupted;
}

void PulseSink::interrupt() {
    m_interrupted = true;
    std::lock_guard lock(m_streamMutex);
    int code = 0;
    if (m_stream != nullptr) pa_simple_flush(m_stream, &code);
}

void PulseSink::discard() {
    int code = 0;
    if (m_stream != nullptr) pa_simple_flush(m_stream, &code);
}

void PulseSink::pause(bool) {
    // The simple API has no cork: while paused nothing is written, and the
    // short buffer plays out.
}

// Converts microseconds to frames: 50000 µs at 48000 Hz gives 2400.
std::int64_t PulseSink::latencyFrames() const {
    if (m_stream == nullptr) return 0;
    int code = 0;
    const pa_usec_t latency = pa_simple_get_latency(m_stream, &code);
    return std::int64_t(latency) * m_format.sampleRate / 1000000;
}

// Blocks until the server has played everything written.
void PulseSink::drain() {
    int code = 0;
    if (m_stream != nullptr) pa_simple_drain(m_stream, &code);
}

// Locked so that interrupt cannot flush a stream while it is being freed.
void PulseSink::close() {
    std::lock_guard lock(m_streamMutex);
    if (m_stream != nullptr) pa_simple_free(m_stream);
    m_stream = nullptr;
}

QString PulseSink::name() const {
    return m_device.isEmpty() ? QStringLiteral("pulse") : QStringLiteral("pulse:") + m_device;
}
