/*
 * Lists cached tracks as model rows and marks the one that is playing. The constructor and
 * reload() copy the download manager's downloadedItems. Two observers, one on the player's playing
 * flag and one on the queue's current index, repaint every row, because either change can move the
 * pause image from one row to another.
 */
#include "DownloadedListModel.h"

#include "Downloads/RVDownloadManager.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/Downloads/RVDownloadCellView.h"

DownloadedListModel::DownloadedListModel(RVDownloadManager& downloads, RVPlayList& queue,
                                         RVPlayer& player, QObject* parent)
    : QAbstractListModel(parent), m_downloads(downloads), m_queue(queue), m_player(player) {
    m_tracks = m_downloads.downloadedItems();
    m_playingWatch = m_player.bIsPlaying.observe([this](const bool&) { playStateChanged(); });
    m_indexWatch = m_queue.currentIndex.observe([this](const qint64&) { playStateChanged(); });
}

void DownloadedListModel::reload() {
    beginResetModel();
    m_tracks = m_downloads.downloadedItems();
    endResetModel();
}

void DownloadedListModel::playStateChanged() {
    // With no rows, index(0) to index(-1) is not a valid range, so nothing is emitted.
    if (!m_tracks.isEmpty()) emit dataChanged(index(0), index(int(m_tracks.size()) - 1));
}

bool DownloadedListModel::isPlaying(const OnlineItemInfo& track) const {
    const OnlineItemPtr current = m_queue.currentMediaItem();
    // Tracks are matched by musicid rather than by object, and the current track shows pause only
    // while the player plays; paused, it shows start.
    return current && current->musicid == track.musicid && m_player.bIsPlaying.get();
}

OnlineItemPtr DownloadedListModel::trackAt(int row) const {
    return row >= 0 && row < m_tracks.size() ? m_tracks[row] : nullptr;
}

int DownloadedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_tracks.size());
}

QVariant DownloadedListModel::data(const QModelIndex& index, int role) const {
    const OnlineItemPtr track = trackAt(index.row());
    // The row is looked up before the check, so a stale index past the list gets an empty variant.
    if (!index.isValid() || !track) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return track->name;
        case ArtistRole:
            return track->artist;
        case AlbumRole:
            return track->album;
        case SizeTextRole:
            return RVDownloadCellView::totalSizeString(track->totalSize);
        case DateTextRole:
            return track->downloadTime;
        case PlayImageRole:
            return isPlaying(*track) ? QStringLiteral("download_pause")
                                     : QStringLiteral("download_start");
        default:
            return {};
    }
}
