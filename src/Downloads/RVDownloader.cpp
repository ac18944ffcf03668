/*
 * Caches one track: it asks the service for the track's address, checks that address's size
 * against the listed size, then fetches the rest of the partial file with a Range request from the
 * bytes already on disk. onMetaData judges each reply's headers before any body byte is written,
 * onData appends checked chunks, and onFinished either moves on to verification or schedules a
 * resume through m_resumeTimer. The steps share m_currentLength (bytes on disk) and m_totalLength
 * (the accepted size). Every end goes through downloadFinished, except a stop, which ends the
 * operation without calling the completion.
 */
#include "RVDownloader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "Common/RangeAnswer.h"
#include "Engine/Decode/FlacVerifier.h"
#include "Platform/MainThread.h"

namespace {

// Caps how much the reply buffers between readyRead signals, so memory stays bounded while onData
// drains it.
constexpr qint64 kReadBufferBytes = 256 * 1024;

}  // namespace

RVDownloader::RVDownloader(DownloadItemPtr item, Environment environment, Completion completion)
    : m_item(std::move(item)),
      m_environment(std::move(environment)),
      m_completion(std::move(completion)),
      m_network(std::make_unique<QNetworkAccessManager>()) {
    m_resumeTimer.setSingleShot(true);
    // Every resume re-enters startTransfer with the same m_address and the current
    // m_currentLength, so it continues where the disk ends.
    connect(&m_resumeTimer, &QTimer::timeout, this, &RVDownloader::startTransfer);
}

RVDownloader::~RVDownloader() {
    // Aborts a live reply without letting its finished signal reach a half-destroyed object.
    dropTransfer();
}

QString RVDownloader::albumDirectory(const QString& downloadTempDirectory, qint64 albumId) {
    return downloadTempDirectory + u'/' + albumFolderName(albumId);
}

// For example, musicId 42 gives "<albumDirectory>/42.temp".
QString RVDownloader::partialFile(const QString& albumDirectory, qint64 musicId) {
    return albumDirectory + u'/' + QString::number(musicId) + QStringLiteral(".temp");
}

void RVDownloader::run() {
    const OnlineItemInfo& track = *m_item->itemInfo;
    const QString query =
        downloadAddressQuery(track.musicid, m_environment.shortVersion, m_environment.recommendId);
    // The address answer can arrive after the operation is gone or stopped: the QPointer and
    // isExecuting checks drop it then.
    QPointer<RVDownloader> self(this);
    requestRealMusicPath(*m_environment.client, m_environment.downloadHost, query,
                         [self](const std::optional<DownloadAddress>& address) {
                             if (self && self->isExecuting())
                                 self->downloadWithRealMusicPath(address);
                         });
}

void RVDownloader::stopRequested() {
    m_resumeTimer.stop();
    dropTransfer();
    m_file.close();  // the partial file stays for a later resume
    finish();
}

void RVDownloader::downloadWithRealMusicPath(const std::optional<DownloadAddress>& address) {
    // An answer that carries an `unusable` text is refused with that text as the reason.
    if (!address || !address->unusable.isEmpty()) {
        downloadFinished(false, address
                                    ? address->unusable
                                    : QStringLiteral("the service gave no address for the track"));
        return;
    }
    OnlineItemInfo& track = *m_item->itemInfo;
    const qint64 listed = track.flacfilesize;
    // A mismatch is refused only when both sizes are known. For example, a listed 30,000,000
    // against an answered 29,000,000 fails, while a listed 0 takes the answered size.
    if (listed > 0 && address->sizeBytes > 0 && address->sizeBytes != listed) {
        downloadFinished(false, QStringLiteral("the service gives %1 bytes for a track of %2 bytes")
                                    .arg(address->sizeBytes)
                                    .arg(listed));
        return;
    }
    m_expectedLength = listed > 0 ? listed : address->sizeBytes;
    m_address = address->url;
    m_item->resourceURLString = address->url;
    m_item->fileDirectory = albumDirectory(m_environment.downloadTempDirectory, track.albumid);
    QDir().mkpath(m_item->fileDirectory);
    QDir().mkpath(QFileInfo(track.fileLocal).absolutePath());
    m_item->plistFilePath = partialFile(m_item->fileDirectory, track.musicid);

    // QFileInfo::size is 0 for a missing file, so a first download starts at byte 0.
    m_currentLength = QFileInfo(m_item->plistFilePath).size();
    if (m_expectedLength > 0 && m_currentLength > m_expectedLength) {
        QFile::remove(m_item->plistFilePath);  // longer than the track: it cannot be its start
        m_currentLength = 0;
    }
    m_item->progressModel->totalBytesWritten = m_currentLength;
    // A partial file that already has the expected length is verified and moved without any
    // network transfer.
    if (m_expectedLength > 0 && m_currentLength == m_expectedLength) {
        m_totalLength = m_expectedLength;  // a whole file waited for its move
        moveIntoPlace();
        return;
    }
    startTransfer();
}

void RVDownloader::startTransfer() {
    QNetworkRequest request{QUrl(m_address)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // For example, with 0 bytes on disk this asks for "bytes=0-", the whole file.
    request.setRawHeader("Range", "bytes=" + QByteArray::number(m_currentLength) + "-");
    // The transfer timeout makes a stalled reply end on its own; onFinished reads that as
    // OperationCanceledError.
    request.setTransferTimeout(m_environment.stallTimeoutMs);
    // Per-reply state is reset here, so a resume never inherits the previous reply's verdict or
    // skip count.
    m_answerAccepted = false;
    m_skipBytes = 0;
    m_fatal.reset();
    m_transient.reset();
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &RVDownloader::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &RVDownloader::onData);
    connect(m_reply, &QNetworkReply::finished, this, &RVDownloader::onFinished);
}

void RVDownloader::dropTransfer() {
    if (!m_reply) return;
    // Disconnecting before abort() keeps the abort's finished signal from running onFinished.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void RVDownloader::onMetaData() {
    if (!m_reply || m_answerAccepted || m_fatal || m_transient) return;
    AnswerHead head;
    head.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Metadata can change before a status is known; judging waits for the status.
    if (head.status == 0) return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    head.contentLength = length.isValid() ? length.toLongLong() : -1;
    head.contentRange = m_reply->rawHeader(QByteArrayLiteral("Content-Range"));
    // After an accepted answer, its total outranks the expected size, so later resumes are judged
    // against the same total.
    const qint64 known = m_totalLength > 0 ? m_totalLength : m_expectedLength;
    head.contentType = m_reply->rawHeader(QByteArrayLiteral("Content-Type"));
    const AnswerVerdict verdict =
        judgeTrackAnswer(head, m_currentLength, known, m_environment.unknownLengthLimit);
    QString reason = verdict.reason;
    if (verdict.kind == AnswerVerdict::Kind::Accept) {
        m_totalLength = verdict.totalLength;
        m_skipBytes = verdict.skipBytes;
        if (openPartialFile(&reason)) {
            m_answerAccepted = true;
            return;
        }
        // An accepted answer whose file cannot be opened is still fatal: its bytes would have
        // nowhere to go.
        m_fatal = reason;
    } else if (verdict.kind == AnswerVerdict::Kind::Fatal) {
        m_fatal = reason;
    } else {
        m_transient = reason;
    }
    // The abort ends the reply in onFinished, where m_fatal or m_transient decides between failing
    // and resuming.
    abortReplySoon();  // its body is never ours to write
}

void RVDownloader::abortReplySoon() {
    // Not from inside the reply's own signal, where it is still at work.
    QMetaObject::invokeMethod(
        this,
        [reply = m_reply] {
            if (reply) reply->abort();
        },
        Qt::QueuedConnection);
}

bool RVDownloader::openPartialFile(QString* reason) {
    if (m_totalLength <= 0) {
        *reason = QStringLiteral("the service gave no size for the track");
        return false;
    }
    m_file.close();
    m_file.setFileName(m_item->plistFilePath);
    // The resize cuts off any bytes beyond those counted in m_currentLength, so the write position
    // and the count agree.
    if (!m_file.open(QIODevice::ReadWrite) || !m_file.resize(m_currentLength) ||
        !m_file.seek(m_currentLength)) {
        *reason = QStringLiteral("cannot open the partial file %1: %2")
                      .arg(m_item->plistFilePath, m_file.errorString());
        m_file.close();
        return false;
    }
    // The speed baseline and downloadDate restart with each accepted reply, so updateProgress
    // measures this transfer alone.
    m_lengthAtStart = m_currentLength;
    m_item->itemInfo->totalSize = m_totalLength;
    m_item->progressModel->totalBytesExpectedToWrite = m_totalLength;
    m_item->downloadDate = QDateTime::currentDateTime();
    updateProgress();
    return true;
}

void RVDownloader::onData() {
    if (!m_reply || !m_reply->isOpen()) return;
    QByteArray chunk = m_reply->readAll();
    // Bytes of a reply that was not accepted are read and discarded.
    if (chunk.isEmpty() || !m_answerAccepted) return;
    if (m_skipBytes > 0) {
        // For example, with 1,000 bytes to skip and a 600-byte chunk, the whole chunk is dropped
        // and 400 remain to skip.
        const qint64 skipped = std::min<qint64>(m_skipBytes, chunk.size());
        chunk.remove(0, skipped);
        m_skipBytes -= skipped;
    }
    if (chunk.isEmpty()) return;
    // For example, with a total of 10,000, 9,800 on disk and a 500-byte chunk, only 200 bytes are
    // written and the reply is then failed.
    const bool overflow = m_currentLength + chunk.size() > m_totalLength;
    if (overflow) chunk.truncate(m_totalLength - m_currentLength);
    // Cleared so that fileProblem sees only an errno left by this write.
    errno = 0;
    if (!chunk.isEmpty() && m_file.write(chunk) != chunk.size()) {
        m_fatal =
            QStringLiteral("cannot write the partial file: %1").arg(fileProblem(m_file, errno));
    } else if (overflow) {
        m_fatal =
            QStringLiteral("the service sent more than the track's %1 bytes").arg(m_totalLength);
    }
    m_currentLength += chunk.size();
    // Any byte received resets the resume count, so resumesBeforeFailure counts failures in a row.
    m_resumes = 0;
    updateProgress();
    if (m_fatal) {
        m_answerAccepted = false;
        abortReplySoon();
    }
}

void RVDownloader::updateProgress() {
    RVDownloadProgressModel& progress = *m_item->progressModel;
    progress.totalBytesWritten = m_currentLength;
    progress.downloadLeft = m_totalLength - m_currentLength;
    // This transfer's bytes over its own time: a resumed file does not inflate the speed.
    const qint64 elapsedMs = m_item->downloadDate.msecsTo(QDateTime::currentDateTime());
    if (elapsedMs > 0)
        progress.downloadSpeed = (m_currentLength - m_lengthAtStart) * 1000 / elapsedMs;
    progress.downloadProgress.set(
        m_totalLength > 0 ? float(double(m_currentLength) / double(m_totalLength)) : 0.0F);
}

void RVDownloader::onFinished() {
    QNetworkReply* reply = m_reply;
    if (reply == nullptr) return;
    // Drains the bytes that arrived together with the finished signal before the result is judged.
    onData();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();
    m_reply = nullptr;
    if (m_file.isOpen() && !m_file.flush())
        m_fatal = QStringLiteral("cannot write the partial file: %1").arg(m_file.errorString());
    m_file.close();
    // The checks run in order: a fatal reason beats a complete file, and a complete file beats a
    // transient reason.
    if (m_fatal) return downloadFinished(false, m_fatal);
    if (m_answerAccepted && m_totalLength > 0 && m_currentLength == m_totalLength)
        return moveIntoPlace();
    if (m_transient) return resumeOrFail(*m_transient);
    if (error == QNetworkReply::OperationCanceledError)
        return resumeOrFail(
            QStringLiteral("no data arrived for %1 s").arg(m_environment.stallTimeoutMs / 1000.0));
    resumeOrFail(error == QNetworkReply::NoError ? QStringLiteral("the transfer ended early")
                                                 : errorText);
}

void RVDownloader::resumeOrFail(const QString& reason) {
    if (m_resumes >= m_environment.resumesBeforeFailure) {
        downloadFinished(false, reason);
        return;
    }
    // With the default delay of 500 ms, resumes wait 500, 1,000 and 2,000 ms. With
    // resumesBeforeFailure at 3, the fourth failure in a row is reported.
    m_resumeTimer.start(m_environment.firstResumeDelayMs << m_resumes);
    ++m_resumes;
}

void RVDownloader::moveIntoPlace() {
    const QString partial = m_item->plistFilePath;
    const qint64 onDisk = QFileInfo(partial).size();
    // The size on disk, not the byte count, decides, so a file changed behind the operation is not
    // verified.
    if (onDisk != m_totalLength) {
        downloadFinished(false, QStringLiteral("the partial file holds %1 of the track's %2 bytes")
                                    .arg(onDisk)
                                    .arg(m_totalLength));
        return;
    }
    // Decoding a whole track takes a while: off the main thread.
    QPointer<RVDownloader> self(this);
    QThreadPool::globalInstance()->start([self, partial] {
        const FlacProof proof = verifyFlacFile(partial);
        runOnMain([self, proof] {
            // Runs on the main thread. A result that arrives after a stop or a deletion is
            // dropped.
            if (self && self->isExecuting()) self->moveProvenFile(proof);
        });
    });
}

void RVDownloader::moveProvenFile(const FlacProof& proof) {
    if (proof.verdict != FlacProof::Verdict::Proven) {
        // Resuming would only keep the damage: the next try starts afresh.
        QFile::remove(m_item->plistFilePath);
        m_currentLength = 0;
        updateProgress();
        const bool damaged = proof.verdict == FlacProof::Verdict::Damaged;
        downloadFinished(false, QStringLiteral("the downloaded file %1: %2 (checked %3)")
                                    .arg(damaged ? QStringLiteral("is damaged")
                                                 : QStringLiteral("is not a readable FLAC track"),
                                         proof.problem, proof.checked));
        return;
    }
    std::error_code problem;
    // A rename replaces a stale file of the same name in one step.
    std::filesystem::rename(m_item->plistFilePath.toStdString(),
                            m_item->itemInfo->fileLocal.toStdString(), problem);
    if (problem) {
        downloadFinished(false, QStringLiteral("cannot move the track to %1: %2")
                                    .arg(m_item->itemInfo->fileLocal,
                                         QString::fromStdString(problem.message())));
        return;
    }
    m_item->itemInfo->totalSize = m_totalLength;
    // Both lengths go back to 0 once the file is in place.
    m_currentLength = 0;
    m_totalLength = 0;
    downloadFinished(true, std::nullopt);
}

void RVDownloader::downloadFinished(bool success, const std::optional<QString>& error) {
    m_resumeTimer.stop();
    dropTransfer();
    m_file.close();
    // A stopped or already finished operation reports nothing. This makes the completion run at
    // most once.
    if (isCancelled() || isFinished()) return;
    // The completion is moved out before finish() so that nothing finish() triggers can call it a
    // second time.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    finish();
    if (completion) completion(success, error);
}
