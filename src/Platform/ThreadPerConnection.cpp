#include "ThreadPerConnection.h"

#include <thread>

void ThreadPerConnection::enqueue(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        ++m_active;
    }
    std::thread([this, fn = std::move(fn)] {
        fn();
        std::lock_guard lock(m_mutex);
        --m_active;
        m_idle.notify_all();
    }).detach();
}

void ThreadPerConnection::shutdown() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_active == 0; });
}
