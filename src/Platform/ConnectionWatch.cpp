/*
 * Finds the socket whose local and peer ports match the two given by scanning the process's open
 * descriptors, then uses a non-blocking poll to tell whether its peer has hung up. The search runs
 * only on the first peerClosed() call, and its result, a descriptor or -1, serves every later
 * call.
 */
#include "ConnectionWatch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Families other than IPv4 and IPv6 give no port, so such sockets never match.
std::optional<std::uint16_t> portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return std::nullopt;
}

// `name` is getsockname or getpeername.
bool hasPort(int socket, int (*name)(int, sockaddr*, socklen_t*), std::uint16_t port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return name(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           portOf(address) == port;
}

}  // namespace

ConnectionWatch::ConnectionWatch(std::uint16_t localPort, std::uint16_t peerPort)
    : m_localPort(localPort), m_peerPort(peerPort) {}

int ConnectionWatch::findSocket() const {
    const std::unique_ptr<DIR, int (*)(DIR*)> descriptors(::opendir("/proc/self/fd"), ::closedir);
    if (!descriptors) return -1;
    while (const dirent* entry = ::readdir(descriptors.get())) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not wholly a number, such as "." and "..".
        if (end == entry->d_name || *end != '\0') continue;
        const int descriptor = int(number);
        struct stat info {};
        // The descriptor of the directory being listed also appears here; fstat shows it is not a
        // socket, so it is skipped.
        if (::fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        if (hasPort(descriptor, ::getsockname, m_localPort) &&
            hasPort(descriptor, ::getpeername, m_peerPort))
            return descriptor;
    }
    return -1;
}

bool ConnectionWatch::peerClosed() {
    if (!m_searched) {
        m_socket = findSocket();
        m_searched = true;
    }
    if (m_socket < 0) return false;
    // A closed end reads as "hung up" without taking any byte a request left.
    pollfd watched{m_socket, POLLRDHUP, 0};
    // A zero timeout makes poll return at once. POLLHUP and POLLERR are reported even though only
    // POLLRDHUP is asked for.
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}
