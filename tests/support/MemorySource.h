#pragma once
// A media's bytes held in memory, read as the local track server would hand
// them over: at most `chunk` bytes a read; reads wait (answer "interrupted")
// at `edge` as at the end of what a download has written. Counts its opens.
// One reader thread.

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>

#include "Engine/Source/ByteSource.h"

class MemorySource : public ByteSource {
public:
    explicit MemorySource(QByteArray bytes,
                          std::int64_t chunk = std::numeric_limits<std::int64_t>::max())
        : m_bytes(std::move(bytes)), m_chunk(chunk) {}

    std::int64_t openAt(std::int64_t offset) override {
        ++opens;
        m_at = offset;
        return 0;
    }
    std::int64_t read(std::uint8_t* into, std::int64_t capacity) override {
        const std::int64_t end = std::min<std::int64_t>(edge, m_bytes.size());
        if (m_at >= end) return m_at >= m_bytes.size() ? 0 : kInterrupted;  // waits at the edge
        const std::int64_t count = std::min({capacity, m_chunk, end - m_at});
        std::memcpy(into, m_bytes.constData() + m_at, std::size_t(count));
        m_at += count;
        return count;
    }
    std::int64_t size() const override { return m_bytes.size(); }
    QString error() const override { return {}; }

    std::int64_t edge = std::numeric_limits<std::int64_t>::max();
    int opens = 0;

private:
    QByteArray m_bytes;
    std::int64_t m_chunk;
    std::int64_t m_at = 0;
};
