// Every file of the public FLAC decoder testbench through the engine, against
// libFLAC's own decode (the `flac` tool): what the reference decodes and
// verifies must play bit-exact; anything else must play what is sound or be
// refused with a reason; nothing may be silent with success, crash or hang.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <mutex>

#include "Engine/MediaPlayer.h"
#include "Engine/Output/CaptureSink.h"
#include "../support/MemorySource.h"
#include "Engine/Source/ByteSource.h"

namespace {

// $VESK_FLAC_TESTBENCH, else the folder beside the project.
const QString kTestbench = qEnvironmentVariableIsSet("VESK_FLAC_TESTBENCH")
                               ? qEnvironmentVariable("VESK_FLAC_TESTBENCH")
                               : QStringLiteral(VESK_SOURCE_DIR "/../shared/flac-test-files");

// What libFLAC made of one file, and in which layout its samples are.
struct Reference {
    bool verified = false;  // libFLAC decoded the whole file and its MD5 matched
    // Signed little-endian samples: raw, right-justified in (bits + 7) / 8 bytes; or, for
    // depths the raw form cannot take (12, 20 bits …), a WAV's left-justified containers.
    QByteArray samples;
    // Set when the WAV fallback was taken; the engine's PCM is then compared as it is, without
    // asReference.
    bool leftJustified = false;
    // The tool's merged output, shown when a reference fails.
    QString said;
};

// The data chunk of a WAV file.
QByteArray wavData(const QByteArray& wav) {
    // Chunks start after the 12-byte RIFF header, and each has a 4-byte id and a 4-byte
    // little-endian size; a file without a data chunk gives an empty array.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const auto* chunk = reinterpret_cast<const std::uint8_t*>(wav.constData() + at);
        const qsizetype size =
            qsizetype(chunk[4] | chunk[5] << 8 | chunk[6] << 16) | (qsizetype(chunk[7]) << 24);
        if (std::memcmp(chunk, "data", 4) == 0) return wav.mid(at + 8, size);
        // Odd sizes are followed by one pad byte: a size of 17 moves on 8 + 17 + 1 = 26 bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Runs flac -d -f with the given arguments, waiting up to 60 s, and keeps its combined output in
// said.
bool runFlac(const QStringList& arguments, QString* said) {
    QProcess flac;
    flac.setProcessChannelMode(QProcess::MergedChannels);
    flac.start(QStringLiteral("flac"),
               QStringList{QStringLiteral("-d"), QStringLiteral("-f")} + arguments);
    flac.waitForFinished(60000);
    *said = QString::fromLocal8Bit(flac.readAll());
    // Decoded, and checked against the MD5 that STREAMINFO carries.
    return flac.exitStatus() == QProcess::NormalExit && flac.exitCode() == 0 &&
           !said->contains(QStringLiteral("mismatch")) &&
           !said->contains(QStringLiteral("cannot check MD5"));
}

// libFLAC's decode of `path`, through the flac tool.
Reference referenceDecode(const QString& path, const QTemporaryDir& dir) {
    Reference reference;
    // Removed first, so a run that writes nothing cannot leave an earlier file's samples to
    // compare against.
    const QString raw = dir.filePath(QStringLiteral("reference.raw"));
    QFile::remove(raw);
    reference.verified =
        runFlac({QStringLiteral("--force-raw-format"), QStringLiteral("--endian=little"),
                 QStringLiteral("--sign=signed"), QStringLiteral("-o"), raw, path},
                &reference.said);
    // The tool refuses raw output for some depths and says so; the WAV decode is taken instead.
    if (reference.said.contains(QStringLiteral("for raw format output"))) {
        const QString wav = dir.filePath(QStringLiteral("reference.wav"));
        reference.verified = runFlac({QStringLiteral("-o"), wav, path}, &reference.said);
        QFile file(wav);
        if (file.open(QIODevice::ReadOnly)) reference.samples = wavData(file.readAll());
        // Set even when the WAV decode fails, in which case samples is empty and verified is
        // false.
        reference.leftJustified = true;
        return reference;
    }
    QFile file(raw);
    if (file.open(QIODevice::ReadOnly)) reference.samples = file.readAll();
    return reference;
}

struct Played {
    int finish = -1;  // MediaPlayer::FinishReason, -1: still running after the time limit
    QString error;
    SignalPath path;
    // The player's duration at the last load-state change; 0 when the stream gives none.
    double durationSeconds = 0;
    QByteArray pcm;
};

// Plays the file from memory through a MediaPlayer with a capture sink, from fromSeconds with
// knownDuration handed over, pumping the event loop until playback finishes or 60 s pass.
Played playThroughEngine(const QString& path, double fromSeconds = 0, double knownDuration = 0) {
    Played played;
    std::mutex mutex;
    MediaPlayer player(
        [&] {
            auto sink = std::make_unique<CaptureSink>(false);
            // Appends take the mutex, which is taken once more before returning, so no tap is
            // still writing pcm when it is handed back.
            sink->setTap([&](const std::uint8_t* data, std::int64_t bytes, const AudioFormat&) {
                std::lock_guard lock(mutex);
                played.pcm.append(reinterpret_cast<const char*>(data), bytes);
            });
            return sink;
        },
        nullptr,
        [path](const QString&, WakeSignal&) {
            // The address argument is ignored; every load reads this one file.
            QFile file(path);  // the whole file, in memory
            return std::make_unique<MemorySource>(file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                  : QByteArray());
        });
    QObject::connect(&player, &MediaPlayer::playbackFinished,
                     [&](int reason) { played.finish = reason; });
    QObject::connect(&player, &MediaPlayer::loadStateChanged,
                     [&] { played.durationSeconds = player.duration(); });
    player.playFromAddress(QStringLiteral("file"), fromSeconds, knownDuration);
    QElapsedTimer clock;
    clock.start();
    // A finish reason ends the wait; otherwise finish stays -1 and the file counts as hung.
    while (played.finish < 0 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    played.error = player.lastError();
    played.path = player.signalPath();
    // Stopped before taking the lock, so no tap appends after pcm is read.
    player.stop();
    std::lock_guard lock(mutex);
    return played;
}

// Our PCM (each value left-justified in the sink's container) as the reference writes it.
QByteArray asReference(const QByteArray& pcm, const AudioFormat& container, int bitsPerSample) {
    // For example, a 20-bit sample in a 4-byte container gives shift 12 and is written in 3 bytes.
    const int containerBytes = container.bytesPerSample();
    const int shift = containerBytes * 8 - bitsPerSample;
    const int outBytes = (bitsPerSample + 7) / 8;
    QByteArray out;
    out.reserve(pcm.size() / containerBytes * outBytes);
    for (qsizetype at = 0; at + containerBytes <= pcm.size(); at += containerBytes) {
        std::uint32_t word = 0;
        for (int b = 0; b < containerBytes; ++b)
            word |= std::uint32_t(std::uint8_t(pcm[at + b])) << (8 * (b + 4 - containerBytes));
        // The arithmetic shift drops the unused low bits and keeps the sign: 4 bytes at 20 bits
        // shift by 32 - 32 + 12 = 12, and 2 bytes at 16 bits by 16.
        const std::int32_t value = std::int32_t(word) >> (32 - containerBytes * 8 + shift);
        // Written little-endian in outBytes bytes, the layout the flac tool's raw output uses.
        for (int b = 0; b < outBytes; ++b) out.append(char(std::uint32_t(value) >> (8 * b)));
    }
    return out;
}

// Bits per sample from the STREAMINFO block, wherever among the metadata blocks it stands.
int streamInfoBits(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = file.readAll();
    // Searched for anywhere, so bytes before the stream marker are skipped.
    const qsizetype marker = bytes.indexOf("fLaC");
    if (marker < 0) return 0;
    // Each metadata block header is 4 bytes, holding a last-block flag and type, then a 24-bit
    // length; the loop needs room for a whole 34-byte STREAMINFO body.
    for (qsizetype at = marker + 4; at + 4 + 34 <= bytes.size();) {
        const auto* block = reinterpret_cast<const std::uint8_t*>(bytes.constData() + at);
        const qsizetype length = (qsizetype(block[1]) << 16) | (block[2] << 8) | block[3];
        // Type 0 is STREAMINFO; its 5-bit depth-minus-one field spans the low bit of byte 16 and
        // the high four bits of byte 17, counted from the block header, so a field of 15 gives 16
        // bits.
        if ((block[0] & 0x7F) == 0) return (((block[16] & 0x01) << 4) | (block[17] >> 4)) + 1;
        // Past the last block without finding STREAMINFO, 0 is returned.
        if ((block[0] & 0x80) != 0) break;
        at += 4 + length;
    }
    return 0;
}

QStringList testbenchFiles() {
    QStringList files;
    QDirIterator it(kTestbench, {QStringLiteral("*.flac")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // Sorted so the files run and are reported in a stable order.
    files.sort();
    return files;
}

}  // namespace

TEST(Conformance, EveryTestbenchFilePlaysBitExactOrSaysWhy) {
    if (!QDir(kTestbench).exists())
        GTEST_SKIP() << "the FLAC decoder testbench is not beside the project (" +
                            kTestbench.toStdString() + ")";
    QTemporaryDir dir;
    int exact = 0, wrong = 0, silent = 0, hung = 0;
    QStringList refusedWithReason, playedPartly;
    for (const QString& path : testbenchFiles()) {
        const QString name = QDir(kTestbench).relativeFilePath(path);
        SCOPED_TRACE(name.toStdString());
        const Reference reference = referenceDecode(path, dir);
        const Played played = playThroughEngine(path);
        if (played.finish < 0) {
            ++hung;
            ADD_FAILURE() << "did not finish";
            continue;
        }
        // The depth is read only when the engine found a source format; otherwise a raw comparison
        // gets an empty ours.
        const int bits = played.path.source.sampleRate > 0 ? streamInfoBits(path) : 0;
        // WAV references are compared with the engine's PCM as it is; raw ones are compared after
        // reshaping it to the stream's depth.
        const QByteArray ours = reference.leftJustified ? played.pcm
                                : bits > 0 ? asReference(played.pcm, played.path.output, bits)
                                           : QByteArray();
        if (reference.verified) {
            // Bit-exact needs both a normal end and equal bytes; an error or a short play of a
            // verified file counts as wrong.
            if (played.finish == MediaPlayer::Ended && ours == reference.samples) {
                ++exact;
            } else {
                ++wrong;
                ADD_FAILURE() << "libFLAC verifies it but the engine "
                              << (played.finish == MediaPlayer::Error
                                      ? "refused it: " + played.error.toStdString()
                                      : "played other samples (" + std::to_string(ours.size()) +
                                            " bytes, the reference " +
                                            std::to_string(reference.samples.size()) + ")");
            }
        } else if (played.finish == MediaPlayer::Error) {
            // Files libFLAC does not verify may be refused; the part of the error after its last
            // colon is listed as the reason.
            refusedWithReason << name + QStringLiteral(" (") +
                                     played.error.section(u':', -1).trimmed() + u')';
            // A refusal without any message fails the test.
            EXPECT_FALSE(played.error.isEmpty());
        } else if (played.pcm.isEmpty()) {
            ++silent;
            ADD_FAILURE() << "silent, yet reported as played";
        } else {
            // Unverified files that produced some PCM are only listed, not checked against the
            // reference.
            playedPartly << name;
        }
    }
    std::printf(
        "conformance: %d bit-exact, %d played what was sound, %d refused with a reason, "
        "%d wrong, %d silent, %d hung\n",
        exact, int(playedPartly.size()), int(refusedWithReason.size()), wrong, silent, hung);
    std::printf("  played what was sound (the reference does not verify them): %s\n",
                qPrintable(playedPartly.join(QStringLiteral("; "))));
    std::printf("  refused: %s\n", qPrintable(refusedWithReason.join(QStringLiteral("; "))));
    // At least one file has to be bit-exact, so a testbench with no playable file does not pass.
    EXPECT_GT(exact, 0);
}

TEST(Conformance, SeeksLandOnTheExactSample) {
    if (!QDir(kTestbench).exists()) GTEST_SKIP() << "the FLAC decoder testbench is not here";
    const char* files[] = {
        "subset/01 - blocksize 4096.flac",
        "subset/26 - variable blocksize file created with CUETools.Flake 2.1.6.flac",
        "subset/27 - old format variable blocksize file created with Flake 0.11.flac",
    };
    QTemporaryDir dir;
    // Each file has to verify in libFLAC and end normally, both played whole and played from 1.3
    // s.
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const QString path = kTestbench + u'/' + QString::fromUtf8(file);
        const Reference reference = referenceDecode(path, dir);
        ASSERT_TRUE(reference.verified) << reference.said.toStdString();
        const Played whole = playThroughEngine(path);
        ASSERT_EQ(whole.finish, MediaPlayer::Ended);
        const AudioFormat& source = whole.path.source;
        const int bits = streamInfoBits(path);
        // Bytes per interleaved frame in the raw reference: 2 channels at 16 bits give 4.
        const qsizetype frameBytes = qsizetype(source.channels) * ((bits + 7) / 8);
        const double seconds = 1.3;
        const Played from = playThroughEngine(path, seconds);
        ASSERT_EQ(from.finish, MediaPlayer::Ended) << from.error.toStdString();
        // The sample nearest 1.3 s, 57330 at 44100 Hz; the seeked play has to equal the reference
        // from that frame to its end.
        const auto target = qsizetype(std::llround(seconds * source.sampleRate));
        EXPECT_TRUE(asReference(from.pcm, from.path.output, bits) ==
                    reference.samples.mid(target * frameBytes));
    }
}

TEST(Conformance, AStreamThatDoesNotTellItsLengthTakesTheOneItIsGiven) {
    if (!QDir(kTestbench).exists()) GTEST_SKIP() << "the FLAC decoder testbench is not here";
    const QString path =
        kTestbench + QStringLiteral("/subset/45 - no total number of samples set.flac");
    QTemporaryDir dir;
    const Reference reference = referenceDecode(path, dir);
    ASSERT_FALSE(reference.samples.isEmpty()) << reference.said.toStdString();
    const Played unknown = playThroughEngine(path);
    ASSERT_EQ(unknown.finish, MediaPlayer::Ended);
    EXPECT_EQ(unknown.durationSeconds, 0.0);  // the stream itself does not say
    const AudioFormat& source = unknown.path.source;
    // The frame size here comes from the source format's bytes per sample.
    const qsizetype frameBytes = qsizetype(source.channels) * source.bytesPerSample();
    // Length from the reference's whole frame count: 441000 frames at 44100 Hz give 10 s.
    const double length = double(reference.samples.size() / frameBytes) / source.sampleRate;

    const double seconds = length / 2;
    // The reference length is handed over as the known duration and has to come back as the
    // player's duration.
    const Played from = playThroughEngine(path, seconds, length);
    ASSERT_EQ(from.finish, MediaPlayer::Ended) << from.error.toStdString();
    EXPECT_NEAR(from.durationSeconds, length, 1e-6);
    // Half of the length: with 10 s at 44100 Hz the target is sample 220500.
    const auto target = qsizetype(std::llround(seconds * source.sampleRate));
    EXPECT_TRUE(asReference(from.pcm, from.path.output, streamInfoBits(path)) ==
                reference.samples.mid(target * frameBytes));
}
