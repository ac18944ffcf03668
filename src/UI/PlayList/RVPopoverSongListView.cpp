/*
 * Builds the play list popover: a frameless popup with a header, a list view over a
 * PopoverListModel snapshot of the play queue, and a message that takes the list's place when the
 * queue is empty. The snapshot is retaken at construction, in showAbove and after a delete or
 * clear. Observers on the queue's current index and the player's playing flag only repaint rows
 * and start or stop the equaliser timer. The row delegate reads all outside state through the
 * RowState callbacks wired here. Keys, double click, the row button and the context menu act
 * through the queue and the player.
 */
#include "RVPopoverSongListView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Platform/Alerts.h"
#include "Common/DownloadItemInfo.h"
#include "Downloads/RVDownloadManager.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/ImageLoader.h"
#include "UI/PlayList/PopoverListModel.h"
#include "UI/PlayList/RVPopListCellView.h"
#include "UI/Widgets/RVButton.h"

namespace {

// Ten frames at 100 ms each, wave_0 to wave_9, make one cycle per second.
constexpr int kFrames = 10;
constexpr int kFrameMs = 100;

}  // namespace

// Qt::Popup makes the frame close when the user clicks outside it.
RVPopoverSongListView::RVPopoverSongListView(Environment environment, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint),
      m_environment(environment),
      m_model(new PopoverListModel(this)) {
    setObjectName(QStringLiteral("PlayListPopover"));
    setFixedSize(420, 480);
    setWindowOpacity(0.9);
    setAttribute(Qt::WA_NoMouseReplay);  // a click on the list button closes, not reopens
    setStyleSheet(QStringLiteral(
        "#PlayListPopover { background: rgb(32,32,32); border: 1px solid rgb(52,52,56);"
        " border-radius: 6px; }"
        "QListView { background: rgb(32,32,32); border: none; outline: none; }"
        "QScrollBar:vertical { background: rgb(32,32,32); width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgb(70,70,74); border-radius: 4px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));

    txtTitle = new QLabel(this);
    QFont titleFont = txtTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.08);
    titleFont.setWeight(QFont::DemiBold);
    txtTitle->setFont(titleFont);
    txtTitle->setStyleSheet(QStringLiteral("color: rgb(236,236,240);"));
    btnClear = new RVButton(QStringLiteral("list_clear"), this);
    btnClear->setFixedSize(24, 24);
    btnClear->setToolTip(tr("清空播放列表"));
    txtMessage = new QLabel(tr("播放列表里还没有歌曲\n在页面上点播放，歌曲会出现在这里"), this);
    txtMessage->setAlignment(Qt::AlignCenter);
    txtMessage->setStyleSheet(QStringLiteral("color: rgb(120,120,126);"));

    songListTableView = new QListView(this);
    songListTableView->setModel(m_model);
    // Every row is kRowHeight tall, so uniform sizes let the view size thousands of rows from one
    // hint. Mouse tracking sends the viewport move events without a button held, which the hover
    // highlight needs.
    songListTableView->setUniformItemSizes(true);
    songListTableView->setMouseTracking(true);
    // Several rows can be selected, but each action uses only the one that selectedRow returns.
    songListTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    songListTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    songListTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    songListTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    songListTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    songListTableView->viewport()->installEventFilter(this);
    // The keyboard's double click and removal.
    auto keys = [this](QList<QKeySequence> sequences, void (RVPopoverSongListView::*run)()) {
        auto* action = new QAction(songListTableView);
        action->setShortcuts(sequences);
        // Widget-scoped, so Return and Delete act only while the list has focus, which showAbove
        // gives it.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, run);
        songListTableView->addAction(action);
    };
    keys({Qt::Key_Return, Qt::Key_Enter}, &RVPopoverSongListView::playMusic);
    keys({QKeySequence::Delete, Qt::Key_Backspace}, &RVPopoverSongListView::deleteMusic);
    RVPopListCellView::RowState rowState;
    rowState.currentMusicId = [this] {
        const OnlineItemPtr track = m_environment.queue->currentMediaItem();
        // A value of 0 stands for no current track, as the delegate expects.
        return track ? track->musicid : 0;
    };
    rowState.isPlaying = [this] { return m_environment.player->bIsPlaying.get(); };
    rowState.hoveredRow = [this] { return m_hoveredRow; };
    rowState.waveFrame = [this] { return waveFrame(); };
    rowState.cover = [this](const QString& address) {
        // A cover that has not loaded yet starts one fetch. Its arrival repaints the whole
        // viewport, guarded in case the viewport is gone by then.
        return m_environment.images->cached(
            address, [view = QPointer<QWidget>(songListTableView->viewport())] {
                if (view) view->update();
            });
    };
    rowState.playRow = [this](int row) { playOrPauseCurrentItem(row); };
    rowState.failed = [player = m_environment.player](qint64 musicId) {
        return player->hasFailed(quint64(musicId));
    };
    songListTableView->setItemDelegate(new RVPopListCellView(std::move(rowState), this));

    menu = new QMenu(this);
    connect(menu->addAction(tr("缓存这首歌")), &QAction::triggered, this,
            &RVPopoverSongListView::downloadMusic);
    connect(menu->addAction(tr("从播放列表中删除")), &QAction::triggered, this,
            &RVPopoverSongListView::deleteMusic);
    connect(songListTableView, &QWidget::customContextMenuRequested, this,
            &RVPopoverSongListView::showContextMenu);
    connect(songListTableView, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) {
                songListTableView->setCurrentIndex(index);  // the row clicked is the one played
                playMusic();
            });
    connect(btnClear, &QAbstractButton::clicked, this, &RVPopoverSongListView::clearPlayList);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 14, 14, 10);
    header->addWidget(txtTitle);
    header->addStretch();
    header->addWidget(btnClear);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 8);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(songListTableView, 1);
    // The list and the message share the stretch; updatePlayListItem keeps exactly one of them
    // visible.
    column->addWidget(txtMessage, 1);

    m_animation.setInterval(kFrameMs);
    connect(&m_animation, &QTimer::timeout, this, &RVPopoverSongListView::stepAnimation);
    // Either change can move the red row or start or stop the equaliser.
    m_indexWatch.push_back(
        m_environment.queue->currentIndex.observe([this](const qint64&) { currentRowChanged(); }));
    m_playingWatch =
        m_environment.player->bIsPlaying.observe([this](const bool&) { currentRowChanged(); });
    updatePlayListItem();
}

RVPopoverSongListView::~RVPopoverSongListView() = default;

const QList<OnlineItemPtr>& RVPopoverSongListView::items() const {
    return m_model->items();
}

void RVPopoverSongListView::showAbove(QWidget* anchor) {
    updatePlayListItem();
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), 0));
    // Puts the popup's right edge 8 pixels past the anchor's right edge and its bottom 14 pixels
    // above the anchor's top. For example, an anchor at global (1000, 700) that is 40 wide places
    // the popup at (628, 206).
    move(corner.x() - width() + 8, corner.y() - height() - 14);
    show();
    raise();
    // Focus lets the list's Return and Delete shortcuts work at once.
    songListTableView->setFocus();
}

void RVPopoverSongListView::updatePlayListItem() {
    // Replaces the snapshot. With 3 tracks, for example, the title reads 播放列表（3）, the list shows
    // and clear is enabled; with none, only the message shows.
    m_model->setItems(m_environment.queue->getItemsListArray());
    const qsizetype count = m_model->items().size();
    txtTitle->setText(count > 0 ? tr("播放列表（%1）").arg(count)
                                : tr("播放列表"));
    txtMessage->setVisible(count == 0);
    songListTableView->setVisible(count > 0);
    btnClear->setEnabled(count > 0);
    // The refresh may have removed the current track, so the timer's condition is checked again.
    updateAnimation();
}

int RVPopoverSongListView::selectedRow() const {
    const QModelIndexList rows = songListTableView->selectionModel()->selectedRows();
    // The first of the selected rows in the order the selection model lists them, or -1 when
    // nothing is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RVPopoverSongListView::playMusic() {
    const int row = selectedRow();
    if (row >= 0) m_environment.player->playItemIndex(row, true);
}

void RVPopoverSongListView::clearPlayList() {
    const qsizetype count = m_environment.queue->getItemsListArray().size();
    if (count == 0) return;
    // With an alerts service, only the first answer, 清空, goes on to clear; any other answer keeps
    // the list. Without an alerts service, the list is cleared without asking. %n puts the count
    // into the plural form.
    if (m_environment.alerts != nullptr &&
        m_environment.alerts->ask({tr("清空播放列表"),
                                   tr("播放列表中的 %n 首歌将被移除，正在播放的歌曲会停止。", nullptr,
                                      int(count)),
                                   {tr("清空"), tr("取消")}}) != 0)
        return;
    // Pauses first, then empties the queue, calls playItemNext(true) and retakes the snapshot, in
    // that order.
    m_environment.player->pause();
    m_environment.queue->clearPlayList();
    m_environment.player->playItemNext(true);
    updatePlayListItem();
}

void RVPopoverSongListView::downloadMusic() {
    const int row = selectedRow();
    if (row < 0 || row >= m_model->items().size()) return;
    // The download manager takes a list; here it gets one item that wraps the row's track from the
    // snapshot.
    auto item = std::make_shared<DownloadItemInfo>();
    item->itemInfo = m_model->items()[row];
    m_environment.downloads->addDownloadItemWithArray({item});
}

void RVPopoverSongListView::deleteMusic() {
    const int row = selectedRow();
    if (row < 0) return;
    // Only one row is removed even when several are selected. The snapshot is retaken afterwards
    // because the rows shift.
    m_environment.queue->deletaItems({qint64(row)});
    updatePlayListItem();
}

void RVPopoverSongListView::playOrPauseCurrentItem(int row) {
    if (row < 0 || row >= m_model->items().size()) return;
    const OnlineItemPtr current = m_environment.queue->currentMediaItem();
    const OnlineItemPtr& track = m_model->items()[row];
    // The current track's row toggles between play and pause rather than restarting the track.
    if (current && current->musicid == track->musicid) {
        m_environment.player->playOrPause();
        return;
    }
    const QList<OnlineItemPtr>& queue = m_environment.queue->getItemsListArray();
    // Finds the track in the live queue by pointer, so a track removed since the snapshot was
    // taken plays nothing.
    const auto position = std::find(queue.begin(), queue.end(), track);
    if (position != queue.end()) m_environment.player->playItemIndex(position - queue.begin(), true);
}

void RVPopoverSongListView::setHoveredRow(int row) {
    if (row == m_hoveredRow) return;
    m_hoveredRow = row;
    // Both the old and the new row change look, so the whole viewport is repainted; moving within
    // the same row does nothing.
    songListTableView->viewport()->update();
}

QString RVPopoverSongListView::waveFrame() const {
    return QStringLiteral("wave_%1").arg(m_frame);
}

void RVPopoverSongListView::showContextMenu(const QPoint& at) {
    const QModelIndex index = songListTableView->indexAt(at);
    if (!index.isValid()) return;
    // With several rows selected, the selection is kept. Otherwise the row under the pointer
    // becomes current and selected, so the menu acts on it.
    if (songListTableView->selectionModel()->selectedRows().size() <= 1)
        songListTableView->setCurrentIndex(index);
    menu->popup(songListTableView->viewport()->mapToGlobal(at));
}

void RVPopoverSongListView::currentRowChanged() {
    updateAnimation();
    songListTableView->viewport()->update();
}

void RVPopoverSongListView::updateAnimation() {
    // Runs only while the popover is shown, the player is playing and there is a current track. If
    // the timer is already running it is not restarted, so the frame timing is kept.
    const bool animate = isVisible() && m_environment.player->bIsPlaying.get() &&
                         m_environment.queue->currentMediaItem() != nullptr;
    if (animate && !m_animation.isActive()) m_animation.start();
    if (!animate) m_animation.stop();
}

void RVPopoverSongListView::stepAnimation() {
    // Frame 9 wraps to 0.
    m_frame = (m_frame + 1) % kFrames;
    // Only the playing row's equaliser moves: repaint that box alone.
    const OnlineItemPtr current = m_environment.queue->currentMediaItem();
    const QList<OnlineItemPtr>& rows = m_model->items();
    // Every row with the current track's id is repainted, so a track listed twice moves in both
    // rows. Rows off screen are skipped.
    for (int row = 0; current && row < rows.size(); ++row) {
        if (rows[row]->musicid != current->musicid) continue;
        const QRect box = songListTableView->visualRect(m_model->index(row));
        if (box.isValid() && box.intersects(songListTableView->viewport()->rect()))
            songListTableView->viewport()->update(RVPopListCellView::equaliserRect(box));
    }
}

bool RVPopoverSongListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == songListTableView->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Off any row, indexAt gives an invalid index whose row is -1, which clears the hover.
            setHoveredRow(songListTableView->indexAt(mouse->position().toPoint()).row());
        } else if (event->type() == QEvent::Leave) {
            setHoveredRow(-1);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // A quick second click on a row's button is the button's, not the row's.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = songListTableView->indexAt(at);
            // Returning true keeps the double click from the view, so it emits no doubleClicked
            // and plays nothing.
            if (index.isValid() &&
                RVPopListCellView::playButtonRect(songListTableView->visualRect(index)).contains(at))
                return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void RVPopoverSongListView::showEvent(QShowEvent* event) {
    // The popover is visible by now, which updateAnimation requires before it starts the timer.
    QFrame::showEvent(event);
    updateAnimation();
}

void RVPopoverSongListView::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // The timer stays stopped while the popover is hidden; showEvent starts it again if the player
    // is still playing.
    m_animation.stop();
}
