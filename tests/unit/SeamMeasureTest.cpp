/*
 * Tests the seam measurer. It is given the PCM of consecutive tracks and a frame size, finds the
 * tracks in a recording, and reports the frames inserted and lost at each seam, whether the found
 * tracks match bit for bit, and any frames missed at the start or end. The tracks are synthetic
 * noise, so each frame can match in only one place.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdint>
#include <functional>

#include "../support/SeamMeasure.h"

namespace {

// Four bytes per frame: two 16-bit samples.
constexpr int kFrameBytes = 4;  // 16-bit stereo

QByteArray zeros(int frames) {
    return QByteArray(frames * kFrameBytes, '\0');
}

// Noise-like frames that repeat nowhere, different for each seed.
QByteArray sound(int frames, std::uint32_t seed) {
    QByteArray out(frames * kFrameBytes, '\0');
    // Each byte comes from the top bits of a linear congruential state seeded per track. The | 1
    // makes every byte odd, so no frame is ever all zeros and sound can never be taken for
    // silence.
    std::uint32_t state = seed * 2654435761U + 1;
    for (char& byte : out) {
        state = state * 1664525U + 1013904223U;
        byte = char((state >> 24) | 1);
    }
    return out;
}

// Both arguments are counted in frames, not bytes.
QByteArray frames(const QByteArray& pcm, int from, int count) {
    return pcm.mid(from * kFrameBytes, count * kFrameBytes);
}

}  // namespace

TEST(SeamMeasure, EachSeamTellsWhatCameBetweenAndWhatWasNotHeard) {
    const QByteArray one = sound(1000, 1);
    const QByteArray two = sound(1500, 2);
    const QByteArray three = sound(800, 3);
    struct Case {
        const char* name;
        QByteArray recorded;
        const char* expected;  // SeamReport::describe()
    };
    const QByteArray lead = zeros(300);
    // The 300 leading zero frames go unreported. Cutting two to 1480 of 1500 frames and starting
    // three at frame 17 loses 20+17 = 37 at seam 2. Foreign frames at a seam count as inserted and
    // keep bit-exact yes, while one changed frame inside a track makes it no.
    const Case cases[] = {
        {"gapless and exact", lead + one + two + three + zeros(50),
         "seam1 +0/-0 frames, seam2 +0/-0, bit-exact yes"},
        {"a zero run at the first seam", lead + one + zeros(100) + two + three,
         "seam1 +100/-0 frames, seam2 +0/-0, bit-exact yes"},
        {"other frames at the first seam", lead + one + sound(5, 9) + two + three,
         "seam1 +5/-0 frames, seam2 +0/-0, bit-exact yes"},
        {"frames lost on both sides of the second seam",
         lead + one + frames(two, 0, 1480) + frames(three, 17, 783),
         "seam1 +0/-0 frames, seam2 +0/-37, bit-exact yes"},
        {"lost and replaced by zeros", lead + one + frames(two, 0, 1490) + zeros(10) + three,
         "seam1 +0/-0 frames, seam2 +10/-10, bit-exact yes"},
        {"one frame changed inside a track",
         lead + one + frames(two, 0, 700) + sound(1, 7) + frames(two, 701, 799) + three,
         "seam1 +0/-0 frames, seam2 +0/-0, bit-exact no"},
        {"the ends not heard", frames(one, 40, 960) + two + frames(three, 0, 750),
         "seam1 +0/-0 frames, seam2 +0/-0, start -40, end -50, bit-exact yes"},
        {"a track missing", lead + one + two,
         "not measured: track 3 is not in the recording (silent, converted or missing)"},
    };
    // Built once from the three tracks and reused for every recording.
    const SeamMeasure measure({one, two, three}, kFrameBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(measure.measure(c.recorded).describe().toStdString(), c.expected);
    }
}

TEST(SeamMeasure, SilentEndsThatMeetAreCountedOnce) {
    // The first track fades out to 8 silent frames, the second starts with 8.
    const QByteArray one = sound(1000, 1) + zeros(8);
    const QByteArray two = zeros(8) + sound(1000, 2);
    const SeamMeasure measure({one, two}, kFrameBytes);
    const QByteArray heard = sound(1000, 1);
    struct Case {
        int silentFrames;  // the recording's silence between the two sounds
        std::int64_t inserted;
        std::int64_t lost;
    };
    for (const Case& c : {Case{16, 0, 0}, Case{11, 0, 5}, Case{46, 30, 0}}) {
        SCOPED_TRACE(c.silentFrames);
        const SeamReport report = measure.measure(heard + zeros(c.silentFrames) + sound(1000, 2));
        ASSERT_EQ(report.seams.size(), 1U);
        EXPECT_EQ(report.seams[0].inserted, c.inserted);
        EXPECT_EQ(report.seams[0].lost, c.lost);
        EXPECT_TRUE(report.bitExact);
    }
}

TEST(SeamMeasure, AConvertedRecordingIsNotMeasured) {
    const QByteArray one = sound(1000, 1);
    QByteArray louder = one;
    // XOR with 0x02 changes every byte, so no track matches exactly: the report is not bit-exact
    // and names a problem.
    for (char& byte : louder) byte = char(byte ^ 0x02);
    const SeamReport report = SeamMeasure({one}, kFrameBytes).measure(zeros(10) + louder);
    EXPECT_FALSE(report.bitExact);
    EXPECT_FALSE(report.problem.isEmpty());
}
