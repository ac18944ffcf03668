/*
 * Checks the head of an answer to "Range: bytes=OFFSET-" and says how its body relates to the
 * media from OFFSET. A 206 must name exactly that range and agree with its Content-Length. A 200
 * carries the whole media, whose first OFFSET bytes are to be skipped. A 416 past offset 0 means
 * nothing is left, and any other status, or a chunked body, is refused with a reason.
 */
#include "RangeReply.h"

#include <QByteArrayList>

namespace {

// A header's value from a response head, empty when absent.
QByteArray headerValue(const QByteArray& head, QByteArrayView name) {
    // Splitting on '\n' and trimming drops the '\r'; names compare without case, and the first
    // match wins.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// A count from the head; -1 for what is absent, not a number or negative.
std::int64_t countOrUnknown(const QByteArray& text) {
    bool ok = false;
    const std::int64_t count = text.toLongLong(&ok);
    return ok && count >= 0 ? count : -1;
}

RangeReply refused(QString error) {
    RangeReply reply;
    reply.error = std::move(error);
    return reply;
}

}  // namespace

RangeReply readRangeReply(const QByteArray& received, std::int64_t offset) {
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return refused(QStringLiteral("the answer's head is incomplete"));
    const QByteArray fields = received.left(end);
    // The status is the second word of the first line; a missing or non-numeric one gives 0, which
    // ends as an unknown status.
    const int code = received.left(received.indexOf("\r\n")).split(' ').value(1).toInt();
    const QByteArray range = headerValue(fields, "Content-Range");
    if (!headerValue(fields, "Transfer-Encoding").isEmpty())
        return refused(QStringLiteral("chunked answers are not supported"));
    RangeReply reply;
    reply.remaining = countOrUnknown(headerValue(fields, "Content-Length"));
    reply.pending = received.mid(end + 4);
    // Bytes beyond the announced length are not part of this answer.
    if (reply.remaining >= 0 && reply.pending.size() > reply.remaining)
        reply.pending.truncate(reply.remaining);
    const qsizetype slash = range.indexOf('/');
    // From "bytes 100-199/1000" the total is 1000; "*" or no slash gives -1.
    const std::int64_t total = slash > 0 ? countOrUnknown(range.mid(slash + 1)) : -1;
    // At offset 0 a 416 falls through to the refusal by status.
    if (code == 416 && offset > 0) {  // asked from beyond the end: nothing more to read
        reply.size = total;
        reply.remaining = 0;
        reply.pending.clear();
        return reply;
    }
    if (code == 206) {
        if (!range.startsWith("bytes " + QByteArray::number(offset) + '-'))
            return refused(QStringLiteral("the server answered another range: %1")
                               .arg(QString::fromLatin1(range)));
        // A body shorter than its range would read as the end of the media.
        const qsizetype dash = range.indexOf('-');
        bool lastOk = false;
        const std::int64_t last = range.mid(dash + 1, slash - dash - 1).toLongLong(&lastOk);
        if (!lastOk || last < offset)
            return refused(QStringLiteral("the server answered a range that ends before it "
                                          "starts: %1")
                               .arg(QString::fromLatin1(range)));
        // Example: offset 100 with "bytes 100-199/1000" and Content-Length 100 gives 100 - 1 = 199
        // - 100, so it is accepted; an absent length skips this test.
        if (reply.remaining >= 0 && reply.remaining - 1 != last - offset)
            return refused(QStringLiteral("the answer's length %1 does not match its range %2")
                               .arg(reply.remaining)
                               .arg(QString::fromLatin1(range)));
        reply.size = total;
        return reply;
    }
    if (code == 200) {
        // A 200 body is the whole media, so its length is the media's size.
        reply.size = reply.remaining;
        reply.skip = offset;
        return reply;
    }
    return refused(QStringLiteral("HTTP status %1").arg(code));
}
