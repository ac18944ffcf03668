// The heads of answers to a track file request: the Content-Range value and
// the verdict both downloads give an answer before writing any of its body.

#include "Common/RangeAnswer.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes pick the status, the announced length, where the ask started
    // and the known size; the rest is the Content-Range value.
    AnswerHead head;
    head.status = int(takeNumber(data, size, 2) % 600);
    const qint64 lengthPick = takeNumber(data, size, 4);
    head.contentLength = lengthPick == 0xFFFFFFFF ? -1 : lengthPick;
    const qint64 from = takeNumber(data, size, 3);
    const qint64 knownTotal = takeNumber(data, size, 4);
    head.contentRange = inputBytes(data, size);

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
    if (verdict.totalLength > 0) FUZZ_CHECK(from < verdict.totalLength || from == 0);
    return 0;
}
