// The prepared next media plays on in the sink of the one before: its first
// sample follows the last one's with the sink kept open (no drain, no
// reopen), a skip moves to it at once from its first sample, and a change of
// format reopens the sink and keeps both signals bit-exact.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <map>
#include <mutex>

#include "../../support/Eventually.h"
#include "../../support/MemorySource.h"
#include "Catalogue/FlacWriter.h"
#include "Catalogue/MusicSynth.h"
#include "Engine/MediaPlayer.h"
#include "Engine/Output/CaptureSink.h"

namespace {

struct Media {
    QByteArray bytes;
    QByteArray md5;  // STREAMINFO's: of the decoded signal
    std::int64_t frames = 0;
    int bytesPerFrame = 0;
};

// `seconds` of the synth at `format`: lengths that are no multiple of a block.
Media makeMedia(std::uint64_t seed, SynthFormat format, double seconds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.flac"));
    MusicSynth synth(seed, format, seconds);
    const FlacWriteResult written = writeFlac(path.toStdString(), synth, format, {});
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return {file.readAll(),
            QByteArray(reinterpret_cast<const char*>(written.md5.data()),
                       qsizetype(written.md5.size())),
            synth.totalFrames(), 2 * format.bitsPerSample / 8};
}

// What the sinks were asked to do, in order, and every byte they took.
struct SinkLog {
    std::mutex mutex;
    std::vector<std::string> calls;
    QByteArray pcm;
    std::vector<AudioFormat> formats;
    std::vector<qsizetype> opensAt;  // bytes taken before each open

    std::vector<std::string> callsSoFar() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class LoggingSink : public CaptureSink {
public:
    explicit LoggingSink(SinkLog& log) : CaptureSink(true), m_log(log) {
        setTap([this](const std::uint8_t* data, std::int64_t bytes, const AudioFormat&) {
            std::lock_guard lock(m_log.mutex);
            m_log.pcm.append(reinterpret_cast<const char*>(data), bytes);
        });
    }
    std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) override {
        note("open");
        std::lock_guard lock(m_log.mutex);
        m_log.formats.push_back(wanted);
        m_log.opensAt.push_back(m_log.pcm.size());
        return CaptureSink::open(wanted, error);
    }
    void drain() override {
        note("drain");
        CaptureSink::drain();
    }
    void close() override {
        note("close");
        CaptureSink::close();
    }
    void discard() override { note("discard"); }

private:
    void note(const char* call) {
        std::lock_guard lock(m_log.mutex);
        m_log.calls.emplace_back(call);
    }
    SinkLog& m_log;
};

QByteArray md5(const QByteArray& pcm) {
    return QCryptographicHash::hash(pcm, QCryptographicHash::Md5);
}

class GaplessHandover : public ::testing::Test {
protected:
    void SetUp() override {
        m_player = std::make_unique<MediaPlayer>(
            [this] { return std::make_unique<LoggingSink>(m_log); }, nullptr,
            [this](const QString& address, WakeSignal&) {
                return std::make_unique<MemorySource>(m_media.at(address).bytes);
            });
        QObject::connect(m_player.get(), &MediaPlayer::playbackFinished,
                         [this](int reason) { m_finished.push_back(reason); });
        QObject::connect(m_player.get(), &MediaPlayer::continuedToNext, [this] { ++m_continued; });
    }

    void TearDown() override { m_player.reset(); }

    // Plays `first`, readies `second` once the first sounds, and waits for the last end.
    void playPair(const QString& first, const QString& second) {
        m_player->playFromAddress(first);
        ASSERT_TRUE(eventually([&] { return m_player->isPlaying(); }, 5000));
        ASSERT_TRUE(m_player->prepareNext(second));
        ASSERT_TRUE(eventually([&] { return m_player->isNextReady(); }, 5000));
    }

    bool endsWithin(int count) {
        return eventually([&] { return int(m_finished.size()) >= count; }, 20000);
    }

    std::map<QString, Media> m_media;
    SinkLog m_log;
    std::unique_ptr<MediaPlayer> m_player;
    std::vector<int> m_finished;
    int m_continued = 0;
};

}  // namespace

TEST_F(GaplessHandover, TheNextMediaPlaysOnInTheSameOpenSinkBitExact) {
    m_media[QStringLiteral("a")] = makeMedia(3, {48000, 24}, 0.611);
    m_media[QStringLiteral("b")] = makeMedia(4, {48000, 24}, 0.537);
    m_media[QStringLiteral("c")] = makeMedia(5, {48000, 24}, 0.401);
    playPair(QStringLiteral("a"), QStringLiteral("b"));
    ASSERT_TRUE(eventually([&] { return m_continued == 1; }, 20000));
    EXPECT_EQ(m_player->mediaAddress(), QStringLiteral("b"));
    ASSERT_TRUE(m_player->prepareNext(QStringLiteral("c")));
    ASSERT_TRUE(eventually([&] { return m_continued == 2; }, 20000));
    ASSERT_TRUE(endsWithin(1));
    EXPECT_EQ(m_finished, std::vector<int>{MediaPlayer::Ended});

    // One device stream from the first sample to the last: opened once, drained once.
    EXPECT_EQ(m_log.callsSoFar(), (std::vector<std::string>{"open", "drain", "close"}));
    const Media& a = m_media[QStringLiteral("a")];
    const Media& b = m_media[QStringLiteral("b")];
    const Media& c = m_media[QStringLiteral("c")];
    std::lock_guard lock(m_log.mutex);
    ASSERT_EQ(m_log.pcm.size(), (a.frames + b.frames + c.frames) * a.bytesPerFrame);
    const qsizetype aEnd = a.frames * a.bytesPerFrame;
    const qsizetype bEnd = aEnd + b.frames * b.bytesPerFrame;
    EXPECT_EQ(md5(m_log.pcm.left(aEnd)), a.md5);
    EXPECT_EQ(md5(m_log.pcm.mid(aEnd, bEnd - aEnd)), b.md5);
    EXPECT_EQ(md5(m_log.pcm.mid(bEnd)), c.md5);
}

TEST_F(GaplessHandover, AChangeOfFormatReopensTheSinkAndBothPlayBitExact) {
    m_media[QStringLiteral("hi")] = makeMedia(6, {96000, 24}, 0.503);
    m_media[QStringLiteral("cd")] = makeMedia(7, {44100, 16}, 0.431);
    playPair(QStringLiteral("hi"), QStringLiteral("cd"));
    ASSERT_TRUE(endsWithin(1));
    EXPECT_EQ(m_continued, 1);
    EXPECT_EQ(m_finished, std::vector<int>{MediaPlayer::Ended});
    // The first is heard to its end before the device changes format.
    EXPECT_EQ(m_log.callsSoFar(),
              (std::vector<std::string>{"open", "drain", "close", "open", "drain", "close"}));
    const Media& hi = m_media[QStringLiteral("hi")];
    const Media& cd = m_media[QStringLiteral("cd")];
    std::lock_guard lock(m_log.mutex);
    ASSERT_EQ(m_log.formats.size(), 2U);
    EXPECT_EQ(m_log.formats[1].sampleRate, 44100);
    ASSERT_EQ(m_log.opensAt[1], hi.frames * hi.bytesPerFrame);
    EXPECT_EQ(md5(m_log.pcm.left(m_log.opensAt[1])), hi.md5);
    EXPECT_EQ(md5(m_log.pcm.mid(m_log.opensAt[1])), cd.md5);
}

TEST_F(GaplessHandover, ASkipPlaysTheNextFromItsFirstSampleInTheSameSink) {
    m_media[QStringLiteral("long")] = makeMedia(8, {48000, 24}, 5.0);
    m_media[QStringLiteral("next")] = makeMedia(9, {48000, 24}, 0.419);
    playPair(QStringLiteral("long"), QStringLiteral("next"));
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(m_log.mutex);
            return m_log.pcm.size() > 0;
        },
        5000));
    ASSERT_TRUE(m_player->skipToNext());
    EXPECT_EQ(m_player->mediaAddress(), QStringLiteral("next"));
    EXPECT_TRUE(m_player->isPlaying());
    ASSERT_TRUE(endsWithin(1));
    EXPECT_EQ(m_continued, 0);  // a skip is the listener's, not an end
    // What the sink held of the first is dropped; the device stream stays open.
    EXPECT_EQ(m_log.callsSoFar(), (std::vector<std::string>{"open", "discard", "drain", "close"}));
    const Media& next = m_media[QStringLiteral("next")];
    std::lock_guard lock(m_log.mutex);
    const qsizetype nextBytes = next.frames * next.bytesPerFrame;
    ASSERT_GT(m_log.pcm.size(), nextBytes);
    EXPECT_EQ(md5(m_log.pcm.right(nextBytes)), next.md5);
}

TEST_F(GaplessHandover, ANextMediaThatCannotBeReadIsDroppedAndTheCurrentEndsAsAlways) {
    m_media[QStringLiteral("a")] = makeMedia(3, {48000, 24}, 0.611);
    m_media[QStringLiteral("junk")] = Media{QByteArray(4096, 'x'), {}, 0, 0};
    m_player->playFromAddress(QStringLiteral("a"));
    ASSERT_TRUE(eventually([&] { return m_player->isPlaying(); }, 5000));
    ASSERT_TRUE(m_player->prepareNext(QStringLiteral("junk")));
    ASSERT_TRUE(eventually([&] { return m_player->nextAddress().isEmpty(); }, 5000));
    EXPECT_FALSE(m_player->skipToNext());
    ASSERT_TRUE(endsWithin(1));
    EXPECT_EQ(m_continued, 0);
    EXPECT_EQ(m_finished, std::vector<int>{MediaPlayer::Ended});
    // The current one is heard to its end; the dropped one never touched a sink.
    EXPECT_EQ(m_log.callsSoFar(), (std::vector<std::string>{"open", "drain", "close"}));
    std::lock_guard lock(m_log.mutex);
    EXPECT_EQ(md5(m_log.pcm), m_media[QStringLiteral("a")].md5);
}

TEST_F(GaplessHandover, AfterAFailureTheNextWaitsForTheCallAndThenPlaysFromItsFirstSample) {
    Media damaged = makeMedia(3, {48000, 24}, 0.611);
    const qsizetype cut = damaged.bytes.size() * 2 / 3;
    for (qsizetype i = cut; i < cut + 64; ++i) damaged.bytes[i] = char(~damaged.bytes[i]);
    m_media[QStringLiteral("damaged")] = damaged;  // no repair handler: the damage fails it
    m_media[QStringLiteral("b")] = makeMedia(4, {48000, 24}, 0.537);
    playPair(QStringLiteral("damaged"), QStringLiteral("b"));
    ASSERT_TRUE(endsWithin(1));
    EXPECT_EQ(m_finished, std::vector<int>{MediaPlayer::Error});
    // The failure is the player's to answer: the next one has not started by itself.
    EXPECT_EQ(m_log.callsSoFar(), (std::vector<std::string>{"open", "drain", "close"}));
    ASSERT_TRUE(m_player->skipToNext());
    ASSERT_TRUE(endsWithin(2));
    EXPECT_EQ(m_finished.back(), MediaPlayer::Ended);
    const Media& b = m_media[QStringLiteral("b")];
    std::lock_guard lock(m_log.mutex);
    const qsizetype bBytes = b.frames * b.bytesPerFrame;
    ASSERT_GE(m_log.pcm.size(), bBytes);
    EXPECT_EQ(md5(m_log.pcm.right(bBytes)), b.md5);
}
