#pragma once
// What the range reader makes of the head of an answer to its
// "Range: bytes=OFFSET-" request: whether the body is the media from OFFSET,
// how much of it is announced, and the size of the whole media. Pure; any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct RangeReply {
    QString error;                // why the body is not the media from OFFSET; empty: it is
    QByteArray pending;           // body bytes that came with the head, within the announced length
    std::int64_t remaining = -1;  // body bytes announced, pending ones included; -1: until closed
    std::int64_t skip = 0;        // bytes before OFFSET that come first (a 200 to the range)
    std::int64_t size = -1;       // of the whole media; -1: unknown
};

// `received`: the head up to its blank line and whatever body bytes came with it.
RangeReply readRangeReply(const QByteArray& received, std::int64_t offset);
