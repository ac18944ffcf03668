/*
 * Implements httplib's task queue with a count of live threads guarded by one mutex. enqueue()
 * either starts a detached thread or parks the task in m_waiting. Each thread, after its task,
 * takes the oldest waiting task instead of ending. The last thread to find the queue empty lowers
 * the count and wakes shutdown().
 */
#include "ThreadPerConnection.h"

#include <thread>

ThreadPerConnection::ThreadPerConnection(std::size_t maxThreads) : m_maxThreads(maxThreads) {}

void ThreadPerConnection::enqueue(std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    if (m_threads >= m_maxThreads) {
        m_waiting.push_back(std::move(fn));
        return;
    }
    ++m_threads;
    // Threads are detached, so shutdown() waiting for m_threads to reach zero is the only join.
    // This object must outlive them.
    std::thread([this, fn = std::move(fn)]() mutable { run(std::move(fn)); }).detach();
}

void ThreadPerConnection::run(std::function<void()> fn) {
    for (;;) {
        fn();
        std::lock_guard lock(m_mutex);
        // The count drops under the same lock as the empty check, so enqueue() cannot park a task
        // that no thread will pick up.
        if (m_waiting.empty()) {
            --m_threads;
            m_idle.notify_all();
            return;
        }
        // The thread goes on with the connection that waited longest.
        fn = std::move(m_waiting.front());
        m_waiting.pop_front();
    }
}

void ThreadPerConnection::shutdown() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_threads == 0; });
}
