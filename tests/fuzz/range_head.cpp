// The heads of answers to a track file request: the Content-Range value, the
// verdict both downloads give an answer before writing any of its body, and
// the engine's range reader's reading of a whole head.

#include "Common/RangeAnswer.h"
#include "Engine/Source/RangeReply.h"
#include "FuzzSupport.h"

namespace {

// The rest of the input as the range reader receives it.
void checkRangeReply(const QByteArray& received, qint64 offset) {
    const RangeReply reply = readRangeReply(received, offset);
    if (!reply.error.isEmpty()) return;
    FUZZ_CHECK(reply.remaining >= -1 && reply.size >= -1);
    FUZZ_CHECK(reply.remaining < 0 || reply.pending.size() <= reply.remaining);
    FUZZ_CHECK(reply.skip == 0 || reply.skip == offset);
    FUZZ_CHECK(received.mid(received.indexOf("\r\n\r\n") + 4).startsWith(reply.pending));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes pick the status, the announced length, where the ask started
    // and the known size; the rest is the Content-Range value.
    AnswerHead head;
    head.status = int(takeNumber(data, size, 2) % 600);
    const qint64 lengthPick = takeNumber(data, size, 4);
    head.contentLength = lengthPick == 0xFFFFFFFF ? -1 : lengthPick;
    const qint64 from = takeNumber(data, size, 3);
    const qint64 knownTotal = takeNumber(data, size, 4);
    const char* const types[] = {"audio/flac", "text/html; charset=utf-8", "", "Text/Plain"};
    head.contentType = types[takeNumber(data, size, 1) % 4];
    head.contentRange = inputBytes(data, size);
    checkRangeReply(head.contentRange, from);
    const AnswerVerdict track = judgeTrackAnswer(head, from, knownTotal, 1 << 20);
    if (track.kind == AnswerVerdict::Kind::Accept) {
        FUZZ_CHECK(!head.contentType.toLower().startsWith("text/"));
        FUZZ_CHECK(knownTotal > 0 || track.totalLength <= 1 << 20);
    }

    if (const auto range = parseContentRange(head.contentRange))
        FUZZ_CHECK(range->first >= 0 && (range->total == -1 || range->total > range->first));
    const AnswerVerdict verdict = judgeAnswer(head, from, knownTotal);
    if (verdict.kind != AnswerVerdict::Kind::Accept) {
        FUZZ_CHECK(!verdict.reason.isEmpty());
        return 0;
    }
    FUZZ_CHECK(head.status == 200 || head.status == 206);
    FUZZ_CHECK(verdict.totalLength >= 0 && verdict.skipBytes >= 0);
    FUZZ_CHECK(verdict.skipBytes <= from);
    if (knownTotal > 0 && verdict.totalLength > 0) FUZZ_CHECK(verdict.totalLength == knownTotal);
    if (verdict.totalLength > 0) FUZZ_CHECK(from <= verdict.totalLength);
    return 0;
}
