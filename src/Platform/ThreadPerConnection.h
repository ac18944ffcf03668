#pragma once
// Runs every connection on its own thread, so a read that waits (a stalled
// or throttled transfer) never holds up other clients; at most `maxThreads`
// run at once, and connections beyond that wait their turn in arrival order
// (a flood of clients cannot pile up threads). enqueue() never blocks; it is
// called from the server's accepting thread. shutdown() waits until every
// connection, waiting ones included, has run and ended.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>

class ThreadPerConnection : public httplib::TaskQueue {
public:
    explicit ThreadPerConnection(std::size_t maxThreads = std::numeric_limits<std::size_t>::max());

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

private:
    void run(std::function<void()> fn);

    const std::size_t m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_waiting;
    std::size_t m_threads = 0;
};
