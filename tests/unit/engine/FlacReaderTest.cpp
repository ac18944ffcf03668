// The FLAC reader over an in-memory source that can hold back the bytes past
// a "download edge", as the local track server does.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include "Catalogue/FlacWriter.h"
#include "Catalogue/MusicSynth.h"
#include "../../support/MemorySource.h"
#include "Engine/Flac/FlacReader.h"

namespace {

// One generated FLAC file held in memory, with the frame count the writer reported.
struct Track {
    QByteArray bytes;
    std::int64_t totalSamples = 0;
};

// 12 s of 24/96: frames of 8192 samples, seek points at 0 and 10 s.
const Track& track() {
    // Built once and shared by all tests. The temporary folder is removed when the lambda ends,
    // and only the bytes are kept.
    static const Track made = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.flac"));
        MusicSynth synth(7, {96000, 24}, 12.0);
        const FlacWriteResult written = writeFlac(path.toStdString(), synth, {96000, 24}, {});
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return Track{file.readAll(), written.totalFrames};
    }();
    return made;
}

// Where a frame lies in the file and which samples it holds.
struct FrameSpan {
    std::int64_t offset;
    std::int64_t size;
    std::int64_t firstSample;
    int blockSize;
};

// Reads frames until nextFrame stops returning Ok, checking that each one is intact. Offsets are
// then filled in afterwards, since only frame sizes are read.
std::vector<FrameSpan> readAll(FlacReader& reader, MemorySource& source) {
    std::vector<FrameSpan> frames;
    FlacFrame frame;
    std::int64_t offset = source.size();
    while (reader.nextFrame(frame) == FlacReader::Result::Ok) {
        EXPECT_TRUE(frame.intact()) << "frame at sample " << frame.firstSample;
        frames.push_back({0, std::int64_t(frame.size), frame.firstSample, frame.blockSize});
    }
    // Each frame ends where the next begins, and the last one ends at the end of the source. For
    // example, sizes 100 and 200 in a 1000-byte source give offsets 700 and 800.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) it->offset = offset -= it->size;
    return frames;
}

// Removes the seek table by turning its block into padding.
QByteArray withoutSeekTable(QByteArray bytes) {
    // Metadata blocks start after the 4-byte "fLaC" marker. Each block has a 4-byte head: a
    // last-block flag and a 7-bit type in the first byte, then a 24-bit big-endian length.
    for (qsizetype at = 4;;) {
        const auto type = std::uint8_t(bytes[at]) & 0x7F;
        const qsizetype length = (std::uint8_t(bytes[at + 1]) << 16) |
                                 (std::uint8_t(bytes[at + 2]) << 8) | std::uint8_t(bytes[at + 3]);
        // Type 3 is the seek table. Only the type bits change, so the last-block flag (0x80) and
        // the length stay, and the block is now read as padding (type 1).
        if (type == 3) {
            bytes[at] = char((std::uint8_t(bytes[at]) & 0x80) | 1);
            return bytes;
        }
        // Skips the head and the body to reach the next block's head.
        at += 4 + length;
    }
}

}  // namespace

TEST(FlacReader, SplitsTheStreamIntoItsFramesWhateverTheReadSizes) {
    // Read sizes of 7 bytes, 1000 bytes and 1 MiB; each must yield the same frames.
    for (const std::int64_t chunk : {7, 1000, 1 << 20}) {
        SCOPED_TRACE(chunk);
        MemorySource source(track().bytes, chunk);
        FlacReader reader(source);
        ASSERT_EQ(reader.readMetadata(), FlacReader::Result::Ok) << reader.error().toStdString();
        EXPECT_EQ(reader.streamInfo().sampleRate, 96000);
        EXPECT_EQ(reader.streamInfo().bitsPerSample, 24);
        // STREAMINFO's body is 34 bytes long.
        EXPECT_EQ(reader.streamInfoBlock().size(), 34);
        ASSERT_EQ(reader.seekTable().size(), 2U);
        // 10 s at 96000 Hz is sample 960000. With 8192-sample frames, the point is the start of
        // the frame holding that sample, so it lies in (951808, 960000].
        EXPECT_GT(reader.seekTable()[1].sample, 960000 - 8192);  // the frame holding 10 s
        EXPECT_LE(reader.seekTable()[1].sample, 960000);

        const auto frames = readAll(reader, source);
        ASSERT_FALSE(frames.empty());
        std::int64_t expected = 0;
        for (const FrameSpan& frame : frames) {
            // Frames must be contiguous in samples: each one starts where the previous block
            // ended.
            ASSERT_EQ(frame.firstSample, expected);
            expected += frame.blockSize;
        }
        EXPECT_EQ(expected, track().totalSamples);
        EXPECT_EQ(expected, reader.streamInfo().totalSamples);
    }
}

TEST(FlacReader, HandsOverAFrameAsSoonAsTheNextHeaderHasArrived) {
    // A first pass over the whole file gives the offset and size of each frame, which are used to
    // set the edges.
    MemorySource all(track().bytes, 4096);
    FlacReader whole(all);
    ASSERT_EQ(whole.readMetadata(), FlacReader::Result::Ok);
    const auto frames = readAll(whole, all);
    ASSERT_GT(frames.size(), 6U);

    // Frame 0 and frame 4 in turn are the last frames handed over before the edge.
    for (const std::size_t last : {std::size_t(0), std::size_t(4)}) {
        SCOPED_TRACE(last);
        MemorySource source(track().bytes, 4096);
        const FrameSpan& next = frames[last + 1];
        // Bytes are available up to the end of frame last+1's header. The end of frame `last` is
        // therefore known, but the end of frame last+1 is not.
        source.edge = next.offset + std::int64_t(flac::kMaxFrameHeaderSize);
        FlacReader reader(source);
        ASSERT_EQ(reader.readMetadata(), FlacReader::Result::Ok);
        FlacFrame frame;
        for (std::size_t i = 0; i <= last; ++i) {
            ASSERT_EQ(reader.nextFrame(frame), FlacReader::Result::Ok);
            EXPECT_EQ(frame.firstSample, frames[i].firstSample);
        }
        // With the next header beyond the edge, the reader is expected to wait rather than fail.
        EXPECT_EQ(reader.nextFrame(frame), FlacReader::Result::Interrupted);
        // Moving the edge past the header after frame last+1 must let the same reader carry on.
        source.edge = next.offset + next.size + std::int64_t(flac::kMaxFrameHeaderSize);
        ASSERT_EQ(reader.nextFrame(frame), FlacReader::Result::Ok) << "resumes where it waited";
        EXPECT_EQ(frame.firstSample, next.firstSample);
        EXPECT_EQ(std::int64_t(frame.size), next.size);
    }
}

TEST(FlacReader, ADamagedFrameIsMarkedAndTheRestStaysInStep) {
    MemorySource clean(track().bytes, 1 << 16);
    FlacReader cleanReader(clean);
    ASSERT_EQ(cleanReader.readMetadata(), FlacReader::Result::Ok);
    const auto frames = readAll(cleanReader, clean);

    QByteArray damaged = track().bytes;
    const FrameSpan& victim = frames[3];
    // One byte in the middle of frame 3 is inverted.
    const qsizetype at = qsizetype(victim.offset + victim.size / 2);
    damaged[at] = char(~damaged.at(at));
    MemorySource source(damaged, 1 << 16);
    FlacReader reader(source);
    ASSERT_EQ(reader.readMetadata(), FlacReader::Result::Ok);
    FlacFrame frame;
    // Every frame still comes out at its own first sample, and only frame 3 is marked not intact,
    // so one bad frame does not shift the others.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(reader.nextFrame(frame), FlacReader::Result::Ok) << i;
        EXPECT_EQ(frame.firstSample, frames[i].firstSample);
        EXPECT_EQ(frame.intact(), i != 3) << i;
    }
    // The damaged stream still ends cleanly.
    EXPECT_EQ(reader.nextFrame(frame), FlacReader::Result::End);
}

TEST(FlacReader, BytesThatHoldNoFrameAreReportedLostWithinAFramesReachNotAtTheDownloadEdge) {
    MemorySource clean(track().bytes, 1 << 16);
    FlacReader cleanReader(clean);
    ASSERT_EQ(cleanReader.readMetadata(), FlacReader::Result::Ok);
    const auto frames = readAll(cleanReader, clean);
    ASSERT_GT(frames.size(), 8U);

    // From the fourth frame on, bytes with no sync code; far more of them have come than
    // any frame could take, and the rest of the file is still on its way.
    QByteArray damaged = track().bytes;
    const std::int64_t from = frames[3].offset;
    // Zeros from frame 3 onward, so the rest of the file holds no sync code.
    std::memset(damaged.data() + from, 0, std::size_t(damaged.size() - from));
    MemorySource source(damaged, 4096);
    // The last 4096 bytes have not arrived yet, so the zeros read so far run well past any frame.
    source.edge = damaged.size() - 4096;
    FlacReader reader(source);
    ASSERT_EQ(reader.readMetadata(), FlacReader::Result::Ok);
    FlacFrame frame;
    for (std::size_t i = 0; i < 2; ++i) ASSERT_EQ(reader.nextFrame(frame), FlacReader::Result::Ok);
    // The third frame's end cannot be told without the header after it: it is lost too.
    ASSERT_EQ(reader.nextFrame(frame), FlacReader::Result::Lost);
    // The lost span starts at frame 2, runs into the zeros, and stops short of the edge. It is
    // bounded by a frame's reach, not by where the download stops.
    const auto [lostFrom, lostTo] = reader.lostSpan();
    EXPECT_EQ(lostFrom, frames[2].offset);
    EXPECT_GT(lostTo, from);
    EXPECT_LT(lostTo, source.edge);
}

TEST(FlacReader, SeeksByTheTableOrByBytesAndNeverPastTheTarget) {
    struct Case {
        const char* name;
        bool table;
        std::int64_t target;
        double byteLimit;  // of the file size
    };
    // The track holds 1,152,000 samples (12 s at 96000 Hz). 1,000,000 lies past the 10 s point,
    // and 1,140,000 lies within the last 12,000 samples.
    const Case cases[] = {
        {"table, second point", true, 1'000'000, 1.0},
        {"table, point beyond the limit", true, 1'000'000, 0.5},
        {"bytes, middle", false, 600'000, 1.0},
        {"bytes, near the end", false, 1'140'000, 1.0},
        {"bytes, limited", false, 1'000'000, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.table ? track().bytes : withoutSeekTable(track().bytes);
        MemorySource source(bytes, 1 << 16);
        FlacReader reader(source);
        ASSERT_EQ(reader.readMetadata(), FlacReader::Result::Ok);
        EXPECT_EQ(reader.seekTable().empty(), !c.table);
        // byteLimit is a share of the file size. The source edge is set to the same place, so
        // nothing beyond it can be read.
        const auto limit = std::int64_t(c.byteLimit * double(bytes.size()));
        source.edge = limit;
        // Every case expects Ok, even when the limit keeps the seek point out of reach.
        ASSERT_EQ(reader.seek(c.target, limit), FlacReader::Result::Ok);
        FlacFrame frame;
        ASSERT_EQ(reader.nextFrame(frame), FlacReader::Result::Ok);
        // The landing frame must never start past the target.
        EXPECT_LE(frame.firstSample, c.target);
        // Only when the whole file is within reach is the landing point also bounded from below,
        // here by 8 frames of 8192, that is 65536 samples, when seeking by bytes.
        if (c.byteLimit == 1.0) {
            // Close: from the seek point, or within a few frames by bytes.
            EXPECT_GE(frame.firstSample,
                      c.table ? reader.seekTable()[1].sample : c.target - 8 * 8192);
        }
    }
}

TEST(FlacFormat, ASeekTableKeepsOnlyThePointsThatFollowInOrder) {
    struct Point {
        std::uint64_t sample;
        std::uint64_t offset;
    };
    const Point written[] = {
        {0, 0},           // kept
        {5000, 100},      // kept
        {3000, 50},       // sample out of order
        {~0ULL, 0},       // placeholder
        {1ULL << 63, 0},  // beyond 63 bits
        {8000, 90},       // offset going back
        {9000, 200},      // kept
    };
    QByteArray table;
    for (const Point& point : written) {
        // Each point is 8 bytes of sample and 8 bytes of offset, big-endian, then a 2-byte frame
        // sample count left at 0: 18 bytes in all.
        for (int shift = 56; shift >= 0; shift -= 8) table.append(char(point.sample >> shift));
        for (int shift = 56; shift >= 0; shift -= 8) table.append(char(point.offset >> shift));
        table.append(2, '\0');  // frame samples
    }
    const auto points = flac::parseSeekTable(
        reinterpret_cast<const std::uint8_t*>(table.constData()), std::size_t(table.size()));
    // Only 0, 5000 and 9000 are kept. 3000 and 8000 break the order of samples or offsets, and the
    // placeholder and the 64-bit sample are dropped.
    ASSERT_EQ(points.size(), 3U);
    EXPECT_EQ(points[1].sample, 5000);
    EXPECT_EQ(points[1].offset, 100);
    EXPECT_EQ(points[2].sample, 9000);
    EXPECT_EQ(points[2].offset, 200);
}

TEST(FlacReader, SkipsAnId3TagInFrontOfTheStream) {
    // ID3v2 sizes are syncsafe, with 7 bits per byte, so the last two bytes give 1 × 128 + 5 =
    // 133.
    QByteArray tagged("ID3\x04\x00\x00\x00\x00\x01\x05", 10);  // 133 bytes of tag follow
    tagged += QByteArray(133, 'x') + track().bytes;
    MemorySource source(tagged, 1000);
    FlacReader reader(source);
    ASSERT_EQ(reader.readMetadata(), FlacReader::Result::Ok) << reader.error().toStdString();
    const auto frames = readAll(reader, source);
    ASSERT_FALSE(frames.empty());
    // The stream after the tag must still start at sample 0 and end at the total.
    EXPECT_EQ(frames.front().firstSample, 0);
    EXPECT_EQ(frames.back().firstSample + frames.back().blockSize, track().totalSamples);
}

TEST(FlacReader, RefusesWhatIsNotFlac) {
    // Three inputs: a run of filler with no marker, the file's first 20 bytes (which stop inside
    // STREAMINFO), and the marker alone.
    for (const QByteArray& bytes :
         {QByteArray(200000, '\x5a'), track().bytes.left(20), QByteArray("fLaC")}) {
        MemorySource source(bytes, 4096);
        FlacReader reader(source);
        EXPECT_EQ(reader.readMetadata(), FlacReader::Result::Failed);
        // Each failure must come with a message.
        EXPECT_FALSE(reader.error().isEmpty());
    }
}

TEST(FlacReader, ATagAfterTheLastFrameLeavesTheLastFramePlaying) {
    QByteArray tagged = track().bytes;
    // A 128-byte ID3v1 tag, "TAG" followed by spaces, placed after the last frame.
    QByteArray id3v1(128, ' ');
    id3v1.replace(0, 3, "TAG");
    tagged.append(id3v1);
    for (const std::int64_t chunk : {1000, 1 << 20}) {
        SCOPED_TRACE(chunk);
        MemorySource source(tagged, chunk);
        FlacReader reader(source);
        ASSERT_EQ(reader.readMetadata(), FlacReader::Result::Ok);
        const auto frames = readAll(reader, source);
        ASSERT_FALSE(frames.empty());
        // The last frame must still be handed over and reach the total, for both read sizes.
        EXPECT_EQ(frames.back().firstSample + frames.back().blockSize, track().totalSamples);
    }
}

// Files of the public FLAC decoder testbench, beside the project when it is there.
QByteArray testbenchFile(const QString& relative) {
    // VESK_FLAC_TESTBENCH overrides the folder; otherwise a folder next to the source tree is
    // used.
    const QString folder = qEnvironmentVariableIsSet("VESK_FLAC_TESTBENCH")
                               ? qEnvironmentVariable("VESK_FLAC_TESTBENCH")
                               : QStringLiteral(VESK_SOURCE_DIR "/../shared/flac-test-files");
    QFile file(folder + u'/' + relative);
    // An empty array stands for a file that could not be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FlacReader, RealWorldStreamsAreSplitIntoEveryFrame) {
    // Two variable-blocksize streams, and one whose STREAMINFO states a wrong maximum frame size.
    const char* files[] = {
        "subset/27 - old format variable blocksize file created with Flake 0.11.flac",
        "subset/26 - variable blocksize file created with CUETools.Flake 2.1.6.flac",
        "faulty/02 - wrong maximum framesize.flac",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const QByteArray bytes = testbenchFile(QString::fromUtf8(name));
        // GTEST_SKIP returns from the whole test, so one missing file skips the files after it as
        // well.
        if (bytes.isEmpty()) GTEST_SKIP() << "the FLAC decoder testbench is not beside the project";
        for (const std::int64_t chunk : {7, 4096, 1 << 20}) {  // the same frames wherever reads end
            SCOPED_TRACE(chunk);
            MemorySource source(bytes, chunk);
            FlacReader reader(source);
            ASSERT_EQ(reader.readMetadata(), FlacReader::Result::Ok)
                << reader.error().toStdString();
            const auto frames = readAll(reader, source);
            // Each read size must give contiguous frames whose block sizes add up to STREAMINFO's
            // total.
            std::int64_t expected = 0;
            for (const FrameSpan& frame : frames) {
                ASSERT_EQ(frame.firstSample, expected);
                expected += frame.blockSize;
            }
            EXPECT_EQ(expected, reader.streamInfo().totalSamples);
        }
    }
}
