/*
 * Downloads one track into a play cache file for the player, driven by Qt signals on the main
 * thread. start asks an AddressRequest for the address, and downloadWithRealMusicPath checks its
 * size before starting a transfer. onMetaData judges each reply's head once, and a first answer
 * lays the file out at full size. onData writes the body in order, and onFinished chooses among
 * completion, failure and a resume. Resumes send a Range from the current length with exponential
 * back-off, within an outage deadline that only a new byte re-arms. Results reach the handler
 * through report, queued wherever the receiver might delete this object inside a reply's signal.
 */
#include "RVDownloadForPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "Account/AddressRequest.h"
#include "Common/OnlineItemInfo.h"
#include "Common/RVConfig.h"
#include "Common/RangeAnswer.h"
#include "PlayCache.h"

namespace {

// Bounds how much a reply buffers before onData drains it.
constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr qint64 kLayoutChunk = 64 * 1024;
// The back-off shift stops growing after this many attempts, so the shift itself cannot overflow.
constexpr int kLongestShift = 10;
constexpr qint64 kLongestOutageMs = std::numeric_limits<int>::max();  // a QTimer's range

}  // namespace

RVDownloadForPlayer::RVDownloadForPlayer(QString query, QString destPath, Environment environment,
                                         QObject* parent)
    : QObject(parent),
      m_query(std::move(query)),
      m_destPath(std::move(destPath)),
      m_environment(std::move(environment)),
      m_network(std::make_unique<QNetworkAccessManager>()) {
    // Restarted on each head and each arriving chunk; if it runs out, onStalled aborts the reply.
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(m_environment.policy.stallTimeoutMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &RVDownloadForPlayer::onStalled);
    m_resumeTimer.setSingleShot(true);
    // A pause or failure during the back-off clears m_downloading, so the pending resume does
    // nothing.
    connect(&m_resumeTimer, &QTimer::timeout, this, [this] {
        if (m_downloading) startTransfer();
    });
    m_outageDeadline.setSingleShot(true);
    m_outageDeadline.setTimerType(Qt::PreciseTimer);  // a coarse one may end the outage 5 % early
    connect(&m_outageDeadline, &QTimer::timeout, this, [this] {
        if (m_downloading) failOutage();
    });
}

RVDownloadForPlayer::~RVDownloadForPlayer() {
    m_refetch.reset();
    dropTransfer();
}

void RVDownloadForPlayer::dropTransfer() {
    m_stallTimer.stop();
    if (!m_reply) return;
    m_reply->disconnect(this);  // an abort reports "finished" at once; that is not ours to handle
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void RVDownloadForPlayer::setCurrentLength(qint64 length) {
    m_currentLength = length;
    // Keeps the shared counter equal to the bytes on disk, which the local track server reads from
    // other threads.
    if (m_environment.downloadedBytes != nullptr) *m_environment.downloadedBytes = quint64(length);
}

double RVDownloadForPlayer::fraction() const {
    // 0 while the total is unknown; 3,000,000 of 12,000,000 bytes gives 0.25.
    return m_totalLength > 0 ? double(m_currentLength) / double(m_totalLength) : 0.0;
}

void RVDownloadForPlayer::report(const std::optional<QString>& error) {
    if (m_handler) m_handler(error, fraction());
}

void RVDownloadForPlayer::reportLater(const std::optional<QString>& error) {
    // The last report may lead the receiver to delete this object: never from inside a
    // reply's signal, where the reply is still at work.
    QMetaObject::invokeMethod(
        this, [this, error] { report(error); }, Qt::QueuedConnection);
}

RVDownloadForPlayer::Environment RVDownloadForPlayer::environmentFor(
    const OnlineItemInfo& track, RVClient* client, const RVConfig& config,
    const PlayCache* playCache, std::atomic<quint64>* downloadedBytes,
    const TransferPolicy& policy) {
    Environment environment;
    environment.client = client;
    environment.downloadHost = config.serviceHost(QStringLiteral("downloadhost"));
    environment.playCache = playCache;
    environment.downloadedBytes = downloadedBytes;
    environment.expectedBytes = track.flacfilesize;
    environment.unknownLengthLimit = playCache->limitBytes();
    environment.policy = policy;
    return environment;
}

void RVDownloadForPlayer::countFor(std::atomic<quint64>* downloadedBytes,
                                   std::function<qint64()> playableAheadMs) {
    m_environment.downloadedBytes = downloadedBytes;
    m_environment.playableAheadMs = std::move(playableAheadMs);
    if (downloadedBytes != nullptr) *downloadedBytes = quint64(m_currentLength);
}

void RVDownloadForPlayer::start() {
    const TransferPolicy& policy = m_environment.policy;
    m_addressRequest = std::make_unique<AddressRequest>(
        *m_environment.client, m_environment.downloadHost, m_query,
        AddressRequest::Patience{policy.graceMs, policy.firstBackoffMs, policy.longestBackoffMs});
    m_downloading = true;  // waiting for the address is waiting for the bytes
    m_addressRequest->start([this](const std::optional<DownloadAddress>& address) {
        const QString problem = m_addressRequest->problem();
        // The request is running this very callback, so it is released and deleted later.
        // m_addressRequest is then null, which makes isRecovering judge by the transfer from here
        // on.
        m_addressRequest.release()->deleteLater();  // it is still at work in this call
        if (address) return downloadWithRealMusicPath(address);
        // A failed lookup is wrapped as an unusable address, so that the next call reports it.
        downloadWithRealMusicPath(
            DownloadAddress{{}, 0, QStringLiteral("no download address: %1").arg(problem)});
    });
}

bool RVDownloadForPlayer::isRecovering() const {
    if (m_addressRequest) return m_addressRequest->isRetrying();
    // Recovering means an attempt has failed since the last byte arrived, or a back-off resume is
    // pending.
    return m_downloading && (m_attempt > 0 || m_resumeTimer.isActive());
}

void RVDownloadForPlayer::downloadWithRealMusicPath(const std::optional<DownloadAddress>& address) {
    // Reported directly with fraction 0 and kind Address; no deadline or retry is involved.
    if (!address || !address->unusable.isEmpty()) {  // nothing to wait for: no outage rule
        m_downloading = false;
        m_failureKind = TrackFailure::Kind::Address;
        if (m_handler)
            m_handler(address ? address->unusable : QStringLiteral("no download address"), 0.0);
        return;
    }
    qint64& expected = m_environment.expectedBytes;
    // With 30,000,000 expected and 29,999,000 announced, the track fails. A size of 0 on either
    // side skips the check.
    if (expected > 0 && address->sizeBytes > 0 && address->sizeBytes != expected) {
        fail(QStringLiteral("the service gives %1 bytes for a track of %2 bytes")
                 .arg(address->sizeBytes)
                 .arg(expected));
        return;
    }
    // When the queue gave no size, the address's size becomes the length that checkAnswer trusts
    // for a first answer.
    if (expected <= 0) expected = address->sizeBytes;
    m_address = address->url;
    m_downloading = true;
    // No audio is ahead yet, so the first byte must arrive within the grace period alone.
    armOutageDeadline(0);
    startTransfer();
}

void RVDownloadForPlayer::startTransfer() {
    QNetworkRequest request{QUrl(m_address)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // With 1,048,576 bytes written, the request asks for "bytes=1048576-"; a first attempt asks
    // for the whole file.
    if (m_currentLength > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_currentLength) + "-");
    // Each reply is judged afresh, so its head, skip count and failure reasons start empty.
    m_skipBytes = 0;
    m_answerChecked = false;
    m_answerAccepted = false;
    m_fatal.reset();
    m_transient.reset();
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kReadBufferBytes);
    m_downloading = true;
    m_stallTimer.start();
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &RVDownloadForPlayer::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &RVDownloadForPlayer::onData);
    connect(m_reply, &QNetworkReply::finished, this, &RVDownloadForPlayer::onFinished);
}

bool RVDownloadForPlayer::layOut(qint64 length, QString* reason) {
    // A fresh file each time. 150,000 bytes are written as 65,536, 65,536 and 18,928.
    QFile::remove(m_destPath);
    QDir().mkpath(QFileInfo(m_destPath).absolutePath());
    QFile file(m_destPath);
    if (!file.open(QIODevice::WriteOnly)) {
        m_failureKind = TrackFailure::Kind::Write;
        *reason = QStringLiteral("cannot create the play cache file: %1").arg(file.errorString());
        return false;
    }
    const QByteArray filler(kLayoutChunk, char(0xFF));
    // Cleared so that fileProblem reports the error of this lay-out and no earlier one.
    errno = 0;
    for (qint64 left = length; left > 0; left -= kLayoutChunk) {
        const qint64 part = std::min(left, kLayoutChunk);
        if (file.write(filler.constData(), part) != part) break;
    }
    // A short write, a failed flush or a wrong final size all count as failures, and the partial
    // file is removed.
    if (!file.flush() || file.size() != length) {
        m_failureKind = TrackFailure::Kind::Write;
        *reason = QStringLiteral("cannot lay out %1 bytes for the track: %2")
                      .arg(length)
                      .arg(fileProblem(file, errno));
        file.close();
        QFile::remove(m_destPath);
        return false;
    }
    return true;
}

RVDownloadForPlayer::Verdict RVDownloadForPlayer::checkAnswer(QString* reason) {
    AnswerHead head;
    head.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    head.contentLength = length.isValid() ? length.toLongLong() : -1;
    head.contentRange = m_reply->rawHeader(QByteArrayLiteral("Content-Range"));
    head.contentType = m_reply->rawHeader(QByteArrayLiteral("Content-Type"));
    // An open file means an earlier answer was accepted, so this is a resume. Its answer must then
    // start at the current length and match the known total (0 when unknown). A first answer is
    // checked against the expected size instead.
    const bool resumed = m_file.isOpen();
    const qint64 known =
        resumed ? (m_lengthKnown ? m_totalLength : 0) : m_environment.expectedBytes;
    const AnswerVerdict verdict = judgeTrackAnswer(head, resumed ? m_currentLength : 0, known,
                                                   m_environment.unknownLengthLimit);
    if (verdict.kind != Verdict::Accept) {
        *reason = verdict.reason;
        return verdict.kind;
    }
    if (resumed) {
        // A resumed answer only sets how many repeated leading bytes to drop; the file stays as
        // written.
        m_skipBytes = verdict.skipBytes;
        return Verdict::Accept;
    }
    m_totalLength = verdict.totalLength;
    m_lengthKnown = m_totalLength > 0;
    // Room is made before the lay-out, so the new file's size is accounted for.
    if (m_environment.playCache != nullptr)
        m_environment.playCache->makeRoomFor(m_totalLength, m_destPath);
    if (m_lengthKnown) {
        if (!layOut(m_totalLength, reason)) return Verdict::Fatal;
    } else {
        // With no known length there is no lay-out: the file starts empty and grows as bytes
        // arrive.
        QFile::remove(m_destPath);
    }
    m_file.setFileName(m_destPath);
    if (!m_file.open(QIODevice::ReadWrite)) {
        m_failureKind = TrackFailure::Kind::Write;
        *reason = QStringLiteral("cannot open the play cache file: %1").arg(m_file.errorString());
        return Verdict::Fatal;
    }
    return Verdict::Accept;
}

bool RVDownloadForPlayer::refetch(qint64 offset, qint64 length,
                                  std::function<void(const std::optional<QString>& error)> done) {
    // The span is cut to what is written: offset 900 and length 500 with 1,000 bytes written give
    // 100. A result of 0 or less is refused.
    length = std::min(length, m_currentLength - offset);
    if (m_refetch || m_address.isEmpty() || m_totalLength <= 0 || offset < 0 || length <= 0)
        return false;
    m_refetch = std::make_unique<SpanRefetch>(
        *m_network, m_address, m_destPath, offset, length, m_totalLength,
        m_environment.policy.stallTimeoutMs, m_environment.policy.graceMs,
        [this, done = std::move(done)](const std::optional<QString>& error) {
            // Reset before `done`, so `done` may start another refetch.
            m_refetch.reset();
            done(error);
        },
        nullptr);
    return true;
}

void RVDownloadForPlayer::onMetaData() {
    if (!m_reply || m_answerChecked) return;
    // A status of 0 means no HTTP head has arrived yet; the next metadata change is awaited.
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) return;
    m_answerChecked = true;
    m_stallTimer.start();
    QString reason;
    switch (checkAnswer(&reason)) {
        case Verdict::Accept:
            m_answerAccepted = true;
            return;
        case Verdict::Fatal:
            m_fatal = reason;
            break;
        case Verdict::Transient:
            m_transient = reason;
            break;
    }
    abortReplySoon();  // its body is never ours to write; the end of the reply decides the rest
}

void RVDownloadForPlayer::abortReplySoon() {
    // Not from inside the reply's own signal, where it is still at work.
    QMetaObject::invokeMethod(
        this,
        [reply = m_reply] {
            if (reply) reply->abort();
        },
        Qt::QueuedConnection);
}

bool RVDownloadForPlayer::writeChunk(const QByteArray& chunk) {
    errno = 0;
    // Every write lands at m_currentLength, whatever the handle's position, so the bytes stay in
    // order.
    if (!m_file.seek(m_currentLength)) return false;
    if (m_file.write(chunk) != chunk.size()) return false;
    return m_file.flush();  // the local track server reads the file through its own handle
}

void RVDownloadForPlayer::onData() {
    if (!m_reply || !m_reply->isOpen()) return;
    QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty()) return;
    // Any arriving bytes count as progress for the stall timer, even those that are then dropped.
    m_stallTimer.start();
    // The body of an answer that was not accepted is read and discarded.
    if (!m_answerAccepted) return;
    // If skipping 4096 bytes of a 10,000-byte chunk, 5,904 bytes remain to be written.
    if (m_skipBytes > 0) {
        const qint64 skipped = std::min<qint64>(m_skipBytes, chunk.size());
        chunk.remove(0, skipped);
        m_skipBytes -= skipped;
    }
    if (chunk.isEmpty()) return;
    const qint64 limit = m_lengthKnown ? m_totalLength : m_environment.unknownLengthLimit;
    // With a limit of 1,000, 900 written and a 300-byte chunk, only 100 bytes are written before
    // the reply is failed.
    const bool overflow = limit > 0 && m_currentLength + chunk.size() > limit;
    if (overflow) chunk.truncate(std::max<qint64>(0, limit - m_currentLength));
    if (!chunk.isEmpty() && !writeChunk(chunk)) {
        m_failureKind = TrackFailure::Kind::Write;
        m_fatal =
            QStringLiteral("cannot write the play cache file: %1").arg(fileProblem(m_file, errno));
    } else if (overflow) {
        m_fatal = QStringLiteral("the service sent more than the track's %1 bytes").arg(limit);
    }
    // Writing stops for the rest of this reply; onFinished reports the failure once the aborted
    // reply ends.
    if (m_fatal) {
        m_answerAccepted = false;
        abortReplySoon();
        return;
    }
    setCurrentLength(m_currentLength + chunk.size());
    // Only new bytes move the deadline. They also reset the attempt count, so the back-off starts
    // short again.
    armOutageDeadline(m_environment.playableAheadMs ? m_environment.playableAheadMs() : 0);
    m_attempt = 0;
    // With an unknown total the fraction would be 0, so no report is made until the end.
    if (!m_lengthKnown) return;  // one report, at the end
    report(std::nullopt);
}

void RVDownloadForPlayer::onStalled() {
    if (!m_reply) return;
    // The reason is set before the abort, so onFinished treats the reply as transient and resumes
    // it.
    m_transient = QStringLiteral("no data arrived for %1 s").arg(m_stallTimer.interval() / 1000.0);
    m_reply->abort();
}

void RVDownloadForPlayer::onFinished() {
    QNetworkReply* reply = m_reply;
    if (reply == nullptr) return;
    // Drains whatever the reply still holds before judging how it ended.
    onData();
    m_stallTimer.stop();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();
    m_reply = nullptr;
    if (!m_downloading) return;  // paused
    if (m_fatal) return fail(*m_fatal);

    const bool endedCleanly = error == QNetworkReply::NoError && m_answerAccepted;
    bool lengthFromBody = false;
    // An unknown-length body that ends cleanly takes its length from the bytes received.
    if (!m_lengthKnown && endedCleanly && m_currentLength > 0) {
        m_totalLength = m_currentLength;  // nothing tells the length but the end of the body
        m_lengthKnown = true;
        lengthFromBody = true;
    }
    // Reached only when nothing was received; the branch above sets the length only when bytes
    // arrived.
    if (endedCleanly && m_currentLength == 0 && !m_lengthKnown)
        return fail(QStringLiteral("the service sent an empty file"));
    if (m_totalLength > 0 && m_currentLength >= m_totalLength) {
        m_file.close();
        m_downloading = false;
        m_outageDeadline.stop();
        m_complete = !lengthFromBody;  // a body cut short would look the same: never kept
        // Queued, because this runs inside the reply's finished signal.
        reportLater(std::nullopt);
        return;
    }
    if (m_transient) return retryOrFail(*m_transient);
    // A reply that ends without an error but is short of the total is resumed as an early end.
    retryOrFail(error == QNetworkReply::NoError ? QStringLiteral("the download ended early")
                                                : errorText);
}

void RVDownloadForPlayer::armOutageDeadline(qint64 aheadMs) {
    // The audio ahead when the last byte came plays out, then the grace runs; only a
    // new byte moves the deadline, whatever else the answers bring.
    m_lastProblem.reset();
    // 30,000 ms of audio ahead plus the default 60,000 ms grace gives a 90,000 ms deadline,
    // clamped to a QTimer's int range.
    m_outageDeadline.start(int(std::clamp<qint64>(
        std::max<qint64>(aheadMs, 0) + m_environment.policy.graceMs, 0, kLongestOutageMs)));
}

void RVDownloadForPlayer::failOutage() {
    // Each arming clears m_lastProblem, so the message names the latest failure since the last
    // byte.
    const QString last = m_lastProblem.value_or(QStringLiteral("nothing arrived"));
    const double seconds = m_outageDeadline.interval() / 1000.0;
    if (m_currentLength == 0)
        return fail(QStringLiteral("nothing of the file came in %1 s (%2)").arg(seconds).arg(last));
    m_failureKind = TrackFailure::Kind::Incomplete;
    const QString total = m_lengthKnown ? QStringLiteral(" of %1").arg(m_totalLength) : QString();
    fail(QStringLiteral("the service sent %1%2 bytes, then nothing more in %3 s (%4)")
             .arg(m_currentLength)
             .arg(total)
             .arg(seconds)
             .arg(last));
}

void RVDownloadForPlayer::retryOrFail(const QString& reason) {
    m_lastProblem = reason;
    // Once the deadline has passed, there is no further resume and the track fails at once.
    if (!m_outageDeadline.isActive()) return failOutage();
    const TransferPolicy& policy = m_environment.policy;
    // With the defaults, the delays run 250, 500, 1000, 1000… ms.
    const int delay = std::min(policy.firstBackoffMs << std::min(m_attempt, kLongestShift),
                               policy.longestBackoffMs);
    ++m_attempt;
    m_resumeTimer.start(delay);
}

// Stops every timer and the transfer, so no resume or deadline can follow; the reason is reported
// queued.
void RVDownloadForPlayer::fail(const QString& reason) {
    m_downloading = false;
    m_resumeTimer.stop();
    m_outageDeadline.stop();
    dropTransfer();
    m_file.close();
    reportLater(reason);
}

// Unlike fail, this reports at once with no error and the present fraction, and it also cancels
// any pending address request.
void RVDownloadForPlayer::pause() {
    m_addressRequest.reset();
    m_downloading = false;
    m_resumeTimer.stop();
    m_outageDeadline.stop();
    dropTransfer();
    m_file.close();
    report(std::nullopt);
}
