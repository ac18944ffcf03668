/*
 * Exposes a flat list of tracks to a list view. setItems replaces the list whole, and extra roles
 * give the album, cover address and music id.
 */
#include "PopoverListModel.h"

// A full reset rather than row inserts, so attached views rebuild all their rows.
void PopoverListModel::setItems(const QList<OnlineItemPtr>& items) {
    beginResetModel();
    m_items = items;
    endResetModel();
}

int PopoverListModel::rowCount(const QModelIndex& parent) const {
    // Rows exist only under the invisible root; a valid parent has none, which keeps the model
    // flat.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PopoverListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const OnlineItemInfo& track = *m_items[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return track.name;
        case Qt::ToolTipRole:
            return QStringLiteral("%1\n%2").arg(track.name, track.album);
        case AlbumRole:
            return track.album;
        case PictureRole:
            return track.pic;
        case MusicIdRole:
            return track.musicid;
        default:
            return {};
    }
}
