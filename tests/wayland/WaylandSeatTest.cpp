// The window's popups under a weston with a seat (run-under-weston
// --with-seat: weston's X11 back-end inside Xvfb, the kiosk shell, so the
// window fills the output from its corner): real clicks open the play list
// popover and a menu, and the pointer then finds them where the window put
// them, against their parent. Skipped without that seat.

#include <gtest/gtest.h>

#include <QEvent>
#include <QProcess>
#include <QWindow>

#include "MainWindowFixture.h"
#include "UI/ControlBar.h"
#include "UI/MainMenu.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/RVMainWindow.h"

namespace {

class EnterWatch : public QObject {
public:
    explicit EnterWatch(QWidget& widget) { widget.installEventFilter(this); }
    bool entered = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Enter) entered = true;
        return false;
    }
};

class WaylandSeat : public MainWindowFixture {
protected:
    void SetUp() override {
        m_display = qEnvironmentVariable("VESK_SEAT_X_DISPLAY");
        if (m_display.isEmpty()) GTEST_SKIP() << "no seat: run under run-under-weston --with-seat";
        MainWindowFixture::SetUp();
        signIn();  // the sign-in layer would cover the controls
        // The kiosk shell makes the window fill the output: its corner is the output's.
        ASSERT_TRUE(eventually(
            [&] {
                QWindow* handle = window().windowHandle();
                return handle != nullptr && handle->isExposed() &&
                       handle->windowStates().testFlag(Qt::WindowFullScreen);
            },
            10'000));
    }

    void TearDown() override {
        if (m_wiring) MainWindowFixture::TearDown();  // skipped: nothing was set up
    }

    RVMainWindow& window() { return m_controller->window(); }

    // Drives the seat's pointer or keyboard through the X server under weston.
    void input(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(tool.waitForFinished(5000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    void clickAt(QPoint inWindow) {
        input({QStringLiteral("mousemove"), QString::number(inWindow.x()),
               QString::number(inWindow.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    void pointAt(QPoint inWindow) {
        input({QStringLiteral("mousemove"), QString::number(inWindow.x()),
               QString::number(inWindow.y())});
    }

    // Where the window put `popup`, in the window's coordinates.
    QRect placeInWindow(QWidget& popup) {
        return QRect(popup.pos() - window().mapToGlobal(QPoint(0, 0)), popup.size());
    }

    QString m_display;
};

TEST_F(WaylandSeat, AClickOpensThePopoverAboveItsButton) {
    QWidget& button = *window().bottomBarView->btnPlaylist;
    clickAt(button.mapTo(&window(), button.rect().center()));
    ASSERT_TRUE(eventually(
        [&] {
            RVPopoverSongListView* popover = m_controller->popover();
            return popover != nullptr && popover->windowHandle() != nullptr &&
                   popover->windowHandle()->isExposed();
        },
        5000));
    RVPopoverSongListView& popover = *m_controller->popover();
    const QRect place = placeInWindow(popover);
    const QPoint buttonCorner = button.mapTo(&window(), QPoint(button.width(), 0));
    EXPECT_EQ(place.right() + 1, buttonCorner.x() + 8);
    EXPECT_EQ(place.bottom() + 1, buttonCorner.y() - 14);

    // The compositor put it there: the pointer at that place is over the popover.
    EnterWatch watch(popover);
    pointAt(place.center());
    EXPECT_TRUE(eventually([&] { return watch.entered; }, 5000));

    clickAt(button.mapTo(&window(), button.rect().center()));  // the button again closes it
    EXPECT_TRUE(eventually([&] { return !popover.isVisible(); }, 5000));
}

TEST_F(WaylandSeat, AClickOpensAMenuUnderItsTitleAndEscapeClosesIt) {
    auto* bar = window().findChild<MainMenu*>();
    ASSERT_NE(bar, nullptr);
    QAction* first = bar->actions().first();
    clickAt(bar->mapTo(&window(), bar->actionGeometry(first).center()));
    QMenu& menu = *first->menu();
    ASSERT_TRUE(eventually(
        [&] { return menu.windowHandle() != nullptr && menu.windowHandle()->isExposed(); }, 5000));
    const QRect place = placeInWindow(menu);
    const QRect title(bar->mapTo(&window(), bar->actionGeometry(first).topLeft()),
                      bar->actionGeometry(first).size());
    EXPECT_EQ(place.left(), title.left());
    EXPECT_EQ(place.top(), title.bottom() + 1);

    EnterWatch watch(menu);
    pointAt(place.center());
    EXPECT_TRUE(eventually([&] { return watch.entered; }, 5000));

    input({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(eventually([&] { return !menu.isVisible(); }, 5000));
}

}  // namespace
