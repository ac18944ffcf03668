/*
 * Guards a small state with one mutex: the follower's ready flag, a one-time handed-over flag that
 * either handOver or handOverNothing sets, whichever comes first, a cancel flag, and the sink
 * itself. Waiters on m_changed are woken after the lock is released, and in waitForSink a cancel
 * wins over a hand-over.
 */
#include "SinkHandover.h"

SinkHandover::~SinkHandover() {
    // A sink handed over but never taken is closed without draining.
    if (m_sink && m_sink->sink) m_sink->sink->close();
}

void SinkHandover::followerReady() {
    std::lock_guard lock(m_mutex);
    m_ready = true;
}

bool SinkHandover::isFollowerReady() const {
    std::lock_guard lock(m_mutex);
    return m_ready && !m_cancelled;
}

bool SinkHandover::handOver(OpenSink& sink, bool always) {
    {
        std::lock_guard lock(m_mutex);
        // Only one hand-over ever succeeds, and never after a cancel; on false the caller still
        // holds its sink.
        if (m_cancelled || m_handedOver || !(m_ready || always)) return false;
        m_sink = std::move(sink);
        m_handedOver = true;
    }
    m_changed.notify_all();
    return true;
}

void SinkHandover::handOverNothing() {
    {
        std::lock_guard lock(m_mutex);
        if (m_handedOver) return;  // the sink went over already
        m_handedOver = true;
    }
    m_changed.notify_all();
}

bool SinkHandover::waitForSink(std::optional<OpenSink>* sink) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_handedOver || m_cancelled; });
    if (m_cancelled) return false;
    *sink = std::move(m_sink);
    // Moving out of the optional leaves it engaged with an empty pointer; resetting it leaves
    // nothing for the destructor to close.
    m_sink.reset();
    return true;
}

void SinkHandover::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_changed.notify_all();
}
