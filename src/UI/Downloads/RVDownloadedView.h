#pragma once
// The list of cached tracks: a header bar (play all; enabled only with rows)
// over a table painted by RVDownloadedCellView. The context menu plays or
// deletes the selected rows, the Delete key deletes them, and a double
// click plays the cached list from that row. Main thread; the widgets are
// public so the page and the screenshot tool can reach them.

#include <QWidget>

#include "Common/OnlineItemInfo.h"

class DownloadedListModel;
class QPushButton;
class QTableView;
class RVDownloadManager;
class RVDownloadedCellView;
class RVPlayList;
class RVPlayer;

class RVDownloadedView : public QWidget {
    Q_OBJECT

public:
    RVDownloadedView(RVDownloadManager& downloads, RVPlayList& queue, RVPlayer& player,
                     QWidget* parent = nullptr);

    void reloadTable();
    QList<OnlineItemPtr> selectedTracks() const;

    void playAllMusic();
    void playMusicAction();
    void deleteMusic();
    void playMusic(const QModelIndex& index);

    QWidget* headerBar;
    QPushButton* btnPlayAll;
    QTableView* tableView;
    DownloadedListModel* model;
    RVDownloadedCellView* cellView;

private:
    void playList(const QList<OnlineItemPtr>& tracks, qint64 index);
    void updateButtons();
    void showMenu(const QPoint& position);

    RVDownloadManager& m_downloads;
    RVPlayList& m_queue;
    RVPlayer& m_player;
};
