/*
 * Builds the list of tracks being cached: a header bar with start all, pause all and clear over a
 * table that uses DownloadingListModel, RVDownloadCellView and a RowPointer. The view keeps no
 * list state of its own: each command hands either all items or the selected ones to
 * RVDownloadManager, and reloadTable makes the model fetch again. Each model reset enables or
 * disables the three header buttons together.
 */
#include "RVDownloadingView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "Downloads/RVDownloadManager.h"
#include "UI/Downloads/DownloadListLook.h"
#include "UI/Downloads/DownloadingListModel.h"
#include "UI/Downloads/RVDownloadCellView.h"
#include "UI/Downloads/RowPointer.h"

RVDownloadingView::RVDownloadingView(RVDownloadManager& downloads, QWidget* parent)
    : QWidget(parent), m_downloads(downloads) {
    headerBar = DownloadListLook::makeHeaderBar(this);
    btnStartAll = DownloadListLook::makeHeaderButton(tr("全部开始"), headerBar);
    btnPauseAll = DownloadListLook::makeHeaderButton(tr("全部暂停"), headerBar);
    btnClear = DownloadListLook::makeHeaderButton(tr("清空列表"), headerBar);
    // Relies on the header bar's layout being a QHBoxLayout. The stretch pushes "clear" to the far
    // right, away from start and pause.
    auto* bar = static_cast<QHBoxLayout*>(headerBar->layout());
    bar->addWidget(btnStartAll);
    bar->addWidget(btnPauseAll);
    bar->addStretch();
    bar->addWidget(btnClear);

    tableView = new QTableView(this);
    model = new DownloadingListModel(downloads, tableView);
    cellView = new RVDownloadCellView(downloads, tableView);
    tableView->setModel(model);
    tableView->setItemDelegate(cellView);
    DownloadListLook::setUpTable(tableView);
    new RowPointer(
        tableView, [this](const QPoint& at) { cellView->setPointer(at); },
        [this](const QModelIndex& index, const QPoint& at) {
            // The start/pause and clear buttons depend only on the row rectangle, not on its text,
            // so no font or name is needed here.
            const auto layout = RVDownloadCellView::layoutFor(tableView->visualRect(index));
            return layout.startOrPause.contains(at) || layout.clear.contains(at);
        });

    DownloadListLook::arrangeList(
        this, headerBar, tableView, [this] { deleteItemsAction(); },
        [this](const QModelIndex& index) { doubleClick(index); });
    connect(btnStartAll, &QPushButton::clicked, this, &RVDownloadingView::downloadAllStart);
    connect(btnPauseAll, &QPushButton::clicked, this, &RVDownloadingView::downloadAllPause);
    connect(btnClear, &QPushButton::clicked, this, &RVDownloadingView::clearList);
    connect(tableView, &QTableView::doubleClicked, this, &RVDownloadingView::doubleClick);
    connect(tableView, &QWidget::customContextMenuRequested, this, &RVDownloadingView::showMenu);
    connect(model, &QAbstractItemModel::modelReset, this, &RVDownloadingView::updateButtons);
    updateButtons();
}

void RVDownloadingView::reloadTable() {
    model->reload();
}

void RVDownloadingView::updateButtons() {
    const bool rows = model->rowCount() > 0;
    // All three are enabled exactly when the list has rows.
    for (QPushButton* button : {btnStartAll, btnPauseAll, btnClear}) button->setEnabled(rows);
}

QList<DownloadItemPtr> RVDownloadingView::selectedItems() const {
    QList<DownloadItemPtr> items;
    for (const QModelIndex& index : tableView->selectionModel()->selectedRows())
        if (DownloadItemPtr item = model->itemAt(index.row())) items << item;
    return items;
}

void RVDownloadingView::downloadAllStart() {
    m_downloads.downloadAllStart();
}

void RVDownloadingView::downloadAllPause() {
    m_downloads.downloadAllPause();
}

void RVDownloadingView::clearList() {
    m_downloads.clearAllDownload();
}

// The selection goes to the manager as it is, with no emptiness check here.
void RVDownloadingView::startDownload() {
    m_downloads.startDownloadItem(selectedItems());
}

void RVDownloadingView::pauseDownLoad() {
    m_downloads.pauseDownloadItem(selectedItems());
}

void RVDownloadingView::deleteItemsAction() {
    const QList<DownloadItemPtr> items = selectedItems();
    // Nothing is sent when nothing is selected.
    if (!items.isEmpty()) m_downloads.deleteDownloadItem(items);
}

void RVDownloadingView::doubleClick(const QModelIndex& index) {
    const DownloadItemPtr item = model->itemAt(index.row());
    // An invalid index, or a row the model cannot map, does nothing.
    if (!item) return;
    // Only Paused starts the item; any other state pauses it.
    if (item->downloadType.get() == DownloadItemInfo::Paused) {
        m_downloads.startDownloadItem({item});
    } else {
        m_downloads.pauseDownloadItem({item});
    }
}

void RVDownloadingView::showMenu(const QPoint& position) {
    // The menu appears only with a selection, and every action in it works on that selection.
    if (selectedItems().isEmpty()) return;
    QMenu menu(this);
    menu.addAction(tr("开始缓存"), this, &RVDownloadingView::startDownload);
    menu.addAction(tr("暂停缓存"), this, &RVDownloadingView::pauseDownLoad);
    menu.addSeparator();
    menu.addAction(tr("删除任务"), this, &RVDownloadingView::deleteItemsAction);
    menu.exec(tableView->viewport()->mapToGlobal(position));
}
