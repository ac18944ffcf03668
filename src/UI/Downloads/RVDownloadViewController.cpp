/*
 * Hosts the cache page: a two-segment control above a stack with the cached list and the list
 * being cached. The stack shows an empty placeholder until viewDidAppear first loads the cached
 * list. After that, switching segments saves the old list's scroll position, then reloads the new
 * list and restores its own. Download notifications refresh the segment counts and reload both
 * lists, keeping the visible one's position.
 */
#include "RVDownloadViewController.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "Downloads/RVDownloadManager.h"
#include "UI/Downloads/RVDownloadedView.h"
#include "UI/Downloads/RVDownloadingView.h"
#include "UI/Downloads/SegmentedControl.h"

RVDownloadViewController::RVDownloadViewController(Environment environment, QWidget* parent)
    : QWidget(parent), m_environment(environment) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(24, 24, 24));
    setPalette(palette);

    segSelected = new SegmentedControl(2, this);
    downloadBox = new QStackedWidget(this);
    downloadedView =
        new RVDownloadedView(*environment.downloads, *environment.queue, *environment.player, this);
    downloadingView = new RVDownloadingView(*environment.downloads, this);
    // The placeholder is shown first, so neither list loads or shows until the page first appears.
    downloadBox->addWidget(new QWidget(downloadBox));  // nothing until the page first shows
    downloadBox->addWidget(downloadedView);
    downloadBox->addWidget(downloadingView);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(20, 14, 20, 14);
    top->addWidget(segSelected);
    top->addStretch();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(top);
    column->addWidget(downloadBox, 1);

    connect(segSelected, &SegmentedControl::selectionChanged, this,
            &RVDownloadViewController::selectChange);
    addNotifications();
}

RVDownloadViewController::~RVDownloadViewController() = default;

void RVDownloadViewController::addNotifications() {
    // All four notifications run the same refresh, since each can change either list's count.
    for (const char* name : {RVAddDownloadNotification, RVDownloadFinishNotification,
                             RVDeleteDownloadNotification, RVDeleteDownloadedNotification})
        m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, [this](const QVariantMap&) { downloadFinishNotification(); }));
    // The labels get their counts at once, before the page is ever shown.
    updateSegmentLabels();
}

void RVDownloadViewController::updateSegmentLabels() {
    const qsizetype cached = m_environment.downloads->downloadedItems().size();
    const qsizetype caching = m_environment.downloads->downloadItems().size();
    // For example, 3 cached tracks label the segment "已缓存(3)"; with none, the count is left out.
    segSelected->setLabel(kCachedSegment, cached > 0 ? tr("已缓存(%1)").arg(cached)
                                                     : tr("已缓存"));
    segSelected->setLabel(kCachingSegment, caching > 0 ? tr("正在缓存(%1)").arg(caching)
                                                       : tr("正在缓存"));
}

void RVDownloadViewController::viewDidAppear() {
    // Only the first appearance loads; later ones keep what is already there.
    if (!m_firstLoad) return;
    updateRectWithIsDownloading(false);
    downloadBox->setCurrentWidget(downloadedView);
    m_firstLoad = false;
}

bool RVDownloadViewController::showsDownloading() const {
    return downloadBox->currentWidget() == downloadingView;
}

QTableView* RVDownloadViewController::tableOf(bool downloading) const {
    return downloading ? downloadingView->tableView : downloadedView->tableView;
}

void RVDownloadViewController::rememberScrollPosition() {
    // Only a list on screen has a position worth keeping; while the placeholder shows, nothing is
    // saved.
    if (downloadBox->currentWidget() == downloadedView)
        m_downloadedY = downloadedView->tableView->verticalScrollBar()->value();
    if (downloadBox->currentWidget() == downloadingView)
        m_downloadingY = downloadingView->tableView->verticalScrollBar()->value();
}

void RVDownloadViewController::selectChange(int segment) {
    // Saved before the stack switches, while the current widget is still the old list.
    rememberScrollPosition();
    const bool downloading = segment == kCachingSegment;
    segSelected->setSelectedSegment(segment);
    downloadBox->setCurrentWidget(downloading ? static_cast<QWidget*>(downloadingView)
                                              : downloadedView);
    updateRectWithIsDownloading(downloading);
}

void RVDownloadViewController::updateRectWithIsDownloading(bool downloading) {
    if (downloading) {
        downloadingView->reloadTable();
    } else {
        downloadedView->reloadTable();
    }
    QTableView* table = tableOf(downloading);
    // Without this forced layout the scroll bar's maximum would still be the old rows', and the
    // clamp below would use the wrong limit.
    table->doItemsLayout();  // the scroll range of the reloaded rows, now
    const int remembered = downloading ? m_downloadingY : m_downloadedY;
    // A negative value leaves the list at the position the reload left it.
    if (remembered >= 0) {
        QScrollBar* bar = table->verticalScrollBar();
        // Clamped: a saved 900 with a new maximum of 400, after rows were removed, scrolls to 400.
        bar->setValue(std::min(remembered, bar->maximum()));
    }
}

void RVDownloadViewController::downloadFinishNotification() {
    updateSegmentLabels();
    // Before the first load neither list is filled, so only the labels change.
    if (m_firstLoad) return;
    // The hidden list is only reloaded; it scrolls back when it is shown again.
    const bool downloading = showsDownloading();
    if (downloading) {
        downloadedView->reloadTable();
    } else {
        downloadingView->reloadTable();
    }
    // The visible list's position is saved first; the reload that follows restores it.
    rememberScrollPosition();
    updateRectWithIsDownloading(downloading);
}
