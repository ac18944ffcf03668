/*
 * Lays out, paints and hit-tests one row of the cached list. layoutFor is the only source of
 * geometry: paint, helpEvent and editorEvent call it, and so does RVDownloadedView's RowPointer
 * test, so the buttons that are drawn are exactly the ones that get clicked. The pointer position
 * that setPointer stores decides which button picture is drawn as hovered. A left-button release
 * on a button queues listPlayOrPause or deleteItem, which act on the queue, the player or the
 * download manager.
 */
#include "RVDownloadedCellView.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "Downloads/RVDownloadManager.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/Downloads/DownloadListLook.h"
#include "UI/Downloads/DownloadedListModel.h"

using namespace DownloadListLook;

// Works from the right edge inward: date, then size, then name, buttons, artist and album in what
// is left. When name and artist do not fit, they shrink by one shared factor. For example, if
// shared comes to 265, squeeze is 265/530 = 0.5, so the name gets at most 130 and the artist 75.
RVDownloadedCellView::Layout RVDownloadedCellView::layoutFor(const QRect& row,
                                                             const QFontMetrics& metrics,
                                                             const QString& name) {
    Layout layout;
    const int left = row.left() + 20;
    // The date column is as wide as a full timestamp pattern plus 6, capped at 150.
    const int dateWidth =
        std::min(150, metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 6);
    layout.date = QRect(row.right() - 20 - dateWidth, row.top(), dateWidth, row.height());
    // The size column is a fixed 76 pixels, with a 16-pixel gap before the date.
    layout.size = QRect(layout.date.left() - 16 - 76, row.top(), 76, row.height());
    // Name, artist and album share the rest; in a narrow row (the window at
    // its least size) the name's and the artist's columns narrow alike.
    const int buttons = 26 + 2 * kButtonSide + 6;
    // Subtracts the 16 gap before size, the 20 gap before the artist and the 17 between artist and
    // album, as well as the left margin and the button strip.
    const int shared = layout.size.left() - 16 - left - buttons - 20 - 17;
    // Clamped to 0..1, so a wide row keeps the full widths and the album takes the surplus. A
    // negative shared gives squeeze 0, and the name and artist widths become 0.
    const double squeeze = std::clamp(
        double(shared) / (kMostNameWidth + kArtistWidth + kLeastAlbumWidth), 0.0, 1.0);
    const int mostName = int(kMostNameWidth * squeeze);
    // A short name keeps its own width (plus 2), so the buttons sit right after it.
    const int nameWidth = std::min(metrics.horizontalAdvance(name) + 2, mostName);
    layout.name = QRect(left, row.top(), nameWidth, row.height());
    const int buttonTop = row.center().y() - kButtonSide / 2 + 1;
    // The buttons follow the actual name width, while the artist column starts at left + mostName
    // + buttons + 20 whatever the name's width, so the artist column lines up from row to row.
    layout.playOrPause = QRect(layout.name.right() + 1 + 26, buttonTop, kButtonSide, kButtonSide);
    layout.remove = QRect(layout.playOrPause.right() + 1 + 6, buttonTop, kButtonSide, kButtonSide);
    layout.artist = QRect(left + mostName + buttons + 20, row.top(), int(kArtistWidth * squeeze),
                          row.height());
    // The album ends 16 pixels before the size column and never goes below width 0.
    layout.album =
        QRect(layout.artist.right() + 1 + 16, row.top(),
              std::max(0, layout.size.left() - 16 - layout.artist.right() - 17), row.height());
    return layout;
}

RVDownloadedCellView::RVDownloadedCellView(RVDownloadManager& downloads, RVPlayList& queue,
                                           RVPlayer& player, QObject* parent)
    : QStyledItemDelegate(parent), m_downloads(downloads), m_queue(queue), m_player(player) {}

// Matches by musicid, not by pointer, so a track already playing from another list still toggles.
void RVDownloadedCellView::listPlayOrPause(const OnlineItemPtr& track) {
    const OnlineItemPtr current = m_queue.currentMediaItem();
    if (current && current->musicid == track->musicid) {
        m_player.playOrPause();
        return;
    }
    const QList<OnlineItemPtr>& tracks = m_downloads.downloadedItems();
    m_queue.setListArrayWithArray(tracks);
    // A track missing from the downloaded list gives indexOf -1, which max turns into 0, so the
    // first cached track plays.
    m_player.playItemIndex(std::max<qint64>(0, tracks.indexOf(track)), true);
}

void RVDownloadedCellView::deleteItem(const OnlineItemPtr& track) {
    m_downloads.deleteDownloadedItem({track});
}

// Every row gets the same size, whatever its content.
QSize RVDownloadedCellView::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kLeastWidth, kRowHeight};
}

void RVDownloadedCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    using Model = DownloadedListModel;
    const QRect row = option.rect;
    const QString name = index.data(Qt::DisplayRole).toString();
    const Layout layout = layoutFor(row, option.fontMetrics, name);
    // save/restore keeps the render hint, pen and font from leaking into the next row's painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) painter->fillRect(row, kRowSelected);
    // A one-pixel separator along the row's bottom, inset 20 on each side.
    painter->fillRect(QRect(row.left() + 20, row.bottom(), row.width() - 40, 1), kRowLine);
    painter->setFont(option.font);
    auto text = [&](const QRect& box, const QString& value, const QColor& color) {
        painter->setPen(color);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(value, Qt::ElideRight, box.width()));
    };
    text(layout.name, name, kTitleText);
    text(layout.artist, index.data(Model::ArtistRole).toString(), kText);
    text(layout.album, index.data(Model::AlbumRole).toString(), kText);
    text(layout.size, index.data(Model::SizeTextRole).toString(), kText);
    text(layout.date, index.data(Model::DateTextRole).toString(), kText);
    // The buttons appear only on the hovered row. Each one uses its hovered picture when the
    // stored pointer lies inside its rectangle. The model's PlayImageRole names the play or pause
    // picture.
    if (option.state & QStyle::State_MouseOver) {
        drawPicture(painter,
                    buttonPicture(index.data(Model::PlayImageRole).toString(),
                                  layout.playOrPause.contains(m_pointer)),
                    layout.playOrPause);
        drawPicture(
            painter,
            buttonPicture(QStringLiteral("download_delete"), layout.remove.contains(m_pointer)),
            layout.remove);
    }
    painter->restore();
}

bool RVDownloadedCellView::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Anything but a tooltip, or a tooltip off a valid row, goes to the base class.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    using Model = DownloadedListModel;
    const QString name = index.data(Qt::DisplayRole).toString();
    const Layout layout = layoutFor(option.rect, option.fontMetrics, name);
    QString tip;
    // The name, artist and album rectangles do not overlap, so at most one of these checks sets
    // the tip.
    if (layout.name.contains(event->pos())) tip = name;
    if (layout.artist.contains(event->pos())) tip = index.data(Model::ArtistRole).toString();
    if (layout.album.contains(event->pos())) tip = index.data(Model::AlbumRole).toString();
    // Over the size, date or buttons the tip stays empty, and any tooltip already shown is hidden.
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), tip, view);
    }
    // Returns true even when hiding, so the base class does not show a tooltip of its own.
    return true;
}

bool RVDownloadedCellView::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // Only releases act, so a press still selects the row as usual.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* tracks = qobject_cast<const DownloadedListModel*>(model);
    // A model of another type makes the cast null; then track stays null and the event passes
    // through.
    const OnlineItemPtr track = tracks ? tracks->trackAt(index.row()) : nullptr;
    if (mouse->button() != Qt::LeftButton || !track) return false;
    const Layout layout =
        layoutFor(option.rect, option.fontMetrics, index.data(Qt::DisplayRole).toString());
    const QPoint at = mouse->position().toPoint();
    // Queued: a command may ask (a modal alert) and reload the list.
    if (layout.playOrPause.contains(at)) {
        QMetaObject::invokeMethod(
            this, [this, track] { listPlayOrPause(track); }, Qt::QueuedConnection);
        // Returning true marks the release as handled by the delegate.
        return true;
    }
    if (layout.remove.contains(at)) {
        QMetaObject::invokeMethod(
            this, [this, track] { deleteItem(track); }, Qt::QueuedConnection);
        return true;
    }
    // A release outside both buttons is left to the view.
    return false;
}
