/*
 * Tests judging an HTTP answer head before any body byte is stored, from the status, announced
 * length, Content-Range and content type. The judge also takes the byte the request started from
 * and the total known so far, where 0 means unknown. The verdict is Accept with a total and bytes
 * to skip, Transient or Fatal, and each refusal carries a reason. A track variant adds a
 * content-type check and a size limit, and the Content-Range parser accepts only complete, ordered
 * ranges.
 */
#include <gtest/gtest.h>

#include "Common/RangeAnswer.h"

namespace {

using Kind = AnswerVerdict::Kind;

// One table row: the head, the request's start byte, the known total (0 for unknown), and the
// expected verdict with its total and skip, which are checked only on Accept.
struct Case {
    const char* what;
    AnswerHead head;
    qint64 from;
    qint64 knownTotal;
    Kind kind;
    qint64 totalLength;
    qint64 skipBytes;
};

}  // namespace

TEST(RangeAnswer, JudgesTheHeadBeforeAByteIsWritten) {
    // A 206 must start at the requested byte, match any known total and have a length of last
    // minus first plus one (999-400+1 = 600). A 200 to a request from byte 400 carries the whole
    // file, so the first 400 bytes are skipped.
    const Case cases[] = {
        {"whole file", {200, 1000, {}}, 0, 1000, Kind::Accept, 1000, 0},
        {"whole file, size learnt", {200, 1000, {}}, 0, 0, Kind::Accept, 1000, 0},
        {"whole file of no announced size", {200, -1, {}}, 0, 1000, Kind::Accept, 1000, 0},
        {"bytes=0- as a 206", {206, 1000, "bytes 0-999/1000"}, 0, 1000, Kind::Accept, 1000, 0},
        {"a part to a request for all",
         {206, 500, "bytes 0-499/1000"},
         0,
         1000,
         Kind::Transient,
         0,
         0},
        {"another size", {200, 999, {}}, 0, 1000, Kind::Fatal, 0, 0},
        {"resumed exactly", {206, 600, "bytes 400-999/1000"}, 400, 1000, Kind::Accept, 1000, 0},
        {"resumed, size learnt", {206, 600, "bytes 400-999/1000"}, 400, 0, Kind::Accept, 1000, 0},
        {"resumed from the wrong byte",
         {206, 1000, "bytes 0-999/1000"},
         400,
         1000,
         Kind::Transient,
         0,
         0},
        {"resumed with another total",
         {206, 600, "bytes 400-999/1200"},
         400,
         1000,
         Kind::Transient,
         0,
         0},
        {"resumed with a length that does not fit",
         {206, 10, "bytes 400-999/1000"},
         400,
         1000,
         Kind::Transient,
         0,
         0},
        {"resumed with no Content-Range", {206, 600, {}}, 400, 1000, Kind::Transient, 0, 0},
        {"a 200 to a Range: the start is skipped",
         {200, 1000, {}},
         400,
         1000,
         Kind::Accept,
         1000,
         400},
        {"a 200 of another size to a Range", {200, 900, {}}, 400, 1000, Kind::Transient, 0, 0},
        {"a 503", {503, 20, {}}, 400, 1000, Kind::Transient, 0, 0},
        {"a 429", {429, 0, {}}, 0, 1000, Kind::Transient, 0, 0},
        {"a 404", {404, 20, {}}, 0, 1000, Kind::Fatal, 0, 0},
        {"a 204", {204, 0, {}}, 0, 1000, Kind::Transient, 0, 0},
        {"a 204 to a Range", {204, 0, {}}, 400, 1000, Kind::Transient, 0, 0},
        {"a 200 to a Range from beyond the file's end", {200, 100, {}}, 5000, 0, Kind::Fatal, 0, 0},
        {"a 200 to a Range from the file's end: all of it is skipped",
         {200, 1000, {}},
         1000,
         1000,
         Kind::Accept,
         1000,
         1000},
    };
    // A 200 of the wrong size is fatal for a full request but only transient when resuming. 404
    // and a start past the file's end are fatal, while 429, 503 and 204 are transient.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AnswerVerdict verdict = judgeAnswer(c.head, c.from, c.knownTotal);
        EXPECT_EQ(verdict.kind, c.kind);
        // For refusals, only a non-empty reason is checked.
        if (c.kind != Kind::Accept) {
            EXPECT_FALSE(verdict.reason.isEmpty());
            continue;
        }
        EXPECT_EQ(verdict.totalLength, c.totalLength);
        EXPECT_EQ(verdict.skipBytes, c.skipBytes);
    }
}

TEST(RangeAnswer, ATrackIsNeverAPageNorMoreThanTheLimitWhenItsSizeIsUnknown) {
    struct TrackCase {
        const char* what;
        AnswerHead head;
        qint64 knownTotal;
        Kind kind;
    };
    // The limit matters only when the total is unknown: 5 GB against this 4 GB limit is fatal with
    // knownTotal 0 and accepted when the track is known to be that long. HTML and plain-text types
    // are fatal even with odd case and leading space, and an empty body is fatal either way.
    const qint64 limit = 4'000'000'000;
    const TrackCase cases[] = {
        {"a FLAC body", {200, 1000, {}, "audio/flac"}, 1000, Kind::Accept},
        {"no type", {200, 1000, {}, {}}, 0, Kind::Accept},
        {"an error page of the track's length",
         {200, 1000, {}, "text/html; charset=utf-8"},
         1000,
         Kind::Fatal},
        {"a page of unknown size", {200, 512, {}, " Text/Plain"}, 0, Kind::Fatal},
        {"5 GB announced for a track of unknown size",
         {200, 5'000'000'000, {}, {}},
         0,
         Kind::Fatal},
        {"5 GB for a track known to be that long",
         {200, 5'000'000'000, {}, {}},
         5'000'000'000,
         Kind::Accept},
        {"a refusal stays a refusal", {503, 20, {}, "text/html"}, 0, Kind::Transient},
        {"an empty file of unknown size", {200, 0, {}, "audio/flac"}, 0, Kind::Fatal},
        {"an empty file for a known size", {200, 0, {}, "audio/flac"}, 1000, Kind::Fatal},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AnswerVerdict verdict = judgeTrackAnswer(c.head, 0, c.knownTotal, limit);
        EXPECT_EQ(verdict.kind, c.kind);
        // The reason must be empty exactly when the verdict is Accept.
        EXPECT_EQ(verdict.reason.isEmpty(), c.kind == Kind::Accept);
    }
}

TEST(RangeAnswer, ReadsOnlyWellFormedContentRanges) {
    const auto range = parseContentRange("bytes 100-199/5000");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 100);
    EXPECT_EQ(range->total, 5000);
    EXPECT_EQ(parseContentRange("bytes 100-199/*")->total, -1);
    for (const char* bad : {"", "bytes */5000", "bytes 200-100/5000", "bytes 1-2", "items 1-2/3",
                            "bytes 0-4999/5000/1", "bytes 0-5000/5000", "bytes -1-2/3"})
        EXPECT_FALSE(parseContentRange(bad)) << bad;
}
