/*
 * Paints each row of the list being cached from DownloadingListModel's roles and acts on clicks on
 * its two buttons. layoutFor places a row's parts right to left from its right edge, and both
 * paint and editorEvent call it, so the buttons are hit where they are drawn. Hover pictures
 * follow m_pointer, which the view sets. A click is queued and then runs startOrPause or
 * deleteItem on the download manager.
 */
#include "RVDownloadCellView.h"

#include <QMouseEvent>
#include <QPainter>

#include "Downloads/RVDownloadManager.h"
#include "UI/Downloads/DownloadListLook.h"
#include "UI/Downloads/DownloadingListModel.h"

using namespace DownloadListLook;

namespace {

QRect buttonAt(int right, const QRect& row) {
    // A kButtonSide square ending at `right`, set one pixel below centre: in a 36-pixel row at top
    // 0, the centre y is 17, so the square spans y 8 to 27.
    return {right - kButtonSide, row.center().y() - kButtonSide / 2 + 1, kButtonSide, kButtonSide};
}

}  // namespace

RVDownloadCellView::Layout RVDownloadCellView::layoutFor(const QRect& row) {
    Layout layout;
    // For a row at x 0 and 740 wide: the clear button starts at 699, start/pause at 665, the size
    // at 541, the percent at 447, the error mark at 427 and the bar at 239, leaving the name x 20
    // to 210.
    const int right = row.right() - 20;
    layout.clear = buttonAt(right, row);
    layout.startOrPause = buttonAt(layout.clear.left() - 14, row);
    layout.size = QRect(layout.startOrPause.left() - 24 - 100, row.top(), 100, row.height());
    layout.progressText = QRect(layout.size.left() - 16 - 78, row.top(), 78, row.height());
    layout.errorImage = QRect(layout.progressText.left() - 20, row.center().y() - 6, 14, 14);
    layout.progressBar = QRect(layout.errorImage.left() - 8 - 180, row.center().y() - 1, 180, 4);
    layout.name =
        QRect(row.left() + 20, row.top(),
              std::max(0, layout.progressBar.left() - 28 - row.left() - 20), row.height());
    return layout;
}

QString RVDownloadCellView::totalSizeString(qint64 bytes) {
    // Decimal units: 999 bytes gives "0KB", 1,500 gives "1.50KB" and 25,000,000 gives "25.00MB".
    if (bytes < 1000) return QStringLiteral("0KB");
    if (bytes < 1000000) return QString::asprintf("%.2fKB", double(bytes) / 1000);
    return QString::asprintf("%.2fMB", double(bytes) / 1000000);
}

RVDownloadCellView::RVDownloadCellView(RVDownloadManager& downloads, QObject* parent)
    : QStyledItemDelegate(parent), m_downloads(downloads) {}

void RVDownloadCellView::startOrPause(const DownloadItemPtr& item) {
    const quint64 state = item->downloadType.get();
    if (state == DownloadItemInfo::Downloading || state == DownloadItemInfo::Waiting) {
        m_downloads.pauseDownloadItem({item});
        return;
    }
    // Any other state is marked Waiting before the queue starts, so the row shows the wait picture
    // at once.
    item->downloadType.set(DownloadItemInfo::Waiting);
    m_downloads.startDownloadQueue();
}

void RVDownloadCellView::deleteItem(const DownloadItemPtr& item) {
    m_downloads.deleteDownloadItem({item});
}

QSize RVDownloadCellView::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Every row asks for kLeastWidth by kRowHeight, the table's least column width and fixed row
    // height.
    return {kLeastWidth, kRowHeight};
}

void RVDownloadCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    using Model = DownloadingListModel;
    const QRect row = option.rect;
    const Layout layout = layoutFor(row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) painter->fillRect(row, kRowSelected);
    // A one-pixel divider along the row's bottom, inset 20 on each side.
    painter->fillRect(QRect(row.left() + 20, row.bottom(), row.width() - 40, 1), kRowLine);

    painter->setFont(option.font);
    painter->setPen(kTitleText);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(name, Qt::ElideRight, layout.name.width()));

    const float progress = index.data(Model::ProgressRole).toFloat();
    painter->setPen(Qt::NoPen);
    painter->setBrush(kBarTrack);
    painter->drawRoundedRect(layout.progressBar, 2, 2);
    if (progress > 0) {
        QRectF done = layout.progressBar;
        // Clamped to 1 so the fill never runs past the track: 0.5 on the 180-wide bar fills 90.
        done.setWidth(done.width() * double(std::min(progress, 1.0F)));
        painter->setBrush(kAccent);
        painter->drawRoundedRect(done, 2, 2);
    }

    // A failed item gets the error mark to the left of its text, and the text turns to the accent
    // colour.
    const bool failed = index.data(Model::StateRole).toULongLong() == DownloadItemInfo::Failed;
    if (failed) drawPicture(painter, QStringLiteral("download_error"), layout.errorImage);
    painter->setPen(failed ? kAccent : kText);
    painter->drawText(
        layout.progressText, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(index.data(Model::ProgressTextRole).toString(),
                                          Qt::ElideRight, layout.progressText.width()));
    painter->setPen(kText);
    painter->drawText(layout.size, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Model::SizeTextRole).toString());

    drawPicture(painter,
                buttonPicture(index.data(Model::ButtonImageRole).toString(),
                              layout.startOrPause.contains(m_pointer)),
                layout.startOrPause);
    drawPicture(painter,
                buttonPicture(QStringLiteral("download_delete"), layout.clear.contains(m_pointer)),
                layout.clear);
    painter->restore();
}

bool RVDownloadCellView::editorEvent(QEvent* event, QAbstractItemModel*,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only a left-button release acts; returning false leaves other events to the default
    // handling.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    // With any other model the item is null and the click is ignored.
    const auto* model = qobject_cast<const DownloadingListModel*>(index.model());
    const DownloadItemPtr item = model ? model->itemAt(index.row()) : nullptr;
    if (!item) return false;
    const Layout layout = layoutFor(option.rect);
    // The hit test uses the same layout from option.rect that paint used.
    const QPoint at = mouse->position().toPoint();
    // Queued: a command may ask (a modal alert) and reload the list, which
    // must not happen inside the view's own mouse handling.
    if (layout.startOrPause.contains(at)) {
        // The lambda holds its own DownloadItemPtr, so the item is still there even if a reload
        // drops its row before the call runs.
        QMetaObject::invokeMethod(
            this, [this, item] { startOrPause(item); }, Qt::QueuedConnection);
        return true;
    }
    if (layout.clear.contains(at)) {
        QMetaObject::invokeMethod(
            this, [this, item] { deleteItem(item); }, Qt::QueuedConnection);
        return true;
    }
    return false;
}
