// The engine never plays damaged bytes and never ends damaged media as a
// success: frames that fail their CRC, frames lost in bytes that are no
// frames, and a stream cut short are fetched again through the repair
// handler and read anew; damage that stays, or that nobody can fetch again,
// fails the media. Played whole, the signal is proven against its MD5.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <cstring>
#include <mutex>

#include "Catalogue/FlacWriter.h"
#include "Catalogue/MusicSynth.h"
#include "Engine/MediaPlayer.h"
#include "Engine/Output/CaptureSink.h"

namespace {

// The media as served: what a test damages and the repair handler mends.
struct ServedBytes {
    std::mutex mutex;
    QByteArray bytes;
};

class ServedSource : public ByteSource {
public:
    explicit ServedSource(ServedBytes& served) : m_served(served) {}
    std::int64_t openAt(std::int64_t offset) override {
        m_at = offset;
        return 0;
    }
    std::int64_t read(std::uint8_t* into, std::int64_t capacity) override {
        std::lock_guard lock(m_served.mutex);
        const std::int64_t count =
            std::min<std::int64_t>({capacity, 16 * 1024, m_served.bytes.size() - m_at});
        if (count <= 0) return 0;
        std::memcpy(into, m_served.bytes.constData() + m_at, std::size_t(count));
        m_at += count;
        return count;
    }
    std::int64_t size() const override {
        std::lock_guard lock(m_served.mutex);
        return m_served.bytes.size();
    }
    QString error() const override { return {}; }

private:
    ServedBytes& m_served;
    std::int64_t m_at = 0;
};

struct Track {
    QByteArray bytes;
    QByteArray md5;  // STREAMINFO's
};

// 3 s of 24/48 stereo.
const Track& track() {
    static const Track made = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.flac"));
        MusicSynth synth(11, {48000, 24}, 3.0);
        const FlacWriteResult written = writeFlac(path.toStdString(), synth, {48000, 24}, {});
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return Track{file.readAll(), QByteArray(reinterpret_cast<const char*>(written.md5.data()),
                                                qsizetype(written.md5.size()))};
    }();
    return made;
}

QByteArray flipped(QByteArray bytes, qsizetype at, qsizetype length) {
    for (qsizetype i = at; i < at + length; ++i) bytes[i] = char(~bytes[i]);
    return bytes;
}

QByteArray randomFrom(QByteArray bytes, qsizetype at) {
    QRandomGenerator random(5);
    for (qsizetype i = at; i < bytes.size(); ++i) bytes[i] = char(random.generate() & 0xFF);
    return bytes;
}

QByteArray fillerFrom(QByteArray bytes, qsizetype at) {  // as a laid-out file not yet written
    std::memset(bytes.data() + at, 0xFF, std::size_t(bytes.size() - at));
    return bytes;
}

class DamageHealing : public ::testing::Test {
protected:
    struct Run {
        int finish = -1;  // MediaPlayer::FinishReason, -1: none in time
        MediaPlayer::Failure failure = MediaPlayer::Failure::None;
        MediaPlayer::Proof proof = MediaPlayer::Proof::Unchecked;
        QString error;
        QByteArray pcm;
    };

    // Plays the served bytes into an unpaced capture; `repair` answers RepairWanted.
    Run play(const MediaPlayer::RepairHandler& repair, double from = 0) {
        Run run;
        std::mutex captureMutex;
        MediaPlayer player(
            [&] {
                auto sink = std::make_unique<CaptureSink>(false);
                sink->setTap([&](const std::uint8_t* data, std::int64_t bytes, const AudioFormat&) {
                    std::lock_guard lock(captureMutex);
                    run.pcm.append(reinterpret_cast<const char*>(data), bytes);
                });
                return sink;
            },
            nullptr,
            [this](const QString&, WakeSignal&) { return std::make_unique<ServedSource>(m_served); });
        player.setRepairHandler(repair);
        QEventLoop loop;
        QObject::connect(&player, &MediaPlayer::playbackFinished, &loop, [&](int reason) {
            run.finish = reason;
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        player.playFromAddress(QStringLiteral("memory:track"), from);
        loop.exec();
        if (run.finish < 0) return run;
        run.failure = player.lastFailure();
        run.proof = player.lastProof();
        run.error = player.lastError();
        std::lock_guard lock(captureMutex);
        return run;
    }

    void serve(const QByteArray& bytes) {
        std::lock_guard lock(m_served.mutex);
        m_served.bytes = bytes;
    }

    // A handler that fetches the span again from the pristine file, or with the
    // damage `stays`; it records the spans asked for.
    MediaPlayer::RepairHandler mending(bool stays = false) {
        return [this, stays](ByteSpan span) {
            m_asked.push_back(span);
            if (stays) return true;
            std::lock_guard lock(m_served.mutex);
            std::memcpy(m_served.bytes.data() + span.offset,
                        track().bytes.constData() + span.offset, std::size_t(span.length));
            return true;
        };
    }

    static QByteArray md5(const QByteArray& pcm) {
        return QCryptographicHash::hash(pcm, QCryptographicHash::Md5);
    }

    ServedBytes m_served;
    std::vector<ByteSpan> m_asked;
};

}  // namespace

TEST_F(DamageHealing, DamagedBytesAreFetchedAgainAndTheSignalComesOutBitExact) {
    const QByteArray& pristine = track().bytes;
    const qsizetype middle = pristine.size() / 2;
    struct Case {
        const char* what;
        QByteArray served;
    };
    const Case cases[] = {
        {"bits flipped inside a frame", flipped(pristine, middle, 16)},
        {"random bytes after 40 %", randomFrom(pristine, pristine.size() * 4 / 10)},
        {"the last bytes never written", fillerFrom(pristine, pristine.size() - 3000)},
        {"a frame header lost", flipped(pristine, pristine.size() / 3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve(c.served);
        m_asked.clear();
        const Run run = play(mending());
        ASSERT_EQ(run.finish, MediaPlayer::Ended) << run.error.toStdString();
        EXPECT_EQ(md5(run.pcm), track().md5);
        EXPECT_EQ(run.proof, MediaPlayer::Proof::Proven);
        ASSERT_FALSE(m_asked.empty());
        // What was asked for covers the damage and starts where the sound was whole.
        const qsizetype firstDamaged = [&] {
            qsizetype i = 0;
            while (c.served[i] == pristine[i]) ++i;
            return i;
        }();
        EXPECT_LE(m_asked.front().offset, firstDamaged);
        EXPECT_GT(m_asked.front().offset + m_asked.front().length, firstDamaged);
    }
}

TEST_F(DamageHealing, DamageThatStaysOrCannotBeFetchedFailsAndNothingDamagedIsPlayed) {
    const QByteArray damaged = flipped(track().bytes, track().bytes.size() / 2, 16);
    struct Case {
        const char* what;
        MediaPlayer::RepairHandler repair;
        std::size_t fetches;
    };
    const Case cases[] = {
        {"the service keeps sending it damaged", mending(true),
         std::size_t(PlaybackSession::kFetchesPerDamage)},
        {"a kept copy, nothing to fetch it from", [this](ByteSpan span) {
             m_asked.push_back(span);
             return false;
         }, 1},
        {"no repair handler at all", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve(damaged);
        m_asked.clear();
        const Run run = play(c.repair);
        ASSERT_EQ(run.finish, MediaPlayer::Error);
        EXPECT_EQ(run.failure, MediaPlayer::Failure::Damaged);
        EXPECT_EQ(m_asked.size(), c.fetches);
        // What was played is the start of the true signal, every sample of it.
        ASSERT_GT(run.pcm.size(), 0);
        const Run whole = [&] {
            serve(track().bytes);
            return play({});
        }();
        EXPECT_LT(run.pcm.size(), whole.pcm.size());
        EXPECT_EQ(run.pcm, whole.pcm.left(run.pcm.size()));
    }
}

TEST_F(DamageHealing, TheSignalIsProvenAgainstItsMd5OnlyWhenPlayedWhole) {
    QByteArray wrongMd5 = track().bytes;
    // STREAMINFO's MD5: after "fLaC", the block header and 18 bytes of the block.
    wrongMd5[4 + 4 + 18] = char(wrongMd5[4 + 4 + 18] ^ 0x01);
    serve(wrongMd5);
    Run run = play(mending());
    EXPECT_EQ(run.finish, MediaPlayer::Error);
    EXPECT_EQ(run.failure, MediaPlayer::Failure::Damaged);
    EXPECT_NE(run.error.indexOf(QStringLiteral("MD5")), -1) << run.error.toStdString();

    serve(track().bytes);
    run = play(mending(), 1.0);  // from a seek: the signal is not heard whole
    EXPECT_EQ(run.finish, MediaPlayer::Ended);
    EXPECT_EQ(run.proof, MediaPlayer::Proof::Unchecked);
    EXPECT_TRUE(m_asked.empty());
}
