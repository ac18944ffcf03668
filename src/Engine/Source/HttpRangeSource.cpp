#include "HttpRangeSource.h"

#include <QUrl>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "RangeReply.h"

namespace {

// A head still without its blank line past this size is refused; because the check comes before
// each receive, the head may grow by one 4096-byte chunk beyond it.
constexpr int kMaxHeadBytes = 64 * 1024;

}  // namespace

ByteSourceFactory HttpRangeSource::factory() {
    return [](const QString& address, WakeSignal& wake) -> std::unique_ptr<ByteSource> {
        return std::make_unique<HttpRangeSource>(address, wake);
    };
}

HttpRangeSource::HttpRangeSource(const QString& url, WakeSignal& wake) : m_wake(wake), m_url(url) {
    const QUrl parsed(url);
    if (parsed.scheme() != u"http" || parsed.host().isEmpty()) return;
    m_host = parsed.host().toUtf8();
    m_port = parsed.port(80);
    m_target = parsed.path(QUrl::FullyEncoded).toUtf8();
    if (m_target.isEmpty()) m_target = "/";
    if (parsed.hasQuery()) m_target += '?' + parsed.query(QUrl::FullyEncoded).toUtf8();
}

HttpRangeSource::~HttpRangeSource() {
    closeSocket();
}

void HttpRangeSource::closeSocket() {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
}

std::int64_t HttpRangeSource::fail(const QString& message) {
    m_error = QStringLiteral("%1: %2").arg(m_url, message);
    closeSocket();
    return kFailed;
}

std::int64_t HttpRangeSource::waitFor(short events) {
    std::array<pollfd, 2> fds{{{m_socket, events, 0}, {m_wake.fd(), POLLIN, 0}}};
    for (;;) {
        // There is no timeout: only the socket becoming ready, the wake, or a poll error ends this
        // wait.
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
        // The wake is checked before the socket and is not consumed, so the eventfd stays readable
        // and every later wait also returns kInterrupted until it is cleared.
        if (fds[1].revents != 0) return kInterrupted;
        return 0;
    }
}

bool HttpRangeSource::woken() const {
    pollfd wake{m_wake.fd(), POLLIN, 0};
    return ::poll(&wake, 1, 0) > 0;
}

std::int64_t HttpRangeSource::connectToHost() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved =
        ::getaddrinfo(m_host.constData(), QByteArray::number(m_port).constData(), &hints, &found);
    if (resolved != 0) return fail(QString::fromLocal8Bit(::gai_strerror(resolved)));
    // Kept when no attempt reports an error of its own, such as when every socket() call fails.
    int lastError = ECONNREFUSED;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        m_socket = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
        if (m_socket < 0) continue;
        if (::connect(m_socket, address->ai_addr, address->ai_addrlen) == 0) break;
        if (errno == EINPROGRESS) {
            // With a nonblocking connect the socket turns writable once it is connected or
            // refused, and SO_ERROR tells which.
            if (const std::int64_t waited = waitFor(POLLOUT); waited != 0) {
                ::freeaddrinfo(found);
                return waited;
            }
            socklen_t length = sizeof lastError;
            ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &lastError, &length);
            if (lastError == 0) break;
        } else {
            lastError = errno;
        }
        // Each failed address is closed before the next is tried, so m_socket is -1 when none
        // connects.
        closeSocket();
    }
    ::freeaddrinfo(found);
    return m_socket >= 0 ? 0 : fail(QString::fromLocal8Bit(std::strerror(lastError)));
}

std::int64_t HttpRangeSource::sendAll(const QByteArray& bytes) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t now = ::send(m_socket, bytes.constData() + sent,
                                   std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (now > 0) {
            sent += now;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (const std::int64_t waited = waitFor(POLLOUT); waited != 0) return waited;
        } else {
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    return 0;
}

std::int64_t HttpRangeSource::receive(std::uint8_t* into, std::int64_t capacity) {
    for (;;) {
        // A server that never pauses would otherwise keep a seek or a stop waiting.
        if (woken()) return kInterrupted;
        const ssize_t now = ::recv(m_socket, into, std::size_t(capacity), 0);
        // A count of 0 is the server closing the connection and is passed up as the end.
        if (now >= 0) return now;
        if (errno != EAGAIN && errno != EINTR)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (const std::int64_t waited = waitFor(POLLIN); waited != 0) return waited;
    }
}

std::int64_t HttpRangeSource::readHead(QByteArray* head) {
    std::array<std::uint8_t, 4096> chunk{};
    while (!head->contains("\r\n\r\n")) {
        if (head->size() > kMaxHeadBytes) return fail(QStringLiteral("response head too long"));
        const std::int64_t got = receive(chunk.data(), chunk.size());
        if (got < 0) return got;
        if (got == 0) return fail(QStringLiteral("the server closed the connection"));
        head->append(reinterpret_cast<const char*>(chunk.data()), got);
    }
    return 0;
}

// Each call drops the previous connection, its pending bytes and its error, so bytes from two
// answers never mix.
std::int64_t HttpRangeSource::openAt(std::int64_t offset) {
    closeSocket();
    m_pending.clear();
    m_skip = 0;
    m_error.clear();
    if (m_host.isEmpty()) return fail(QStringLiteral("not an http:// address"));
    if (const std::int64_t connected = connectToHost(); connected != 0) return connected;
    const QByteArray request =
        "GET " + m_target + " HTTP/1.1\r\nHost: " + m_host + ':' + QByteArray::number(m_port) +
        "\r\nRange: bytes=" + QByteArray::number(offset) + "-\r\nConnection: close\r\n\r\n";
    if (const std::int64_t sent = sendAll(request); sent != 0) return sent;
    QByteArray head;
    if (const std::int64_t received = readHead(&head); received != 0) return received;
    return takeHead(head, offset);
}

std::int64_t HttpRangeSource::takeHead(const QByteArray& head, std::int64_t offset) {
    RangeReply reply = readRangeReply(head, offset);
    if (!reply.error.isEmpty()) return fail(reply.error);
    m_pending = std::move(reply.pending);
    m_remaining = reply.remaining;
    m_skip = reply.skip;
    m_size = reply.size;
    return 0;
}

std::int64_t HttpRangeSource::read(std::uint8_t* into, std::int64_t capacity) {
    for (;;) {
        // With no socket, this reports the end after a clean close or before any open, and kFailed
        // after a failure.
        if (m_socket < 0) return m_error.isEmpty() ? 0 : kFailed;
        std::int64_t got = 0;
        if (!m_pending.isEmpty()) {
            got = std::min<std::int64_t>(capacity, m_pending.size());
            std::memcpy(into, m_pending.constData(), std::size_t(got));
            m_pending.remove(0, got);
        } else {
            // An announced body that has fully arrived is the end, even while the connection stays
            // open.
            if (m_remaining == 0) return 0;
            const std::int64_t wanted =
                m_remaining > 0 ? std::min(capacity, m_remaining) : capacity;
            got = receive(into, wanted);
            if (got < 0) return got;
            if (got == 0) {
                if (m_remaining > 0) return fail(QStringLiteral("the answer ended early"));
                return 0;
            }
        }
        // m_remaining counts the skipped bytes too, so it shrinks before they are dropped.
        if (m_remaining > 0) m_remaining -= got;
        if (m_skip == 0) return got;
        // The server ignored the range: drop what comes before the offset.
        const std::int64_t dropped = std::min(m_skip, got);
        m_skip -= dropped;
        if (dropped < got) {
            std::memmove(into, into + dropped, std::size_t(got - dropped));
            return got - dropped;
        }
    }
}
