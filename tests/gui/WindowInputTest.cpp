// The main window as a user drives it: the cover over the automatic cache
// size keeps the mouse, the wheel and Tab away from it; Space presses the
// focused control or goes to the focused page, and plays and pauses from
// anywhere else; a click on the play bar while paused
// shows where playback will resume; the window comes back where it was left.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWheelEvent>

#include "CatalogueAlbum.h"
#include "Common/RVConfig.h"
#include "Http.h"
#include "MainWindowFixture.h"
#include "Platform/Preferences.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/ControlBar.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/RVMainWindow.h"
#include "UI/Settings/RVSettingViewController.h"
#include "UI/Widgets/ClickableLabel.h"
#include "UI/WindowPlace.h"
#include "Web/RVWebView.h"

namespace {

// The widget a click at the centre of `widget` lands on, as the window system
// would choose it: the topmost one there.
QWidget* widgetUnder(QWidget& widget, QPoint* local) {
    QWidget* top = widget.window();
    const QPoint inTop = widget.mapTo(top, widget.rect().center());
    QWidget* target = top->childAt(inTop);
    if (target == nullptr) target = top;
    *local = target->mapFrom(top, inTop);
    return target;
}

void clickOn(QWidget& widget) {
    QPoint at;
    QWidget* target = widgetUnder(widget, &at);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
}

void wheelOn(QWidget& widget, int steps) {
    QPoint at;
    QWidget* target = widgetUnder(widget, &at);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

class WindowInput : public MainWindowFixture {
protected:
    RVMainWindow& window() { return m_controller->window(); }

    QAction* spaceAction() {
        for (QAction* action : window().actions())
            if (action->shortcut() == QKeySequence(Qt::Key_Space)) return action;
        return nullptr;
    }

    QVariant evaluate(QWebEnginePage* page, const QString& script) {
        QVariant result;
        bool done = false;
        page->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        eventually([&] { return done; }, 10'000);
        return result;
    }
};

TEST_F(WindowInput, TheCoverKeepsEveryInputAwayFromTheAutomaticCacheSize) {
    signIn();  // the sign-in window goes: keys go to the main window
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    RVConfig& config = m_wiring->config();
    config.setMCacheSelect(1);
    struct Case {
        const char* mode;
        qint64 setCache;
        bool reachable;
    };
    const Case cases[] = {{"automatic", 0, false}, {"manual", 1, true}};
    m_controller->preferencesSetting();
    RVSettingViewController& settings = *m_controller->settingsView();
    QComboBox& sizes = *settings.comboBoxCaches;
    ASSERT_TRUE(eventually([&] { return sizes.isVisible(); }, 5000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        (c.setCache == 0 ? settings.autoCacheButton : settings.manualCacheButton)->click();
        ASSERT_EQ(config.mSetCache(), c.setCache);
        settings.scrollArea->ensureWidgetVisible(&sizes);  // Tab may have scrolled it away
        sizes.setCurrentIndex(1);

        clickOn(sizes);
        EXPECT_EQ(sizes.view()->isVisible(), c.reachable);
        sizes.hidePopup();

        wheelOn(sizes, 1);
        EXPECT_EQ(sizes.currentIndex() != 1, c.reachable);
        sizes.setCurrentIndex(1);

        // Tab from the mode choice goes on to the size list only when it can be chosen.
        (c.reachable ? settings.manualCacheButton : settings.autoCacheButton)->setFocus();
        bool reached = false;
        for (int step = 0; step < 8; ++step) {
            QTest::keyClick(window().focusWidget(), Qt::Key_Tab);
            reached = reached || window().focusWidget() == &sizes;
        }
        EXPECT_EQ(reached, c.reachable);
        if (!c.reachable) {
            EXPECT_EQ(config.mCacheSelect(), 1);  // nothing chose a size
        }
    }
    // Back to automatic while the list has the focus: it gives it up, so no key reaches it.
    sizes.setFocus();
    ASSERT_TRUE(sizes.hasFocus());
    settings.autoCacheButton->click();
    EXPECT_FALSE(sizes.hasFocus());
}

TEST_F(WindowInput, SpacePressesTheFocusedControlAndPlaysFromElsewhere) {
    signIn();  // the calendar page loads; the sign-in window goes
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QAction* space = spaceAction();
    ASSERT_NE(space, nullptr);
    QSignalSpy pressed(space, &QAction::triggered);

    m_controller->preferencesSetting();
    RVSettingViewController& settings = *m_controller->settingsView();
    ControlBar& bar = *window().bottomBarView;
    QCheckBox& box = *settings.btnCheckAutoPlay;
    const bool checked = box.isChecked();
    settings.autoCacheButton->click();
    QSignalSpy cover(bar.musicAlbum, &ClickableLabel::clicked);
    QSignalSpy listButton(bar.btnPlaylist, &QAbstractButton::clicked);
    struct Case {
        const char* focus;
        QWidget* widget;
        bool plays;                          // the window's Space runs
        std::function<bool()> pressed = {};  // the control reacted
    };
    const Case cases[] = {
        {"check box", &box, false, [&] { return box.isChecked() != checked; }},
        {"radio button", settings.manualCacheButton, false,
         [&] { return settings.manualCacheButton->isChecked(); }},
        {"cover", bar.musicAlbum, false, [&] { return cover.count() == 1; }},
        {"sidebar list", window().sidebarOutlineView, true},
        {"volume slider", bar.sldVolumn, true},
        {"image button", bar.btnPlaylist, false, [&] { return listButton.count() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        c.widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(eventually([&] { return c.widget->hasFocus(); }, 5000));
        const qsizetype before = pressed.count();
        QTest::keyClick(c.widget, Qt::Key_Space);
        EXPECT_EQ(pressed.count() - before, c.plays ? 1 : 0);
        if (c.pressed) {
            EXPECT_TRUE(eventually(c.pressed, 5000));
        }
    }
    m_controller->popover()->hide();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    const qsizetype beforePage = pressed.count();

    // A page: a space in its text field, the player elsewhere on it.
    window().sidebarOutlineView->selectRow(1);
    RVWebView& view = *m_pages->webView();
    ASSERT_TRUE(
        eventually([&] { return view.isVisible() && view.isOwnOrigin(view.url()); }, 15'000));
    ASSERT_TRUE(eventually(
        [&] {
            return evaluate(view.page(), QStringLiteral("document.readyState")).toString() ==
                   u"complete";
        },
        15'000));
    evaluate(view.page(), QStringLiteral("var f = document.createElement('input'); f.id = 'typed';"
                                         "document.body.prepend(f); f.focus(); true"));
    view.setFocus();
    // Typing goes to the field once the page has told the view that a field has the focus.
    ASSERT_TRUE(eventually(
        [&] {
            return view.focusProxy()->hasFocus() &&
                   view.focusProxy()->inputMethodQuery(Qt::ImEnabled).toBool();
        },
        5000));
    QTest::keyClick(view.focusProxy(), Qt::Key_A);
    QTest::keyClick(view.focusProxy(), Qt::Key_Space);
    QTest::keyClick(view.focusProxy(), Qt::Key_B);
    EXPECT_TRUE(eventually(
        [&] {
            return evaluate(view.page(), QStringLiteral("document.getElementById('typed').value"))
                       .toString() == u"a b";
        },
        5000));
    EXPECT_EQ(pressed.count(), beforePage);

    // Elsewhere on the page Space is the page's too: it presses the page's focused button.
    evaluate(view.page(),
             QStringLiteral("var b = document.createElement('button'); b.id = 'pressable';"
                            "b.textContent = 'x'; b.onclick = () => { b.dataset.pressed = 1; };"
                            "document.body.prepend(b); b.focus(); true"));
    ASSERT_TRUE(eventually(
        [&] { return !view.focusProxy()->inputMethodQuery(Qt::ImEnabled).toBool(); }, 5000));
    QTest::keyClick(view.focusProxy(), Qt::Key_Space);
    EXPECT_TRUE(eventually(
        [&] {
            return evaluate(view.page(),
                            QStringLiteral("document.getElementById('pressable').dataset.pressed"))
                       .toString() == u"1";
        },
        5000));
    EXPECT_EQ(pressed.count(), beforePage);

    // With nothing focused on it, the page scrolls with Space, as in a browser. A window
    // shortcut would have run before the page saw the key.
    evaluate(view.page(), QStringLiteral("window.spaces = 0; document.activeElement.blur();"
                                         "document.addEventListener('keyup', e => {"
                                         " if (e.key === ' ') ++window.spaces; }, true); true"));
    QTest::keyClick(view.focusProxy(), Qt::Key_Space);
    ASSERT_TRUE(eventually(
        [&] { return evaluate(view.page(), QStringLiteral("window.spaces")).toInt() == 1; }, 5000));
    EXPECT_EQ(pressed.count(), beforePage);
}

TEST(WindowPlace, AWindowComesBackWhereItWasLeft) {
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("vesk.conf")));
    const QRect left(43, 31, 520, 380);
    {
        QWidget first;
        first.resize(300, 200);
        WindowPlace place(first, preferences, QStringLiteral("Place"));
        first.show();
        first.setGeometry(left);
        ASSERT_TRUE(eventually([&] { return first.geometry() == left; }, 2000));
    }  // quitting with the window open
    ASSERT_TRUE(preferences.contains(QStringLiteral("Place")));

    QWidget second;
    second.resize(300, 200);
    WindowPlace place(second, preferences, QStringLiteral("Place"));
    second.show();
    EXPECT_EQ(second.geometry(), left);

    second.setGeometry(QRect(60, 50, 400, 300));
    ASSERT_TRUE(eventually([&] { return second.width() == 400; }, 2000));
    second.close();  // closing writes it too
    QWidget third;
    WindowPlace again(third, preferences, QStringLiteral("Place"));
    third.show();
    EXPECT_EQ(third.geometry(), QRect(60, 50, 400, 300));
}

TEST_F(WindowInput, TheMainWindowKeepsItsPlaceInThePreferences) {
    Preferences& preferences = m_wiring->config().preferences();
    EXPECT_FALSE(preferences.contains(QStringLiteral("MainWindowGeometry")));
    const QSize size(1010, 700);
    window().resize(size);
    ASSERT_TRUE(eventually([&] { return window().size() == size; }, 2000));
    m_controller.reset();  // the application quits
    ASSERT_TRUE(preferences.contains(QStringLiteral("MainWindowGeometry")));

    QWidget stored;
    stored.restoreGeometry(preferences.value(QStringLiteral("MainWindowGeometry")).toByteArray());
    Wiring& w = *m_wiring;
    RVMainWindowController::Environment environment{&w.config(),    &w.queue(),       &w.player(),
                                                    &w.downloads(), &w.users(),       &w.login(),
                                                    m_pages.get(),  &w.registration()};
    m_controller = std::make_unique<RVMainWindowController>(std::move(environment));
    m_controller->initMainWindowInfo();
    m_controller->showWindow();
    EXPECT_EQ(window().geometry(), stored.geometry());
    EXPECT_NE(window().size(), QSize(1180, 760));
}

TEST_F(WindowInput, AClickOnThePlayBarWhilePausedShowsWherePlaybackResumes) {
    RVPlayer& player = m_wiring->player();
    ControlBar& bar = *window().bottomBarView;
    RVSlider& slider = *bar.sldPlayTime;
    auto clickAt = [&](double fraction) {
        const double inset = 9;  // the play bar's knob radius
        const int x = int(inset + fraction * (slider.width() - 2 * inset));
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider.height() / 2));
    };
    const HttpResult fault =
        Http::post(service().baseUrl() + QStringLiteral("__control/faults"),
                   R"({"path": "files/albums/1004/02.flac", "throttle": 500000, "count": 1})",
                   "application/json");
    ASSERT_EQ(fault.status, 200);
    m_wiring->queue().setListArrayWithArray(
        albumTracks(service().baseUrl(), 1004, m_wiring->config().downloadMusicPath()));
    player.playItemIndex(1, true);  // 3.8 s at 24/192, about 2.2 MB: 4 s to download
    ASSERT_TRUE(
        eventually([&] { return player.isPlaying() && player.totalTime.get() == 3; }, 10'000));
    bar.btnPlay->click();
    ASSERT_FALSE(player.bIsPlaying.get());
    ASSERT_LT(player.progress.get(), 0.6);
    const QString before = bar.txtCurrentTime->text();

    // Beyond what is on disk: refused, and the knob goes back to where playback stands.
    clickAt(0.9);
    EXPECT_LT(slider.currentValue(), 0.5F);
    EXPECT_EQ(bar.txtCurrentTime->text(), before);

    // Inside it: the time and the knob show the new place at once, and playback resumes there.
    ASSERT_TRUE(eventually([&] { return player.progress.get() > 0.8; }, 15'000));
    clickAt(0.75);  // 2.25 s
    EXPECT_EQ(bar.txtCurrentTime->text(), QStringLiteral("00:02/00:03"));
    EXPECT_FLOAT_EQ(slider.currentValue(), 2.0F / 3.0F);
    bar.btnPlay->click();
    ASSERT_TRUE(player.bIsPlaying.get());
    ASSERT_TRUE(eventually([&] { return player.currentPlaybackTime() > 2.2; }, 3000));
    EXPECT_LT(player.currentPlaybackTime(), 3.2);
}

}  // namespace
