/*
 * Serves byte reads of at most two registered files, the play file and a prepared next one, to the
 * track server's connection threads. Each is a Served record holding a canonical path, an open
 * shared QFile, its size at open and a pointer to a download counter; the mutex guards both
 * records and the withheld range. setNextFile followed by promoteNextFile moves the next file into
 * play and switches it onto the reader's own counter, while setPlayFile replaces play directly.
 * readPlayFile copies what it needs under the lock, then polls outside it until enough bytes are
 * on disk and the range is not withheld.
 */
#include "RVPlayFileReader.h"

#include <QFileInfo>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "Platform/InstalledInstance.h"

namespace {
// The delay between checks while a read waits for bytes or for a withheld range to be released.
constexpr auto kPoll = std::chrono::milliseconds(10);
}

RVPlayFileReader::RVPlayFileReader(const std::atomic<quint64>& downloadedBytes)
    : m_downloadedBytes(downloadedBytes) {}

RVPlayFileReader& RVPlayFileReader::shared() {
    return InstalledInstance<RVPlayFileReader>::get("RVPlayFileReader::shared");
}

RVPlayFileReader::Served RVPlayFileReader::open(const QString& path,
                                                const std::atomic<quint64>* downloadedBytes) {
    auto file = std::make_shared<QFile>(path);
    // An empty path or one that fails to open gives a record with no file and size 0, which
    // bytesOnDisk and readPlayFile treat as not served.
    const bool opened = !path.isEmpty() && file->open(QIODevice::ReadOnly);
    // The canonical path is what reads are matched against, so callers must pass paths in the same
    // canonical form; a path that does not exist gives an empty one.
    return {QFileInfo(path).canonicalFilePath(), opened ? file : nullptr, opened ? file->size() : 0,
            downloadedBytes};
}

void RVPlayFileReader::setPlayFile(const QString& path) {
    // The file is opened before the lock is taken, so file-system work does not hold up concurrent
    // reads.
    Served play = open(path, &m_downloadedBytes);
    std::lock_guard lock(m_mutex);
    m_play = std::move(play);
    // A withheld range belongs to the file it was set for, so a new play file clears it.
    m_withheldFrom = m_withheldTo = -1;
}

void RVPlayFileReader::setNextFile(const QString& path,
                                   const std::atomic<quint64>* downloadedBytes) {
    Served next = open(path, downloadedBytes);
    std::lock_guard lock(m_mutex);
    m_next = std::move(next);
}

void RVPlayFileReader::promoteNextFile() {
    std::lock_guard lock(m_mutex);
    m_play = std::move(m_next);
    // From here on the promoted file counts its bytes against m_downloadedBytes, whatever counter
    // it was prepared with.
    m_play.downloadedBytes = &m_downloadedBytes;
    m_next = {};
    m_withheldFrom = m_withheldTo = -1;
}

void RVPlayFileReader::withhold(qint64 offset, qint64 length) {
    std::lock_guard lock(m_mutex);
    m_withheldFrom = offset;
    // The range is half-open: withhold(100, 50) covers offsets 100 to 149.
    m_withheldTo = offset + length;
}

void RVPlayFileReader::release() {
    std::lock_guard lock(m_mutex);
    m_withheldFrom = m_withheldTo = -1;
}

bool RVPlayFileReader::withheld(const QString& path, qint64 offset, qint64 length) const {
    std::lock_guard lock(m_mutex);
    // An overlap test on the play file only: with [100, 150) withheld, a read at 140 of length 20
    // waits, while one at 150 does not.
    return path == m_play.path && m_withheldFrom >= 0 && offset < m_withheldTo &&
           offset + length > m_withheldFrom;
}

QString RVPlayFileReader::filePath() const {
    std::lock_guard lock(m_mutex);
    return m_play.path;
}

std::optional<quint64> RVPlayFileReader::bytesOnDisk(const QString& path) const {
    std::lock_guard lock(m_mutex);
    for (const Served* served : {&m_play, &m_next}) {
        if (!served->file || served->path != path) continue;
        // With no counter the file counts as complete, so its size at open is what is on disk.
        return served->downloadedBytes ? served->downloadedBytes->load()
                                       : quint64(served->totalSize);
    }
    return std::nullopt;
}

std::optional<QByteArray> RVPlayFileReader::readPlayFile(
    qint64 offset, qint64 length, const QString& path,
    const std::function<bool()>& abandoned) const {
    std::shared_ptr<QFile> file;
    qint64 totalSize = 0;
    {
        std::lock_guard lock(m_mutex);
        // The next file is chosen only when its path matches and it is open; otherwise the play
        // file is checked.
        const Served& served = path == m_next.path && m_next.file ? m_next : m_play;
        if (path != served.path || !served.file) return std::nullopt;
        // Holding the shared_ptr keeps the QFile open even if the record is replaced while this
        // read waits.
        file = served.file;
        totalSize = served.totalSize;
    }
    if (offset < 0 || offset >= totalSize) return std::nullopt;
    // Clipped to the end: offset 900 and length 200 of a 1000-byte file read 100 bytes.
    length = std::min(length, totalSize - offset);
    for (;;) {
        const auto onDisk = bytesOnDisk(path);
        // The file is no longer registered, so clearing the play file ends every read waiting on
        // it.
        if (!onDisk) return std::nullopt;
        if (*onDisk >= quint64(offset + length) && !withheld(path, offset, length)) break;
        // Checked on each round so a read for a caller that has gone away stops waiting and frees
        // its thread.
        if (abandoned && abandoned()) return std::nullopt;
        std::this_thread::sleep_for(kPoll);
    }
    QByteArray bytes(length, Qt::Uninitialized);
    // pread: several connections may read the one open file at once.
    const ssize_t read = ::pread(file->handle(), bytes.data(), std::size_t(length), off_t(offset));
    // Zero bytes or an error give nullopt; a short read returns just the bytes read, after the
    // truncate below.
    if (read <= 0) return std::nullopt;
    bytes.truncate(read);
    return bytes;
}
