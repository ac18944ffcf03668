#pragma once
// The rules both downloads of a track file (for playing and for the track
// cache) apply to the head of an answer before a byte of its body is
// written: which status and range they accept, the file's full size, and how
// much of the body repeats bytes already on disk. Pure functions; any thread.

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

struct AnswerHead {
    int status = 0;
    qint64 contentLength = -1;    // -1: not announced
    QByteArray contentRange;      // empty: none
    QByteArray contentType = {};  // empty: none
};

struct AnswerVerdict {
    enum class Kind { Accept, Transient, Fatal };
    Kind kind = Kind::Accept;
    QString reason;          // why it was refused
    qint64 totalLength = 0;  // the file's full size; 0: unknown
    qint64 skipBytes = 0;    // a 200 to a Range repeats the start: that many body bytes go
};

struct ContentRange {
    qint64 first = 0;
    qint64 total = -1;  // -1: "*"
};

// "bytes FIRST-LAST/TOTAL"; nothing when the value is not of that form.
std::optional<ContentRange> parseContentRange(const QByteArray& value);

// Judges the answer to a request for the file from byte `from` (0: the whole
// file), where `knownTotal` is the file's size when it is known (else 0).
// A first answer is taken as a 200, or as a 206 covering the whole file; an
// announced size other than the known one can never succeed. A resumed
// answer is taken as a 206 from exactly `from`, or as a 200 of the whole
// file whose first `from` bytes are then skipped.
AnswerVerdict judgeAnswer(const AnswerHead& head, qint64 from, qint64 knownTotal);

// judgeAnswer, and then what a track's body may never be: empty (a
// Content-Length of 0), a page for people (a "text/…" Content-Type: an error
// or sign-in page of the service or of a proxy on the way), or, for a file
// whose size only the answer tells (knownTotal 0), more than
// `unknownLengthLimit` bytes, which must not fill the disk.
AnswerVerdict judgeTrackAnswer(const AnswerHead& head, qint64 from, qint64 knownTotal,
                               qint64 unknownLengthLimit);

// Why a file operation failed: the system's word for it, which QFile does
// not always keep for a write cut short (a full disk, a file size limit).
QString fileProblem(const QFile& file, int systemError);
