/*
 * Keeps one Row per download item, holding the percent and text it last drew, and throttles
 * progress redraws. reload() rebuilds the rows and subscribes to each item's progress and type. A
 * progress report only marks its row dirty and starts a single-shot timer; redrawProgress later
 * reads the current progress of every dirty row and emits one dataChanged over the rows that
 * changed. A type change sets the text and repaints its row at once.
 */
#include "DownloadingListModel.h"

#include <QCoreApplication>
#include <QPointer>


#include "Downloads/RVDownloadManager.h"
#include "UI/Downloads/RVDownloadCellView.h"

namespace {

QString failedText() {
    return QCoreApplication::translate("DownloadingListModel", "缓存失败");
}

QString waitingText() {
    return QCoreApplication::translate("DownloadingListModel", "等待中");
}

int percentOf(float progress) {
    // Truncates: 0.426 gives 42, and 1.0 gives 100.
    return int(progress * 100);
}

QString percentText(int percent) {
    return QStringLiteral("%1%").arg(percent);
}

}  // namespace

struct DownloadingListModel::Row {
    DownloadItemPtr item;
    int nProgress = 0;  // the percent drawn
    // The progress as of the last redraw, so the bar and the percent move together rather than on
    // every chunk.
    float shownProgress = 0;
    QString progressText;
    // Set by progressChanged and cleared by redrawProgress; marks progress reports not yet drawn.
    bool progressDirty = false;
    Observable<float>::Subscription progressWatch;
    Observable<quint64>::Subscription typeWatch;
};

DownloadingListModel::DownloadingListModel(RVDownloadManager& downloads, QObject* parent)
    : QAbstractListModel(parent), m_downloads(downloads) {
    // Single shot and started only when idle: the first report in a quiet spell schedules one
    // redraw at most kRedrawIntervalMs later, and further reports only mark rows.
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(kRedrawIntervalMs);
    connect(&m_redraw, &QTimer::timeout, this, &DownloadingListModel::redrawProgress);
    reload();
}

DownloadingListModel::~DownloadingListModel() = default;

void DownloadingListModel::reload() {
    beginResetModel();
    m_rows.clear();
    const QList<DownloadItemPtr>& items = m_downloads.downloadItems();
    m_rows.reserve(size_t(items.size()));
    for (const DownloadItemPtr& item : items) {
        auto row = std::make_unique<Row>();
        row->item = item;
        // A row starts at its item's current progress, e.g. 0.5 shows "50%", without waiting for a
        // report.
        row->shownProgress = item->progressModel->downloadProgress.get();
        row->nProgress = percentOf(row->shownProgress);
        row->progressText = percentText(row->nProgress);
        m_rows.push_back(std::move(row));
    }
    // Observing calls back at once: the rows take their state text quietly.
    m_subscribing = true;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        Row& row = *m_rows[size_t(i)];
        row.progressWatch = row.item->progressModel->downloadProgress.observe(
            [this, i](const float&) { progressChanged(i); });
        row.typeWatch =
            row.item->downloadType.observe([this, i](const quint64&) { typeChanged(i); });
    }
    m_subscribing = false;
    endResetModel();
}

void DownloadingListModel::progressChanged(int row) {
    if (m_subscribing) return;
    // Only marks the row; the bar and the text change later, in redrawProgress.
    m_rows[size_t(row)]->progressDirty = true;
    if (!m_redraw.isActive()) m_redraw.start();
}

void DownloadingListModel::typeChanged(int row) {
    Row& shown = *m_rows[size_t(row)];
    if (shown.item->downloadType.get() == DownloadItemInfo::Failed) {
        shown.progressText = failedText();
    } else if (shown.progressText == failedText()) {
        shown.progressText = QStringLiteral("0KB/s");  // until the first new percent
    }
    // During reload the reset is about to repaint everything, so no signal is sent.
    if (!m_subscribing) emit dataChanged(index(row), index(row));
}

void DownloadingListModel::redrawProgress() {
    int first = -1;
    int last = -1;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        Row& row = *m_rows[size_t(i)];
        if (!row.progressDirty) continue;
        row.progressDirty = false;
        const float progress = row.item->progressModel->downloadProgress.get();
        const int percent = percentOf(progress);
        // Redraws only when the whole percent changes, and only while downloading: 0.421 then
        // 0.429 both give 42 and draw nothing.
        if (percent != row.nProgress &&
            row.item->downloadType.get() == DownloadItemInfo::Downloading) {
            row.shownProgress = progress;
            row.progressText = percentText(percent);
            if (first < 0) first = i;
            last = i;
        }
        row.nProgress = percent;
    }
    // One signal for the changed span: the view repaints it in one pass.
    if (first >= 0) emit dataChanged(index(first), index(last));
}

DownloadItemPtr DownloadingListModel::itemAt(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)]->item : nullptr;
}

int DownloadingListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadingListModel::data(const QModelIndex& index, int role) const {
    // Guards against a stale index after a reload has shortened the list.
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const Row& row = *m_rows[size_t(index.row())];
    const quint64 state = row.item->downloadType.get();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // itemInfo may be null; the row then shows an empty name and a size of "0KB".
            return row.item->itemInfo ? row.item->itemInfo->name : QString();
        case ProgressRole:
            return row.shownProgress;
        case ProgressTextRole:  // a waiting item keeps its percent for when it goes on
            return state == DownloadItemInfo::Waiting ? waitingText() : row.progressText;
        case SizeTextRole:
            return RVDownloadCellView::totalSizeString(
                row.item->itemInfo ? row.item->itemInfo->totalSize : 0);
        case StateRole:
            return state;
        case ButtonImageRole:
            // Waiting (queued, or set back when fewer may run at once) is not downloading.
            if (state == DownloadItemInfo::Waiting) return QStringLiteral("download_wait");
            return state == DownloadItemInfo::Downloading ? QStringLiteral("download_pause")
                                                          : QStringLiteral("download_start");
        default:
            return {};
    }
}
