#pragma once
// Fetches a span of a track file again and writes it in place: one Range
// request for exactly those bytes, taken only as a 206 of that span of a file
// of the expected size. What made the bytes damaged does not matter; what
// comes back is written over them; an answer that stalls or drags on past
// its deadline is given up. Main thread only; the answer comes once,
// on the main thread, unless the object is deleted first.

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

class SpanRefetch : public QObject {
    Q_OBJECT

public:
    // nullopt when the span is back on disk, else why not.
    using Done = std::function<void(const std::optional<QString>& error)>;

    SpanRefetch(QNetworkAccessManager& network, const QString& url, const QString& filePath,
                qint64 offset, qint64 length, qint64 fileSize, int stallTimeoutMs, int deadlineMs,
                Done done, QObject* parent);
    ~SpanRefetch() override;

private:
    void onMetaData();
    void onData();
    void onFinished();
    void finish(const std::optional<QString>& error);

    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QTimer m_stallTimer;
    QTimer m_deadline;
    const qint64 m_offset;
    const qint64 m_length;
    const qint64 m_fileSize;
    qint64 m_written = 0;
    bool m_accepted = false;
    std::optional<QString> m_problem;
    Done m_done;
};
