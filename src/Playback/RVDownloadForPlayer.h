#pragma once
// Downloads the track being played into a temporary file laid out at full
// size, writing bytes in order and keeping downloadedPlayBytes current for
// the local track server; reports the fraction present.
//
// What it trusts: the total is the track's expected size (the queue's
// flacfilesize, else the address answer's size), and an answer announcing
// another length is refused; without an expected size, an announced length
// above unknownLengthLimit is refused before anything is laid out. A text
// page is never the track. A resumed answer is taken only as a 206 from
// the current length or as a 200 of the whole file (whose start is then
// skipped); error bodies are never written; every write is checked.
//
// Outages: a transfer cut, refused (a 5xx, a refused connection), or silent
// for the stall time-out is resumed with back-off for as long as the audio on
// disk ahead of the play position lasts plus a grace period, counted from the
// last byte that arrived (answers that bring no new byte never move it); then
// the failure is reported, also in the middle of an attempt. An address that
// can never be fetched and a file of length 0 fail at once. The address is
// asked for under the same rule (AddressRequest's patient one, with the grace
// counted from the first try); a refusal (a 4xx) fails at once.
//
// Damage: bytes already written that turn out damaged are fetched again on
// request (refetch), in place, while the rest goes on. Main thread only.

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "Account/RealMusicPath.h"
#include "Common/RangeAnswer.h"
#include "Playback/SpanRefetch.h"
#include "Playback/TrackFailure.h"

class AddressRequest;
class OnlineItemInfo;
class PlayCache;
class RVConfig;
class QNetworkAccessManager;
class QNetworkReply;
class RVClient;

struct TransferPolicy {
    int stallTimeoutMs = 10'000;  // no byte for this long: abort and resume
    int graceMs = 60'000;         // how long an outage is ridden out beyond the audio on disk
    int firstBackoffMs = 250;
    int longestBackoffMs = 1'000;  // audio comes back within this of the link's return
};

class RVDownloadForPlayer : public QObject {
    Q_OBJECT

public:
    using ProgressHandler = std::function<void(
        const std::optional<QString>& error, double fraction)>;

    struct Environment {
        RVClient* client = nullptr;                       // resolves the download address
        QString downloadHost;                             // where the address query goes
        const PlayCache* playCache = nullptr;             // makes room before the lay-out
        std::atomic<quint64>* downloadedBytes = nullptr;  // downloadedPlayBytes
        qint64 expectedBytes = 0;                         // the track's size; 0: unknown
        std::function<qint64()> playableAheadMs;          // audio on disk not yet played
        qint64 unknownLengthLimit = 0;  // the most a download of unknown length may write
        TransferPolicy policy;
    };

    RVDownloadForPlayer(QString query, QString destPath, Environment environment,
                        QObject* parent = nullptr);
    // A download of `track` for the player: its address asked at `config`'s download
    // host, room made in `playCache`, the bytes on disk counted in `downloadedBytes`.
    static Environment environmentFor(const OnlineItemInfo& track, RVClient* client,
                                      const RVConfig& config, const PlayCache* playCache,
                                      std::atomic<quint64>* downloadedBytes,
                                      const TransferPolicy& policy);
    ~RVDownloadForPlayer() override;

    void setCurrentLength(qint64 length);
    // From now on counts the bytes on disk in `downloadedBytes` (set at once) and asks
    // `playableAheadMs` for the outage rule: a prepared track's download when it plays.
    void countFor(std::atomic<quint64>* downloadedBytes, std::function<qint64()> playableAheadMs);
    void setProgressHandler(ProgressHandler handler) { m_handler = std::move(handler); }
    void start();
    void pause();
    void downloadWithRealMusicPath(const std::optional<DownloadAddress>& address);
    // Fetches the written bytes [offset, offset + length) again (the span is cut to what
    // was written); `done` gets nullopt once they are back, else why not. False, and no
    // answer, when nothing can be fetched (no address yet, nothing of the span written,
    // or another span still on its way).
    bool refetch(qint64 offset, qint64 length,
                 std::function<void(const std::optional<QString>& error)> done);

    bool isDownloading() const { return m_downloading; }
    bool isComplete() const { return m_complete; }
    qint64 totalLength() const { return m_totalLength; }
    qint64 currentLength() const { return m_currentLength; }
    // What the reported failure was about (the address, the transfer or the file).
    TrackFailure::Kind failureKind() const { return m_failureKind; }
    // The address or a transfer failed and is asked for again: an outage is being ridden out.
    bool isRecovering() const;

private:
    using Verdict = AnswerVerdict::Kind;

    void startTransfer();
    void dropTransfer();
    void onMetaData();
    void onData();
    void onFinished();
    void onStalled();
    void abortReplySoon();
    Verdict checkAnswer(QString* reason);
    bool layOut(qint64 length, QString* reason);
    bool writeChunk(const QByteArray& chunk);
    void retryOrFail(const QString& reason);
    // The outage rule's deadline, from now: `aheadMs` of audio not yet played, then the grace.
    void armOutageDeadline(qint64 aheadMs);
    void failOutage();
    void fail(const QString& reason);
    void report(const std::optional<QString>& error);
    void reportLater(const std::optional<QString>& error);
    double fraction() const;

    const QString m_query;
    const QString m_destPath;
    Environment m_environment;
    ProgressHandler m_handler;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<AddressRequest> m_addressRequest;  // until the address is known
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<SpanRefetch> m_refetch;
    QFile m_file;
    QString m_address;
    QTimer m_stallTimer;
    QTimer m_resumeTimer;
    QTimer m_outageDeadline;  // runs from the last byte that came; its end fails the track
    qint64 m_totalLength = 0;
    qint64 m_currentLength = 0;
    qint64 m_skipBytes = 0;  // a resumed answer that ignored the range repeats the start
    bool m_lengthKnown = true;
    bool m_downloading = false;
    bool m_complete = false;
    bool m_answerChecked = false;  // the running reply's head has been judged
    bool m_answerAccepted = false;
    TrackFailure::Kind m_failureKind = TrackFailure::Kind::Download;
    std::optional<QString> m_fatal;      // the running reply can never succeed
    std::optional<QString> m_transient;  // the running reply failed; a resume may succeed
    int m_attempt = 0;                   // resumes since bytes last arrived
    // Why the last attempt since bytes last arrived failed.
    std::optional<QString> m_lastProblem;
};
