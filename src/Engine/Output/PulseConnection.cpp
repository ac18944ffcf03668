/*
 * Creates a private main loop with a context on it, connects without spawning a server, and waits
 * in runUntil for the context to become ready or to fail. The destructor disconnects, then
 * releases the context before the loop. pulseFormatBits maps a sample format to the number of bits
 * it carries exactly.
 */
#include "PulseConnection.h"

PulseConnection::PulseConnection() : m_loop(pa_mainloop_new()) {
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "vesk-devices");
}

PulseConnection::~PulseConnection() {
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_mainloop_free(m_loop);
}

bool PulseConnection::connect() {
    // With PA_CONTEXT_NOAUTOSPAWN, connecting never starts a server; the null server name means
    // the default server.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    // Stops waiting on ready or on a failed or terminated state. The final check tells ready apart
    // from failure, and a timeout also answers false.
    return runUntil([this] {
               const pa_context_state_t state = pa_context_get_state(m_context);
               return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
           }) &&
           pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

// For example, S24_32LE answers 24 despite its 32-bit container.
int pulseFormatBits(pa_sample_format_t format) {
    switch (format) {
        case PA_SAMPLE_U8:
        case PA_SAMPLE_ALAW:
        case PA_SAMPLE_ULAW:
            return 8;
        case PA_SAMPLE_S16LE:
        case PA_SAMPLE_S16BE:
            return 16;
        case PA_SAMPLE_S24LE:
        case PA_SAMPLE_S24BE:
        case PA_SAMPLE_S24_32LE:
        case PA_SAMPLE_S24_32BE:
            return 24;
        case PA_SAMPLE_FLOAT32LE:
        case PA_SAMPLE_FLOAT32BE:
            return 24;  // a float's mantissa carries 24 bits exactly
        case PA_SAMPLE_S32LE:
        case PA_SAMPLE_S32BE:
            return 32;
        default:
            return 0;
    }
}
