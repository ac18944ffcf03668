// Proving FLAC files whole: the MD5 of the decoded signal, or every frame's
// CRC when STREAMINFO carries no MD5.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include "Catalogue/FlacWriter.h"
#include "Catalogue/MusicSynth.h"
#include "Engine/Decode/FlacVerifier.h"

namespace {

using Verdict = FlacProof::Verdict;

// One generated FLAC file in memory, with the frame count the writer reported.
struct Track {
    QByteArray bytes;
    std::int64_t samples = 0;
};

// 3 s of 24/48 stereo; its STREAMINFO carries the writer's MD5.
const Track& track() {
    static const Track made = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.flac"));
        MusicSynth synth(5, {48000, 24}, 3.0);
        const FlacWriteResult written = writeFlac(path.toStdString(), synth, {48000, 24}, {});
        QFile file(path);
        // If writing or reading back fails, the Track is empty, which the first test catches.
        if (!written.ok || !file.open(QIODevice::ReadOnly)) return Track{};
        return Track{file.readAll(), written.totalFrames};
    }();
    return made;
}

// STREAMINFO is the first block: "fLaC", its 4-byte head, then 34 bytes ending in the MD5.
constexpr qsizetype kMd5At = 4 + 4 + 18;

QByteArray withMd5(QByteArray bytes, char fill) {
    // Fills the 16 bytes of the MD5 field; a fill of 0 gives the "no MD5" case of the second test.
    std::memset(bytes.data() + kMd5At, fill, 16);
    return bytes;
}

// Flips one bit in the middle of the audio: inside a frame's subframes.
QByteArray withFlippedFrame(QByteArray bytes) {
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
    return bytes;
}

// Inverts a run of bytes, as a bad sector or a broken transfer would.
QByteArray withInvertedRun(QByteArray bytes, qsizetype from, qsizetype length) {
    // `from` and `length` must lie inside the array.
    for (qsizetype at = from; at < from + length; ++at) bytes[at] = char(~bytes[at]);
    return bytes;
}

// Names instead of enum values, so a failing EXPECT_EQ prints a readable verdict.
std::string verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Proven:
            return "proven";
        case Verdict::Damaged:
            return "damaged";
        case Verdict::Unreadable:
            return "unreadable";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

}  // namespace

TEST(FlacVerifier, ProvesAnIntactFileByItsMd5FromMemoryAndFromDisk) {
    ASSERT_FALSE(track().bytes.isEmpty());
    QTemporaryDir dir;
    // A name with a non-ASCII character and a space, so verifyFlacFile must handle such paths.
    const QString path = dir.filePath(QStringLiteral("曲 1.flac"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(track().bytes);
    file.close();

    // The same bytes, checked in memory and read from disk, must give the same proven result.
    for (const FlacProof& proof : {verifyFlacBytes(track().bytes), verifyFlacFile(path)}) {
        EXPECT_EQ(verdictName(proof.verdict), "proven") << proof.problem.toStdString();
        EXPECT_TRUE(proof.problem.isEmpty());
        EXPECT_TRUE(proof.checked.contains(QStringLiteral("MD5"))) << proof.checked.toStdString();
        EXPECT_EQ(proof.samples, track().samples);
    }
}

TEST(FlacVerifier, WithoutAnMd5EveryFrameIsProvenByItsCrc) {
    // With the MD5 zeroed, the proof has to come from each frame's CRC instead.
    const FlacProof proof = verifyFlacBytes(withMd5(track().bytes, 0));
    EXPECT_EQ(verdictName(proof.verdict), "proven") << proof.problem.toStdString();
    EXPECT_TRUE(proof.checked.contains(QStringLiteral("STREAMINFO has no MD5")))
        << proof.checked.toStdString();
    EXPECT_EQ(proof.samples, track().samples);
}

TEST(FlacVerifier, NamesWhatIsWrongWithADamagedFile) {
    const QByteArray& whole = track().bytes;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* named;  // the problem says this
    };
    const Case cases[] = {
        {"flipped frame", withFlippedFrame(whole), "CRC"},
        {"flipped frame, no MD5", withFlippedFrame(withMd5(whole, 0)), "CRC"},
        {"16 bytes inverted", withInvertedRun(whole, whole.size() / 3, 16), " at "},
        {"the last frame's CRC flipped", withInvertedRun(whole, whole.size() - 1, 1), "CRC-16"},
        {"wrong MD5", withMd5(whole, '\x5a'), "MD5"},
        {"cut at two thirds", whole.left(whole.size() * 2 / 3), "samples"},
        {"last bytes missing", whole.left(whole.size() - 10), "samples"},
    };
    for (const Case& damage : cases) {
        SCOPED_TRACE(damage.name);
        const FlacProof proof = verifyFlacBytes(damage.bytes);
        EXPECT_EQ(verdictName(proof.verdict), "damaged");
        EXPECT_TRUE(proof.problem.contains(QLatin1String(damage.named)))
            << proof.problem.toStdString();
        EXPECT_FALSE(proof.problem.isEmpty());
        EXPECT_FALSE(proof.checked.isEmpty());
    }
}

TEST(FlacVerifier, SomethingThatIsNotFlacIsUnreadable) {
    QByteArray noise(200'000, '\0');
    std::uint32_t state = 1;
    // A linear congruential sequence that keeps the top byte of each step, so the noise is the
    // same on every run.
    for (char& byte : noise) byte = char((state = state * 1664525U + 1013904223U) >> 24);
    // Markup, noise, an empty array, a file cut inside STREAMINFO, and a path that does not exist.
    const FlacProof cases[] = {
        verifyFlacBytes(QByteArray("<html><body>not found</body></html>")),
        verifyFlacBytes(noise),
        verifyFlacBytes(QByteArray()),
        verifyFlacBytes(track().bytes.left(20)),  // stops inside STREAMINFO
        verifyFlacFile(QStringLiteral("/nonexistent/track.flac")),
    };
    for (const FlacProof& proof : cases) {
        EXPECT_EQ(verdictName(proof.verdict), "unreadable") << proof.problem.toStdString();
        EXPECT_FALSE(proof.problem.isEmpty());
        // An unreadable input proves no samples.
        EXPECT_EQ(proof.samples, 0);
    }
}
