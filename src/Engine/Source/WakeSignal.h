#pragma once
// Wakes a thread blocked in poll() from any other thread: an eventfd that a
// blocked read watches beside its socket.

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void wake();   // any thread
    void clear();  // drops wakes already given
    int fd() const { return m_fd; }

private:
    int m_fd;
};
