#pragma once
// The track cache's download operation: caches one track. Asks the service
// for the address of the track's FLAC file, transfers it into the album's
// partial file ("<temp>/<albumid + 1e9>/<musicid>.temp"), resuming from the
// bytes already there, and moves it to the track's fileLocal once the file
// on disk has exactly the track's size and decoding it proves it whole (its
// MD5 or every frame's CRC, on a pool thread); a file that fails the proof is
// deleted and the failure reported. A cut or refused transfer is resumed a
// few times before the failure is reported.
//
// What it trusts: the size is the track's flacfilesize, else the address
// answer's, else the first answer's announced length (up to a limit), and
// nothing is moved into place without one. A text page is never the track.
// A resumed answer is taken only as a 206 from the bytes on disk or a 200 of
// the whole file (whose start is skipped); error bodies are never written;
// every write is checked; a failed move is a failure.
//
// Runs on the main thread (the operation queue starts it there). The
// completion is called once, on the main thread, unless the operation was
// cancelled: a cancelled operation reports nothing and keeps its partial file.

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "Account/RealMusicPath.h"
#include "Common/DownloadItemInfo.h"
#include "Platform/OperationQueue.h"

class QNetworkAccessManager;
class QNetworkReply;
class RVClient;
struct FlacProof;

class RVDownloader : public Operation {
    Q_OBJECT

public:
    // success, and why not.
    using Completion = std::function<void(bool success, const std::optional<QString>& error)>;

    struct Environment {
        RVClient* client = nullptr;  // resolves the download address
        QString downloadHost;        // where the address query goes
        QString shortVersion;
        QString recommendId;            // the install-attribution id ("cid")
        QString downloadTempDirectory;  // holds the albums' partial files
        int stallTimeoutMs = 20'000;    // no byte for this long: the transfer has failed
        int resumesBeforeFailure = 3;   // in a row, without a byte between them
        int firstResumeDelayMs = 500;   // doubled for each further resume
        // The most an answer may announce for a track whose size is known only from it.
        qint64 unknownLengthLimit = 4'000'000'000;
    };

    RVDownloader(DownloadItemPtr item, Environment environment, Completion completion);
    ~RVDownloader() override;

    const DownloadItemPtr& downloadItem() const { return m_item; }
    qint64 currentLength() const { return m_currentLength; }
    qint64 totalLength() const { return m_totalLength; }

    // The album's folder of partial files, and a track's partial file in it.
    static QString albumDirectory(const QString& downloadTempDirectory, qint64 albumId);
    static QString partialFile(const QString& albumDirectory, qint64 musicId);

protected:
    void run() override;
    void stopRequested() override;

private:
    void downloadWithRealMusicPath(const std::optional<DownloadAddress>& address);
    void startTransfer();
    void dropTransfer();
    void onMetaData();
    void onData();
    void onFinished();
    void abortReplySoon();
    bool openPartialFile(QString* reason);
    void moveIntoPlace();
    void moveProvenFile(const FlacProof& proof);
    void resumeOrFail(const QString& reason);
    void downloadFinished(bool success, const std::optional<QString>& error);
    void updateProgress();

    DownloadItemPtr m_item;
    Environment m_environment;
    Completion m_completion;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_resumeTimer;
    QFile m_file;
    QString m_address;
    qint64 m_expectedLength = 0;  // known before the transfer; 0: not known
    qint64 m_currentLength = 0;
    qint64 m_totalLength = 0;
    qint64 m_lengthAtStart = 0;  // bytes on disk when this transfer began (for the speed)
    qint64 m_skipBytes = 0;
    bool m_answerAccepted = false;
    std::optional<QString> m_fatal;      // the running reply can never succeed
    std::optional<QString> m_transient;  // the running reply failed; a resume may succeed
    int m_resumes = 0;
};
