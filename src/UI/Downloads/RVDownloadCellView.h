#pragma once
// Draws a row of the list being cached (name, progress bar, percent or
// "缓存失败" with the error mark, size, start/pause and delete buttons) from
// DownloadingListModel's roles, and turns clicks on the row's buttons into
// the download manager's commands. One delegate paints every row, so a list
// of hundreds costs only its visible rows. Main thread; the view owns it.

#include <QStyledItemDelegate>

#include "Common/DownloadItemInfo.h"

class RVDownloadManager;

class RVDownloadCellView : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Where the parts of a row lie inside the row's rectangle.
    struct Layout {
        QRect name;
        QRect progressBar;
        QRect errorImage;
        QRect progressText;
        QRect size;
        QRect startOrPause;
        QRect clear;
    };
    static Layout layoutFor(const QRect& row);
    // "0KB" below 1,000 bytes, "1.50KB" below 1,000,000, else "25.00MB".
    static QString totalSizeString(qint64 bytes);

    explicit RVDownloadCellView(RVDownloadManager& downloads, QObject* parent = nullptr);

    // Pauses a downloading or waiting item; starts (queues) any other.
    void startOrPause(const DownloadItemPtr& item);
    // Deletes the item (the manager asks first).
    void deleteItem(const DownloadItemPtr& item);
    // The pointer over the view's viewport, for the buttons' hover look.
    void setPointer(const QPoint& position) { m_pointer = position; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    RVDownloadManager& m_downloads;
    QPoint m_pointer{-1, -1};
};
