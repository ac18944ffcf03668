#pragma once
// Whether the client of a TCP connection this process accepted has closed
// its end, for a server handler that knows only the connection's two ports
// (its own and the client's) and must not read from the socket: the first
// look finds the socket among the process's descriptors, later looks only
// poll it, without blocking. The server keeps owning the socket, so a watch
// is used only while its connection is being served, on that connection's
// thread.

#include <cstdint>

class ConnectionWatch {
public:
    ConnectionWatch(std::uint16_t localPort, std::uint16_t peerPort);

    // True once the client has closed or reset the connection; false while
    // it is open, or when no such connection is found.
    bool peerClosed();

private:
    int findSocket() const;  // -1: none

    std::uint16_t m_localPort;
    std::uint16_t m_peerPort;
    int m_socket = -1;
    bool m_searched = false;
};
