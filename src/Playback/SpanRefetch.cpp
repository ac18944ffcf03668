/*
 * Rewrites one damaged span of a play cache file from the network. The constructor sends a single
 * Range GET and arms two timers; onMetaData accepts the answer only as a 206 carrying exactly the
 * asked span and total size, and opens the file read-write; onData writes each chunk at its place
 * in the span; onFinished settles the outcome; finish posts the one answer. Every step records its
 * first failure in m_problem, and aborting the reply always ends in onFinished, which reports that
 * failure ahead of any network error.
 */
#include "SpanRefetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace {

// Qt pauses the download while this much is buffered unread, which bounds the memory held between
// readyRead signals.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// "bytes first-last/total" as asked.
bool rangeIs(const QByteArray& contentRange, qint64 first, qint64 last, qint64 total) {
    // With offset 1000, length 500 and fileSize 8000, only "bytes 1000-1499/8000" matches. A "*"
    // total or a different total fails, so a file whose size changed on the server is refused.
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(contentRange));
    return match.hasMatch() && match.captured(1).toLongLong() == first &&
           match.captured(2).toLongLong() == last && match.captured(3).toLongLong() == total;
}

}  // namespace

SpanRefetch::SpanRefetch(QNetworkAccessManager& network, const QString& url,
                         const QString& filePath, qint64 offset, qint64 length, qint64 fileSize,
                         int stallTimeoutMs, int deadlineMs, Done done, QObject* parent)
    : QObject(parent),
      m_file(filePath),
      m_offset(offset),
      m_length(length),
      m_fileSize(fileSize),
      m_done(std::move(done)) {
    QNetworkRequest request{QUrl(url)};
    // The answer must come from the server, not from an HTTP cache that may hold the same bad
    // bytes.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // HTTP ranges are inclusive: offset 1000 and length 500 ask for bytes=1000-1499.
    request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-' +
                                      QByteArray::number(offset + length - 1));
    m_reply = network.get(request);
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &SpanRefetch::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &SpanRefetch::onData);
    connect(m_reply, &QNetworkReply::finished, this, &SpanRefetch::onFinished);
    m_stallTimer.setSingleShot(true);
    // onData restarts this timer on every chunk. When it fires, the reason is stored before the
    // abort, so onFinished reports it rather than the cancellation error.
    connect(&m_stallTimer, &QTimer::timeout, this, [this, stallTimeoutMs] {
        m_problem = QStringLiteral("no data arrived for %1 s").arg(stallTimeoutMs / 1000.0);
        if (m_reply) m_reply->abort();
    });
    m_stallTimer.start(stallTimeoutMs);
    m_deadline.setSingleShot(true);
    // Unlike the stall timer, this is never restarted, so it caps the whole exchange.
    connect(&m_deadline, &QTimer::timeout, this, [this, deadlineMs] {
        m_problem = QStringLiteral("the bytes did not come back within %1 s").arg(deadlineMs / 1000.0);
        if (m_reply) m_reply->abort();
    });
    m_deadline.start(deadlineMs);
}

SpanRefetch::~SpanRefetch() {
    if (!m_reply) return;
    // Disconnecting first keeps the abort's finished signal from reaching an object being
    // destroyed, so the answer is never given.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
}

void SpanRefetch::onMetaData() {
    if (!m_reply || m_accepted || m_problem) return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means the headers have not arrived yet; a later metaDataChanged brings them.
    if (status == 0) return;
    const qint64 last = m_offset + m_length - 1;
    if (status != 206 ||
        !rangeIs(m_reply->rawHeader("Content-Range"), m_offset, last, m_fileSize)) {
        m_problem = QStringLiteral("the service answered the request for bytes %1-%2 with %3 %4")
                        .arg(m_offset)
                        .arg(last)
                        .arg(status)
                        .arg(QString::fromLatin1(m_reply->rawHeader("Content-Range")));
    } else if (!m_file.open(QIODevice::ReadWrite)) {  // in place: never truncated
        m_problem = QStringLiteral("cannot open the play cache file: %1").arg(m_file.errorString());
    } else {
        m_accepted = true;
        return;
    }
    // The abort is deferred so it does not run inside the reply's own signal. The QPointer capture
    // is null if the reply was deleted in the meantime.
    QMetaObject::invokeMethod(
        this, [reply = m_reply] { if (reply) reply->abort(); }, Qt::QueuedConnection);
}

void SpanRefetch::onData() {
    // The body of a refused answer is dropped. After a write failure m_accepted is false, so the
    // rest of the answer is dropped too.
    if (!m_reply || !m_accepted) return;
    QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty()) return;
    m_stallTimer.start();
    // The chunk is cut to what the span still needs. With length 500, 400 written and a 256-byte
    // chunk, only 100 bytes are written.
    chunk.truncate(std::min<qint64>(chunk.size(), m_length - m_written));
    if (!m_file.seek(m_offset + m_written) || m_file.write(chunk) != chunk.size() ||
        !m_file.flush()) {
        m_problem = QStringLiteral("cannot write the play cache file: %1").arg(m_file.errorString());
        m_accepted = false;
        return;
    }
    m_written += chunk.size();
}

void SpanRefetch::onFinished() {
    if (!m_reply) return;
    // This picks up bytes that arrived together with the finished signal.
    onData();
    m_stallTimer.stop();
    m_deadline.stop();
    const QString networkError =
        m_reply->error() == QNetworkReply::NoError ? QString() : m_reply->errorString();
    // Clearing m_reply keeps the destructor from aborting it again; it is inside its own signal,
    // so it is deleted later.
    m_reply->deleteLater();
    m_reply = nullptr;
    m_file.close();
    if (m_problem) return finish(m_problem);
    if (m_written < m_length)
        return finish(networkError.isEmpty()
                          ? QStringLiteral("the answer for the damaged bytes ended early")
                          : networkError);
    finish(std::nullopt);
}

// This object is the context, so the queued call is dropped if it is deleted before the event loop
// runs it.
void SpanRefetch::finish(const std::optional<QString>& error) {
    // The receiver may delete this object: never from inside the reply's signal.
    QMetaObject::invokeMethod(
        this, [done = m_done, error] { done(error); }, Qt::QueuedConnection);
}
