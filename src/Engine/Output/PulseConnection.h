#pragma once
// One conversation with the PulseAudio server (or PipeWire's) on a private
// main loop, for the introspection queries. Blocks the calling thread while
// it waits, at most about two seconds per wait; use it off the main thread.
// Owns its loop and context; not shared between threads.

#include <pulse/pulseaudio.h>

#include <chrono>

class PulseConnection {
public:
    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // False when no server answers.
    bool connect();
    pa_context* context() const { return m_context; }

    // Runs the loop until done() holds; false on a timeout or a failed loop.
    template <typename Done>
    bool runUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (pa_mainloop_prepare(m_loop, 50'000) < 0 || pa_mainloop_poll(m_loop) < 0 ||
                pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

private:
    pa_mainloop* m_loop;
    pa_context* m_context;
};

// The bits a server's sample format carries exactly; 0 when unknown.
int pulseFormatBits(pa_sample_format_t format);
