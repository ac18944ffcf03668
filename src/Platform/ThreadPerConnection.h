#pragma once
// Runs every connection on its own thread, so a read that waits (a stalled
// or throttled transfer) never holds up other clients. shutdown() waits for
// the running connections to end.

#include <httplib.h>

#include <condition_variable>
#include <mutex>

class ThreadPerConnection : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_active = 0;
};
