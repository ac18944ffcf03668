// The main window as a native Wayland client under weston: shown and
// exposed, its first page painted, the sign-in layer, the play list popover
// and the menus opening and closing, playback, the first-download notice
// inside the window, and only the window's size kept.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include "CatalogueAlbum.h"
#include "Desktop/WindowActivation.h"
#include "MainWindowFixture.h"
#include "Platform/Preferences.h"
#include "Playback/RVPlayList.h"
#include "UI/Account/RVLoginWindowController.h"
#include "UI/ControlBar.h"
#include "UI/FirstDownloadNotice.h"
#include "UI/MainMenu.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/RVMainWindow.h"
#include "UI/WindowFront.h"
#include "UI/WindowPlace.h"
#include "Web/FirstPaintWatch.h"
#include "Web/RVWebView.h"

namespace {

bool exposed(QWidget& widget) {
    return widget.windowHandle() != nullptr && widget.windowHandle()->isExposed();
}

// Distinct colours in a grab of the widget: a page painted in full has many,
// an empty or unpainted view one or two.
int coloursIn(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// With VESK_WAYLAND_SCREENSHOTS=FOLDER (and weston started with --debug, as
// run-under-weston does with WESTON_SCREENSHOTS=1), the compositor's picture
// of the moment is saved there as NAME.png.
void screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("VESK_WAYLAND_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir into(folder);
    const QStringList before = into.entryList({QStringLiteral("wayland-screenshot-*.png")});
    QProcess shooter;
    shooter.setWorkingDirectory(folder);
    shooter.start(QStringLiteral("weston-screenshooter"));
    ASSERT_TRUE(shooter.waitForFinished(20'000));
    for (const QString& file : into.entryList({QStringLiteral("wayland-screenshot-*.png")}))
        if (!before.contains(file)) {
            into.remove(name + QStringLiteral(".png"));
            into.rename(file, name + QStringLiteral(".png"));
        }
}

class WaylandWindow : public MainWindowFixture {
protected:
    RVMainWindow& window() { return m_controller->window(); }
};

TEST_F(WaylandWindow, RunsOnWaylandShownExposedWithItsFirstPagePainted) {
    ASSERT_TRUE(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        << QGuiApplication::platformName().toStdString();
    ASSERT_TRUE(eventually([&] { return exposed(window()); }, 10'000));
    EXPECT_TRUE(window().isVisible());

    signIn();
    RVWebView& page = *m_pages->webView();
    bool painted = false;
    new FirstPaintWatch(page, [&] { painted = true; });
    ASSERT_TRUE(eventually([&] { return painted; }, 30'000));
    ASSERT_TRUE(eventually([&] { return exposed(window()); }, 5000));
    // The page's pixels reach the window: the calendar's covers and text, not a blank view.
    EXPECT_TRUE(eventually([&] { return coloursIn(page) > 200; }, 10'000)) << coloursIn(page);
    screenshot(QStringLiteral("window"));
}

TEST_F(WaylandWindow, TheSignInLayerOpensInsideTheWindowAndCloses) {
    RVLoginWindowController& layer = *m_controller->signInWindow();
    ASSERT_TRUE(eventually([&] { return exposed(window()); }, 10'000));
    ASSERT_TRUE(layer.isShown());    // signed out
    EXPECT_FALSE(layer.isWindow());  // a layer of the window, never a window to be placed
    EXPECT_EQ(layer.geometry(), window().rect());

    signIn();
    EXPECT_TRUE(eventually([&] { return !layer.isShown(); }, 5000));

    m_wiring->login().userLogOut(true);
    EXPECT_TRUE(eventually([&] { return layer.isShown(); }, 5000));
    EXPECT_EQ(layer.geometry(), window().rect());
}

TEST_F(WaylandWindow, ThePlayListPopoverOpensAboveItsButtonAndCloses) {
    ASSERT_TRUE(eventually([&] { return exposed(window()); }, 10'000));
    m_controller->showPlayListPopover();
    RVPopoverSongListView& popover = *m_controller->popover();
    ASSERT_TRUE(eventually([&] { return exposed(popover); }, 5000));
    // Placed against the window: the button's corner in the window's own
    // coordinates, which Qt hands the compositor relative to the parent
    // surface. (Headless weston has no seat, and without one Qt makes a popup
    // a child toplevel that the shell places itself: only Qt's side of the
    // placing can be checked here.)
    ASSERT_NE(popover.windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(popover.windowHandle()->transientParent(), window().windowHandle());
    QWidget& button = *window().bottomBarView->btnPlaylist;
    const QPoint buttonCorner = button.mapTo(&window(), QPoint(button.width(), 0));
    const QPoint popoverInWindow = popover.pos() - window().mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(popoverInWindow.x() + popover.width(), buttonCorner.x() + 8);
    EXPECT_EQ(popoverInWindow.y() + popover.height(), buttonCorner.y() - 14);
    screenshot(QStringLiteral("popover"));

    m_controller->showPlayListPopover();  // the button again closes it
    EXPECT_TRUE(eventually([&] { return !popover.isVisible(); }, 5000));
}

TEST_F(WaylandWindow, TheMenusOpenAndClose) {
    ASSERT_TRUE(eventually([&] { return exposed(window()); }, 10'000));
    auto* bar = window().findChild<MainMenu*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    for (QAction* item : bar->actions()) {
        QMenu* menu = item->menu();
        ASSERT_NE(menu, nullptr);
        SCOPED_TRACE(item->text().toStdString());
        bar->setActiveAction(item);
        ASSERT_TRUE(eventually([&] { return exposed(*menu); }, 5000));
        EXPECT_EQ(QApplication::activePopupWidget(), menu);
        if (item == bar->actions().first()) screenshot(QStringLiteral("menu"));
        menu->close();
        EXPECT_TRUE(eventually([&] { return !menu->isVisible(); }, 5000));
    }

    // The user menu (signed in) runs its own loop: seen open, then dismissed.
    signIn();
    bool seenOpen = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !exposed(*menu)) return;
        seenOpen = true;
        menu->close();
    });
    look.start();
    QTimer giveUp;  // a menu that never shows must not hold the test; ends with it
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    giveUp.start(15'000);
    window().txtUserName->click();
    EXPECT_TRUE(seenOpen);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(m_wiring->users().loginState(), 1);  // dismissed, nothing chosen
}

TEST_F(WaylandWindow, PlaysATrack) {
    signIn();
    m_wiring->queue().setListArrayWithArray(
        albumTracks(service().baseUrl(), 1001, m_wiring->config().downloadMusicPath()));
    RVPlayer& player = m_wiring->player();
    player.playItemIndex(0, true);
    ASSERT_TRUE(eventually([&] { return player.isPlaying(); }, 10'000));
    const double start = player.currentPlaybackTime();
    EXPECT_TRUE(eventually([&] { return player.currentPlaybackTime() > start + 0.5; }, 5000));
}

TEST_F(WaylandWindow, TheFirstDownloadNoticeIsALayerOfTheWindow) {
    ASSERT_TRUE(eventually([&] { return exposed(window()); }, 10'000));
    auto* notice = window().findChild<FirstDownloadNotice*>();
    ASSERT_NE(notice, nullptr);
    notice->setWindowShow(true);
    EXPECT_TRUE(notice->isShown());
    EXPECT_FALSE(notice->isWindow());
    EXPECT_EQ(notice->geometry(), window().rect());
    notice->setWindowShow(false);
    EXPECT_FALSE(notice->isShown());
}

TEST(WaylandWindowPlace, KeepsOnlyTheSize) {
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("vesk.conf")));
    {
        QWidget first;
        first.resize(300, 200);
        WindowPlace place(first, preferences, QStringLiteral("Place"));
        first.show();
        first.resize(520, 380);
        ASSERT_TRUE(
            eventually([&] { return exposed(first) && first.size() == QSize(520, 380); }, 5000));
    }                                                             // quitting with the window open
    EXPECT_FALSE(preferences.contains(QStringLiteral("Place")));  // no place of 0,0
    EXPECT_EQ(preferences.value(QStringLiteral("PlaceSize")).toSize(), QSize(520, 380));

    QWidget second;
    WindowPlace place(second, preferences, QStringLiteral("Place"));
    second.show();
    ASSERT_TRUE(eventually([&] { return exposed(second); }, 5000));
    EXPECT_EQ(second.size(), QSize(520, 380));
}

TEST(WaylandWindowFront, AMinimisedWindowIsShownAgain) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(eventually([&] { return exposed(window); }, 5000));
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    bringToFront(window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(WaylandWindowActivation, AnotherStartHandsOverItsActivationToken) {
    QStringList tokens;
    WindowActivation activation([&](const QString& token) { tokens << token; });
    ASSERT_TRUE(activation.start());
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto activate = [&](const QVariantMap& platformData) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            bus.baseService(), QString::fromLatin1(kWindowObjectPath),
            QString::fromLatin1(kApplicationInterface), QStringLiteral("Activate"));
        call << platformData;
        bus.asyncCall(call);
    };
    activate(
        {{QString::fromLatin1(kActivationTokenKey), QStringLiteral("token-from-the-desktop")}});
    activate({});  // a start without one
    ASSERT_TRUE(eventually([&] { return tokens.size() == 2; }, 5000));
    EXPECT_EQ(tokens[0], QStringLiteral("token-from-the-desktop"));
    EXPECT_EQ(tokens[1], QString());
}

}  // namespace
