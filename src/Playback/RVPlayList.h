#pragma once
// The play queue: the tracks in the order given (listArray) and the order in
// which they are visited (arrIndexList: identity, or a random permutation in
// random mode), the current position in that order, and the saved play list.
// Main thread only. The player it serves is reached through PlayQueuePlayer.

#include <QList>
#include <QString>

#include <functional>
#include <vector>

#include "Common/OnlineItemInfo.h"
#include "Platform/Observable.h"

// What the queue needs of the player controller.
class PlayQueuePlayer {
public:
    virtual ~PlayQueuePlayer() = default;
    virtual quint64 currentPlayMode() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void playItemIndex(qint64 listIndex, bool forced) = 0;
};

enum PlayMode : quint64 { kSingleRepeat = 0, kListRepeat = 1, kRandom = 2, kSequential = 3 };

class RVPlayList {
public:
    struct Paths {
        std::function<QString()> userDirectory;      // holds "lastPlaydata"
        std::function<QString()> downloadMusicPath;  // for the tracks' cached-file names
    };
    explicit RVPlayList(Paths paths);
    static RVPlayList& sharedRVPlayList();  // the process's queue, as start-up installed it

    // The player whose mode the queue follows; none: sequential, never playing.
    void setPlayer(PlayQueuePlayer* player);

    void setListArrayWithArray(const QList<OnlineItemPtr>& tracks);
    qint64 currentMediaItemIndex() const;
    OnlineItemPtr currentMediaItem() const;
    OnlineItemPtr getItemInfoFromListIndex(qint64 listIndex);
    OnlineItemPtr nextMediaItem(bool forced);
    // The track nextMediaItem(forced) would move to, without moving; none at the
    // end of the list, and at the end of a random order (a new one is drawn then).
    OnlineItemPtr followingItem(bool forced) const;
    OnlineItemPtr prevMediaItem(bool forced);
    bool hasNextItem(bool differentFromCurrent) const;
    bool hasPrevItem(bool differentFromCurrent) const;
    qint64 musicItemSequenceAtOffset(qint64 offset, bool forced) const;
    qint64 musicItemSequenceOfPlaylist(qint64 position, bool cycled) const;
    void setPlaylistMode(quint64 mode);
    qint64 setCurMediaItemIndex(qint64 listIndex);
    void buildRandomplaylist();
    void buildSequentialplaylist();
    qint64 randomAddItem(qint64 listIndex);
    qint64 sequentialAddItem(qint64 listIndex);
    void deletaItems(const std::vector<qint64>& listIndexes);
    void clearPlayList();
    const QList<OnlineItemPtr>& getItemsListArray() const { return m_listArray; }
    const std::vector<qint64>& playOrder() const { return m_arrIndexList; }
    void updateCurrentIndex(qint64 position) { currentIndex.set(position); }

    // Writes "lastPlaydata" in the user's folder; false when it cannot be written.
    bool savePlaylist() const;
    // The saved play list text (before its base64 layer).
    QString playlistText() const;
    // Reads "lastPlaydata" back: replaces the queue and restores the position.
    bool restorePlaylist();

    Observable<qint64> currentIndex{-1};
    quint64 playerMode() const { return m_playerMode; }

private:
    quint64 currentMode() const;
    void correctCurrentIndex();
    qint64 stepPosition(qint64 offset, bool forced) const;

    Paths m_paths;
    PlayQueuePlayer* m_player = nullptr;
    QList<OnlineItemPtr> m_listArray;
    std::vector<qint64> m_arrIndexList;
    quint64 m_playerMode = kSequential;
};
