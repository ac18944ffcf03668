#pragma once
// The list of tracks being cached: a header bar (start all, pause all,
// clear; enabled only with rows) over a table painted by RVDownloadCellView.
// Commands on the selected rows come from the context menu and the Delete
// key; a double click starts a paused item and pauses any other. Every
// command goes to the download manager. Main thread; the widgets are public
// so the page and the screenshot tool can reach them.

#include <QWidget>

#include "Common/DownloadItemInfo.h"

class DownloadingListModel;
class QPushButton;
class QTableView;
class RVDownloadCellView;
class RVDownloadManager;

class RVDownloadingView : public QWidget {
    Q_OBJECT

public:
    explicit RVDownloadingView(RVDownloadManager& downloads, QWidget* parent = nullptr);

    // Takes the manager's list again.
    void reloadTable();
    QList<DownloadItemPtr> selectedItems() const;

    void downloadAllStart();
    void downloadAllPause();
    void clearList();
    void startDownload();
    void pauseDownLoad();
    void deleteItemsAction();
    void doubleClick(const QModelIndex& index);

    QWidget* headerBar;
    QPushButton* btnStartAll;
    QPushButton* btnPauseAll;
    QPushButton* btnClear;
    QTableView* tableView;
    DownloadingListModel* model;
    RVDownloadCellView* cellView;

private:
    void updateButtons();
    void showMenu(const QPoint& position);

    RVDownloadManager& m_downloads;
};
