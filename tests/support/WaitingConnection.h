#pragma once
// A client of the local track server that asks for a range and then only
// listens, for tests of reads that wait: whether the server has answered
// (its headers came), and whether it has closed the connection. Never
// blocks after the request is sent.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>

#include <string>

class WaitingConnection {
public:
    WaitingConnection(quint16 port, const std::string& path, const std::string& range) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return;
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nRange: " + range + "\r\n\r\n";
        m_sent =
            ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    }
    ~WaitingConnection() { ::close(m_fd); }
    WaitingConnection(const WaitingConnection&) = delete;
    WaitingConnection& operator=(const WaitingConnection&) = delete;

    bool sent() const { return m_sent; }
    bool answered() {
        readWhatCame();
        return m_received > 0;
    }
    bool ended() {
        readWhatCame();
        return m_ended;
    }

private:
    void readWhatCame() {
        pollfd ready{m_fd, POLLIN, 0};
        while (!m_ended && ::poll(&ready, 1, 0) > 0) {
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) {
                m_ended = true;
            } else {
                m_received += got;
            }
        }
    }

    int m_fd = -1;
    bool m_sent = false;
    bool m_ended = false;
    qint64 m_received = 0;
};
