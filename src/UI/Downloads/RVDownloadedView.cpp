/*
 * Builds the cached-tracks list: a header bar with "play all" over a table that uses
 * DownloadedListModel, RVDownloadedCellView and a RowPointer for hover. Every play command passes
 * through playList, which replaces the queue and then starts the player at an index. Deletions go
 * to the download manager, which asks for confirmation. "Play all" is re-enabled or disabled on
 * each model reset.
 */
#include "RVDownloadedView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "Downloads/RVDownloadManager.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/Downloads/DownloadListLook.h"
#include "UI/Downloads/DownloadedListModel.h"
#include "UI/Downloads/RVDownloadedCellView.h"
#include "UI/Downloads/RowPointer.h"

RVDownloadedView::RVDownloadedView(RVDownloadManager& downloads, RVPlayList& queue,
                                   RVPlayer& player, QWidget* parent)
    : QWidget(parent), m_downloads(downloads), m_queue(queue), m_player(player) {
    headerBar = DownloadListLook::makeHeaderBar(this);
    btnPlayAll = DownloadListLook::makeHeaderButton(tr("播放全部"), headerBar);
    // Relies on makeHeaderBar giving the bar a QHBoxLayout; the static_cast does not check this.
    auto* bar = static_cast<QHBoxLayout*>(headerBar->layout());
    bar->addWidget(btnPlayAll);
    bar->addStretch();

    tableView = new QTableView(this);
    // The model and the delegate are children of the table and are deleted with it.
    model = new DownloadedListModel(downloads, queue, player, tableView);
    cellView = new RVDownloadedCellView(downloads, queue, player, tableView);
    tableView->setModel(model);
    tableView->setItemDelegate(cellView);
    DownloadListLook::setUpTable(tableView);
    // The RowPointer is parented to the table. Its button test rebuilds the row layout from the
    // visual rect, so a double click on play or delete does not count as a double click on the
    // row.
    new RowPointer(
        tableView, [this](const QPoint& at) { cellView->setPointer(at); },
        [this](const QModelIndex& index, const QPoint& at) {
            const auto layout = RVDownloadedCellView::layoutFor(
                tableView->visualRect(index), tableView->fontMetrics(),
                index.data(Qt::DisplayRole).toString());
            return layout.playOrPause.contains(at) || layout.remove.contains(at);
        });

    DownloadListLook::arrangeList(
        this, headerBar, tableView, [this] { deleteMusic(); },
        [this](const QModelIndex& index) { playMusic(index); });
    connect(btnPlayAll, &QPushButton::clicked, this, &RVDownloadedView::playAllMusic);
    connect(tableView, &QTableView::doubleClicked, this, &RVDownloadedView::playMusic);
    connect(tableView, &QWidget::customContextMenuRequested, this, &RVDownloadedView::showMenu);
    connect(model, &QAbstractItemModel::modelReset, this, &RVDownloadedView::updateButtons);
    // The reset signal only covers later reloads, so the initial state is set here.
    updateButtons();
}

void RVDownloadedView::reloadTable() {
    model->reload();
}

void RVDownloadedView::updateButtons() {
    btnPlayAll->setEnabled(model->rowCount() > 0);
}

QList<OnlineItemPtr> RVDownloadedView::selectedTracks() const {
    QList<OnlineItemPtr> tracks;
    // Follows the selection's order and skips rows for which trackAt gives nothing.
    for (const QModelIndex& index : tableView->selectionModel()->selectedRows())
        if (OnlineItemPtr track = model->trackAt(index.row())) tracks << track;
    return tracks;
}

void RVDownloadedView::playList(const QList<OnlineItemPtr>& tracks, qint64 index) {
    // An empty list leaves the queue and the player untouched.
    if (tracks.isEmpty()) return;
    m_queue.setListArrayWithArray(tracks);
    // Not forced, unlike the cell's play button.
    m_player.playItemIndex(index, false);
}

void RVDownloadedView::playAllMusic() {
    playList(m_downloads.downloadedItems(), 0);
}

void RVDownloadedView::playMusicAction() {
    playList(selectedTracks(), 0);
}

void RVDownloadedView::deleteMusic() {
    const QList<OnlineItemPtr> tracks = selectedTracks();
    if (!tracks.isEmpty()) m_downloads.deleteDownloadedItem(tracks);
}

void RVDownloadedView::playMusic(const QModelIndex& index) {
    // Uses the row number as the position in the manager's downloaded list.
    if (index.isValid()) playList(m_downloads.downloadedItems(), index.row());
}

void RVDownloadedView::showMenu(const QPoint& position) {
    // No menu without a selection. exec blocks until the menu closes, and the position is mapped
    // from viewport coordinates.
    if (selectedTracks().isEmpty()) return;
    QMenu menu(this);
    menu.addAction(tr("播放"), this, &RVDownloadedView::playMusicAction);
    menu.addSeparator();
    menu.addAction(tr("删除歌曲"), this, &RVDownloadedView::deleteMusic);
    menu.exec(tableView->viewport()->mapToGlobal(position));
}
