/*
 * Tests the play queue. It holds a list of track items, keeps a current index and a play order
 * (identity, or a shuffled permutation in random mode), and steps next or previous by play mode
 * and force. A fake player supplies the mode and playing state and records each list index it is
 * told to play, with its force flag. The queue gets two callbacks for its base and download
 * directories and saves and restores itself as text there.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

#include "Playback/RVPlayList.h"

namespace {

// Stands in for the real player: the queue asks it for the mode and whether it is playing, and
// calls playItemIndex when a deletion moves playback.
class FakePlayer : public PlayQueuePlayer {
public:
    quint64 mode = kSequential;
    bool playing = false;
    std::vector<std::pair<qint64, bool>> played;
    quint64 currentPlayMode() const override { return mode; }
    bool isPlaying() const override { return playing; }
    void playItemIndex(qint64 listIndex, bool forced) override {
        played.emplace_back(listIndex, forced);
    }
};

// Track i gets musicid 100+i, so idOf maps an item back to i; for example, musicid 103 is list
// index 3.
QList<OnlineItemPtr> tracks(int count) {
    QList<OnlineItemPtr> list;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<OnlineItemInfo>();
        item->musicid = 100 + i;
        item->name = QStringLiteral("Track %1").arg(i);
        list << item;
    }
    return list;
}

class PlayQueue : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_dir and player exist before the queue's
    // callbacks and setPlayer use them.
    PlayQueue()
        : queue({[this] { return m_dir.path(); },
                 [this] { return m_dir.path() + QStringLiteral("/download"); }}) {
        queue.setPlayer(&player);
    }

    // A null item maps to -1, matching the table's -1 for none.
    qint64 idOf(const OnlineItemPtr& item) const { return item ? item->musicid - 100 : -1; }

    QTemporaryDir m_dir;
    FakePlayer player;
    RVPlayList queue;
};

}  // namespace

// Five tracks, identity order: the track reached from `from` by one step.
TEST_F(PlayQueue, StepRulesByModeDirectionAndForce) {
    struct Case {
        quint64 mode;
        qint64 from;
        bool next;
        bool forced;
        qint64 expected;  // list index of the new current track, -1 for none
    };
    // Unforced steps follow the mode: single repeat stays put, list repeat wraps, and sequential
    // stops at either end. Forced steps in every mode move and wrap; for example, forced next from
    // 4 in sequential gives 0. From -1 (nothing current), either direction starts at 0.
    const Case cases[] = {
        {kSingleRepeat, 2, true, false, 2}, {kSingleRepeat, 2, true, true, 3},
        {kSingleRepeat, 4, true, true, 0},  {kSingleRepeat, 1, false, false, 1},
        {kSingleRepeat, 1, false, true, 0}, {kSingleRepeat, 0, false, true, 4},
        {kListRepeat, 2, true, false, 3},   {kListRepeat, 4, true, false, 0},
        {kListRepeat, 4, true, true, 0},    {kListRepeat, 0, false, false, 4},
        {kListRepeat, 0, false, true, 4},   {kListRepeat, 3, false, true, 2},
        {kSequential, 2, true, false, 3},   {kSequential, 4, true, false, -1},
        {kSequential, 4, true, true, 0},    {kSequential, 0, false, false, -1},
        {kSequential, 0, false, true, 4},   {kSequential, 3, false, false, 2},
        {kSequential, -1, true, false, 0},  {kSequential, -1, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " from " << c.from << (c.next ? " next" : " prev")
                     << (c.forced ? " forced" : ""));
        player.mode = c.mode;
        // The list is reset for every case, so an earlier case's index or order cannot leak in.
        queue.setListArrayWithArray(tracks(5));
        queue.setPlaylistMode(c.mode);
        queue.updateCurrentIndex(c.from);
        // What is prepared to follow is where the step leads (nothing before a first track).
        if (c.next) {
            EXPECT_EQ(idOf(queue.followingItem(c.forced)), c.from == -1 ? -1 : c.expected);
        }
        const OnlineItemPtr item =
            c.next ? queue.nextMediaItem(c.forced) : queue.prevMediaItem(c.forced);
        EXPECT_EQ(idOf(item), c.expected);
        // A step that finds nothing leaves the current index where it was; otherwise the index
        // moves to the returned track.
        EXPECT_EQ(queue.currentIndex.get(), c.expected == -1 ? c.from : c.expected);
    }
}

TEST_F(PlayQueue, RandomModeVisitsAPermutationAndReshufflesAfterTheLast) {
    player.mode = kRandom;
    queue.setPlaylistMode(kRandom);
    queue.setListArrayWithArray(tracks(6));
    // In random mode the play order is a permutation of list indices, so sorting it must give 0 to
    // 5.
    std::vector<qint64> order = queue.playOrder();
    std::vector<qint64> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<qint64>{0, 1, 2, 3, 4, 5}));

    queue.updateCurrentIndex(2);
    const OnlineItemPtr following = queue.followingItem(false);
    EXPECT_EQ(queue.nextMediaItem(false), following);  // the order drawn is the one followed
    // Position 5 is the last of six. followingItem finds nothing past it, but nextMediaItem draws
    // a fresh order and restarts at position 0.
    queue.updateCurrentIndex(5);
    EXPECT_FALSE(queue.followingItem(false));  // a new order is drawn after the last
    ASSERT_TRUE(queue.nextMediaItem(false));
    EXPECT_EQ(queue.currentIndex.get(), 0);
    queue.updateCurrentIndex(0);
    // From position 0, a forced previous step wraps to the track at the last entry of the order.
    EXPECT_EQ(idOf(queue.prevMediaItem(true)), queue.playOrder().back());

    bool sawAnotherOrder = false;  // 6! orders: twenty draws all equal would be a broken source
    for (int i = 0; i < 20 && !sawAnotherOrder; ++i) {
        // Each call redraws the order, and the loop stops at the first draw that differs from the
        // one taken at the start.
        queue.buildRandomplaylist();
        sawAnotherOrder = queue.playOrder() != order;
    }
    EXPECT_TRUE(sawAnotherOrder);
}

TEST_F(PlayQueue, ModeSwitchesKeepTheCurrentTrack) {
    // Switching modes rebuilds the order but keeps list index 4 current. Back in sequential mode
    // the order is identity again, so the position is also 4.
    queue.setListArrayWithArray(tracks(8));
    queue.getItemInfoFromListIndex(4);
    player.mode = kRandom;
    queue.setPlaylistMode(kRandom);
    EXPECT_EQ(queue.currentMediaItemIndex(), 4);
    player.mode = kSequential;
    queue.setPlaylistMode(kSequential);
    EXPECT_EQ(queue.currentMediaItemIndex(), 4);
    EXPECT_EQ(queue.currentIndex.get(), 4);
    EXPECT_EQ(queue.playOrder(), (std::vector<qint64>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(PlayQueue, DeletionsMoveTheCurrentTrackAndPlayback) {
    queue.setListArrayWithArray(tracks(5));
    queue.updateCurrentIndex(4);
    player.playing = true;
    // Deleting the current track when it is the last one wraps to list index 0. Because the player
    // is playing, that track is played forced.
    queue.deletaItems({4});  // the current and last track
    EXPECT_EQ(queue.currentMediaItemIndex(), 0);
    EXPECT_EQ(player.played.back(), (std::pair<qint64, bool>{0, true}));

    queue.updateCurrentIndex(2);  // "Track 2"
    // Deleting a track before the current one shifts the index down from 2 to 1, so Track 2 stays
    // current, and the player is told to play index 1 unforced.
    queue.deletaItems({0});
    EXPECT_EQ(queue.currentIndex.get(), 1);
    EXPECT_EQ(queue.currentMediaItem()->name, QStringLiteral("Track 2"));
    EXPECT_EQ(player.played.back(), (std::pair<qint64, bool>{1, false}));

    queue.setListArrayWithArray(tracks(1));
    queue.updateCurrentIndex(0);
    player.playing = false;
    const auto before = player.played.size();
    // Removing the only track leaves no current track (-1). With the player stopped, no play
    // request is made.
    queue.deletaItems({0});
    EXPECT_EQ(queue.currentIndex.get(), -1);
    EXPECT_EQ(queue.currentMediaItem(), nullptr);
    EXPECT_EQ(player.played.size(), before);  // not playing: nothing asked
}

TEST_F(PlayQueue, AnEmptyQueueAnswersNothing) {
    // Every query on an empty queue gives -1 or null instead of failing.
    EXPECT_EQ(queue.currentMediaItemIndex(), -1);
    EXPECT_EQ(queue.currentMediaItem(), nullptr);
    EXPECT_EQ(queue.nextMediaItem(true), nullptr);
    EXPECT_EQ(queue.prevMediaItem(true), nullptr);
    EXPECT_FALSE(queue.hasNextItem(false));
    EXPECT_EQ(queue.musicItemSequenceAtOffset(1, true), -1);
    EXPECT_EQ(queue.setCurMediaItemIndex(0), -1);
}

TEST_F(PlayQueue, SaveAndRestoreBringBackTracksFieldsAndPosition) {
    QList<OnlineItemPtr> list = tracks(3);
    // The fields test the text format with a non-ASCII album holding a comma and an equals sign, a
    // size above 32 bits, and an artist left null.
    list[1]->album = QStringLiteral("夜航, Night=Voyage");
    list[1]->flacfilesize = 5'000'000'000;
    list[1]->isComplete = true;
    list[1]->pic = QStringLiteral("http://h/a_204.jpg");
    queue.setListArrayWithArray(list);
    queue.updateCurrentIndex(1);
    ASSERT_TRUE(queue.savePlaylist());
    // The text starts with the position line and then gives one line per track of comma-separated
    // name=value fields. Values are UTF-8 percent-encoded, so a comma or = inside a value cannot
    // split a field, and a null string is written as <null>.
    EXPECT_TRUE(
        queue.playlistText().startsWith(QStringLiteral("play?position=1\ncacheID=0,albumid=0,")));
    EXPECT_TRUE(queue.playlistText().contains(
        QStringLiteral(",album=%E5%A4%9C%E8%88%AA%2C%20Night%3DVoyage,")));
    EXPECT_TRUE(queue.playlistText().contains(QStringLiteral("artist=<null>,")));

    // A second queue with the same directory callbacks restores what the first one saved.
    RVPlayList restored({[this] { return m_dir.path(); },
                         [this] { return m_dir.path() + QStringLiteral("/download"); }});
    ASSERT_TRUE(restored.restorePlaylist());
    ASSERT_EQ(restored.getItemsListArray().size(), 3);
    EXPECT_EQ(restored.currentIndex.get(), 1);
    const OnlineItemPtr back = restored.currentMediaItem();
    EXPECT_EQ(back->musicid, 101);
    EXPECT_EQ(back->album, list[1]->album);
    EXPECT_EQ(back->flacfilesize, 5'000'000'000);
    EXPECT_TRUE(back->isComplete);
    EXPECT_EQ(back->pic, QStringLiteral("http://h/a_204.jpg"));
    EXPECT_TRUE(back->artist.isNull());  // absent stays absent, not the text "<null>"
}
