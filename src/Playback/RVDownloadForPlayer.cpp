#include "RVDownloadForPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "Account/RealMusicPath.h"
#include "PlayCache.h"

namespace {

constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr qint64 kLayoutChunk = 1024;
constexpr int kResumeAttempts = 3;
constexpr int kResumeBackoffMs = 250;
const QString kIdleSpeed = QStringLiteral("0KB/s");

}  // namespace

RVDownloadForPlayer::RVDownloadForPlayer(QString query, QString destPath, Environment environment,
                                         QObject* parent)
    : QObject(parent),
      m_query(std::move(query)),
      m_destPath(std::move(destPath)),
      m_environment(std::move(environment)),
      m_network(std::make_unique<QNetworkAccessManager>()) {}

RVDownloadForPlayer::~RVDownloadForPlayer() {
    dropTransfer();
}

void RVDownloadForPlayer::dropTransfer() {
    if (!m_reply) return;
    m_reply->disconnect(this);  // an abort reports "finished" at once; that is not ours to handle
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void RVDownloadForPlayer::setCurrentLength(qint64 length) {
    m_currentLength = length;
    if (m_environment.downloadedBytes != nullptr) *m_environment.downloadedBytes = quint64(length);
}

QString RVDownloadForPlayer::speedFor(qint64 bytes, double seconds, const QString& previous) {
    if (seconds <= 0.2) return previous;
    const double megabytes = double(bytes) / seconds / 1'000'000.0;
    if (megabytes > 1) return QString::asprintf("%.2fMB/s", megabytes);
    const double kilobytes = double(bytes) / seconds / 1'000.0;
    if (kilobytes > 1) return QString::asprintf("%.2fKB/s", kilobytes);
    return previous;
}

double RVDownloadForPlayer::fraction() const {
    return m_totalLength > 0 ? double(m_currentLength) / double(m_totalLength) : 0.0;
}

void RVDownloadForPlayer::report(const std::optional<QString>& error) {
    if (m_handler) m_handler(m_speed, error, fraction());
}

void RVDownloadForPlayer::start() {
    QPointer<RVDownloadForPlayer> self(this);
    requestRealMusicPath(*m_environment.client, m_environment.downloadHost, m_query,
                         [self](const std::optional<QString>& address) {
                             if (self) self->downloadWithRealMusicPath(address);
                         });
}

void RVDownloadForPlayer::downloadWithRealMusicPath(const std::optional<QString>& address) {
    if (!address) {
        m_speed = kIdleSpeed;
        if (m_handler) m_handler(kIdleSpeed, QStringLiteral("no download address"), 0.0);
        return;
    }
    m_address = *address;
    m_beginDate = QDateTime::currentDateTime();
    startTransfer();
}

void RVDownloadForPlayer::startTransfer() {
    QNetworkRequest request{QUrl(m_address)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    if (m_currentLength > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_currentLength) + "-");
    m_skipBytes = 0;
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kReadBufferBytes);
    m_downloading = true;
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &RVDownloadForPlayer::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &RVDownloadForPlayer::onData);
    connect(m_reply, &QNetworkReply::finished, this, &RVDownloadForPlayer::onFinished);
}

bool RVDownloadForPlayer::layOut(qint64 length) {
    QFile::remove(m_destPath);
    QDir().mkpath(QFileInfo(m_destPath).absolutePath());
    QFile file(m_destPath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray filler(kLayoutChunk, char(0xFF));
    for (qint64 left = length; left > 0; left -= kLayoutChunk) {
        if (file.write(filler.constData(), std::min(left, kLayoutChunk)) < 0)
            break;  // keeps what was written
    }
    return true;
}

void RVDownloadForPlayer::onMetaData() {
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 || m_file.isOpen()) return;
    if (m_currentLength > 0 && status == 200)
        m_skipBytes = m_currentLength;  // the range was ignored
    if (m_totalLength == 0 && m_currentLength == 0) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_lengthKnown = length.isValid();
        m_totalLength = m_lengthKnown ? length.toLongLong() : 0;
        if (m_environment.playCache != nullptr)
            m_environment.playCache->makeRoomFor(m_totalLength, m_destPath);
        if (m_lengthKnown) {
            layOut(m_totalLength);
        } else {
            QFile::remove(m_destPath);
        }
    }
    m_file.setFileName(m_destPath);
    m_file.open(QIODevice::ReadWrite);
}

void RVDownloadForPlayer::onData() {
    if (!m_reply) return;
    QByteArray chunk = m_reply->readAll();
    if (m_skipBytes > 0) {
        const qint64 skipped = std::min<qint64>(m_skipBytes, chunk.size());
        chunk.remove(0, skipped);
        m_skipBytes -= skipped;
    }
    if (chunk.isEmpty() || !m_file.isOpen()) return;
    m_file.seek(m_currentLength);
    m_file.write(chunk);
    m_file.flush();  // the local track server reads the file through its own handle
    setCurrentLength(m_currentLength + chunk.size());
    if (!m_lengthKnown) return;  // one report, at the end
    m_speed = speedFor(m_currentLength,
                       double(m_beginDate.msecsTo(QDateTime::currentDateTime())) / 1000.0, m_speed);
    report(std::nullopt);
}

bool RVDownloadForPlayer::resumeLater() {
    if (m_resumes >= kResumeAttempts) return false;
    const int delay = kResumeBackoffMs << m_resumes;
    ++m_resumes;
    QTimer::singleShot(delay, this, [this] {
        if (m_downloading) startTransfer();
    });
    return true;
}

void RVDownloadForPlayer::onFinished() {
    if (!m_reply) return;
    onData();
    const QNetworkReply::NetworkError error = m_reply->error();
    const QString errorText = m_reply->errorString();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_reply->deleteLater();
    m_reply = nullptr;
    if (!m_downloading) return;  // paused

    if (!m_lengthKnown && error == QNetworkReply::NoError) m_totalLength = m_currentLength;
    if (m_currentLength >= m_totalLength && m_totalLength > 0 && error == QNetworkReply::NoError) {
        m_file.close();
        m_downloading = false;
        m_speed = kIdleSpeed;
        report(std::nullopt);
        return;
    }
    // Cut short or dropped: take the rest with a Range request, if the server is still there.
    const bool httpRefusal = status >= 400;
    if (!httpRefusal && m_lengthKnown && resumeLater()) return;
    m_downloading = false;
    m_file.close();
    m_speed = kIdleSpeed;
    report(error == QNetworkReply::NoError ? QStringLiteral("the download ended early")
                                           : errorText);
}

void RVDownloadForPlayer::pause() {
    m_downloading = false;
    dropTransfer();
    m_file.close();
    m_speed = kIdleSpeed;
    report(std::nullopt);
}
