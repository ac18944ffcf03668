// The window's sign-in after a crash: the play session left behind comes
// back paused where it stood, in place of the older queue saved at the last
// clean quit; after a clean quit the saved queue comes back as before.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "CatalogueAlbum.h"
#include "MainWindowFixture.h"
#include "Playback/RVPlayList.h"
#include "Strings/Additions.h"
#include "UI/ControlBar.h"
#include "UI/RVMainWindow.h"

namespace {

std::vector<qint64> idsOf(const QList<OnlineItemPtr>& tracks) {
    std::vector<qint64> ids;
    for (const OnlineItemPtr& track : tracks) ids.push_back(track->musicid);
    return ids;
}

class PlaySessionWindow : public MainWindowFixture {
protected:
    RVPlayer& player() { return m_wiring->player(); }
    RVPlayList& queue() { return m_wiring->queue(); }
    ControlBar& bar() { return *m_controller->window().bottomBarView; }

    QList<OnlineItemPtr> album(int id) {
        return albumTracks(service().baseUrl(), id, m_wiring->config().downloadMusicPath());
    }

    // What an album page hands over when a track of it is chosen.
    void playFromPage(int albumId, int position) {
        QFile lines(service().dataDirectory() +
                    QStringLiteral("/data/playlists/%1.txt").arg(albumId));
        ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
        QString message = QStringLiteral("play?position=%1\n").arg(position);
        for (const QByteArray& line : lines.readAll().split('\n'))
            if (line.startsWith("id=")) message += QString::fromUtf8(line) + u'\n';
        m_pages->webViewCallbackWithMessage(message);
    }

    QJsonObject session() {
        QFile file(m_wiring->config().loginUserDirectory() + QStringLiteral("/playSession.json"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The window and everything under it gone at once, then a new start on the same data.
    void endAndStartAgain() {
        m_controller.reset();
        m_pages.reset();
        m_wiring.reset();
        SetUp();
    }
};

}  // namespace

TEST_F(PlaySessionWindow, AfterACrashSigningInShowsTheSessionPausedNotTheOlderSavedQueue) {
    signIn();
    queue().setListArrayWithArray(album(1001));
    player().saveState();  // an earlier clean quit left this queue

    player().setPlayMode(kListRepeat);
    player().setVolume(0.4F);
    playFromPage(1004, 1);
    ASSERT_TRUE(eventually([&] { return player().currentPlaybackTime() >= 1.2; }, 10'000));
    bar().btnPlay->click();  // paused: the session is written at once
    ASSERT_TRUE(eventually(
        [&] {
            const QJsonObject saved = session();
            return saved.value(QStringLiteral("track")).toInteger() == 1 &&
                   saved.value(QStringLiteral("positionMs")).toInteger() >= 1200;
        },
        5000));
    const qint64 savedMs = session().value(QStringLiteral("positionMs")).toInteger();
    const std::vector<qint64> sessionIds = idsOf(album(1004));

    endAndStartAgain();  // no quit-time save: as after a crash
    EXPECT_EQ(bar().btnPlay->imageName(), QStringLiteral("play"));
    signIn();
    ASSERT_TRUE(eventually([&] { return player().playbackState() == MediaPlayer::Paused; }, 10'000));
    EXPECT_EQ(idsOf(queue().getItemsListArray()), sessionIds);
    EXPECT_EQ(queue().currentMediaItemIndex(), 1);
    EXPECT_NEAR(player().currentPlaybackTime(), double(savedMs) / 1000.0, 0.05);
    EXPECT_EQ(player().playMode.get(), quint64(kListRepeat));
    EXPECT_FALSE(player().bIsPlaying.get());
    EXPECT_EQ(bar().btnPlay->imageName(), QStringLiteral("play"));
    EXPECT_EQ(bar().txtMusicInfo->text(), queue().currentMediaItem()->name);
    EXPECT_TRUE(bar().txtCurrentTime->text().startsWith(
        Additions::getTimeStringFromSecond(quint64(savedMs / 1000)) + u'/'))
        << bar().txtCurrentTime->text().toStdString();
    EXPECT_FLOAT_EQ(bar().sldVolumn->currentValue(), 0.4F);

    bar().btnPlay->click();
    ASSERT_TRUE(eventually([&] { return player().isPlaying(); }, 5000));
    EXPECT_TRUE(player().bIsPlaying.get());
    EXPECT_EQ(bar().btnPlay->imageName(), QStringLiteral("pause"));
    EXPECT_GE(player().currentPlaybackTime(), double(savedMs) / 1000.0 - 0.05);
}

TEST_F(PlaySessionWindow, AfterACleanQuitTheSavedQueueComesBackAsBefore) {
    signIn();
    playFromPage(1004, 1);
    ASSERT_TRUE(eventually([&] { return player().currentPlaybackTime() >= 0.5; }, 10'000));
    ASSERT_TRUE(eventually([&] { return !session().isEmpty(); }, 5000));
    player().saveState();  // the quit-time save, newer than the session

    endAndStartAgain();
    signIn();
    EXPECT_EQ(idsOf(queue().getItemsListArray()), idsOf(album(1004)));
    EXPECT_EQ(queue().currentMediaItemIndex(), 1);
    EXPECT_EQ(player().playbackState(), MediaPlayer::Stopped);
    EXPECT_TRUE(player().mediaAddress().isEmpty());
    EXPECT_FALSE(player().bIsPlaying.get());
}
