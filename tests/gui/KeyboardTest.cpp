// The main window without a mouse: Tab goes round the sidebar, the title
// bar, the shown view and the control bar in that order, marking each
// control it lands on; the page lets Tab go on past its last field; the
// menu shows the keys of its commands and quits with Ctrl+Q.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWebEnginePage>

#include "CatalogueAlbum.h"
#include "DownloadItems.h"
#include "Downloads/RVDownloadManager.h"
#include "MainWindowFixture.h"
#include "Playback/RVPlayList.h"
#include "UI/Account/RVLoginWindowController.h"
#include "UI/ControlBar.h"
#include "UI/ControlKeys.h"
#include "UI/Downloads/RVDownloadViewController.h"
#include "UI/Downloads/RVDownloadingView.h"
#include "UI/Downloads/SegmentedControl.h"
#include "UI/MainMenu.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/RVMainWindow.h"
#include "UI/Settings/RVSettingViewController.h"
#include "Web/RVWebView.h"

namespace {

// A widget is a Tab stop only while it is visible, enabled and has the TabFocus bit in its policy;
// StrongFocus and WheelFocus include that bit, while ClickFocus and NoFocus do not.
bool takesTab(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

// Tab enters a group of radio buttons at the chosen one; the arrows move in it.
bool isUncheckedChoice(const QWidget* widget) {
    // qobject_cast yields null for any widget that is not a radio button, so this is true only for
    // a radio button that is not checked; checked ones and all other widgets still count as stops.
    auto* choice = qobject_cast<const QRadioButton*>(widget);
    return choice && !choice->isChecked();
}

// The controls under `area` that Tab must reach.
QList<QWidget*> tabStops(QWidget* area) {
    // The area comes first if it takes Tab itself. The descendants follow in findChildren order,
    // not in Tab order, so the list says which controls must be reached, not in what order. A
    // child with a focus proxy is left out because its focus goes to the proxy, and a child under
    // a hidden parent fails isVisible.
    QList<QWidget*> stops;
    if (takesTab(area)) stops << area;
    for (QWidget* child : area->findChildren<QWidget*>())
        if (takesTab(child) && !child->focusProxy() && !isUncheckedChoice(child)) stops << child;
    return stops;
}

// Builds a failure label of the form: class name, object name in quotes, then the accessible name
// or, when that is empty, the tooltip.
QString nameOf(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\" %3")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
             widget->accessibleName().isEmpty() ? widget->toolTip() : widget->accessibleName());
}

// Uses m_controller, m_wiring, m_pages, signIn(), service() and eventually(condition,
// milliseconds) from MainWindowFixture; each helper below waits through eventually rather than
// sleeping.
class Keyboard : public MainWindowFixture {
protected:
    RVMainWindow& window() { return m_controller->window(); }

    // Presses Tab (or Shift+Tab) on the focused widget and waits for the focus to move.
    QWidget* tab(bool backwards = false) {
        // With nothing focused there is nothing to send the key to, so nullptr is returned.
        // Otherwise the result is whatever holds the focus once the wait ends, which is the same
        // widget as before if the focus did not move; callers detect that by comparing.
        QWidget* from = QApplication::focusWidget();
        if (!from) return nullptr;
        QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        eventually([&] { return QApplication::focusWidget() != from; }, 5000);
        return QApplication::focusWidget();
    }

    // The widget draws something else while it has the focus.
    static bool marksFocus(QWidget* widget, QWidget* elsewhere) {
        // The widget is grabbed once while focused and once after `elsewhere` takes the focus, and
        // the two images are compared pixel by pixel. The result is false if either change of
        // focus does not happen within a second, so `elsewhere` must be a different widget that
        // can hold the focus; callers pick one for that reason.
        widget->setFocus(Qt::TabFocusReason);
        if (!eventually([&] { return widget->hasFocus(); }, 1000)) return false;
        const QImage focused = widget->grab().toImage();
        elsewhere->setFocus(Qt::TabFocusReason);
        if (!eventually([&] { return !widget->hasFocus(); }, 1000)) return false;
        return widget->grab().toImage() != focused;
    }

    // The menu item titled `title` (its text before the key column).
    QAction* item(const QString& title) {
        // The search is depth first into submenus and the first match wins. Only the text before
        // the first tab is compared, so an action titled "Name\tCtrl+Q" matches "Name". The result
        // is nullptr when the window has no MainMenu child or no title matches.
        auto* menu = window().findChild<MainMenu*>();
        // The lambda calls itself for submenus, so it is stored in a std::function that it
        // captures by reference; a plain auto lambda could not name itself.
        std::function<QAction*(const QList<QAction*>&)> find =
            [&](const QList<QAction*>& actions) -> QAction* {
            for (QAction* action : actions) {
                if (action->text().section(u'\t', 0, 0) == title) return action;
                if (action->menu())
                    if (QAction* inner = find(action->menu()->actions())) return inner;
            }
            return nullptr;
        };
        return menu ? find(menu->actions()) : nullptr;
    }

    QVariant evaluate(QWebEnginePage* page, const QString& script) {
        QVariant result;
        bool done = false;
        // runJavaScript is asynchronous and hands its result to this callback, so the method waits
        // on `done` for up to ten seconds. If the wait runs out, an invalid QVariant is returned.
        page->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        eventually([&] { return done; }, 10'000);
        return result;
    }
};

// Showing the settings view gives the middle area many controls, and filling the queue with the
// first album's tracks gives the control bar items to work on.
TEST_F(Keyboard, TabGoesRoundEveryControlInReadingOrderAndMarksEach) {
    signIn();
    m_wiring->queue().setListArrayWithArray(
        albumTracks(service().baseUrl(), 1001, m_wiring->config().downloadMusicPath()));
    m_controller->preferencesSetting();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QWidget* settings = m_controller->settingsView();
    ASSERT_TRUE(eventually([&] { return settings->isVisible(); }, 5000));

    struct Area {
        const char* name;
        QList<QWidget*> stops;
    };
    const QList<QWidget*> titleBar = {window().btnPreviousView, window().btnNextView,
                                      window().btnReload, window().txtUserName};
    // Only the title bar buttons that take Tab right now are expected, so a disabled or hidden one
    // is not required.
    QList<QWidget*> title;
    for (QWidget* stop : titleBar)
        if (takesTab(stop)) title << stop;
    // The order of this list is the order Tab must follow; the index of each area is what the
    // later order check compares.
    const QList<Area> areas = {{"sidebar", {window().sidebarOutlineView}},
                               {"title bar", title},
                               {"settings", tabStops(settings)},
                               {"control bar", tabStops(window().bottomBarView)}};
    // The settings view must offer at least eight stops, and the volume slider must be one of the
    // control bar's stops. This keeps a view that failed to show from passing with almost nothing
    // to visit.
    ASSERT_FALSE(areas[0].stops.isEmpty() || areas[2].stops.size() < 8);
    ASSERT_TRUE(areas[3].stops.contains(window().bottomBarView->sldVolumn));
    int expected = 0;
    // The total is the number of presses one full round should take. For example, 1 + 4 + 10 + 6
    // gives 21, so the loop below allows up to 42 presses before it gives up.
    for (const Area& area : areas) expected += int(area.stops.size());

    window().sidebarOutlineView->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(eventually([&] { return window().sidebarOutlineView->hasFocus(); }, 1000));
    QList<QWidget*> visited = {window().sidebarOutlineView};
    bool round = false;
    // The loop stops as soon as the focus comes back to the sidebar. If the focus gets stuck,
    // tab() keeps returning the same widget, which is added again each time until the press limit
    // is reached.
    for (int press = 0; press < expected * 2 && !round; ++press) {
        QWidget* now = tab();
        ASSERT_NE(now, nullptr) << "the focus went nowhere after " << visited.size() << " stops";
        round = now == window().sidebarOutlineView;
        if (!round) visited << now;
    }
    EXPECT_TRUE(round) << "Tab did not come back to the sidebar";
    int previousArea = 0;
    int reached = 0;
    for (QWidget* stop : visited) {
        int area = -1;
        // A widget in no list gets area -1 and is skipped. For one that is listed, `area` is the
        // index of the last list that holds it.
        for (int a = 0; a < areas.size(); ++a)
            if (areas[a].stops.contains(stop)) area = a;
        if (area < 0) continue;  // a control that is not in the lists (scroll areas...)
        ++reached;
        // `previousArea` only grows, so a stop that comes back to an earlier area fails once
        // against the furthest area reached so far. For example, sidebar, title bar, settings,
        // then a title bar button reports that the button comes after "settings".
        EXPECT_GE(area, previousArea)
            << nameOf(stop).toStdString() << " comes after " << areas[previousArea].name;
        previousArea = std::max(previousArea, area);
    }
    for (const Area& area : areas)
        for (QWidget* stop : area.stops)
            EXPECT_TRUE(visited.contains(stop))
                << area.name << ": Tab never reached " << nameOf(stop).toStdString();
    // `reached` counts listed stops each time they are visited. A stop visited twice pushes it
    // above `expected` even when every stop was reached, so this also catches Tab visiting a
    // control twice in one round.
    EXPECT_EQ(reached, expected);

    for (const Area& area : areas)
        for (QWidget* stop : area.stops)
            EXPECT_TRUE(marksFocus(stop, stop == window().sidebarOutlineView
                                             ? static_cast<QWidget*>(window().txtUserName)
                                             : window().sidebarOutlineView))
                << area.name << ": no focus mark on " << nameOf(stop).toStdString();
}

TEST_F(Keyboard, EveryControlOfTheSignInFormsMarksItsFocus) {
    RVLoginWindowController& signIn = *m_controller->signInWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    // One real Tab press is made before the forms are checked, which the comment beside it ties to
    // keyboard driving.
    ASSERT_NE(tab(), nullptr);  // the window is driven by the keyboard from now on
    for (LoginView view : {LoginView::Choice, LoginView::OwnAccount, LoginView::Registration}) {
        // The numeric value of the view tags every failure inside this pass of the loop.
        SCOPED_TRACE(int(view));
        signIn.setwindowFrameWithLoginType(view);
        const QList<QWidget*> stops = tabStops(signIn.loginBox());
        ASSERT_GE(stops.size(), 3);
        for (QWidget* stop : stops)
            EXPECT_TRUE(marksFocus(stop, stop == stops.first() ? stops.last() : stops.first()))
                << "no focus mark on " << nameOf(stop).toStdString();
    }
}

TEST_F(Keyboard, ReturnPressesTheFocusedButton) {
    signIn();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    m_controller->preferencesSetting();
    QCheckBox& box = *m_controller->settingsView()->btnCheckAutoPlay;
    box.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(eventually([&] { return box.hasFocus(); }, 1000));
    // Only a change of state is checked, so this holds whether the box starts checked or not.
    const bool checked = box.isChecked();
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_NE(box.isChecked(), checked);

    RVButton& list = *window().bottomBarView->btnPlaylist;
    list.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(eventually([&] { return list.hasFocus(); }, 1000));
    // Enter, the keypad key, is checked here, while Return was checked on the check box; both must
    // press a button.
    QTest::keyClick(&list, Qt::Key_Enter);
    ASSERT_NE(m_controller->popover(), nullptr);
    EXPECT_TRUE(m_controller->popover()->isVisible());
}

TEST_F(Keyboard, ThePlayListPlaysAndRemovesTheChosenRow) {
    signIn();
    const QList<OnlineItemPtr> tracks =
        albumTracks(service().baseUrl(), 1001, m_wiring->config().downloadMusicPath()) +
        albumTracks(service().baseUrl(), 1002, m_wiring->config().downloadMusicPath());
    // Two albums are expected to give four tracks, which the row numbers below rely on.
    ASSERT_EQ(tracks.size(), 4);
    m_wiring->queue().setListArrayWithArray(tracks);
    m_controller->showPlayListPopover();
    RVPopoverSongListView& popover = *m_controller->popover();
    QListView& list = *popover.songListTableView;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popover));
    // The list must take the focus by itself when the popover opens.
    ASSERT_TRUE(eventually([&] { return list.hasFocus(); }, 1000));
    // Starting at row 0, one Down press makes row 1 current, so Return must start tracks[1].
    list.setCurrentIndex(list.model()->index(0, 0));
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_TRUE(eventually(
        [&] {
            const OnlineItemPtr playing = m_wiring->queue().currentMediaItem();
            return playing && playing->musicid == tracks[1]->musicid;
        },
        5000));

    // Row 1 stays current after Return, so this Down press selects row 2, and Delete must leave
    // tracks 0, 1 and 3.
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Delete);
    QList<decltype(tracks[0]->musicid)> left;
    for (const OnlineItemPtr& track : m_wiring->queue().getItemsListArray()) left << track->musicid;
    const QList<decltype(tracks[0]->musicid)> expected = {tracks[0]->musicid, tracks[1]->musicid,
                                                          tracks[3]->musicid};
    EXPECT_EQ(left, expected) << "Delete removed another row than the third";
}

TEST_F(Keyboard, ReturnPausesAndStartsTheChosenRowBeingCached) {
    signIn();
    m_wiring->player().downloadingForPlay.set(true);  // the item waits its turn
    const QList<DownloadItemPtr> items = itemsFor({OnlineItemInfo::initWithInfoString(
        QStringLiteral("id=920000,name=Idle,album=Nowhere,artist=Nobody,albumid=9200"),
        m_wiring->config().downloadMusicPath())});
    // The only row in the caching table is this item, so index (0, 0) below is the item itself.
    m_wiring->downloads().addDownloadItemWithArray(items);
    window().sidebarOutlineView->selectRow(RVSelectTableView::kCacheRow);
    RVDownloadViewController& page = *m_controller->cacheView();
    page.segSelected->segmentButton(RVDownloadViewController::kCachingSegment)->click();
    QTableView& table = *page.downloadingView->tableView;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    table.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(eventually([&] { return table.hasFocus(); }, 1000));
    table.setCurrentIndex(table.model()->index(0, 0));
    const DownloadItemPtr& item = items.first();
    // The item must not start out paused, or the first Return would prove nothing.
    ASSERT_NE(item->downloadType.get(), DownloadItemInfo::Paused);
    // The same table answers both Return and Enter by toggling the item between paused and
    // running; each change is awaited for up to five seconds.
    QTest::keyClick(&table, Qt::Key_Return);
    EXPECT_TRUE(
        eventually([&] { return item->downloadType.get() == DownloadItemInfo::Paused; }, 5000));
    QTest::keyClick(&table, Qt::Key_Enter);
    EXPECT_TRUE(
        eventually([&] { return item->downloadType.get() != DownloadItemInfo::Paused; }, 5000));

    ASSERT_NE(tab(), nullptr);  // the window is driven by the keyboard from now on
    const QList<QWidget*> stops = tabStops(&page);
    // The segment buttons and the pause-all button are named so the page cannot pass with an empty
    // list of stops.
    EXPECT_TRUE(stops.contains(static_cast<QWidget*>(page.segSelected->segmentButton(0))));
    EXPECT_TRUE(stops.contains(static_cast<QWidget*>(page.downloadingView->btnPauseAll)));
    for (QWidget* stop : stops)
        EXPECT_TRUE(marksFocus(stop, window().sidebarOutlineView))
            << "no focus mark on " << nameOf(stop).toStdString();
}

TEST_F(Keyboard, TabLeavesThePageAtEitherEnd) {
    signIn();  // the calendar page loads
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    RVWebView& view = *m_pages->webView();
    // The view must show its own origin and the document must have finished loading; each
    // condition gets up to fifteen seconds.
    ASSERT_TRUE(
        eventually([&] { return view.isVisible() && view.isOwnOrigin(view.url()); }, 15'000));
    ASSERT_TRUE(eventually(
        [&] {
            return evaluate(view.page(), QStringLiteral("document.readyState")).toString() ==
                   u"complete";
        },
        15'000));
    ControlBar& bar = *window().bottomBarView;
    // A capture-phase focusin listener counts every focus move inside the page. The trailing
    // `true` is the value the script returns to evaluate.
    evaluate(view.page(), QStringLiteral("window.focusMoves = 0; document.addEventListener("
                                         "'focusin', () => ++window.focusMoves, true); true"));
    auto focusMoves = [&] {
        return evaluate(view.page(), QStringLiteral("window.focusMoves")).toInt();
    };
    // Each direction starts again from the view itself and presses up to 60 times until the widget
    // the view forwards its focus to no longer has it.
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        view.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(eventually([&] { return view.focusProxy()->hasFocus(); }, 5000));
        QWidget* left = nullptr;
        for (int press = 0; press < 60 && !left; ++press) {
            QWidget* from = QApplication::focusWidget();
            const int moves = focusMoves();
            QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            // Either the page moves its focus on or the view gives it up.
            eventually([&] { return !view.focusProxy()->hasFocus() || focusMoves() != moves; },
                       5000);
            if (!view.focusProxy()->hasFocus()) left = QApplication::focusWidget();
        }
        ASSERT_NE(left, nullptr) << "the page kept the focus";
        SCOPED_TRACE(nameOf(left).toStdString());
        // Leaving forwards must land on the control bar's album control, and leaving backwards on
        // the user name field in the title bar.
        EXPECT_EQ(left, backwards ? static_cast<QWidget*>(window().txtUserName)
                                  : static_cast<QWidget*>(bar.musicAlbum));
    }
}

TEST_F(Keyboard, TheMenuShowsTheKeysAndQuits) {
    struct Case {
        const char* title;
        QKeySequence keys;
    };
    const Case cases[] = {
        {"播放", QKeySequence(Qt::Key_Space)},
        {"下一首", QKeySequence(Qt::CTRL | Qt::Key_Right)},
        {"上一首", QKeySequence(Qt::CTRL | Qt::Key_Left)},
        {"切换播放模式", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"音量加", QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {"音量减", QKeySequence(Qt::CTRL | Qt::Key_Down)},
        {"静音", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {"显示上一页", ControlKeys::back()},
        {"显示下一页", ControlKeys::forward()},
        {"刷新页面", ControlKeys::reload()},
        {"退出", ControlKeys::quit()},
    };
    // Each title is matched against the menu, and the shown keys are compared as native text,
    // which is how the platform writes the sequence.
    for (const Case& c : cases) {
        QAction* action = item(QString::fromUtf8(c.title));
        ASSERT_NE(action, nullptr) << c.title;
        // The key column: the text after a tab, else the item's own shortcut.
        const QString column = action->text().contains(u'\t')
                                   ? action->text().section(u'\t', 1)
                                   : action->shortcut().toString(QKeySequence::NativeText);
        EXPECT_EQ(column, c.keys.toString(QKeySequence::NativeText)) << c.title;
        // The window or the item itself runs the keys, whatever the menu shows enabled.
        bool run = action->shortcut() == c.keys;
        for (QAction* own : window().actions()) run = run || own->shortcut() == c.keys;
        EXPECT_TRUE(run) << c.title;
    }
    EXPECT_EQ(item(QStringLiteral("退出"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // One owner per key: a second one, live while the menu bar has the focus, makes both
    // ambiguous there and neither runs.
    QHash<QKeySequence, QStringList> owners;
    // Each action under the window, menus included, is filed under its primary shortcut, and every
    // key must have exactly one owner.
    for (QAction* action : window().findChildren<QAction*>())
        if (!action->shortcut().isEmpty()) owners[action->shortcut()] << action->text();
    for (auto owner = owners.cbegin(); owner != owners.cend(); ++owner)
        EXPECT_EQ(owner.value().size(), 1)
            << owner.key().toString().toStdString() << ": "
            << owner.value().join(QStringLiteral(", ")).toStdString();

    // The menu checks need no account; signing in comes only now, before the keys themselves are
    // driven.
    signIn();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    const float volume = m_wiring->player().volume();
    // The starting volume must be above zero so that muting can be told apart from the volume it
    // restores.
    ASSERT_GT(volume, 0.0F);
    QTest::keyClick(&window(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(m_wiring->player().volume(), 0.0F);
    QTest::keyClick(&window(), Qt::Key_M, Qt::ControlModifier);
    // EXPECT_FLOAT_EQ allows rounding in the restored volume, while the muted value must be
    // exactly zero.
    EXPECT_FLOAT_EQ(m_wiring->player().volume(), volume);

    // With the menu bar focused, as Alt leaves it, the key mutes once.
    auto* bar = window().findChild<MainMenu*>();
    // The same Ctrl+M is sent while the menu bar holds the focus, which is where two owners of one
    // key would leave it ambiguous.
    bar->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(eventually([&] { return bar->hasFocus(); }, 5000));
    QTest::keyClick(bar, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(m_wiring->player().volume(), 0.0F);
    QTest::keyClick(bar, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(m_wiring->player().volume(), volume);
    // The focus goes back to the sidebar so that the later keys are sent away from the menu bar.
    window().sidebarOutlineView->setFocus(Qt::TabFocusReason);

    // A fixed volume cannot be muted: the volume button and the menu's volume items say so.
    m_wiring->player().setVolumeFixed(true);
    // The volume button follows the fixed state at once, but the menu items are only checked after
    // validate(), which brings their enabled state up to date.
    EXPECT_FALSE(window().bottomBarView->btnVolume->isEnabled());
    bar->validate();
    for (const char* title : {"静音", "音量加", "音量减"})
        EXPECT_FALSE(item(QString::fromUtf8(title))->isEnabled()) << title;
    m_wiring->player().setVolumeFixed(false);
    EXPECT_TRUE(window().bottomBarView->btnVolume->isEnabled());
    bar->validate();
    for (const char* title : {"静音", "音量加", "音量减"})
        EXPECT_TRUE(item(QString::fromUtf8(title))->isEnabled()) << title;

    // Quitting closes the window, which is how the application quits.
    QSignalSpy closing(&window(), &RVMainWindow::closing);
    // Exactly one closing signal and a hidden window are required after Ctrl+Q.
    QTest::keyClick(&window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(window().isVisible());
}

}  // namespace
