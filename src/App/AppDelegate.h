#pragma once
// The desktop application's start-up and shutdown: builds the process's
// instances through the composition root, sends the start-up configuration
// request, starts telemetry, the local track server and reachability, and
// shows the main window exactly once, after the configuration answer or its
// failure; offers the player on the session bus (MPRIS) and notifies track
// changes to the desktop. Re-opening shows
// the window again; quitting saves the queue, the
// mode and the volume and stops the local server and the log manager.
// Main thread only; owns everything it builds.

#include <QObject>

#include <functional>
#include <memory>

#include "App/Wiring/Wiring.h"
#include "Platform/NotificationCenter.h"

class MprisService;
class TrackNotifier;
class WindowActivation;
class RVMainWebViewController;
class RVMainWindowController;
class WidgetAlerts;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    // `adjust` may change the options the composition root is built with
    // (a benchmark's own sink or keyring); the application passes none.
    using OptionsAdjustment = std::function<void(Wiring::Options&)>;
    explicit AppDelegate(OptionsAdjustment adjust = {});
    ~AppDelegate() override;

    // The start-up sequence. A local track server that cannot start leaves the
    // window usable; it tells that tracks cannot play until that is fixed.
    void applicationWillFinishLaunching();
    void applicationShouldHandleReopen();
    RVMainWindowController* mainWindowController() const { return m_window.get(); }
    RVMainWebViewController& pages() { return *m_pages; }
    Wiring& wiring() { return *m_wiring; }

signals:
    void mainWindowShown();

private:
    void showMainWindowUI();
    // MPRIS on the session bus and the track-change notifications.
    void startMpris();
    // Activate from another start, on the window's bus name.
    void startWindowActivation();
    static QString coverFolder();

    std::unique_ptr<WidgetAlerts> m_alerts;
    std::unique_ptr<Wiring> m_wiring;
    std::unique_ptr<RVMainWebViewController> m_pages;
    std::unique_ptr<RVMainWindowController> m_window;
    std::unique_ptr<MprisService> m_mpris;
    std::unique_ptr<TrackNotifier> m_notifier;
    std::unique_ptr<WindowActivation> m_activation;
    NotificationCenter::Token m_tokens;
    bool m_shown = false;
    OptionsAdjustment m_adjust;
    bool m_trackServerDown = false;
};
