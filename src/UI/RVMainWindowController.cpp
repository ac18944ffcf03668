/*
 * Drives the main window: it owns the window and the image loader, connects the controls,
 * shortcuts and menu to the player, queue and page controller, and mirrors player state into the
 * control bar through observers. It keeps a back/forward history of shown views in m_history, with
 * currentViewIndex pointing at the current entry. m_isForced lets programmatic sidebar selections
 * skip one outlineSelectChange. The cache view, settings view and play list popover are made on
 * first use. Expected order: construct, then initMainWindowInfo, then showWindow.
 */
#include "RVMainWindowController.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QUrl>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "Common/RVConfig.h"
#include "Downloads/RVDownloadManager.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "Strings/Additions.h"
#include "UI/Account/RVLoginWindowController.h"
#include "UI/ControlKeys.h"
#include "UI/Downloads/RVDownloadViewController.h"
#include "UI/FirstDownloadNotice.h"
#include "UI/ImageLoader.h"
#include "UI/MainMenu.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/PlaybackFeedback.h"
#include "UI/PlaybackNotice.h"
#include "UI/RVMainWindow.h"
#include "UI/Settings/RVSettingViewController.h"
#include "UI/SpaceToFocusedControl.h"
#include "UI/WindowPlace.h"
#include "Web/RVApiUrl.h"
#include "Web/RVMainWebViewController.h"
#include "Web/RVWebView.h"

namespace {

// The look of one play mode: an image name for the mode button and a tooltip marked for
// translation under the "PlayMode" context.
struct ModeLook {
    const char* image;
    const char* tip;
};
// Indexed by play mode 0 to 3; updatePlayModeImage and the mode button's context menu both read
// it.
constexpr ModeLook kModes[] = {
    {"dx", QT_TRANSLATE_NOOP("PlayMode", "单曲循环")},
    {"sh", QT_TRANSLATE_NOOP("PlayMode", "列表循环")},
    {"sj", QT_TRANSLATE_NOOP("PlayMode", "随机播放")},
    {"sx", QT_TRANSLATE_NOOP("PlayMode", "顺序播放")}};
// The sidebar row selected after sign-in.
constexpr int kPageRow = 1;

}  // namespace

// The window and the image loader are owned directly. The sign-in controller and both notices are
// parented to the window, so they go with it. The playback notice floats over mainBox.
RVMainWindowController::RVMainWindowController(Environment environment, QObject* parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_window(std::make_unique<RVMainWindow>()),
      m_images(std::make_unique<ImageLoader>()) {
    m_signIn = new RVLoginWindowController({m_environment.config, m_environment.users,
                                            m_environment.login, m_environment.registration},
                                           m_window.get());
    m_notice = new FirstDownloadNotice(m_window.get());
    m_playbackNotice = new PlaybackNotice(m_window->mainBox, m_window.get());
}

RVMainWindowController::~RVMainWindowController() {
    // The notice's filter is removed from mainBox before the window and all its children are
    // destroyed with the members.
    m_window->mainBox->removeEventFilter(m_playbackNotice);
    // Clears the subscriptions before the members they call into are torn down.
    m_tokens.clear();
    // Only a view that was never shown has no parent; once shown it belongs to mainBox, which
    // deletes it.
    if (m_cacheView && m_cacheView->parent() == nullptr) delete m_cacheView;
    if (m_settingsView && m_settingsView->parent() == nullptr) delete m_settingsView;
}

// Made when first shown: the window maps without waiting on them.
RVDownloadViewController* RVMainWindowController::cacheView() {
    // Created without a parent; showInMainBox later gives it one.
    if (!m_cacheView)
        m_cacheView = new RVDownloadViewController(
            {m_environment.downloads, m_environment.queue, m_environment.player});
    return m_cacheView;
}

RVSettingViewController* RVMainWindowController::settingsView() {
    // Each audio function comes from the environment when it is set; otherwise the class's own
    // listAudioDevices or readServerStream is used.
    if (!m_settingsView)
        m_settingsView = new RVSettingViewController(
            {m_environment.config,
             m_environment.users,
             m_environment.alerts,
             m_images.get(),
             m_environment.trimPlayCache,
             {m_environment.player, m_environment.audioOutput, m_environment.setAudioOutput,
              m_environment.listAudioDevices ? m_environment.listAudioDevices : listAudioDevices,
              m_environment.readServerStream ? m_environment.readServerStream : readServerStream},
             {}});
    return m_settingsView;
}

// Hex MD5 of the UTF-8 text, used as the history entries' IDs; the result is always 32 hex
// characters.
QString RVMainWindowController::encodeMD5(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A fixed volume locks both the slider and the mute button and puts an explanation in the slider's
// tooltip. The mute button's tooltip names the action a click would take: mute at a level above 0,
// unmute at 0.
void RVMainWindowController::showVolume() {
    RVSlider& slider = *m_window->bottomBarView->sldVolumn;
    const bool fixed = m_environment.player->isVolumeFixed();
    slider.updatFloatValue(m_environment.player->volume());
    slider.setEnabled(!fixed);  // a fixed volume is set on the amplifier, not here
    slider.setToolTip(fixed ? tr("固定音量（比特完美）") : QString());
    m_window->bottomBarView->btnVolume->setEnabled(!fixed);  // muting would do nothing
    m_window->bottomBarView->btnVolume->setToolTip(
        m_environment.player->volume() > 0.0F ? tr("静音") : tr("取消静音"));
}

void RVMainWindowController::initMainWindowInfo() {
    RVMainWindow& window = *m_window;
    // Shows the default avatar until sign-in supplies a photo.
    m_images->load(window.imageHeader, QString(), QStringLiteral("default_header"), true);
    showVolume();
    // The sidebar gets a function rather than a number, so each refresh counts the current
    // download items again.
    window.sidebarOutlineView->setDownloadCount(
        [downloads = m_environment.downloads] { return int(downloads->downloadItems().size()); });
    // Controls, shortcuts and observers are wired first, so that anything the sign-in below
    // triggers already reaches the window.
    connectControls();
    addShortcuts();
    observe();
    // Needs the playback notice made in the constructor, and the control bar.
    m_feedback = std::make_unique<PlaybackFeedback>(*m_environment.player, *m_environment.queue,
                                                    *window.bottomBarView, *m_playbackNotice);
    window.showInMainBox(window.imgViewBackground);
    m_environment.pages->setPageJumpHandler(
        [this](const QString& address) { pageJumpWithURL(address); });
    m_environment.pages->setFirstDownloadNotice([this] { m_notice->setWindowShow(true); });
    addMenu();
    // connectControls has already subscribed loginSateChange to the login-state notification, so
    // it runs if auto sign-in posts one.
    if (m_environment.login->canAutoLogin()) {
        m_environment.login->autoLogin();
        return;
    }
    loginSateChange();
}

void RVMainWindowController::showWindow() {
    // The geometry helper is made only on the first show, bound to the window and to the
    // "MainWindowGeometry" key in the preferences.
    if (!m_place)
        m_place = std::make_unique<WindowPlace>(*m_window, m_environment.config->preferences(),
                                                QStringLiteral("MainWindowGeometry"));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void RVMainWindowController::connectControls() {
    RVMainWindow& window = *m_window;
    ControlBar& bar = *window.bottomBarView;
    RVPlayer& player = *m_environment.player;
    // The player is the context object, so these connections are dropped when the player is
    // destroyed.
    connect(bar.btnPlay, &QAbstractButton::clicked, &player, [&player] { player.playOrPause(); });
    connect(bar.btnNext, &QAbstractButton::clicked, &player,
            [&player] { player.playItemNext(true); });
    connect(bar.btnPrevious, &QAbstractButton::clicked, &player,
            [&player] { player.playItemPrevious(true); });
    connect(bar.btnPlayMode, &QAbstractButton::clicked, this,
            &RVMainWindowController::changePlayMode);
    // The seek goes to the player first; updateCurrentTime then redraws the slider from the
    // player's own times.
    connect(bar.sldPlayTime, &RVSlider::valueChanged, &player, [this, &player](float value) {
        player.seekItemPositionWith(value);
        updateCurrentTime();  // a refused seek puts the knob back where playback stands
    });
    connect(bar.sldVolumn, &RVSlider::valueChanged, &player,
            [&player](float value) { player.setVolume(value); });
    // Any volume change, from any source, refreshes the slider, the mute button and their
    // tooltips.
    connect(&player, &MediaPlayer::volumeChanged, bar.sldVolumn, [this] { showVolume(); });
    connect(window.btnPreviousView, &QAbstractButton::clicked, this,
            &RVMainWindowController::previousView);
    connect(window.btnNextView, &QAbstractButton::clicked, this, &RVMainWindowController::nextView);
    connect(window.btnReload, &QAbstractButton::clicked, m_environment.pages,
            &RVMainWebViewController::webViewReload);
    connect(window.txtUserName, &QToolButton::clicked, this, &RVMainWindowController::logInOut);
    connect(bar.btnPlaylist, &QAbstractButton::clicked, this,
            &RVMainWindowController::showPlayListPopover);
    connect(bar.musicAlbum, &ClickableLabel::clicked, this,
            &RVMainWindowController::showAlbumdetail);
    connect(bar.btnVolume, &QAbstractButton::clicked, this, &RVMainWindowController::toggleMute);
    // Each observer's token is kept in m_tokens; the destructor clears them.
    m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
        RVLoginStateChangeNotification, [this](const QVariantMap&) { loginSateChange(); }));
    m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
        RVOutlineSelectChangeNotification, [this](const QVariantMap&) { outlineSelectChange(); }));
    m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
        RVDownloadMessageNotification, [this](const QVariantMap&) {
            // A download message switches the sidebar to the cache row.
            m_window->sidebarOutlineView->selectRow(RVSelectTableView::kCacheRow);
        }));
    // Adding, finishing or deleting a download refreshes the sidebar's count.
    for (const char* name :
         {RVAddDownloadNotification, RVDownloadFinishNotification, RVDeleteDownloadNotification})
        m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name,
            [this](const QVariantMap&) { m_window->sidebarOutlineView->updateDownloadNumbers(); }));
}

void RVMainWindowController::addShortcuts() {
    RVMainWindow& window = *m_window;
    // Each action is added to the window, so its shortcut works whenever the window is active,
    // whether or not a menu is open.
    auto add = [&](const QString& title, const QKeySequence& keys, std::function<void()> run) {
        auto* action = new QAction(title, &window);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, std::move(run));
        window.addAction(action);
        return action;
    };
    RVPlayer& player = *m_environment.player;
    // The menu's items show these keys; the window's actions run them whatever the menu
    // last showed enabled.
    add(tr("播放/暂停"), ControlKeys::playOrPause(), [&player] { player.playOrPause(); });
    add(tr("下一首"), ControlKeys::next(), [&player] { player.playItemNext(true); });
    add(tr("上一首"), ControlKeys::previous(), [&player] { player.playItemPrevious(true); });
    // The history shortcuts follow the button states, so they do nothing when the matching button
    // is disabled.
    add(tr("显示上一页"), ControlKeys::back(), [this] {
        if (m_window->btnPreviousView->isEnabled()) previousView();
    });
    add(tr("显示下一页"), ControlKeys::forward(), [this] {
        if (m_window->btnNextView->isEnabled()) nextView();
    });
    add(tr("音量加"), ControlKeys::volumeUp(), [this] { volumnUp(); });
    add(tr("音量减"), ControlKeys::volumeDown(), [this] { volumnDown(); });
    add(tr("静音"), ControlKeys::mute(), [this] { toggleMute(); });
    add(tr("切换播放模式"), ControlKeys::nextPlayMode(), [this] { changePlayMode(); });
    add(tr("刷新页面"), ControlKeys::reload(), [this] { m_environment.pages->webViewReload(); });
    new SpaceToFocusedControl(this);  // Space presses a focused button rather than playing
    // The play modes as a menu on the mode button (tags 1000 + mode).
    window.bottomBarView->btnPlayMode->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is rebuilt on each request, with only the current mode checked.
    connect(
        window.bottomBarView->btnPlayMode, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) {
            QMenu menu;
            for (int mode = 0; mode < 4; ++mode) {
                QAction* item = menu.addAction(QCoreApplication::translate("PlayMode", kModes[mode].tip));
                item->setData(1000 + mode);
                item->setCheckable(true);
                item->setChecked(qint64(m_environment.player->playMode.get()) == mode);
            }
            // exec blocks until a choice is made; a dismissed menu returns nullptr and the mode is
            // left as it was. A tag of 1002, for example, gives mode 2 after % 1000.
            if (QAction* chosen = menu.exec(m_window->bottomBarView->btnPlayMode->mapToGlobal(at)))
                m_environment.player->setPlayMode(quint64(chosen->data().toInt() % 1000));
        });
}

void RVMainWindowController::addMenu() {
    RVPlayer* player = m_environment.player;
    RVPlayList* queue = m_environment.queue;
    // The commands are closures, so the menu reads states such as hasNext or canGoBack at the
    // moment it asks, never as they were at setup.
    MainMenu::Commands commands;
    commands.playOrPause = [player] { player->playOrPause(); };
    commands.next = [player] { player->playItemNext(true); };
    commands.previous = [player] { player->playItemPrevious(true); };
    commands.volumeUp = [this] { volumnUp(); };
    commands.volumeDown = [this] { volumnDown(); };
    commands.mute = [this] { toggleMute(); };
    commands.nextPlayMode = [this] { changePlayMode(); };
    commands.quit = [this] { m_window->close(); };  // closing the window quits the application
    commands.back = [this] { previousView(); };
    commands.forward = [this] { nextView(); };
    commands.reload = [this] { m_environment.pages->webViewReload(); };
    // The agreement page is the configured "webhost" service address with the page path appended.
    commands.agreement = [this] {
        QDesktopServices::openUrl(
            QUrl(m_environment.config->serviceHost(QStringLiteral("webhost")) +
                 QStringLiteral("US_NEW/aggrement.html")));
    };
    commands.setPlayMode = [player](int mode) { player->setPlayMode(quint64(mode)); };
    commands.hasTrack = [queue] { return queue->currentMediaItem() != nullptr; };
    commands.isPlaying = [player] { return player->bIsPlaying.get(); };
    commands.hasNext = [queue] { return queue->hasNextItem(false); };
    commands.hasPrevious = [queue] { return queue->hasPrevItem(false); };
    commands.canGoBack = [this] { return m_window->btnPreviousView->isEnabled(); };
    commands.canGoForward = [this] { return m_window->btnNextView->isEnabled(); };
    commands.playMode = [player] { return int(player->playMode.get()); };
    commands.canChangeVolume = [player] { return !player->isVolumeFixed(); };
    m_window->setMenuBar(new MainMenu(std::move(commands), m_window.get()));
}

// Each subscription lives in a member; replacing or dropping one stops its updates.
void RVMainWindowController::observe() {
    RVPlayer& player = *m_environment.player;
    ControlBar& bar = *m_window->bottomBarView;
    m_indexWatches.push_back(m_environment.queue->currentIndex.observe(
        [this](const qint64&) { updateSingerViewInfo(); }));
    // Every move through the history re-enables the back and forward buttons.
    m_indexWatches.push_back(
        currentViewIndex.observe([this](const qint64&) { updatePreviousAndNextViewController(); }));
    // Both time values feed one redraw, because the text and the knob each need current and total
    // together.
    m_timeWatch = player.currentTime.observe([this](const quint64&) { updateCurrentTime(); });
    m_totalWatch = player.totalTime.observe([this](const quint64&) { updateCurrentTime(); });
    // An empty speed is shown as "0KB/s", so the label is never blank.
    m_speedWatch = player.downloadSpeed.observe([&bar](const QString& speed) {
        bar.txtCurrentSpeed->setText(speed.isEmpty() ? QStringLiteral("0KB/s") : speed);
    });
    m_progressWatch = player.progress.observe(
        [&bar](const double& progress) { bar.sldPlayTime->updateProgressValue(float(progress)); });
    m_modeWatch = player.playMode.observe([this](const quint64&) { updatePlayModeImage(); });
    m_playingWatch = player.bIsPlaying.observe([&bar](const bool& playing) {
        bar.btnPlay->setImageName(playing ? QStringLiteral("pause") : QStringLiteral("play"));
        bar.btnPlay->setToolTip(playing ? tr("暂停") : tr("播放"));
    });
}

// With no current track the album picture falls back to its default and the title and artist fall
// back to fixed texts; the artist is a single space.
void RVMainWindowController::updateSingerViewInfo() {
    ControlBar& bar = *m_window->bottomBarView;
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    m_images->load(bar.musicAlbum, track ? track->pic : QString(), QStringLiteral("default_album"));
    bar.txtMusicInfo->setText(track ? track->name : tr("vesk 高于音乐"));
    bar.txtMusicArtist->setText(track ? track->artist : QStringLiteral(" "));
}

// Example: 30 s of 120 s puts the knob at 0.25. A total of 0 puts it at 0 rather than dividing by
// zero.
void RVMainWindowController::updateCurrentTime() {
    const quint64 current = m_environment.player->currentTime.get();
    const quint64 total = m_environment.player->totalTime.get();
    ControlBar& bar = *m_window->bottomBarView;
    bar.txtCurrentTime->setText(QStringLiteral("%1/%2").arg(
        Additions::getTimeStringFromSecond(current), Additions::getTimeStringFromSecond(total)));
    bar.sldPlayTime->updatFloatValue(total != 0 ? float(double(current) / double(total)) : 0.0F);
}

void RVMainWindowController::updatePlayModeImage() {
    const quint64 mode = m_environment.player->playMode.get();
    // Keeps the index inside kModes; any other mode leaves the button as it was.
    if (mode > 3) return;
    RVButton* button = m_window->bottomBarView->btnPlayMode;
    button->setImageName(QString::fromLatin1(kModes[mode].image));
    button->setToolTip(QCoreApplication::translate("PlayMode", kModes[mode].tip));
}

// Example: with 3 entries and index 1 both buttons are enabled; at index 2 forward is disabled
// because 3 equals 2 + 1.
void RVMainWindowController::updatePreviousAndNextViewController() {
    m_window->btnPreviousView->setEnabled(currentViewIndex.get() != 0);
    m_window->btnNextView->setEnabled(qint64(m_history.size()) != currentViewIndex.get() + 1);
}

void RVMainWindowController::loginSateChange() {
    rvsync::UserManager& users = *m_environment.users;
    RVMainWindow& window = *m_window;
    const bool review = m_environment.config->isAppStoreReview().get();
    // The signed-in branch also runs while the config's flag is set, without a user; it then shows
    // the default avatar and the signed-out name.
    if (users.loginState() == 1 || review) {
        updatePreviousAndNextViewController();
        window.sidebarOutlineView->selectRow(kPageRow);
        if (users.loginState() == 1) {
            m_images->load(window.imageHeader, QString::fromStdString(users.photo()),
                           QStringLiteral("default_header"), true);
            window.txtUserName->setText(QString::fromStdString(users.nickName()));
        } else {
            m_images->load(window.imageHeader, QString(), QStringLiteral("default_header"), true);
            window.txtUserName->setText(tr("未登录"));
        }
        // The page controller learns of the sign-in before autoplay starts.
        m_environment.pages->userOnlogIn();
        // Sign-in may have brought back a session with its own volume.
        window.bottomBarView->sldVolumn->updatFloatValue(m_environment.player->volume());
        if (m_environment.config->mAutoPlay()) m_environment.player->playOrPause();
        return;
    }
    // Signed out: the selection and the main area are reset, the sign-in window opens and the
    // history is emptied.
    window.sidebarOutlineView->selectRow(-1);
    m_images->load(window.imageHeader, QString(), QStringLiteral("default_header"), true);
    window.txtUserName->setText(tr("未登录"));
    window.showInMainBox(window.imgViewBackground);
    m_signIn->setWindowShow(true);
    m_environment.pages->userOnlogOut();
    m_history.clear();
    currentViewIndex.set(0);
    // Disabled by hand: with an empty history and index 0, updatePreviousAndNextViewController
    // would enable forward, since 0 differs from 0 + 1.
    window.btnPreviousView->setEnabled(false);
    window.btnNextView->setEnabled(false);
}

void RVMainWindowController::logInOut() {
    // Only a signed-in user (state 1) gets the menu; anyone else is sent to the sign-in window.
    if (m_environment.users->loginState() != 1) {
        m_signIn->setWindowShow(true);
        return;
    }
    QMenu menu;
    QAction* settings = menu.addAction(tr("设置"));
    QAction* signOut = menu.addAction(tr("退出登录"));
    // The menu opens below the avatar; a dismissed menu returns nullptr and nothing happens.
    const QAction* chosen =
        menu.exec(m_window->imageHeader->mapToGlobal(QPoint(0, m_window->imageHeader->height())));
    if (chosen == signOut) m_environment.login->userLogOut(true);
    if (chosen == settings) preferencesSetting();
}

void RVMainWindowController::outlineSelectChange() {
    // Skips exactly one call after a programmatic selection, then clears the flag.
    if (m_isForced) {
        m_isForced = false;
        return;
    }
    const int row = m_window->sidebarOutlineView->selectedRow();
    if (row < 0) return;
    // The cache row shows the cache view and tells it that it appeared, then records it with the
    // fixed ID from encodeMD5 of "4".
    if (row == RVSelectTableView::kCacheRow) {
        m_window->showInMainBox(cacheView());
        cacheView()->viewDidAppear();
        addViewController2ViewArray(
            {SelectModel::View::Cache, encodeMD5(QStringLiteral("4")), std::nullopt, row});
        return;
    }
    webViewloadWithType(row);
}

// The address in the entry may be empty when RVApiUrl has none for this type; the entry then gets
// no URL.
void RVMainWindowController::webViewloadWithType(qint64 type) {
    m_window->showInMainBox(m_environment.pages->webView());
    m_environment.pages->loadUrlWithType(type);
    const auto address = RVApiUrl::getApiUrlWithType(m_environment.config->apiveskHost(), type);
    addViewController2ViewArray({SelectModel::View::Page, encodeMD5(address.value_or(QString())),
                                 address, m_window->sidebarOutlineView->selectedRow()});
}

void RVMainWindowController::preferencesSetting() {
    m_window->showInMainBox(settingsView());
    // The selection is cleared first, so the entry records the sidebar's row as it is after
    // clearing.
    m_window->sidebarOutlineView->selectRow(-1);
    addViewController2ViewArray({SelectModel::View::Settings,
                                 encodeMD5(QStringLiteral("RVSettingViewController")), std::nullopt,
                                 m_window->sidebarOutlineView->selectedRow()});
}

// Adds the history entry without changing mainBox or loading anything. The flag is raised only
// when a row is selected before it is cleared.
void RVMainWindowController::pageJumpWithURL(const QString& address) {
    const SelectModel entry{SelectModel::View::Page, encodeMD5(address), address, -1};
    if (m_window->sidebarOutlineView->selectedRow() >= 0) m_isForced = true;
    m_window->sidebarOutlineView->selectRow(-1);
    addViewController2ViewArray(entry);
}

void RVMainWindowController::addViewController2ViewArray(const SelectModel& entry) {
    // Reload is enabled only while the web view is the page shown.
    m_window->btnReload->setEnabled(m_window->shownInMainBox() == m_environment.pages->webView());
    const qint64 index = currentViewIndex.get();
    // Drops the forward part of the history: everything after the first entry whose ID matches the
    // current one. Example: [A,B,C] at index 1 becomes [A,B,D] at index 2. With an empty history,
    // or an index out of range, nothing is cut.
    if (index >= 0 && index < m_history.size()) {
        const QString current = m_history[index].modelID;
        const auto first =
            std::find_if(m_history.begin(), m_history.end(),
                         [&](const SelectModel& model) { return model.modelID == current; });
        m_history.erase(first + 1, m_history.end());
    }
    m_history.append(entry);
    currentViewIndex.set(m_history.size() - 1);
}

// Any kind other than Cache or Settings is shown in the web view.
QWidget* RVMainWindowController::viewFor(SelectModel::View view) {
    switch (view) {
        case SelectModel::View::Cache:
            return cacheView();
        case SelectModel::View::Settings:
            return settingsView();
        default:
            return m_environment.pages->webView();
    }
}

void RVMainWindowController::showEntry(const SelectModel& entry) {
    RVSelectTableView& sidebar = *m_window->sidebarOutlineView;
    // Raises the flag when the sidebar's row must change, so the resulting outlineSelectChange
    // does not record a second entry. It is cleared at the end, so it covers only notifications
    // raised during this call.
    if (sidebar.selectedRow() != entry.selectIndex) m_isForced = true;
    m_window->showInMainBox(viewFor(entry.view));
    if (entry.view == SelectModel::View::Cache) cacheView()->viewDidAppear();
    if (entry.view == SelectModel::View::Page) m_environment.pages->loadUrlWithURL(entry.URL);
    if (entry.selectIndex < 0) {
        if (sidebar.selectedRow() >= 0) sidebar.selectRow(-1);
    } else {
        sidebar.selectRow(entry.selectIndex);
    }
    m_isForced = false;
}

void RVMainWindowController::nextView() {
    // Stops at the last entry; the entry is copied before the index moves.
    if (currentViewIndex.get() + 1 >= m_history.size()) return;
    const SelectModel entry = m_history[currentViewIndex.get() + 1];
    currentViewIndex.set(currentViewIndex.get() + 1);
    showEntry(entry);
}

void RVMainWindowController::previousView() {
    // Stops at index 0; otherwise it moves one entry back and shows it.
    if (currentViewIndex.get() <= 0) return;
    const SelectModel entry = m_history[currentViewIndex.get() - 1];
    currentViewIndex.set(currentViewIndex.get() - 1);
    showEntry(entry);
}

void RVMainWindowController::showAlbumdetail() {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    // Does nothing without a current track.
    if (!track) return;
    pageJumpWithURL(RVApiUrl::albumDetail(m_environment.config->apiveskHost(), track->albumid));
    // The entry just appended by pageJumpWithURL is the current one; its URL is loaded here.
    const SelectModel& current = m_history[currentViewIndex.get()];
    if (current.view == SelectModel::View::Page) m_environment.pages->loadUrlWithURL(current.URL);
}

void RVMainWindowController::showPlayListPopover() {
    // The popover is made on first use, parented to the window, and kept for later clicks.
    if (!m_popover) {
        m_popover = new RVPopoverSongListView(
            {m_environment.queue, m_environment.player, m_environment.downloads, m_images.get(),
             m_environment.alerts},
            m_window.get());
    }
    // A second click on the button closes the open popover.
    if (m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    m_popover->showAbove(m_window->bottomBarView->btnPlaylist);
}

void RVMainWindowController::changePlayMode() {
    const quint64 mode = m_environment.player->playMode.get();
    // Cycles 0 → 1 → 2 → 3 → 0; any value of 3 or more goes back to 0.
    m_environment.player->setPlayMode(mode >= 3 ? 0 : mode + 1);
}

void RVMainWindowController::toggleMute() {
    RVPlayer& player = *m_environment.player;
    // A fixed volume cannot be muted.
    if (player.isVolumeFixed()) return;
    // Example: at 0.7 muting saves 0.7 and sets 0, and the next toggle restores 0.7. With no saved
    // level above 0, unmuting sets 0.5.
    if (player.volume() > 0.0F) {
        m_volumeBeforeMute = player.volume();
        player.setVolume(0.0F);
    } else {
        player.setVolume(m_volumeBeforeMute > 0.0F ? m_volumeBeforeMute : 0.5F);
    }
}

void RVMainWindowController::volumnUp() {
    const float volume = m_environment.player->volume();
    // Steps of 0.1, clamped at 1.0: 0.95 becomes 1.0, not 1.05.
    m_environment.player->setVolume(volume + 0.1F > 1.0F ? 1.0F : volume + 0.1F);
    // The slider is set from the player's volume after the change, not from the value asked for.
    m_window->bottomBarView->sldVolumn->updatFloatValue(m_environment.player->volume());
}

void RVMainWindowController::volumnDown() {
    const float volume = m_environment.player->volume();
    // Steps of 0.1, clamped at 0.0: 0.05 becomes 0.0.
    m_environment.player->setVolume(volume - 0.1F < 0.0F ? 0.0F : volume - 0.1F);
    m_window->bottomBarView->sldVolumn->updatFloatValue(m_environment.player->volume());
}
