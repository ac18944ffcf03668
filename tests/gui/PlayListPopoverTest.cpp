// The play list popover over a real queue, player and track cache.

#include <QFileInfo>
#include <QLabel>
#include <QListView>

#include "CatalogueAlbum.h"
#include "Downloads/RVDownloadManager.h"
#include "MainWindowFixture.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/ControlBar.h"
#include "UI/PlayList/RVPopListCellView.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/RVMainWindow.h"

namespace {

// Fixture helpers over MainWindowFixture's m_wiring and m_controller. Each test fills the real
// queue, opens the popover and calls its slots directly instead of clicking.
class PlayListPopover : public MainWindowFixture {
protected:
    // Tracks of catalogue album `id` from the running service, with local paths under the
    // configured music download folder. The first test relies on albums 1001, 1002 and 1003 giving
    // six tracks together.
    QList<OnlineItemPtr> album(int id) {
        return albumTracks(service().baseUrl(), id, m_wiring->config().downloadMusicPath());
    }

    // showPlayListPopover toggles, as the first test shows, so open() must only be called while
    // the popover is hidden. Otherwise the call closes it.
    RVPopoverSongListView& open() {
        m_controller->showPlayListPopover();
        return *m_controller->popover();
    }

    // deleteMusic, playMusic and downloadMusic act on this current index, so a row must be
    // selected before each of them.
    void select(RVPopoverSongListView& popover, int row) {
        QListView& list = *popover.songListTableView;
        list.setCurrentIndex(list.model()->index(row, 0));
    }

    qint64 currentId() {
        const OnlineItemPtr track = m_wiring->queue().currentMediaItem();
        // Gives 0 when the queue has no current item, so a comparison with a real id fails instead
        // of dereferencing null.
        return track ? track->musicid : 0;
    }
};

// lookFor is checked as a pure function of three flags, with no window. From the cases: the button
// is shown exactly when hovered, and shows pause only for the current playing row. The equaliser
// is shown when current and not hovered, and animates when current and playing, whatever the
// hover. The title turns red only on the current row.
TEST(PopoverRowLook, FollowsTheCurrentTrackThePlayStateAndThePointer) {
    struct Case {
        bool current, playing, hovered;
        const char* button;
        bool buttonShown, equaliserShown, equaliserAnimates;
        QColor title;
    };
    const QColor red(217, 47, 59);
    const Case cases[] = {
        {true, true, false, "list_pause", false, true, true, red},
        {true, true, true, "list_pause", true, false, true, red},
        {true, false, false, "list_play", false, true, false, red},
        {false, true, false, "list_play", false, false, false, Qt::white},
        {false, true, true, "list_play", true, false, false, Qt::white},
    };
    for (const Case& c : cases) {
        const auto look = RVPopListCellView::lookFor(c.current, c.playing, c.hovered);
        // Prints the three flags with any failure, since every case runs in the same loop.
        SCOPED_TRACE(testing::Message() << c.current << c.playing << c.hovered);
        EXPECT_EQ(look.buttonImage, QString::fromLatin1(c.button));
        EXPECT_EQ(look.buttonShown, c.buttonShown);
        EXPECT_EQ(look.equaliserShown, c.equaliserShown);
        EXPECT_EQ(look.equaliserAnimates, c.equaliserAnimates);
        EXPECT_EQ(look.stateBarShown, c.current);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.album, c.current ? QColor(149, 56, 56) : QColor(153, 153, 153));
    }
}

// With an empty queue the title has no count, the empty message shows and Clear is disabled. Six
// queued tracks add a count to the title and hide the message. Deleting one track brings the count
// to five.
TEST_F(PlayListPopover, TitleMessageAndRemovalFollowTheQueue) {
    RVPopoverSongListView& popover = open();
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(popover.txtTitle->text(), QStringLiteral("播放列表"));
    EXPECT_FALSE(popover.txtMessage->isHidden());
    EXPECT_FALSE(popover.btnClear->isEnabled());
    m_controller->showPlayListPopover();  // the button again closes it
    EXPECT_FALSE(popover.isVisible());

    const QList<OnlineItemPtr> tracks = album(1001) + album(1002) + album(1003);
    ASSERT_EQ(tracks.size(), 6);
    m_wiring->queue().setListArrayWithArray(tracks);
    // The same `popover` reference is used after reopening, so this relies on the controller
    // showing the same popover object again.
    open();
    EXPECT_EQ(popover.txtTitle->text(), QStringLiteral("播放列表（6）"));
    EXPECT_TRUE(popover.txtMessage->isHidden());
    EXPECT_EQ(popover.songListTableView->model()->rowCount(), 6);

    select(popover, 1);
    popover.deleteMusic();
    EXPECT_EQ(popover.txtTitle->text(), QStringLiteral("播放列表（5）"));
    ASSERT_EQ(m_wiring->queue().getItemsListArray().size(), 5);
    // Removing row 1 of six moves later rows up by one, so index 1 now holds what was tracks[2].
    EXPECT_EQ(m_wiring->queue().getItemsListArray()[1]->musicid, tracks[2]->musicid);
}

TEST_F(PlayListPopover, PlaysPausesAndAnimatesThePlayingRow) {
    const QList<OnlineItemPtr> tracks = album(1002) + album(1003);
    m_wiring->queue().setListArrayWithArray(tracks);
    RVPopoverSongListView& popover = open();
    select(popover, 0);
    popover.playMusic();
    // Playback needs the track fetched and decoded first, hence the long wait.
    ASSERT_TRUE(eventually([&] { return m_wiring->player().bIsPlaying.get(); }, 10000));
    EXPECT_EQ(currentId(), tracks[0]->musicid);
    EXPECT_TRUE(popover.isAnimating());
    const QString firstFrame = popover.waveFrame();
    // A changing frame shows the animation really advances, not just that isAnimating is set.
    EXPECT_TRUE(eventually([&] { return popover.waveFrame() != firstFrame; }, 2000));

    // Row 0 is both current and playing, so its button pauses it rather than restarting it.
    popover.playOrPauseCurrentItem(0);  // the playing row's button pauses
    EXPECT_TRUE(eventually([&] { return !m_wiring->player().bIsPlaying.get(); }, 5000));
    EXPECT_FALSE(popover.isAnimating());

    popover.playOrPauseCurrentItem(2);  // another row's button plays that row
    ASSERT_TRUE(eventually([&] { return m_wiring->player().bIsPlaying.get(); }, 10000));
    EXPECT_EQ(currentId(), tracks[2]->musicid);
    EXPECT_TRUE(popover.isAnimating());

    // Clearing empties the queue, stops the player, drops the count from the title and stops the
    // animation.
    popover.clearPlayList();
    EXPECT_TRUE(m_wiring->queue().getItemsListArray().isEmpty());
    EXPECT_TRUE(eventually([&] { return !m_wiring->player().bIsPlaying.get(); }, 5000));
    EXPECT_EQ(popover.txtTitle->text(), QStringLiteral("播放列表"));
    EXPECT_FALSE(popover.isAnimating());
}

// Downloading needs a signed-in user. The two lists are summed because the single entry may
// already be finished by the time they are checked. Then the file it names must exist on disk.
TEST_F(PlayListPopover, CachesARowThroughTheTrackCache) {
    signIn();
    const QList<OnlineItemPtr> tracks = album(1001);
    m_wiring->queue().setListArrayWithArray(tracks);
    RVPopoverSongListView& popover = open();
    select(popover, 0);
    popover.downloadMusic();
    ASSERT_EQ(m_wiring->downloads().downloadItems().size() +
                  m_wiring->downloads().downloadedItems().size(),
              1);
    ASSERT_TRUE(eventually([&] { return m_wiring->downloads().isDownloadedItem(*tracks[0]); },
                           30000));
    EXPECT_TRUE(QFileInfo::exists(m_wiring->downloads().downloadedItems().first()->fileLocal));
}

TEST_F(PlayListPopover, OpensOnALongQueueWithOneModelRowPerTrack) {
    QList<OnlineItemPtr> tracks;
    const QList<OnlineItemPtr> sample = album(1001) + album(1002);
    for (int i = 0; i < 5000; ++i) {
        // Cycles through the sample tracks (i % sample.size()), copying each so the shared album
        // tracks are left unchanged.
        auto track = std::make_shared<OnlineItemInfo>(*sample[i % sample.size()]);
        // Ids 900000 to 904999 give each of the 5000 rows its own id.
        track->musicid = 900000 + i;
        tracks << track;
    }
    m_wiring->queue().setListArrayWithArray(tracks);
    RVPopoverSongListView& popover = open();
    EXPECT_EQ(popover.txtTitle->text(), QStringLiteral("播放列表（5000）"));
    QListView& list = *popover.songListTableView;
    EXPECT_EQ(list.model()->rowCount(), 5000);
    list.scrollToBottom();
    // After scrolling to the bottom, a point 5 px above the viewport's lower edge falls in the
    // last row, 4999.
    EXPECT_EQ(list.indexAt(QPoint(10, list.viewport()->height() - 5)).row(), 4999);
    // A bound that does not grow with the 5000 rows.
    EXPECT_LT(list.findChildren<QWidget*>().size(), 20);  // rows are painted, not widgets
}

}  // namespace
