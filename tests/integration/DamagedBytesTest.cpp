// Damaged bytes end to end: the stand-in sends content damaged under correct
// heads, and the player heals what it can (the sound that comes out and the
// play cache copy are bit-exact), fails what it cannot with the reason and
// keeps nothing damaged; a damaged kept copy is deleted and the track streams.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "CliProcess.h"
#include "PlayerFixture.h"

namespace {

// The same track named two ways: relative to the album files for reading it locally, and as the
// server path that fault rules match.
const QString kServed = QStringLiteral("1003/02.flac");
const QString kServedPath = QStringLiteral("files/albums/1003/02.flac");

// An unopenable file gives an empty array, which makes every byte comparison below fail.
QByteArray servedBytes() {
    QFile file(albumFile(kServed));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

struct Failure {
    QString reason;
    TrackFailure::Kind kind;
};

class DamagedBytes : public PlayerFixture {
protected:
    // Volume 1.0 leaves captured samples unscaled so they can match the track's MD5; failures from
    // an earlier player are cleared before the new player's trackFailed is recorded.
    void makeWatchedPlayer() {
        makePlayer();
        m_player->setVolume(1.0F);
        m_failures.clear();
        QObject::connect(m_player, &RVPlayer::trackFailed,
                         [this](const QString&, const QString& reason, TrackFailure::Kind kind) {
                             m_failures.push_back({reason, kind});
                         });
    }

    // Plays the album's last track from the start until the player stops.
    void playToTheEnd() {
        // Index 1 is the album's second entry, 02.flac, the file every fault rule targets; the
        // wait ends only when playback and the play download have both stopped, up to 30 s.
        m_queue->setListArrayWithArray(album(1003));
        m_player->playItemIndex(1, true);
        ASSERT_TRUE(waitUntil(
            [&] { return !m_player->bIsPlaying.get() && !m_player->downloadingForPlay.get(); },
            30000));
    }

    QString keptCopy() const {
        return m_config->musicTempDir() + QStringLiteral("/1003-100302.vesk");
    }

    bool soundIsTheTrack() {
        // The FLAC STREAMINFO block stores the MD5 of the decoded audio, so equality means every
        // sample came out unchanged.
        return QCryptographicHash::hash(captured(), QCryptographicHash::Md5) ==
               streamInfoMd5(kServed);
    }

    std::vector<Failure> m_failures;
};

}  // namespace

TEST_F(DamagedBytes, DamageOnTheWayIsFetchedAgainAndTheSoundAndTheCopyAreBitExact) {
    const qint64 size = servedBytes().size();
    struct Case {
        const char* what;
        QList<QJsonObject> rules;
    };
    // The first case cuts the first answer at 40 % of the file (400000 of a 1000000-byte file) and
    // answers the resumed request with random bytes. The second flips 16 bytes from offset 600000.
    // Each rule carries count 1, so per the case names only one answer is damaged and a refetch
    // can heal it.
    const Case cases[] = {
        {"random bytes after a resume",
         {{{"path", kServedPath}, {"drop", size * 4 / 10}, {"count", 1}},
          {{"path", kServedPath}, {"random-body", true}, {"count", 1}}}},
        {"bits flipped once", {{{"path", kServedPath}, {"corrupt", "600000+16"}, {"count", 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from nothing: the old wiring is dropped, the data directory with any
        // kept copy is removed, and the capture is emptied under its lock.
        m_wiring.reset();
        QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
        {
            std::lock_guard lock(m_mutex);
            m_captured.clear();
        }
        makeWatchedPlayer();
        for (const QJsonObject& rule : c.rules) addFault(rule);
        playToTheEnd();
        // Faults are cleared before the checks, so nothing fetched while waiting below meets them.
        clearFaults();
        // The streamed message is built only when the check fails, so front() is reached only on a
        // non-empty list.
        EXPECT_TRUE(m_failures.empty()) << m_failures.front().reason.toStdString();
        EXPECT_TRUE(soundIsTheTrack());
        // The copy is written after playback ends, so its appearance is polled for up to 10 s
        // before it is compared byte for byte with the served file.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(keptCopy()); }, 10000));
        QFile copy(keptCopy());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_TRUE(copy.readAll() == servedBytes());
    }
}

TEST_F(DamagedBytes, DamageOnEveryAnswerFailsTheTrackWithTheReasonAndKeepsNothing) {
    makeWatchedPlayer();
    // With no count, the rule damages every answer, so no refetch can heal the track.
    addFault({{"path", kServedPath}, {"corrupt", "600000+16"}});
    playToTheEnd();
    ASSERT_EQ(m_failures.size(), 1U);
    EXPECT_EQ(m_failures[0].kind, TrackFailure::Kind::Damaged);
    EXPECT_TRUE(m_failures[0].reason.contains(QStringLiteral("stay damaged")))
        << m_failures[0].reason.toStdString();
    // Nothing past the damage was heard, and no copy is kept, now or later.
    QByteArray pcm;
    ASSERT_TRUE(probeFlac(albumFile(kServed), &pcm));
    // A capture that is shorter than the decoded PCM and is a prefix of it shows that playback
    // stopped before any damaged sample came out.
    EXPECT_LT(captured().size(), pcm.size());
    EXPECT_TRUE(pcm.startsWith(captured()));
    // Half a second gives a late write of the kept copy time to appear before its absence is
    // checked.
    QTest::qWait(500);
    EXPECT_FALSE(QFileInfo::exists(keptCopy()));
}

TEST_F(DamagedBytes, ADamagedCopyInThePlayCacheIsDeletedAndTheTrackStreamsBitExact) {
    makeWatchedPlayer();
    QByteArray damaged = servedBytes();
    // Inverts the same 16 bytes that the corrupt rule 600000+16 damages, here in the cached copy
    // instead of on the wire.
    for (int i = 600000; i < 600016; ++i) damaged[i] = char(~damaged[i]);
    QDir().mkpath(m_config->musicTempDir());
    QFile copy(keptCopy());
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(damaged);
    copy.close();

    playToTheEnd();
    EXPECT_TRUE(m_failures.empty()) << m_failures.front().reason.toStdString();
    EXPECT_TRUE(soundIsTheTrack());
    // The stream that took over is kept once proven, in place of the damaged copy.
    ASSERT_TRUE(waitUntil(
        [&] {
            QFile kept(keptCopy());
            return kept.open(QIODevice::ReadOnly) && kept.readAll() == servedBytes();
        },
        10000));
}

TEST(DamagedBytesCli, DamageOnEveryAnswerEndsTheRunWithStatusOneAndTheReason) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    addFault({{"path", kServedPath}, {"corrupt", "600000+16"}});
    const CliRun run = runCli({QStringLiteral("play"), albumPlaylist(dir, 1003, {2}),
                               QStringLiteral("--service"), service().baseUrl(),
                               QStringLiteral("--sink"), QStringLiteral("capture-unpaced"),
                               QStringLiteral("--data"), data, QStringLiteral("--quiet")});
    // Cleared right after the run so the fault does not reach later tests.
    clearFaults();
    const QString errors = QString::fromUtf8(run.errors);
    EXPECT_EQ(run.exitCode, 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(TrackFailure::words(TrackFailure::Kind::Damaged)))
        << errors.toStdString();
    QDirIterator files(data, {QStringLiteral("*.vesk")}, QDir::Files, QDirIterator::Subdirectories);
    // next() in the message runs only when the check fails, and then names the first file left
    // behind.
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}
