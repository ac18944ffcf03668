#pragma once
// What the soak does in the window, one kind of use at a time, each step
// under a time limit: loads pages through the sidebar and the history, calls
// the page bridge, signs in and out, adds, pauses, resumes and deletes cache
// downloads (through a service outage when asked), opens and closes the play
// list popover, the settings view and the cache page. A step that does not
// finish in time is written to failures() and the soak goes on. Main thread.

#include <QObject>
#include <QStringList>

#include "Common/OnlineItemInfo.h"

class AppDelegate;
class ResourceSampler;

class SoakSession : public QObject {
    Q_OBJECT

public:
    SoakSession(AppDelegate& app, QString serviceUrl, QList<OnlineItemPtr> cacheTracks,
                ResourceSampler& sampler);

    bool signIn();
    void signInAndOut(int times);
    // Page loads until `total` have finished since the start.
    void loadPagesUntil(int total);
    void callBridge(int calls);
    void openAndCloseViews(int times);
    void cacheCycles(int cycles, bool outageInTheMiddle);
    // Nothing shown but a page, nothing loading, no download left.
    bool settle();

    int pageLoads() const { return m_loadsFinished; }
    int bridgeCalls() const { return m_bridgeCalls; }
    int signIns() const { return m_signIns; }
    int cacheCyclesDone() const { return m_cacheCycles; }
    int viewOpens() const { return m_viewOpens; }
    const QStringList& failures() const { return m_failures; }

private:
    bool waitFor(const std::function<bool()>& condition, int timeoutMs, const QString& step);
    bool loadPage(const std::function<void()>& go, const QString& step);
    bool pageIdle() const { return m_loadsStarted == m_loadsFinished; }
    bool throttleCacheAlbum();
    bool setOutage(bool on);
    void cacheCycle(bool withOutage);

    AppDelegate& m_app;
    QString m_serviceUrl;
    QList<OnlineItemPtr> m_cacheTracks;
    ResourceSampler& m_sampler;
    int m_loadsStarted = 0;
    int m_loadsFinished = 0;
    int m_bridgeCalls = 0;
    int m_signIns = 0;
    int m_cacheCycles = 0;
    int m_viewOpens = 0;
    int m_pageStep = 0;
    QStringList m_failures;
};
