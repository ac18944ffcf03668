/*
 * Producers call WriteLog from any thread. It filters and size-checks each record, then appends it
 * under m_mutex to a bounded queue. The single worker started by start() pops records in order and
 * formats each with LogEnvelope. It POSTs real-time records to the collector and hands the rest,
 * or any failed send, to the buffer callback as base64. stop() clears m_running, joins the worker
 * and pushes whatever is still queued to the buffer, so start() must run before records are sent.
 */
#include "LogManager.h"

#include <QUrl>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "CollectorRequest.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "LogEnvelope.h"
#include "LogKinds.h"
#include "Platform/InstalledInstance.h"

namespace {

// Text limits in bytes of the UTF-8 message: a message must be shorter than the limit, so a
// 3500-byte text of an ordinary kind is dropped.
constexpr int kTextCapacity = 3500;
constexpr int kLargeTextCapacity = 5120;

// "a.b.c.d:port" of every IPv4 address the host resolves to, joined by ",".
QString resolvedAddresses(const QString& server) {
    const QUrl url(server.contains(QStringLiteral("://")) ? server
                                                          : QStringLiteral("http://") + server);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An unresolvable host gives an empty string, so the SIP field stays empty.
    if (getaddrinfo(url.host().toUtf8().constData(), nullptr, &hints, &found) != 0) return {};
    QStringList addresses;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        // s_addr is in network order, so b[0] is the first dotted octet. The port is the URL's
        // own, or 80.
        const auto* b = reinterpret_cast<const unsigned char*>(&address->sin_addr.s_addr);
        addresses << QStringLiteral("%1.%2.%3.%4:%5")
                         .arg(b[0])
                         .arg(b[1])
                         .arg(b[2])
                         .arg(b[3])
                         .arg(url.port(80));
    }
    freeaddrinfo(found);
    return addresses.join(u',');
}

// QByteArray data is zero-terminated, so size()+1 reaches that terminator and the encoded bytes
// end in a zero.
QByteArray base64WithZero(const QByteArray& envelope) {
    const std::string bytes(envelope.constData(),
                            std::size_t(envelope.size()) + 1);  // and its zero
    return QByteArray::fromStdString(vesk::base64Encode(bytes));
}

}  // namespace

LogManager::LogManager(Environment environment) : m_environment(std::move(environment)) {}

LogManager::~LogManager() {
    stop();
}

LogManager& LogManager::instance() {
    return InstalledInstance<LogManager>::get("LogManager::instance");
}

void LogManager::start() {
    std::unique_lock lock(m_mutex);
    if (m_running) return;
    m_running = true;
    std::condition_variable ready;
    bool started = false;
    // The worker runs onStart before signalling readiness, so start() returns only after onStart
    // has finished.
    m_worker = std::thread([this, &ready, &started] {
        if (m_environment.onStart) m_environment.onStart();
        {
            std::lock_guard held(m_mutex);
            started = true;
            // `ready` and `started` are locals of start(). Notifying while holding the lock keeps
            // start() from returning and destroying them before notify_one completes.
            ready.notify_one();  // under the lock: `ready` lives in start(), which may return at
                                 // once
        }
        run();
    });
    ready.wait(lock, [&] { return started; });
}

void LogManager::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_running) return;
        m_running = false;
    }
    // This wakes the worker from its wait so it sees m_running false. The worker leaves after the
    // record in hand, even if the queue is not empty.
    m_notEmpty.notify_all();
    m_worker.join();
    std::deque<std::unique_ptr<LogRecord>> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_queue);
    }
    // Leftover records are formatted with the last resolved server addresses. After join, only
    // this thread touches m_serverAddresses.
    for (const auto& record : left) toBuffer(LogEnvelope::format(*record, m_serverAddresses));
}

bool LogManager::WriteRealtimeLog(const QString& server, int kind, int subCode,
                                  const QString& description, const QString& uploadUrl,
                                  const QString& text) {
    return WriteLog(server, kind, subCode, true, description, uploadUrl, text);
}

bool LogManager::WriteLog(const QString& server, int kind, int subCode, bool realtime,
                          const QString& description, const QString& uploadUrl,
                          const QString& text) {
    auto record = std::make_unique<LogRecord>();
    if (m_environment.headerFields) record->header = m_environment.headerFields();
    // The header is fetched first because the sampled-device flag it carries decides whether
    // feature records pass.
    if (!LogKinds::accepted(kind, subCode, record->header.sampledDevice)) return false;
    record->message = text.toUtf8();
    // Only kLargeText may carry up to 5119 bytes; every other kind stops at 3499.
    const int capacity = kind == LogKinds::kLargeText ? kLargeTextCapacity : kTextCapacity;
    if (record->message.size() >= capacity) {
        drop("its text is too long", kind);
        return false;
    }
    record->kind = kind;
    record->subCode = subCode;
    record->realtime = realtime;
    record->uploadUrl = uploadUrl.isEmpty() ? m_environment.uploadUrl : uploadUrl;
    const bool error = LogKinds::classify(kind, subCode).recordClass == LogKinds::Class::Error;
    // A server of two characters or fewer counts as none. Error records then fall back to the
    // mobile API host, and other records keep an empty server.
    record->server = server.size() > 2 ? server : (error ? m_environment.mobileApiHost : QString());
    record->description = description.isEmpty() ? QStringLiteral("NONE") : description;
    record->writtenAt = QDateTime::currentDateTime();
    {
        std::lock_guard lock(m_mutex);
        // A full queue refuses the record without blocking. The warning is printed only for the
        // first refusal of a run, and any successful push ends the run.
        if (m_queue.size() >= m_environment.capacity) {
            ++m_dropped;
            if (!m_inDropRun)
                qWarning("the log queue holds %zu records: dropping new ones until it drains",
                         m_queue.size());
            m_inDropRun = true;
            return false;
        }
        m_inDropRun = false;
        m_queue.push_back(std::move(record));
    }
    m_notEmpty.notify_one();
    return true;
}

void LogManager::drop(const char* why, int kind) {
    ++m_dropped;
    qWarning("a log record of kind %d was dropped: %s", kind, why);
}

void LogManager::run() {
    for (;;) {
        std::unique_ptr<LogRecord> record;
        {
            std::unique_lock lock(m_mutex);
            // Records are handled outside the lock, so producers can keep queuing during a slow
            // send.
            m_notEmpty.wait(lock, [this] { return !m_running || !m_queue.empty(); });
            if (!m_running) return;
            record = std::move(m_queue.front());
            m_queue.pop_front();
        }
        handle(*record);
        ++m_handled;
    }
}

void LogManager::handle(LogRecord& record) {
    if (LogKinds::classify(record.kind, record.subCode).recordClass == LogKinds::Class::Error) {
        if (record.server.isEmpty()) record.server = m_environment.mobileApiHost;
        // Each error record resolves its server again, and the result is kept for later envelopes,
        // including non-error speed-test records.
        m_serverAddresses = resolvedAddresses(record.server);
    }
    const QByteArray envelope = LogEnvelope::format(record, m_serverAddresses);
    // Records that are not real-time always go to the buffer; real-time records go there only when
    // the send fails.
    if (!record.realtime || !send(record, envelope)) toBuffer(envelope);
}

void LogManager::toBuffer(const QByteArray& envelope) {
    if (!m_environment.buffer) return;
    m_environment.buffer(base64WithZero(envelope));
    ++m_buffered;
}

bool LogManager::send(const LogRecord& record, const QByteArray& envelope) const {
    // The plain-GET kind sends no body at all; every other kind POSTs the base64 envelope with its
    // zero byte.
    const bool plainGet = record.kind == LogKinds::kPlainGet;
    return sendToCollector(record.uploadUrl,
                           plainGet ? CollectorMethod::Get : CollectorMethod::Post,
                           plainGet ? std::string() : base64WithZero(envelope).toStdString(),
                           m_environment.sendTimeout);
}
