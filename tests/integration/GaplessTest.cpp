// The gapless album played through the whole path (service, progressive
// download, local track server, engine) into a sink that takes samples as a
// device does: what it plays is exactly the three tracks' PCM joined, with no
// silence and no lost sample at either seam; at full speed, throttled, and
// with a press of "next" in the middle of the second track.

#include <QSignalSpy>

#include <QFileInfo>

#include "Engine/Output/DeviceCaptureSink.h"
#include "LentSink.h"
#include "Playback/PlayCache.h"
#include "PlayerFixture.h"

namespace {

QByteArray capturedBytes(const DeviceCaptureSink& device) {
    const std::vector<std::uint8_t> bytes = device.captured();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

bool allZero(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte == 0; });
}

// How many bytes from the start of `a` and `b` are equal, in whole frames.
qsizetype commonFrames(const QByteArray& a, const QByteArray& b, int frameBytes) {
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (same < limit && a[same] == b[same]) ++same;
    return same / frameBytes * frameBytes;
}

class Gapless : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        const auto album = gaplessAlbum(service());
        ASSERT_TRUE(album) << "the stand-in catalogue has no gapless album";
        m_album = *album;
        m_frameBytes = m_album.channels * m_album.bitsPerSample / 8;
    }

    void makeDevicePlayer() {
        makePlayer();
        m_device = std::make_unique<DeviceCaptureSink>(DeviceCaptureSink::Options{{}, true});
        m_player->setSinkFactory([this] { return std::make_unique<LentSink>(*m_device); });
        m_player->setVolume(1.0F);
        QObject::connect(m_player, &RVPlayer::trackFailed, m_player,
                         [this](const QString& title, const QString& reason) {
                             m_failures << title + QStringLiteral(": ") + reason;
                         });
    }

    // Plays the album from its first track until the player stops after the last;
    // `during` runs once the second track plays.
    void playAlbum(const std::function<void()>& during = {}) {
        const QList<OnlineItemPtr> tracks = album(int(m_album.albumId));
        ASSERT_EQ(tracks.size(), m_album.trackIds.size());
        playToTheEnd(tracks, during);
    }

    void playToTheEnd(const QList<OnlineItemPtr>& tracks,
                      const std::function<void()>& during = {}) {
        m_queue->setListArrayWithArray(tracks);
        m_player->playItemIndex(0, true);
        if (during) {
            ASSERT_TRUE(waitUntil([&] { return m_queue->currentMediaItemIndex() == 1; }, 30000));
            during();
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return m_queue->currentMediaItemIndex() ==
                           m_queue->getItemsListArray().size() - 1 &&
                       m_player->mediaAddress().isEmpty();
            },
            60000))
            << "the album did not play to its end";
        EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join(u'\n').toStdString();
    }

    QByteArray trackPcm(int index) const {
        qsizetype from = 0;
        for (int i = 0; i < index; ++i) from += m_album.trackFrames[i] * m_frameBytes;
        return m_album.pcm.mid(from, m_album.trackFrames[index] * m_frameBytes);
    }

    // The capture is `expected` and then only the silence after the last sample.
    void expectPlayedExactly(const QByteArray& expected) {
        const QByteArray played = capturedBytes(*m_device);
        ASSERT_GE(played.size(), expected.size()) << "samples were lost";
        const qsizetype same = commonFrames(played, expected, m_frameBytes);
        EXPECT_EQ(same, expected.size())
            << "the capture differs from the album at frame " << same / m_frameBytes << " of "
            << expected.size() / m_frameBytes;
        EXPECT_TRUE(allZero(played.mid(expected.size())));
    }

    std::unique_ptr<DeviceCaptureSink> m_device;  // outlives the player's sessions
    GaplessAlbum m_album;
    int m_frameBytes = 0;
    QStringList m_failures;
};

}  // namespace

// Each from an empty play cache: the album streams.
TEST_F(Gapless, TheAlbumPlaysAsOneSignalAtFullSpeed) {
    makeDevicePlayer();
    playAlbum();
    expectPlayedExactly(m_album.pcm);
}

TEST_F(Gapless, TheAlbumPlaysAsOneSignalThrottledTo1MBps) {
    addTransferFault({{"throttle", 1'000'000}});
    makeDevicePlayer();
    playAlbum();
    expectPlayedExactly(m_album.pcm);
}

TEST_F(Gapless, NextInTheSecondTrackStartsTheThirdAtItsFirstSample) {
    makeDevicePlayer();
    playAlbum([&] {
        // Well into the second track, with the third prepared.
        ASSERT_TRUE(waitUntil([&] { return m_player->currentPlaybackTime() > 1.0; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return m_player->isNextReady(); }, 10000));
        m_player->playItemNext(true);
        EXPECT_EQ(m_queue->currentMediaItemIndex(), 2);
    });
    const QByteArray played = capturedBytes(*m_device);
    const QByteArray first = trackPcm(0);
    const QByteArray second = trackPcm(1);
    const QByteArray third = trackPcm(2);
    ASSERT_EQ(commonFrames(played, first, m_frameBytes), first.size());
    // Then the second from its first sample up to the press, then the third whole.
    const qsizetype heard = commonFrames(played.mid(first.size()), second, m_frameBytes);
    EXPECT_GT(heard, 0);
    EXPECT_LT(heard, second.size());
    const QByteArray rest = played.mid(first.size() + heard);
    EXPECT_EQ(commonFrames(rest, third, m_frameBytes), third.size());
    EXPECT_TRUE(allZero(rest.mid(third.size())));
}

TEST_F(Gapless, AChangeOfFormatAtASeamPlaysBothTracksBitExact) {
    makeDevicePlayer();
    // 24/96 followed by 16/44.1.
    playToTheEnd({album(1003).first(), album(1001).first()});
    QByteArray hiRes;
    QByteArray cd;
    ASSERT_TRUE(probeFlac(albumFile(QStringLiteral("1003/01.flac")), &hiRes));
    ASSERT_TRUE(probeFlac(albumFile(QStringLiteral("1001/01.flac")), &cd));
    const QByteArray played = capturedBytes(*m_device);
    const auto segments = m_device->segments();
    ASSERT_EQ(segments.size(), 2U);
    EXPECT_EQ(segments[0].format.sampleRate, 96000);
    EXPECT_EQ(segments[1].format.sampleRate, 44100);
    const QByteArray first = played.left(qsizetype(segments[1].firstByte));
    const QByteArray second = played.mid(qsizetype(segments[1].firstByte));
    EXPECT_EQ(commonFrames(first, hiRes, segments[0].format.bytesPerFrame()), hiRes.size());
    EXPECT_TRUE(allZero(first.mid(hiRes.size())));  // the moment the device changed over
    EXPECT_EQ(commonFrames(second, cd, segments[1].format.bytesPerFrame()), cd.size());
    EXPECT_TRUE(allZero(second.mid(cd.size())));
}

TEST_F(Gapless, AQueueThatNoLongerLeadsToThePreparedTrackDropsItAndItsFile) {
    makeDevicePlayer();
    const QList<OnlineItemPtr> tracks = album(int(m_album.albumId));
    m_queue->setListArrayWithArray(tracks);
    m_player->playItemIndex(0, true);
    ASSERT_TRUE(waitUntil([&] { return m_player->isNextReady(); }, 20000));
    const QString second = m_wiring->playCache().temporaryFileFor(*tracks[1]);
    const QString third = m_wiring->playCache().temporaryFileFor(*tracks[2]);
    EXPECT_TRUE(m_player->nextAddress().contains(QFileInfo(second).fileName()));

    // The second track leaves the queue while the first plays: the third follows now.
    m_queue->deletaItems({1});
    EXPECT_FALSE(QFileInfo::exists(second));
    ASSERT_TRUE(waitUntil(
        [&] { return m_player->nextAddress().contains(QFileInfo(third).fileName()); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return m_player->mediaAddress().isEmpty(); }, 30000));
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join(u'\n').toStdString();
    const QByteArray first = trackPcm(0);
    const QByteArray last = trackPcm(2);
    const QByteArray played = capturedBytes(*m_device);
    ASSERT_EQ(commonFrames(played, first, m_frameBytes), first.size());
    EXPECT_EQ(commonFrames(played.mid(first.size()), last, m_frameBytes), last.size());

    // A mode whose next step repeats the playing track prepares nothing.
    m_player->setPlayMode(kSingleRepeat);
    m_player->playItemIndex(0, true);
    ASSERT_TRUE(waitUntil([&] { return m_player->isPlaying(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return m_player->progress.get() == 1.0; }, 20000));
    EXPECT_TRUE(m_player->nextAddress().isEmpty());
}
