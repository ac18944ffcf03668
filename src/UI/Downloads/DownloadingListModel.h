#pragma once
// The rows of the list being cached: one per item of the download manager's
// downloadItems, as of the last reload(). Each row follows its item's state
// at once and its progress at most kRedrawIntervalMs apart: a transfer sets
// the progress on every chunk, and redrawing at that rate would cost more
// than the transfer itself. Main thread (where transfers report); holds
// shared references to the items, owns nothing else.

#include <QAbstractListModel>
#include <QTimer>

#include <memory>
#include <vector>

#include "Common/DownloadItemInfo.h"

class RVDownloadManager;

class DownloadingListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ProgressRole = Qt::UserRole + 1,  // float 0-1, as last drawn
        ProgressTextRole,                 // "42%", "缓存失败", "等待中" or "0KB/s"
        SizeTextRole,
        StateRole,        // the item's downloadType
        ButtonImageRole,  // "download_pause", "download_wait" or "download_start"
    };
    static constexpr int kRedrawIntervalMs = 250;

    explicit DownloadingListModel(RVDownloadManager& downloads, QObject* parent = nullptr);
    ~DownloadingListModel() override;

    // Takes the manager's list again (every row restarts from its item).
    void reload();
    DownloadItemPtr itemAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row;
    void progressChanged(int row);
    void typeChanged(int row);
    void redrawProgress();

    RVDownloadManager& m_downloads;
    std::vector<std::unique_ptr<Row>> m_rows;
    bool m_subscribing = false;
    QTimer m_redraw;
};
