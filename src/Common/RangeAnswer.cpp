/*
 * Judges the status and headers of an HTTP answer before any body byte is written.
 * judgeTrackAnswer first refuses an empty body, then calls judgeAnswer, which refuses every status
 * outside 2xx and hands the rest to a first-request or a resumed-request judge depending on
 * whether bytes already sit on disk. Each judge returns an AnswerVerdict whose kind says accept,
 * retry or give up; an accepted verdict carries the file's full size and how many leading body
 * bytes repeat what is already stored. Both judges read the range with parseContentRange. No state
 * is shared between calls.
 */
#include "RangeAnswer.h"

#include <QFile>
#include <QList>

#include <cstring>

namespace {

using Kind = AnswerVerdict::Kind;

// Server errors, a request timeout (408) and too many requests (429) may pass on their own, so
// they count as transient; for example 503 is retried while 404 is fatal.
bool transientStatus(int status) {
    return status >= 500 || status == 408 || status == 429;
}

// Only kind and reason are set, so a refused verdict always has totalLength and skipBytes of 0.
AnswerVerdict refused(Kind kind, QString reason) {
    AnswerVerdict verdict;
    verdict.kind = kind;
    verdict.reason = std::move(reason);
    return verdict;
}

QString lengthMismatch(qint64 announced, qint64 expected) {
    return QStringLiteral("the service announced %1 bytes for a track of %2 bytes")
        .arg(announced)
        .arg(expected);
}

// A 206 passes only when it starts at byte 0, names a numeric total and announces that whole total
// as its length, for example "bytes 0-999/1000" with a Content-Length of 1000.
AnswerVerdict judgeFirstAnswer(const AnswerHead& head, qint64 knownTotal) {
    if (head.status ==
        206) {  // a range nobody asked for, or "bytes=0-": fine when it is the whole file
        const auto range = parseContentRange(head.contentRange);
        if (!range || range->first != 0 || range->total < 0 || head.contentLength != range->total)
            return refused(Kind::Transient,
                           QStringLiteral("the service answered part of the file to a request "
                                          "for all of it"));
    } else if (head.status != 200) {
        return refused(Kind::Transient,
                       QStringLiteral("the service answered HTTP %1").arg(head.status));
    }
    // A length that contradicts the known size is fatal because asking again brings the same file;
    // an unannounced length (-1) or an unknown total (0) skips the check.
    if (head.contentLength >= 0 && knownTotal > 0 && head.contentLength != knownTotal)
        return refused(Kind::Fatal, lengthMismatch(head.contentLength, knownTotal));
    AnswerVerdict verdict;
    // Prefers the announced length, then the known size, and otherwise leaves 0 for unknown.
    verdict.totalLength =
        head.contentLength > 0 ? head.contentLength : std::max<qint64>(knownTotal, 0);
    return verdict;
}

AnswerVerdict judgeResumedAnswer(const AnswerHead& head, qint64 from, qint64 knownTotal) {
    if (head.status == 206) {
        const auto range = parseContentRange(head.contentRange);
        // For example, from 4000 with a known total of 10000, "bytes 4000-9999/10000" with a
        // Content-Length of 6000 fits; a "*" total or an unannounced length skips the length
        // comparison.
        const bool fits = range && range->first == from &&
                          (knownTotal <= 0 || range->total == knownTotal) &&
                          (head.contentLength < 0 || range->total < 0 ||
                           head.contentLength == range->total - from);
        if (!fits)
            return refused(
                Kind::Transient,
                QStringLiteral("the service resumed with \"%1\" where byte %2 was asked for")
                    .arg(QString::fromLatin1(head.contentRange), QString::number(from)));
        AnswerVerdict verdict;
        // The known size wins; otherwise the range's total is used, and a "*" total (-1) becomes
        // 0.
        verdict.totalLength = knownTotal > 0 ? knownTotal : std::max<qint64>(range->total, 0);
        return verdict;
    }
    // A 200: the range was ignored and the whole file comes again. Other answers
    // (204 and the like) are no file at all.
    if (head.status != 200)
        return refused(Kind::Transient,
                       QStringLiteral("the service answered HTTP %1").arg(head.status));
    // Unlike on a first request, a size mismatch on a resumed one is only transient.
    if (knownTotal > 0 && head.contentLength >= 0 && head.contentLength != knownTotal)
        return refused(Kind::Transient, lengthMismatch(head.contentLength, knownTotal));
    AnswerVerdict verdict;
    // For example, 5000 bytes on disk and a 200 of 3000 bytes is refused below, while 3000 on disk
    // and a total of 5000 is accepted with skipBytes 3000.
    verdict.totalLength = knownTotal > 0 ? knownTotal : std::max<qint64>(head.contentLength, 0);
    // Bytes on disk beyond the whole file cannot be its start.
    if (verdict.totalLength > 0 && verdict.totalLength < from)
        return refused(Kind::Fatal,
                       QStringLiteral("the partial copy holds %1 bytes of a %2-byte file")
                           .arg(from)
                           .arg(verdict.totalLength));
    // The whole body comes again, so its first `from` bytes repeat the partial copy and must be
    // dropped.
    verdict.skipBytes = from;
    return verdict;
}

}  // namespace

std::optional<ContentRange> parseContentRange(const QByteArray& value) {
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes ")) return std::nullopt;
    const QList<QByteArray> rangeAndTotal = text.mid(6).split('/');
    if (rangeAndTotal.size() != 2) return std::nullopt;
    const QList<QByteArray> bounds = rangeAndTotal[0].split('-');
    bool firstOk = false;
    bool lastOk = false;
    ContentRange range;
    range.first = bounds.value(0).toLongLong(&firstOk);
    const qint64 last = bounds.value(1).toLongLong(&lastOk);
    // A missing bound reads as an empty array whose conversion fails, so "bytes 5/10" is refused,
    // as are a negative first byte or a last byte before the first.
    if (bounds.size() != 2 || !firstOk || !lastOk || range.first < 0 || last < range.first)
        return std::nullopt;
    if (rangeAndTotal[1] != "*") {
        bool totalOk = false;
        range.total = rangeAndTotal[1].toLongLong(&totalOk);
        // The total must exceed the last byte index: "bytes 0-999/1000" passes, "bytes 0-999/999"
        // does not.
        if (!totalOk || range.total <= last) return std::nullopt;
    }
    return range;
}

AnswerVerdict judgeAnswer(const AnswerHead& head, qint64 from, qint64 knownTotal) {
    // Because every non-2xx status is refused here, the two judges below only ever see 2xx
    // statuses.
    if (head.status < 200 || head.status > 299)
        return refused(transientStatus(head.status) ? Kind::Transient : Kind::Fatal,
                       QStringLiteral("the service answered HTTP %1").arg(head.status));
    // A `from` of 0 means nothing is on disk yet.
    return from > 0 ? judgeResumedAnswer(head, from, knownTotal)
                    : judgeFirstAnswer(head, knownTotal);
}

QString fileProblem(const QFile& file, int systemError) {
    // A nonzero errno takes precedence over QFile's own message.
    if (systemError != 0) return QString::fromLocal8Bit(std::strerror(systemError));
    return file.errorString();
}

AnswerVerdict judgeTrackAnswer(const AnswerHead& head, qint64 from, qint64 knownTotal,
                               qint64 unknownLengthLimit) {
    // No track is 0 bytes long, and asking again brings nothing more.
    if ((head.status == 200 || head.status == 206) && head.contentLength == 0)
        return refused(Kind::Fatal, QStringLiteral("the service sent an empty file"));
    const AnswerVerdict verdict = judgeAnswer(head, from, knownTotal);
    if (verdict.kind != Kind::Accept) return verdict;
    // The match ignores case and surrounding whitespace, so "Text/HTML" is refused as well.
    if (head.contentType.trimmed().toLower().startsWith("text/"))
        return refused(Kind::Fatal,
                       QStringLiteral("the service answered a %1 page instead of the track")
                           .arg(QString::fromLatin1(head.contentType)));
    // The limit applies only when the size comes from the answer alone; a limit of 0 or less turns
    // it off.
    if (knownTotal <= 0 && unknownLengthLimit > 0 && verdict.totalLength > unknownLengthLimit)
        return refused(Kind::Fatal, QStringLiteral("the service announced %1 bytes, more than "
                                                   "the %2 a track of unknown size may take")
                                        .arg(verdict.totalLength)
                                        .arg(unknownLengthLimit));
    return verdict;
}
