/*
 * Tests a capture sink that plays PCM against its own period clock and keeps every byte it sends,
 * so a test can read back what a listener would have heard. Helpers build audio with no zero bytes
 * from a seed, write it as whole frames, and measure the runs of zeros the sink inserts. Each test
 * opens a sink with testOptions and writes. It then drains, closes, discards, pauses or
 * interrupts, and compares captured(), segments() and the counters with what the measured timing
 * allows. Timing checks read the steady clock around each step and allow tens of milliseconds of
 * slack.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "../../support/Eventually.h"
#include "Engine/Output/DeviceCaptureSink.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Two stereo formats that differ in rate and in sample size, so reopening in kHiRes changes both
// the frame rate and the frame size.
constexpr AudioFormat kCd{44100, 2, SampleFormat::S16};
constexpr AudioFormat kHiRes{48000, 2, SampleFormat::S24In3};
// With these values a period is 441 CD frames and the buffer is 4410 CD frames.
constexpr milliseconds kPeriod{10};
constexpr milliseconds kBuffer{100};

// keepCaptured is set because every test reads captured(). A 10 ms period and a 100 ms buffer keep
// each test to a few hundred milliseconds.
DeviceCaptureSink::Options testOptions() {
    DeviceCaptureSink::Options options;
    options.keepCaptured = true;
    options.period = kPeriod;
    options.bufferLength = kBuffer;
    return options;
}

// Whole frames in a length, truncated: 10 ms at 44100 Hz is 441 frames, 150 ms is 6615, and 100 ms
// at 48000 Hz is 4800.
std::int64_t framesOf(milliseconds length, const AudioFormat& format) {
    return length.count() * format.sampleRate / 1000;
}

// Audio without a single zero byte, so every zero in a capture was put there by the sink.
Bytes audio(milliseconds length, const AudioFormat& format, int seed) {
    // Sized to whole frames, so write() below divides with no remainder. Each byte is 1 plus a
    // value mod 251, so it lies in 1..251. Seed 1 gives 2, 11, 20 for bytes 0, 1, 2 (a step of 9),
    // while seed 2 steps by 11.
    Bytes out(std::size_t(framesOf(length, format) * format.bytesPerFrame()));
    // A step of its own for each seed: no piece is a shifted copy of another.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint8_t(1 + (i * std::size_t(7 + 2 * seed) + std::size_t(seed)) % 251);
    return out;
}

// The frame count is the byte size divided by bytesPerFrame. The result is the sink's own answer,
// which the last test expects to be false once the sink has been released.
bool write(DeviceCaptureSink& sink, const Bytes& pcm, const AudioFormat& format) {
    return sink.write(pcm.data(), std::int64_t(pcm.size()) / format.bytesPerFrame());
}

// Fractional milliseconds on the steady clock, so changes to the wall clock cannot skew a measured
// gap.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Half-open range [from, to); an empty range counts as all zero.
bool allZero(const Bytes& bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// The zero bytes between `a` and `b` in a capture that must be exactly `a`,
// zeros, `b`, zeros; -1 when it is anything else.
std::int64_t zerosBetween(const Bytes& captured, const Bytes& a, const Bytes& b) {
    // The capture must begin with `a` byte for byte. With an empty `a` this always holds, and any
    // leading zeros are counted as the gap.
    if (captured.size() < a.size() || !std::equal(a.begin(), a.end(), captured.begin())) return -1;
    // `at` walks over the zeros. Because the test audio has no zero bytes, it stops exactly on the
    // first byte of `b`.
    std::size_t at = a.size();
    while (at < captured.size() && captured[at] == 0) ++at;
    if (captured.size() - at < b.size() || !std::equal(b.begin(), b.end(), captured.begin() + at))
        return -1;
    // Only zeros may follow `b`, such as periods that starve after the final drain.
    if (!allZero(captured, at + b.size(), captured.size())) return -1;
    // Example: a = {5}, capture {5, 0, 0, 7, 0}, b = {7}. `at` moves from 1 to 3, `b` matches, and
    // the last byte is zero, so the result is 2.
    return std::int64_t(at - a.size());
}

// Counts zero bytes at the end: {3, 0, 0} gives 2, and a capture of only zeros gives its whole
// size.
std::int64_t trailingZeros(const Bytes& captured) {
    std::size_t at = captured.size();
    while (at > 0 && captured[at - 1] == 0) --at;
    return std::int64_t(captured.size() - at);
}

}  // namespace

TEST(DeviceCaptureSink, SilencesAreWhereAListenerWouldHearThemAndOnlyThere) {
    // A case changes only what happens between the two writes; the rest of the run is the same for
    // every case.
    struct Case {
        const char* name;
        // Between the two halves; answers the silence expected, in ms, as [low, high].
        std::function<std::pair<double, double>(DeviceCaptureSink&)> between;
        bool wholePeriods;  // all silence comes from starved periods
    };
    const Case cases[] = {
        {"continuous writes",
         [](DeviceCaptureSink&) {
             // Back-to-back writes must leave no gap at all.
             return std::pair{0.0, 0.0};
         },
         true},
        {"the writer stops for five periods",
         [](DeviceCaptureSink& sink) {
             // Draining first means the clock starves only after the first half has fully played.
             sink.drain();
             const Clock::time_point drained = Clock::now();
             // Five starved periods of 10 ms are at least 50 ms of silence, hence the floor of 50
             // in the bounds.
             EXPECT_TRUE(eventually([&] { return sink.starvedPeriods() >= 5; }, 5000));
             const double gap = msSince(drained);
             // The gap is wall time from the drain to the second write, so ±30 ms allows for
             // periods that starve just before or just after it.
             return std::pair{std::max(50.0, gap - 30), gap + 30};
         },
         true},
        {"closed and opened again",
         [](DeviceCaptureSink& sink) {
             sink.drain();
             const Clock::time_point drained = Clock::now();
             // While the sink is closed, the test expects the closed time to show up as zeros,
             // though not necessarily in whole periods.
             sink.close();
             std::this_thread::sleep_until(drained + milliseconds(60));  // the gap itself
             // Reopening in the same format lets both halves be checked byte for byte in one
             // capture.
             EXPECT_TRUE(sink.open(kCd, nullptr));
             const double gap = msSince(drained);
             return std::pair{gap - 30, gap + 30};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sink for each case, so the counters and the capture start empty.
        DeviceCaptureSink sink(testOptions());
        ASSERT_EQ(sink.open(kCd, nullptr), kCd);
        const Bytes first = audio(milliseconds(150), kCd, 1);
        const Bytes second = audio(milliseconds(150), kCd, 2);
        ASSERT_TRUE(write(sink, first, kCd));
        const auto [low, high] = c.between(sink);
        ASSERT_TRUE(write(sink, second, kCd));
        // Draining before close lets the second half play out fully, so it is whole in the
        // capture.
        sink.drain();
        sink.close();

        const Bytes captured = sink.captured();
        // A negative result means audio was lost, reordered or altered, not just separated by
        // silence.
        const std::int64_t zeros = zerosBetween(captured, first, second);
        ASSERT_GE(zeros, 0) << "the capture is not the input with silence between";
        // Bytes are turned into whole frames before milliseconds: 2205 frames at 44100 Hz is 50
        // ms.
        const double silenceMs = double(zeros / kCd.bytesPerFrame()) * 1000 / kCd.sampleRate;
        EXPECT_GE(silenceMs, low);
        EXPECT_LE(silenceMs, high);
        // Every zero frame is counted; halves of whole periods starve whole periods.
        EXPECT_EQ(sink.zeroFramesInserted() * kCd.bytesPerFrame(), zeros + trailingZeros(captured));
        if (c.wholePeriods) {
            // The zeros must be a multiple of one period's bytes, that is, of 441 frames.
            EXPECT_EQ(zeros % (framesOf(kPeriod, kCd) * kCd.bytesPerFrame()), 0);
            // Each starved period adds exactly one period of zeros, so 5 starved periods must
            // equal 2205 inserted frames.
            EXPECT_EQ(sink.starvedPeriods() * framesOf(kPeriod, kCd), sink.zeroFramesInserted());
        }
    }
}

TEST(DeviceCaptureSink, AFormatChangeStartsASegmentAfterTheClosedTimeInTheOldFormat) {
    DeviceCaptureSink sink(testOptions());
    ASSERT_TRUE(sink.open(kCd, nullptr));
    const Bytes first = audio(milliseconds(100), kCd, 1);
    const Bytes second = audio(milliseconds(100), kHiRes, 2);
    ASSERT_TRUE(write(sink, first, kCd));
    sink.drain();
    sink.close();
    // The closed gap is timed from just after close to just after the reopen.
    const Clock::time_point closed = Clock::now();
    std::this_thread::sleep_until(closed + milliseconds(40));  // the gap itself
    // Opening in a new format is expected to start a second segment.
    ASSERT_EQ(sink.open(kHiRes, nullptr), kHiRes);
    const double closedMs = msSince(closed);
    ASSERT_TRUE(write(sink, second, kHiRes));
    sink.drain();
    sink.close();

    const auto segments = sink.segments();
    ASSERT_EQ(segments.size(), 2U);
    EXPECT_EQ(segments[0].format, kCd);
    EXPECT_EQ(segments[0].firstFrame, 0);
    EXPECT_EQ(segments[1].format, kHiRes);
    // The second segment's first byte is its first frame counted in CD frames, because everything
    // before it, silence included, is in the old format.
    EXPECT_EQ(segments[1].firstByte, segments[1].firstFrame * kCd.bytesPerFrame());
    const Bytes captured = sink.captured();
    const auto split = captured.begin() + segments[1].firstByte;
    const Bytes old(captured.begin(), split);
    const Bytes fresh(split, captured.end());
    // The closed time is zeros after the first track, in its own format.
    ASSERT_TRUE(std::equal(first.begin(), first.end(), old.begin()));
    ASSERT_TRUE(allZero(old, first.size(), old.size()));
    // The bytes after `first` are the closed time in CD frames; for example, 1764 zero frames make
    // 40 ms.
    const double silenceMs =
        double(old.size() - first.size()) / kCd.bytesPerFrame() * 1000 / kCd.sampleRate;
    EXPECT_GE(silenceMs, closedMs - 15);
    EXPECT_LE(silenceMs, closedMs + 30);
    // With no leading piece, `fresh` may start with zeros, but it must then hold all of `second`
    // followed only by zeros.
    EXPECT_GE(zerosBetween(fresh, {}, second), 0) << "the second track is not whole in its format";
}

TEST(DeviceCaptureSink, WritesArePacedByTheClockAndDrainReturnsWhenPlayedOut) {
    DeviceCaptureSink sink(testOptions());
    ASSERT_TRUE(sink.open(kCd, nullptr));
    // Three times the buffer length, so the write has to block for most of its length.
    const Bytes pcm = audio(milliseconds(300), kCd, 3);
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(write(sink, pcm, kCd));
    const double writeMs = msSince(start);
    // The write returns once the rest fits in the buffer, which is then nearly full.
    EXPECT_GE(sink.latencyFrames(), framesOf(kBuffer - 2 * kPeriod, kCd));
    sink.drain();
    const double totalMs = msSince(start);
    // drain returns only once the buffer has played out, so latency reads 0 right after it.
    EXPECT_EQ(sink.latencyFrames(), 0);
    const Bytes captured = sink.captured();
    ASSERT_GE(captured.size(), pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), captured.begin()));
    // Only 100 ms fits in the buffer, so the write cannot return before about 200 ms of the 300 ms
    // has played, with 2 periods of slack.
    EXPECT_GE(writeMs, 200 - 2 * kPeriod.count());
    // drain cannot return before the whole 300 ms has played, less one period; the upper bound
    // allows 150 ms of scheduling delay.
    EXPECT_GE(totalMs, 300 - kPeriod.count());
    EXPECT_LE(totalMs, 300 + 150);
    sink.close();
}

TEST(DeviceCaptureSink, ADiscardDropsWhatWasNotHeardAndTheClockPlaysOn) {
    DeviceCaptureSink sink(testOptions());
    ASSERT_TRUE(sink.open(kCd, nullptr));
    const Bytes skipped = audio(milliseconds(200), kCd, 6);
    const Bytes next = audio(milliseconds(50), kCd, 7);
    ASSERT_TRUE(write(sink, skipped, kCd));  // returns with the buffer full
    // discard empties the buffer at once, so nothing still queued is played.
    sink.discard();
    EXPECT_EQ(sink.latencyFrames(), 0);
    ASSERT_TRUE(write(sink, next, kCd));
    sink.drain();
    sink.close();
    const Bytes captured = sink.captured();
    // What played of the skipped track is its start, up to where the discard cut it.
    const auto frame = std::size_t(kCd.bytesPerFrame());
    // `heard` counts leading whole frames that match `skipped`, stopping at the first difference
    // or at the end of the shorter array.
    std::size_t heard = 0;
    while (heard + frame <= std::min(captured.size(), skipped.size()) &&
           std::equal(captured.begin() + std::ptrdiff_t(heard),
                      captured.begin() + std::ptrdiff_t(heard + frame),
                      skipped.begin() + std::ptrdiff_t(heard)))
        heard += frame;
    // The test expects at least the last 90 ms (3969 frames) of the 200 ms to be cut, so at most
    // the first 110 ms is heard.
    EXPECT_LE(heard,
              skipped.size() - std::size_t(framesOf(kBuffer - kPeriod, kCd) * kCd.bytesPerFrame()));
    // Any stray frame of `skipped` after the cut would fail the check that only silence, `next`
    // and silence follow.
    const Bytes rest(captured.begin() + std::ptrdiff_t(heard), captured.end());
    EXPECT_GE(zerosBetween(rest, {}, next), 0) << "after the cut: silence, the next track, silence";
}

TEST(DeviceCaptureSink, AWriteHeldByAPausedDeviceIsReleasedAndPausePlaysNoSilence) {
    // Two ways to release a held write; after either one, the write must return false.
    const std::pair<const char*, std::function<void(DeviceCaptureSink&)>> releases[] = {
        {"interrupt", [](DeviceCaptureSink& sink) { sink.interrupt(); }},
        {"close", [](DeviceCaptureSink& sink) { sink.close(); }},
    };
    for (const auto& [name, release] : releases) {
        SCOPED_TRACE(name);
        DeviceCaptureSink sink(testOptions());
        ASSERT_TRUE(sink.open(kCd, nullptr));
        // This first write starts the clock, so that pause has a running clock to stop.
        ASSERT_TRUE(write(sink, audio(milliseconds(50), kCd, 5), kCd));  // the clock runs
        sink.pause(true);
        // Recorded after pause, so any growth from here on would be playback while paused.
        const std::size_t heardBeforePause = sink.captured().size();
        const Bytes pcm = audio(milliseconds(300), kCd, 4);
        // The write runs on another thread because it blocks. A future from std::async waits for
        // that thread when it is destroyed.
        auto written = std::async(std::launch::async, [&] { return write(sink, pcm, kCd); });
        ASSERT_TRUE(
            eventually([&] { return sink.latencyFrames() == framesOf(kBuffer, kCd); }, 5000));
        // The write is still blocked three periods later, since nothing plays while the device is
        // paused.
        EXPECT_EQ(written.wait_for(3 * kPeriod), std::future_status::timeout);
        EXPECT_EQ(sink.captured().size(), heardBeforePause) << "a paused device plays nothing";
        // A pause must not be counted as starvation.
        EXPECT_EQ(sink.starvedPeriods(), 0);
        release(sink);
        if (written.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the write is still held";
            // If the release failed, this path frees the writer so that the future's wait at scope
            // end cannot hang the run.
            sink.interrupt();  // the other release, so the test ends
            sink.close();
        }
        EXPECT_FALSE(written.get());
        EXPECT_FALSE(write(sink, pcm, kCd)) << "a released sink takes nothing more";
    }
}
