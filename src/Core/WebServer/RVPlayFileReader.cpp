#include "RVPlayFileReader.h"

#include <QFileInfo>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "Platform/InstalledInstance.h"

namespace {
constexpr auto kPoll = std::chrono::milliseconds(10);
}

RVPlayFileReader::RVPlayFileReader(const std::atomic<quint64>& downloadedBytes)
    : m_downloadedBytes(downloadedBytes) {}

RVPlayFileReader& RVPlayFileReader::shared() {
    return InstalledInstance<RVPlayFileReader>::get("RVPlayFileReader::shared");
}

void RVPlayFileReader::setPlayFile(const QString& path) {
    auto file = std::make_shared<QFile>(path);
    const bool opened = !path.isEmpty() && file->open(QIODevice::ReadOnly);
    std::lock_guard lock(m_mutex);
    m_filePath = QFileInfo(path).canonicalFilePath();
    m_file = opened ? file : nullptr;
    m_totalSize = opened ? file->size() : 0;
    m_withheldFrom = m_withheldTo = -1;
}

void RVPlayFileReader::withhold(qint64 offset, qint64 length) {
    std::lock_guard lock(m_mutex);
    m_withheldFrom = offset;
    m_withheldTo = offset + length;
}

void RVPlayFileReader::release() {
    std::lock_guard lock(m_mutex);
    m_withheldFrom = m_withheldTo = -1;
}

bool RVPlayFileReader::withheld(qint64 offset, qint64 length) const {
    std::lock_guard lock(m_mutex);
    return m_withheldFrom >= 0 && offset < m_withheldTo && offset + length > m_withheldFrom;
}

QString RVPlayFileReader::filePath() const {
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

std::optional<QByteArray> RVPlayFileReader::readPlayFile(qint64 offset, qint64 length,
                                                         const QString& path) const {
    std::shared_ptr<QFile> file;
    qint64 totalSize = 0;
    {
        std::lock_guard lock(m_mutex);
        if (path != m_filePath || !m_file) return std::nullopt;
        file = m_file;
        totalSize = m_totalSize;
    }
    if (offset < 0 || offset >= totalSize) return std::nullopt;
    length = std::min(length, totalSize - offset);
    while (m_downloadedBytes.load() < quint64(offset + length) || withheld(offset, length)) {
        if (filePath() != path) return std::nullopt;
        std::this_thread::sleep_for(kPoll);
    }
    QByteArray bytes(length, Qt::Uninitialized);
    // pread: several connections may read the one open file at once.
    const ssize_t read = ::pread(file->handle(), bytes.data(), std::size_t(length), off_t(offset));
    if (read <= 0) return std::nullopt;
    bytes.truncate(read);
    return bytes;
}
