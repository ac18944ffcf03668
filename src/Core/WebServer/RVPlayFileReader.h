#pragma once
// The one file the local track server serves: the registered play file.
// Reads wait (10 ms polls) until the progressive download has written the
// bytes asked for, and end with nothing as soon as another file is
// registered, or none (setPlayFile with an empty path unregisters). Bytes
// being fetched again after damage are withheld the same way until they are
// back. setPlayFile and withholding run on the main thread, reads on the
// server's connection threads.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class RVPlayFileReader {
public:
    // `downloadedBytes`: how much of the play file is on disk; it outlives the reader.
    explicit RVPlayFileReader(const std::atomic<quint64>& downloadedBytes);
    static RVPlayFileReader& shared();  // the process's reader, as start-up installed it

    void setPlayFile(const QString& path);
    // Bytes [offset, offset + length) of `path`, shortened at the end of the
    // file; nothing when `path` is not (or no longer) the registered file.
    std::optional<QByteArray> readPlayFile(qint64 offset, qint64 length, const QString& path) const;
    QString filePath() const;
    // Reads of bytes [offset, offset + length) wait until release(); one span at a time.
    void withhold(qint64 offset, qint64 length);
    void release();

private:
    const std::atomic<quint64>& m_downloadedBytes;
    mutable std::mutex m_mutex;
    QString m_filePath;
    std::shared_ptr<QFile> m_file;
    qint64 m_totalSize = 0;
    qint64 m_withheldFrom = -1;  // -1: nothing withheld
    qint64 m_withheldTo = -1;

    bool withheld(qint64 offset, qint64 length) const;
};
