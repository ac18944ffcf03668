#pragma once
// The cache page ("缓存管理"): a two-segment control chooses which of the
// download manager's lists is shown (segment 0 the cached tracks, 1 the
// tracks being cached); the segment labels carry the counts and follow the
// manager's four list notifications; each list's scroll position is kept
// while the other is shown. The page holds no state of the lists beyond
// layout. Main thread; the main window shows it and calls viewDidAppear()
// each time; the widgets are public for the screenshot tool.

#include <QWidget>

#include <vector>

#include "Platform/NotificationCenter.h"

class QStackedWidget;
class QTableView;
class RVDownloadManager;
class RVDownloadedView;
class RVDownloadingView;
class RVPlayList;
class RVPlayer;
class SegmentedControl;

class RVDownloadViewController : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        RVDownloadManager* downloads = nullptr;  // asks its confirmations through its Alerts
        RVPlayList* queue = nullptr;
        RVPlayer* player = nullptr;
    };
    static constexpr int kCachedSegment = 0;
    static constexpr int kCachingSegment = 1;

    explicit RVDownloadViewController(Environment environment, QWidget* parent = nullptr);
    ~RVDownloadViewController() override;

    // The first time: shows the cached list.
    void viewDidAppear();
    void selectChange(int segment);
    // Reloads the chosen list and scrolls it back to where it was left.
    void updateRectWithIsDownloading(bool downloading);
    void downloadFinishNotification();

    bool firstLoad() const { return m_firstLoad; }
    // The scroll position each list was left at; -1 for none.
    int downloadedY() const { return m_downloadedY; }
    int downloadingY() const { return m_downloadingY; }

    SegmentedControl* segSelected;
    QStackedWidget* downloadBox;
    RVDownloadedView* downloadedView;
    RVDownloadingView* downloadingView;

private:
    void addNotifications();
    void updateSegmentLabels();
    void rememberScrollPosition();
    QTableView* tableOf(bool downloading) const;
    bool showsDownloading() const;

    Environment m_environment;
    bool m_firstLoad = true;
    int m_downloadedY = -1;
    int m_downloadingY = -1;
    std::vector<NotificationCenter::Token> m_tokens;
};
