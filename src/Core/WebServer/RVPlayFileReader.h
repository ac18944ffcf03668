#pragma once
// The files the local track server serves: the registered play file and the
// prepared next one. Reads wait (10 ms polls) until the progressive download
// has written the bytes asked for, and end with nothing as soon as their file
// is no longer registered (setPlayFile with an empty path unregisters the play
// file) or their caller tells that nobody waits for them any more. Bytes of
// the play file being fetched again after damage are withheld the same way
// until they are back. Registering and withholding run on the main thread,
// reads on the server's connection threads.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class RVPlayFileReader {
public:
    // `downloadedBytes`: how much of the play file is on disk; it outlives the reader.
    explicit RVPlayFileReader(const std::atomic<quint64>& downloadedBytes);
    static RVPlayFileReader& shared();  // the process's reader, as start-up installed it

    void setPlayFile(const QString& path);
    // The file prepared to play next, served beside the play file; `downloadedBytes`
    // (none: the file is whole) counts what is on disk and outlives the registration.
    void setNextFile(const QString& path, const std::atomic<quint64>* downloadedBytes);
    // The next file becomes the play file, its bytes counted by the play file's count.
    void promoteNextFile();
    // Bytes [offset, offset + length) of `path`, shortened at the end of the
    // file; nothing when `path` is not (or no longer) the registered file, or
    // once `abandoned` answers true while the read waits (its client has gone).
    std::optional<QByteArray> readPlayFile(qint64 offset, qint64 length, const QString& path,
                                           const std::function<bool()>& abandoned = {}) const;
    QString filePath() const;  // the play file's
    // Whether `path` (canonical) is the play file or the next one.
    bool serves(const QString& path) const { return bytesOnDisk(path).has_value(); }
    // Reads of bytes [offset, offset + length) wait until release(); one span at a time.
    void withhold(qint64 offset, qint64 length);
    void release();

private:
    struct Served {
        QString path;  // canonical
        std::shared_ptr<QFile> file;
        qint64 totalSize = 0;
        const std::atomic<quint64>* downloadedBytes = nullptr;  // none: whole
    };
    static Served open(const QString& path, const std::atomic<quint64>* downloadedBytes);
    // How much of `path` is on disk; nothing once it is not registered.
    std::optional<quint64> bytesOnDisk(const QString& path) const;

    const std::atomic<quint64>& m_downloadedBytes;
    mutable std::mutex m_mutex;
    Served m_play;
    Served m_next;
    qint64 m_withheldFrom = -1;  // -1: nothing withheld
    qint64 m_withheldTo = -1;

    bool withheld(const QString& path, qint64 offset, qint64 length) const;
};
