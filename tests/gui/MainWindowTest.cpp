// The main window over the stand-in service: sign-in reactions, the sidebar
// and its pages, the history, and the control bar following the player.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "Common/RVConfig.h"
#include "Downloads/RVDownloadManager.h"
#include "Engine/Output/SinkChoice.h"
#include "Eventually.h"
#include "MainWindowFixture.h"
#include "MemoryKeyring.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ScriptedAlerts.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"
#include "UI/FirstDownloadNotice.h"
#include "UI/MainMenu.h"
#include "UI/RVMainWindow.h"
#include "UI/RVMainWindowController.h"
#include "Web/RVMainWebViewController.h"
#include "Web/RVWebView.h"

ServiceProcess& service();

namespace {

using View = RVMainWindowController::SelectModel::View;

// Adds to the fixture a shortcut to the controller's window and the page URL for each sidebar row
// type.
class MainWindow : public MainWindowFixture {
protected:
    RVMainWindow& window() { return m_controller->window(); }

    // Builds the URL by indexing names with type. For example, type 6 gives baseUrl +
    // "vesk/favAlbum.html". Indices 0 and 3 to 5 hold empty names and produce "vesk/.html", and
    // the list has only 8 entries, so type must be 0 to 7.
    QString pageOfType(int type) {
        const QStringList names{{}, QStringLiteral("cal"),      QStringLiteral("column"),    {}, {},
                                {}, QStringLiteral("favAlbum"), QStringLiteral("favArticle")};
        return service().baseUrl() + QStringLiteral("vesk/%1.html").arg(names[type]);
    }
};

}  // namespace

TEST_F(MainWindow, SignedOutShowsTheBackgroundAndSigningInOpensTheCalendar) {
    // Before sign-in, the main box holds the background image and there is no history to go back
    // to.
    EXPECT_EQ(window().shownInMainBox(), window().imgViewBackground);
    EXPECT_EQ(window().txtUserName->text(), QStringLiteral("未登录"));
    EXPECT_FALSE(window().btnPreviousView->isEnabled());

    signIn();
    EXPECT_EQ(window().txtUserName->text(), QStringLiteral("Demo Listener"));
    // Signing in selects row 1 and records exactly one history entry, whose modelID is the MD5
    // encoding of the calendar URL.
    EXPECT_EQ(window().sidebarOutlineView->selectedRow(), 1);
    EXPECT_EQ(window().shownInMainBox(), m_pages->webView());
    EXPECT_EQ(m_pages->webViewUrl(), pageOfType(1));
    ASSERT_EQ(m_controller->history().size(), 1);
    EXPECT_EQ(m_controller->history()[0].modelID, RVMainWindowController::encodeMD5(pageOfType(1)));

    // Logging out empties the history, disables both navigation buttons and leaves no sidebar row
    // selected (-1).
    m_wiring->login().userLogOut(true);
    EXPECT_TRUE(m_controller->history().isEmpty());
    EXPECT_EQ(window().shownInMainBox(), window().imgViewBackground);
    EXPECT_FALSE(window().btnPreviousView->isEnabled());
    EXPECT_FALSE(window().btnNextView->isEnabled());
    EXPECT_EQ(window().sidebarOutlineView->selectedRow(), -1);
}

TEST_F(MainWindow, TheSidebarAndTheHistory) {
    signIn();
    RVSelectTableView& sidebar = *window().sidebarOutlineView;
    sidebar.selectRow(0);  // a heading: not selectable
    EXPECT_EQ(sidebar.selectedRow(), 1);
    // After these selections, the history holds rows 1, 2 and 6 in that order, so back becomes
    // enabled.
    sidebar.selectRow(2);
    sidebar.selectRow(6);
    EXPECT_EQ(m_pages->webViewUrl(), pageOfType(6));
    EXPECT_TRUE(window().btnPreviousView->isEnabled());
    m_controller->previousView();
    EXPECT_EQ(sidebar.selectedRow(), 2);
    EXPECT_EQ(m_pages->webViewUrl(), pageOfType(2));
    EXPECT_TRUE(window().btnNextView->isEnabled());
    EXPECT_EQ(m_controller->history().size(), 3);  // a step back adds nothing
    // Selecting while stepped back drops the forward entry. History goes from 1, 2, 6 with the
    // cursor on 2 to 1, 2, 7: still three entries, and forward is disabled.
    sidebar.selectRow(7);
    const auto& history = m_controller->history();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[1].URL, pageOfType(2));
    EXPECT_EQ(history[2].URL, pageOfType(7));
    EXPECT_FALSE(window().btnNextView->isEnabled());

    sidebar.selectRow(4);  // the cache view: not a page
    EXPECT_NE(window().shownInMainBox(), m_pages->webView());
    EXPECT_EQ(history.last().view, View::Cache);
    // The cache entry's modelID is the MD5 of the row number as text, not of a URL.
    EXPECT_EQ(history.last().modelID, RVMainWindowController::encodeMD5(QStringLiteral("4")));
    EXPECT_FALSE(window().btnReload->isEnabled());
    // Back returns to page 7, but reload stays as the cache view left it; only a new selection,
    // row 1 below, enables it again.
    m_controller->previousView();
    EXPECT_EQ(window().shownInMainBox(), m_pages->webView());
    EXPECT_FALSE(window().btnReload->isEnabled());  // a step does not change it
    sidebar.selectRow(1);
    EXPECT_TRUE(window().btnReload->isEnabled());

    // A jump inside the page deselects the sidebar with one entry, and back re-selects.
    // The calendar was the first entry: what followed it goes (the oldest of equal entries counts).
    m_pages->webViewCallbackWithMessage(
        QStringLiteral("PageJump?param=") +
        QString::fromLatin1(QByteArray("albumdetail.html?aid=1001").toBase64()));
    // The jump target travels base64-encoded after "PageJump?param=". It leaves two entries: the
    // calendar and the jump, whose selectIndex of -1 ties it to no sidebar row.
    EXPECT_EQ(sidebar.selectedRow(), -1);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.last().selectIndex, -1);
    // Back returns to the calendar entry and selects row 1 again without adding to the history.
    m_controller->previousView();
    EXPECT_EQ(sidebar.selectedRow(), 1);
    EXPECT_EQ(history.size(), 2);
}

TEST_F(MainWindow, TheControlBarFollowsThePlayer) {
    signIn();
    ControlBar& bar = *window().bottomBarView;
    EXPECT_EQ(bar.btnPlay->imageName(), QStringLiteral("play"));
    // The playlist file holds a message in the form the page callback takes, and feeding it in
    // starts playback.
    QFile album(service().dataDirectory() + QStringLiteral("/data/playlists/1002.txt"));
    ASSERT_TRUE(album.open(QIODevice::ReadOnly));
    m_pages->webViewCallbackWithMessage(QString::fromUtf8(album.readAll()));
    // Playback starts asynchronously, so the bar is checked only after the player reports playing.
    ASSERT_TRUE(eventually([&] { return m_wiring->player().bIsPlaying.get(); }, 10000));
    const OnlineItemPtr track = m_wiring->queue().currentMediaItem();
    EXPECT_EQ(bar.txtMusicInfo->text(), track->name);
    EXPECT_EQ(bar.txtMusicArtist->text(), track->artist);
    EXPECT_EQ(bar.btnPlay->imageName(), QStringLiteral("pause"));
    ASSERT_TRUE(eventually([&] { return m_wiring->player().totalTime.get() > 0; }, 10000));
    // The expected text is "/00:0" followed by totalTime, so the check assumes a track shorter
    // than 10 seconds. For example, a totalTime of 7 expects the text to end in "/00:07".
    EXPECT_TRUE(bar.txtCurrentTime->text().endsWith(
        QStringLiteral("/00:0%1").arg(m_wiring->player().totalTime.get())));

    // changePlayMode wraps from mode 3 to mode 0, which the bar shows with the "dx" image and its
    // tooltip.
    m_wiring->player().setPlayMode(3);
    m_controller->changePlayMode();  // 3 → 0
    EXPECT_EQ(m_wiring->player().playMode.get(), 0u);
    EXPECT_EQ(bar.btnPlayMode->imageName(), QStringLiteral("dx"));
    EXPECT_EQ(bar.btnPlayMode->toolTip(), QStringLiteral("单曲循环"));

    // Volume steps are clamped to the 0 to 1 range: up from 0.95 ends at 1.0, and down from 0.05
    // ends at 0.0.
    m_wiring->player().setVolume(0.95F);
    m_controller->volumnUp();
    EXPECT_FLOAT_EQ(m_wiring->player().volume(), 1.0F);
    m_wiring->player().setVolume(0.05F);
    m_controller->volumnDown();
    EXPECT_FLOAT_EQ(m_wiring->player().volume(), 0.0F);
    m_wiring->player().setFixedVolumeSetting(true);  // held at 100 %: keys change nothing
    EXPECT_FLOAT_EQ(bar.sldVolumn->currentValue(), 1.0F);
    EXPECT_FALSE(bar.sldVolumn->isEnabled());
    m_controller->volumnDown();
    EXPECT_FLOAT_EQ(m_wiring->player().volume(), 1.0F);
    EXPECT_FLOAT_EQ(bar.sldVolumn->currentValue(), 1.0F);
    // Releasing the fixed setting shows the stored volume again, the 0.0 set before it.
    m_wiring->player().setFixedVolumeSetting(false);
    EXPECT_FLOAT_EQ(bar.sldVolumn->currentValue(), 0.0F);
    EXPECT_TRUE(bar.sldVolumn->isEnabled());

    // Toggling while playing pauses, and the play image returns.
    m_wiring->player().playOrPause();
    EXPECT_EQ(bar.btnPlay->imageName(), QStringLiteral("play"));
}

TEST_F(MainWindow, TheMenuFollowsTheStateAndTheFirstCacheRequestShowsTheNotice) {
    signIn();
    auto* menu = window().findChild<MainMenu*>();
    ASSERT_NE(menu, nullptr);
    // An item of the menus or their submenus, by title (its text before the key column).
    std::function<QAction*(const QList<QAction*>&, const QString&)> find =
        [&](const QList<QAction*>& actions, const QString& title) -> QAction* {
        for (QAction* action : actions) {
            // Only the text before the first tab is compared, so a shortcut shown after it does
            // not affect the match. The first match in depth-first order wins.
            if (action->text().section(u'\t', 0, 0) == title) return action;
            // Submenus are searched recursively, which is why find is a std::function that
            // captures itself by reference.
            if (action->menu() != nullptr)
                if (QAction* inner = find(action->menu()->actions(), title)) return inner;
        }
        return nullptr;
    };
    auto item = [&](const QString& title) { return find(menu->actions(), title); };
    // Item states are read only after validate, and the test calls it again after each change to
    // the player state.
    menu->validate();
    ASSERT_NE(item(QStringLiteral("播放")), nullptr);
    EXPECT_FALSE(item(QStringLiteral("播放"))->isEnabled());  // no track yet
    EXPECT_FALSE(item(QStringLiteral("显示上一页"))->isEnabled());

    QFile album(service().dataDirectory() + QStringLiteral("/data/playlists/1003.txt"));
    ASSERT_TRUE(album.open(QIODevice::ReadOnly));
    // The text is kept so its track lines can be reused for the cache requests below.
    const QString lines = QString::fromUtf8(album.readAll());
    m_pages->webViewCallbackWithMessage(lines);
    ASSERT_TRUE(eventually([&] { return m_wiring->player().bIsPlaying.get(); }, 10000));
    menu->validate();
    ASSERT_NE(item(QStringLiteral("暂停")), nullptr);
    EXPECT_TRUE(item(QStringLiteral("暂停"))->isEnabled());
    m_wiring->player().setPlayMode(2);
    menu->validate();
    ASSERT_NE(item(QStringLiteral("随机播放")), nullptr);
    EXPECT_TRUE(item(QStringLiteral("随机播放"))->isChecked());
    EXPECT_FALSE(item(QStringLiteral("顺序播放"))->isChecked());

    // With the first-download flag set, the next cache request shows the notice and clears the
    // flag.
    m_wiring->config().setMFristDownload(true);
    auto* notice = window().findChild<FirstDownloadNotice*>();
    ASSERT_NE(notice, nullptr);
    // A cache message is "down\n" followed by track lines. section(u'\n', 1) drops the playlist's
    // first line and keeps the rest, here two tracks.
    m_pages->webViewCallbackWithMessage(QStringLiteral("down\n") + lines.section(u'\n', 1));
    EXPECT_TRUE(notice->isShown());
    EXPECT_FALSE(m_wiring->config().mFristDownload());
    // Both lists are summed because each track may still be downloading or may have finished.
    EXPECT_EQ(m_wiring->downloads().downloadItems().size() +
                  m_wiring->downloads().downloadedItems().size(),
              2);
    auto* know = notice->findChild<QPushButton*>();
    ASSERT_NE(know, nullptr);
    // The notice's button closes it and moves the sidebar to the cache row.
    know->click();
    EXPECT_FALSE(notice->isShown());
    EXPECT_EQ(window().sidebarOutlineView->selectedRow(), RVSelectTableView::kCacheRow);
    // The first request cleared the flag, so a second identical request leaves the notice hidden.
    m_pages->webViewCallbackWithMessage(QStringLiteral("down\n") + lines.section(u'\n', 1));
    EXPECT_FALSE(notice->isShown());  // once
}
