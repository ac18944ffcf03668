#pragma once
// Downloads the track being played into a temporary file laid out at full
// size, writing bytes in order and keeping downloadedPlayBytes current for
// the local track server; reports speed and the fraction present. A transfer
// that ends early or is cut resumes with a Range request (three times, with a
// short back-off) before it is reported as failed. An answer without a
// length is downloaded whole before its one report. Main thread only.

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PlayCache;
class QNetworkAccessManager;
class QNetworkReply;
class RVClient;

class RVDownloadForPlayer : public QObject {
    Q_OBJECT

public:
    using ProgressHandler = std::function<void(
        const QString& speed, const std::optional<QString>& error, double fraction)>;

    struct Environment {
        RVClient* client = nullptr;                       // resolves the download address
        QString downloadHost;                             // where the address query goes
        const PlayCache* playCache = nullptr;             // makes room before the lay-out
        std::atomic<quint64>* downloadedBytes = nullptr;  // downloadedPlayBytes
    };

    RVDownloadForPlayer(QString query, QString destPath, Environment environment,
                        QObject* parent = nullptr);
    ~RVDownloadForPlayer() override;

    void setCurrentLength(qint64 length);
    void setProgressHandler(ProgressHandler handler) { m_handler = std::move(handler); }
    void start();
    void pause();
    void downloadWithRealMusicPath(const std::optional<QString>& address);

    bool isDownloading() const { return m_downloading; }
    qint64 totalLength() const { return m_totalLength; }
    qint64 currentLength() const { return m_currentLength; }
    QString speedText() const { return m_speed; }

    // Speed text for `bytes` in `seconds`, or `previous` when neither unit reaches 1.
    static QString speedFor(qint64 bytes, double seconds, const QString& previous);

private:
    void startTransfer();
    void dropTransfer();
    void onMetaData();
    void onData();
    void onFinished();
    bool layOut(qint64 length);
    void report(const std::optional<QString>& error);
    bool resumeLater();
    double fraction() const;

    const QString m_query;
    const QString m_destPath;
    Environment m_environment;
    ProgressHandler m_handler;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QString m_address;
    QString m_speed = QStringLiteral("0KB/s");
    QDateTime m_beginDate;
    qint64 m_totalLength = 0;
    qint64 m_currentLength = 0;
    qint64 m_skipBytes = 0;  // a resumed answer that ignored the range repeats the start
    bool m_lengthKnown = true;
    bool m_downloading = false;
    int m_resumes = 0;
};
