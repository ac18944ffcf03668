#pragma once
// The rows of the cached list: one per track of the download manager's
// downloadedItems, as of the last reload(). The play image of each row
// follows the player and the play queue (a row offers to pause only the
// track that is playing). Main thread; holds shared references to the tracks.

#include <QAbstractListModel>

#include "Common/OnlineItemInfo.h"
#include "Platform/Observable.h"

class RVDownloadManager;
class RVPlayList;
class RVPlayer;

class DownloadedListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ArtistRole = Qt::UserRole + 1,
        AlbumRole,
        SizeTextRole,
        DateTextRole,
        PlayImageRole,  // "download_pause" for the playing track, else "download_start"
    };

    DownloadedListModel(RVDownloadManager& downloads, RVPlayList& queue, RVPlayer& player,
                        QObject* parent = nullptr);

    void reload();
    OnlineItemPtr trackAt(int row) const;
    const QList<OnlineItemPtr>& tracks() const { return m_tracks; }
    bool isPlaying(const OnlineItemInfo& track) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void playStateChanged();

    RVDownloadManager& m_downloads;
    RVPlayList& m_queue;
    RVPlayer& m_player;
    QList<OnlineItemPtr> m_tracks;
    Observable<bool>::Subscription m_playingWatch;
    Observable<qint64>::Subscription m_indexWatch;
};
