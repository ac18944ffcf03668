#pragma once
// PulseAudio (or PipeWire's pulse server): the default sink or a named one,
// asked for the source's own rate and format. Writes wait for room in a
// short device buffer (which paces playback and keeps pause and position
// responsive); the wait can be cut short from another thread, so a skip
// never waits for the device to ask for more.
//
// Threads: the AudioSink calls come from the playback thread; interrupt()
// and dropQueued() may come from any thread at any time. The sink owns its
// connection to the sound server (its own event thread) from open() to close().

#include <atomic>
#include <cstdint>
#include <mutex>

#include "AudioSink.h"

struct pa_context;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;

class PulseSink : public AudioSink {
public:
    explicit PulseSink(QString device = {});  // empty: the server's default sink
    ~PulseSink() override;

    std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) override;
    bool write(const std::uint8_t* data, std::int64_t frames) override;
    void pause(bool paused) override;
    std::int64_t latencyFrames() const override;
    void drain() override;
    void close() override;
    QString name() const override;
    void discard() override;
    void dropQueued() override;
    // A write waiting for room returns false, and so does every write after.
    void interrupt() override;

private:
    bool connect(const AudioFormat& wanted, QString* error);
    QString serverError() const;
    // Waits (the loop locked) until the operation is done or the sink interrupted.
    void finish(pa_operation* operation);

    QString m_device;
    std::mutex m_lifeMutex;  // the connection's end (close) against calls from other threads
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::atomic<bool> m_interrupted{false};
    std::atomic<std::uint64_t> m_drops{0};  // dropQueued() calls: a waiting write gives up its rest
    AudioFormat m_format;
    mutable std::int64_t m_latencyFrames = 0;  // the last one the server's timing gave
};
