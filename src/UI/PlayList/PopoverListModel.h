#pragma once
// The play list popover's rows: a snapshot of the play queue's list taken at
// each refresh (the popover shows the queue as it was when it opened), one
// row per track in queue order. Main thread.

#include <QAbstractListModel>

#include "Common/OnlineItemInfo.h"

class PopoverListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { AlbumRole = Qt::UserRole + 1, PictureRole, MusicIdRole };

    using QAbstractListModel::QAbstractListModel;

    void setItems(const QList<OnlineItemPtr>& items);
    const QList<OnlineItemPtr>& items() const { return m_items; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<OnlineItemPtr> m_items;
};
