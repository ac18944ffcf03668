#pragma once
// Draws a row of the cached list (name, artist, album, size, date; the play
// and delete buttons after the name while the pointer is over the row) from
// DownloadedListModel's roles, answers tooltips per text, and turns clicks
// on the buttons into the player's and the download manager's commands.
// Main thread; the view owns it.

#include <QStyledItemDelegate>

#include "Common/OnlineItemInfo.h"

class RVDownloadManager;
class RVPlayList;
class RVPlayer;

class RVDownloadedCellView : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Layout {
        QRect name;  // as wide as the name, at most kMostNameWidth (less in a narrow row)
        QRect playOrPause;
        QRect remove;
        QRect artist;
        QRect album;
        QRect size;
        QRect date;
    };
    static constexpr int kMostNameWidth = 260;
    static constexpr int kArtistWidth = 150;
    static constexpr int kLeastAlbumWidth = 120;
    static Layout layoutFor(const QRect& row, const QFontMetrics& metrics, const QString& name);

    RVDownloadedCellView(RVDownloadManager& downloads, RVPlayList& queue, RVPlayer& player,
                         QObject* parent = nullptr);

    // The playing track pauses or resumes; another one plays from the cached list, forced.
    void listPlayOrPause(const OnlineItemPtr& track);
    // Deletes the cached track (the manager asks first).
    void deleteItem(const OnlineItemPtr& track);
    void setPointer(const QPoint& position) { m_pointer = position; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    RVDownloadManager& m_downloads;
    RVPlayList& m_queue;
    RVPlayer& m_player;
    QPoint m_pointer{-1, -1};
};
