#include "PulseSink.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>

namespace {

constexpr int kBufferMs = 100;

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

// Every server event wakes whoever waits on the loop; each waiter checks its own condition.
void wakeContext(pa_context*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
void wakeStream(pa_stream*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
void wakeRoom(pa_stream*, std::size_t, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
void wakeDone(pa_stream*, int, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// Holds the loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop) {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

}  // namespace

PulseSink::PulseSink(QString device) : m_device(std::move(device)) {}

PulseSink::~PulseSink() {
    close();
}

std::optional<AudioFormat> PulseSink::open(const AudioFormat& wanted, QString* error) {
    close();
    m_interrupted = false;
    m_latencyFrames = 0;
    {
        std::lock_guard life(m_lifeMutex);
        m_loop = pa_threaded_mainloop_new();
    }
    if (m_loop == nullptr || pa_threaded_mainloop_start(m_loop) < 0) {
        if (error != nullptr) *error = QStringLiteral("PulseAudio: no event thread");
        close();
        return std::nullopt;
    }
    if (!connect(wanted, error)) {
        close();
        return std::nullopt;
    }
    m_format = wanted;
    return wanted;
}

bool PulseSink::connect(const AudioFormat& wanted, QString* error) {
    LoopLock lock(m_loop);
    auto failed = [&] {
        if (error != nullptr) *error = QStringLiteral("PulseAudio: %1").arg(serverError());
        return false;
    };
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "vesk");
    if (m_context == nullptr) return failed();
    pa_context_set_state_callback(m_context, wakeContext, m_loop);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) return failed();
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state) || m_interrupted) return failed();
        pa_threaded_mainloop_wait(m_loop);
    }
    const pa_sample_spec streamFormat{pulseFormat(wanted.sampleFormat),
                                      std::uint32_t(wanted.sampleRate),
                                      std::uint8_t(wanted.channels)};
    m_stream = pa_stream_new(m_context, "music", &streamFormat, nullptr);
    if (m_stream == nullptr) return failed();
    pa_stream_set_state_callback(m_stream, wakeStream, m_loop);
    pa_stream_set_write_callback(m_stream, wakeRoom, m_loop);
    pa_buffer_attr buffer;
    buffer.maxlength = std::uint32_t(-1);
    buffer.tlength = std::uint32_t(wanted.bytesPerFrame() * wanted.sampleRate * kBufferMs / 1000);
    buffer.prebuf = std::uint32_t(-1);
    buffer.minreq = std::uint32_t(-1);
    buffer.fragsize = std::uint32_t(-1);
    const QByteArray device = m_device.toUtf8();
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY |
                                         PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(m_stream, m_device.isEmpty() ? nullptr : device.constData(),
                                   &buffer, flags, nullptr, nullptr) < 0)
        return failed();
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) return true;
        if (!PA_STREAM_IS_GOOD(state) || m_interrupted) return failed();
        pa_threaded_mainloop_wait(m_loop);
    }
}

QString PulseSink::serverError() const {
    const int code = m_context != nullptr ? pa_context_errno(m_context) : PA_ERR_INTERNAL;
    return QString::fromUtf8(pa_strerror(code));
}

bool PulseSink::write(const std::uint8_t* data, std::int64_t frames) {
    if (m_stream == nullptr || m_interrupted) return false;
    const std::uint64_t drops = m_drops;
    const std::size_t frameBytes = std::size_t(m_format.bytesPerFrame());
    std::size_t left = std::size_t(frames) * frameBytes;
    LoopLock lock(m_loop);
    while (left > 0) {
        if (m_interrupted || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) return false;
        if (m_drops != drops) return true;  // dropped while waiting: the rest is not wanted either
        const std::size_t room = pa_stream_writable_size(m_stream);
        if (room == std::size_t(-1)) return false;
        const std::size_t now = std::min(left, room - room % frameBytes);
        if (now == 0) {
            pa_threaded_mainloop_wait(m_loop);
            continue;
        }
        if (pa_stream_write(m_stream, data, now, nullptr, 0, PA_SEEK_RELATIVE) < 0) return false;
        data += now;
        left -= now;
    }
    return !m_interrupted;
}

void PulseSink::finish(pa_operation* operation) {
    if (operation == nullptr) return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !m_interrupted)
        pa_threaded_mainloop_wait(m_loop);
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
}

void PulseSink::interrupt() {
    m_interrupted = true;
    std::lock_guard life(m_lifeMutex);
    if (m_loop == nullptr) return;
    LoopLock lock(m_loop);
    if (m_stream != nullptr) {
        if (pa_operation* flush = pa_stream_flush(m_stream, nullptr, nullptr))
            pa_operation_unref(flush);
    }
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseSink::dropQueued() {
    std::lock_guard life(m_lifeMutex);
    if (m_loop == nullptr) return;
    LoopLock lock(m_loop);
    if (m_stream == nullptr) return;
    ++m_drops;
    if (pa_operation* flush = pa_stream_flush(m_stream, nullptr, nullptr))
        pa_operation_unref(flush);
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseSink::discard() {
    if (m_stream == nullptr) return;
    LoopLock lock(m_loop);
    finish(pa_stream_flush(m_stream, wakeDone, m_loop));
}

void PulseSink::pause(bool) {
    // Not corked: while paused nothing is written, and the short buffer plays out.
}

std::int64_t PulseSink::latencyFrames() const {
    if (m_stream == nullptr) return 0;
    LoopLock lock(m_loop);
    pa_usec_t latency = 0;
    int negative = 0;
    // No timing yet (just opened, or flushed): the last known latency is the better guess.
    if (pa_stream_get_latency(m_stream, &latency, &negative) < 0) return m_latencyFrames;
    m_latencyFrames = negative != 0 ? 0 : std::int64_t(latency) * m_format.sampleRate / 1000000;
    return m_latencyFrames;
}

void PulseSink::drain() {
    if (m_stream == nullptr) return;
    LoopLock lock(m_loop);
    finish(pa_stream_drain(m_stream, wakeDone, m_loop));
}

void PulseSink::close() {
    std::lock_guard life(m_lifeMutex);
    if (m_loop == nullptr) return;
    {
        LoopLock lock(m_loop);
        if (m_stream != nullptr) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context != nullptr) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        m_stream = nullptr;
        m_context = nullptr;
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

QString PulseSink::name() const {
    return m_device.isEmpty() ? QStringLiteral("pulse") : QStringLiteral("pulse:") + m_device;
}
