#pragma once
// The main window's behaviour: the sidebar chooses a page, the cache view or
// the settings view; a back/forward history of what was shown; the control
// bar follows the player and the queue and drives them; the play list
// popover; the user area and the reactions to sign-in and sign-out. Owns the
// window and its views. Main thread only.

#include <QCryptographicHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "Engine/Output/AudioDevices.h"
#include "Engine/Output/ServerStreamReader.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Observable.h"

class Alerts;
class FirstDownloadNotice;
class PlaybackFeedback;
class PlaybackNotice;
class ImageLoader;
class QLabel;
class RVConfig;
class RVDownloadManager;
class RVDownloadViewController;
class RVLoginController;
class RVMainWebViewController;
class RVMainWindow;
class RVPlayList;
class RVPlayer;
class RVPopoverSongListView;
class RVSettingViewController;
class RVLoginWindowController;
class RegistrationFlow;
class WindowPlace;
namespace rvsync {
class UserManager;
}

class RVMainWindowController : public QObject {
    Q_OBJECT

public:
    struct Environment {
        RVConfig* config = nullptr;
        RVPlayList* queue = nullptr;
        RVPlayer* player = nullptr;
        RVDownloadManager* downloads = nullptr;
        rvsync::UserManager* users = nullptr;
        RVLoginController* login = nullptr;
        RVMainWebViewController* pages = nullptr;
        RegistrationFlow* registration = nullptr;
        // For the settings view; a control whose piece is missing is off.
        Alerts* alerts = nullptr;
        std::function<qint64(qint64 limitBytes)> trimPlayCache = {};
        std::function<QString()> audioOutput = {};
        std::function<QString(const QString&)> setAudioOutput = {};
        std::function<std::vector<AudioDevice>()> listAudioDevices = {};  // none: the machine's
        std::function<ServerStreamFacts()> readServerStream = {};  // none: the sound server's
    };

    // One entry of the history.
    struct SelectModel {
        enum class View { Page, Cache, Settings } view = View::Page;
        QString modelID;
        std::optional<QString> URL;
        int selectIndex = -1;
    };

    explicit RVMainWindowController(Environment environment, QObject* parent = nullptr);
    ~RVMainWindowController() override;

    RVMainWindow& window() { return *m_window; }
    void initMainWindowInfo();
    void showWindow();

    void loginSateChange();
    void outlineSelectChange();
    void webViewloadWithType(qint64 type);
    void pageJumpWithURL(const QString& address);
    void preferencesSetting();
    void nextView();
    void previousView();
    void showAlbumdetail();
    void changePlayMode();
    // Opens the play list popover above its button, or closes it when open.
    void showPlayListPopover();
    RVPopoverSongListView* popover() const { return m_popover; }
    RVSettingViewController* settingsView();  // made on the first call
    RVLoginWindowController* signInWindow() const { return m_signIn; }
    RVDownloadViewController* cacheView();  // made on the first call
    PlaybackNotice* playbackNotice() const { return m_playbackNotice; }
    // Volume to nought, or back to what it was.
    void toggleMute();
    void volumnUp();
    void volumnDown();
    void logInOut();

    const QList<SelectModel>& history() const { return m_history; }
    Observable<qint64> currentViewIndex{0};
    static QString encodeMD5(const QString& text);

private:
    void addViewController2ViewArray(const SelectModel& entry);
    void addMenu();
    void showEntry(const SelectModel& entry);
    QWidget* viewFor(SelectModel::View view);
    void observe();
    void connectControls();
    // The volume slider shows the player's volume and stays still while it is fixed.
    void showVolume();
    void addShortcuts();
    void updateSingerViewInfo();
    void updateCurrentTime();
    void updatePlayModeImage();
    void updatePreviousAndNextViewController();

    Environment m_environment;
    std::unique_ptr<RVMainWindow> m_window;
    std::unique_ptr<WindowPlace> m_place;  // from the first show on
    std::unique_ptr<ImageLoader> m_images;
    RVDownloadViewController* m_cacheView = nullptr;
    RVSettingViewController* m_settingsView = nullptr;
    RVLoginWindowController* m_signIn = nullptr;
    FirstDownloadNotice* m_notice = nullptr;
    PlaybackNotice* m_playbackNotice = nullptr;
    std::unique_ptr<PlaybackFeedback> m_feedback;
    RVPopoverSongListView* m_popover = nullptr;
    QList<SelectModel> m_history;
    bool m_isForced = false;
    float m_volumeBeforeMute = 0.0F;
    std::vector<Observable<qint64>::Subscription> m_indexWatches;
    Observable<quint64>::Subscription m_timeWatch;
    Observable<quint64>::Subscription m_totalWatch;
    Observable<quint64>::Subscription m_modeWatch;
    Observable<QString>::Subscription m_speedWatch;
    Observable<double>::Subscription m_progressWatch;
    Observable<bool>::Subscription m_playingWatch;
    std::vector<NotificationCenter::Token> m_tokens;
};
