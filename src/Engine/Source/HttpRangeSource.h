#pragma once
// An http:// media read with one GET per starting offset ("Range: bytes=N-").
// Every wait (connect, send, receive) polls the socket together with a
// WakeSignal, so a seek or a stop ends a read that waits for bytes the local
// track server does not have yet.

#include <QByteArray>

#include "ByteSource.h"
#include "WakeSignal.h"

class HttpRangeSource : public ByteSource {
public:
    // The factory of http:// sources, the engine's default.
    static ByteSourceFactory factory();

public:
    HttpRangeSource(const QString& url, WakeSignal& wake);
    ~HttpRangeSource() override;
    HttpRangeSource(const HttpRangeSource&) = delete;
    HttpRangeSource& operator=(const HttpRangeSource&) = delete;

    std::int64_t openAt(std::int64_t offset) override;
    std::int64_t read(std::uint8_t* into, std::int64_t capacity) override;
    std::int64_t size() const override { return m_size; }
    QString error() const override { return m_error; }

private:
    std::int64_t fail(const QString& message);
    std::int64_t connectToHost();
    std::int64_t waitFor(short events);
    bool woken() const;  // the wake signal was given; does not wait
    std::int64_t sendAll(const QByteArray& bytes);
    std::int64_t readHead(QByteArray* head);
    std::int64_t takeHead(const QByteArray& head, std::int64_t offset);
    std::int64_t receive(std::uint8_t* into, std::int64_t capacity);
    void closeSocket();

    WakeSignal& m_wake;
    QString m_url;
    QByteArray m_host;
    QByteArray m_target;  // path and query
    int m_port = 80;
    int m_socket = -1;
    QByteArray m_pending;          // body bytes that arrived with the head
    std::int64_t m_remaining = 0;  // body bytes still to come; -1: until the server closes
    std::int64_t m_skip = 0;       // a server that ignored the range sends these first
    std::int64_t m_size = -1;
    QString m_error;
};
