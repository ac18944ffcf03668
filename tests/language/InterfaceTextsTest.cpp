// The window's texts in the language the locale chose: under an English
// locale no widget, action, tooltip, accessible name, placeholder, list or
// combo item, window title or alert shows a Chinese character, and no shown
// one-line label or button is narrower than its English; under the C locale
// the Chinese source texts show.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "MainWindowFixture.h"
#include "Playback/TrackFailure.h"
#include "UI/Account/LoginView.h"
#include "UI/Account/RVLoginWindowController.h"
#include "UI/Account/RVRuvoRegisteredView.h"
#include "UI/ControlBar.h"
#include "UI/Downloads/RVDownloadViewController.h"
#include "UI/FirstDownloadNotice.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/PlaybackFeedback.h"
#include "UI/PlaybackNotice.h"
#include "UI/RVMainWindow.h"
#include "UI/RVSelectTableView.h"
#include "UI/Settings/RVSettingViewController.h"
#include "UI/Widgets/RVButton.h"

namespace {

// Han characters and the CJK and full-width punctuation that comes with them.
bool hasChinese(const QString& text) {
    static const QRegularExpression chinese(QStringLiteral(
        "[\\x{3000}-\\x{303f}\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(chinese);
}

// Every text `root` and what it holds show a person, each named by where it is.
QStringList textsOf(const QWidget& root) {
    QStringList texts;
    const auto add = [&texts](const QObject& where, const char* what, const QString& text) {
        if (!text.isEmpty())
            texts << QStringLiteral("%1 %2 %3: %4")
                         .arg(QString::fromLatin1(where.metaObject()->className()),
                              where.objectName(), QString::fromLatin1(what), text);
    };
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) widgets << child;
    for (const QWidget* widget : widgets) {
        add(*widget, "window title", widget->windowTitle());
        add(*widget, "tooltip", widget->toolTip());
        add(*widget, "accessible name", widget->accessibleName());
        add(*widget, "accessible description", widget->accessibleDescription());
        if (auto* label = qobject_cast<const QLabel*>(widget)) add(*label, "text", label->text());
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            add(*button, "text", button->text());
        if (auto* field = qobject_cast<const QLineEdit*>(widget))
            add(*field, "placeholder", field->placeholderText());
        if (auto* combo = qobject_cast<const QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i) add(*combo, "item", combo->itemText(i));
        if (auto* list = qobject_cast<const QListWidget*>(widget))
            for (int i = 0; i < list->count(); ++i) add(*list, "item", list->item(i)->text());
        if (auto* menu = qobject_cast<const QMenu*>(widget)) add(*menu, "title", menu->title());
        for (const QAction* action : widget->actions()) {
            add(*action, "action", action->text());
            add(*action, "action tooltip",
                action->text() == action->toolTip() ? QString() : action->toolTip());
        }
    }
    return texts;
}

// Fails the test with each of `texts` that shows a Chinese character.
void expectEnglish(const QStringList& texts, const QString& where) {
    QStringList found;
    for (const QString& text : texts)
        if (hasChinese(text)) found << text;
    EXPECT_TRUE(found.isEmpty()) << qPrintable(where) << " shows Chinese:\n"
                                 << qPrintable(found.join(u'\n'));
}

// The shown labels and buttons of `root` given less room than their text
// needs: a one-line text its width, a wrapped text its height.
QStringList cutTexts(const QWidget& root) {
    QStringList cut;
    const auto report = [&cut](const QWidget& widget, const QString& text, int needs, int has) {
        // A pixel or two under the need is rounding, not a cut letter.
        if (!text.isEmpty() && needs > has + 2)
            cut << QStringLiteral("%1 \"%2\": needs %3, has %4")
                       .arg(QString::fromLatin1(widget.metaObject()->className()), text)
                       .arg(needs)
                       .arg(has);
    };
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            report(*button, button->text(), button->sizeHint().width(), button->width());
        auto* label = qobject_cast<const QLabel*>(widget);
        if (label != nullptr && !label->wordWrap())
            report(*label, label->text(), label->sizeHint().width(), label->width());
        if (label != nullptr && label->wordWrap())
            report(*label, label->text(), label->heightForWidth(label->width()), label->height());
    }
    return cut;
}

// Once the layouts have settled, nothing in `root` is cut off.
void expectUncut(const QWidget& root, const QString& where) {
    QStringList cut;
    eventually([&] { return (cut = cutTexts(root)).isEmpty(); }, 3000);
    EXPECT_TRUE(cut.isEmpty()) << qPrintable(where) << " cuts texts off:\n"
                               << qPrintable(cut.join(u'\n'));
}

QStringList alertTexts(const QList<AlertRequest>& asked) {
    QStringList texts;
    for (const AlertRequest& request : asked)
        texts << request.message << request.informativeText << request.buttons;
    return texts;
}

// The texts of the menu `open` pops up, read while it is open and then closed.
QStringList popupTexts(const std::function<void()>& open) {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) return;
        texts = textsOf(*popup);
        popup->close();
    });
    open();
    return texts;
}

class EnglishInterface : public MainWindowFixture {
protected:
    RVMainWindow& window() { return m_controller->window(); }
};

TEST_F(EnglishInterface, SignInFormsSayEverythingInEnglish) {
    RVLoginWindowController& signIn = *m_controller->signInWindow();
    ASSERT_TRUE(signIn.isVisible());  // nobody signed in
    for (LoginView view : {LoginView::Choice, LoginView::OwnAccount, LoginView::Registration}) {
        signIn.setwindowFrameWithLoginType(view);
        expectEnglish(textsOf(window()), QStringLiteral("the sign-in view %1").arg(int(view)));
        expectUncut(signIn, QStringLiteral("the sign-in view %1").arg(int(view)));
    }
    // A validation message of the registration form.
    RVRuvoRegisteredView& form = *signIn.ruvoRegisteredView;
    QTest::keyClicks(form.txtNumber, QStringLiteral("13812345678"));
    QTest::keyClicks(form.txtName, QStringLiteral("a"));
    form.registeredAndLogIn();
    EXPECT_FALSE(form.txtError->text().isEmpty());
    EXPECT_FALSE(hasChinese(form.txtError->text())) << qPrintable(form.txtError->text());
    EXPECT_EQ(window().txtUserName->text(), QStringLiteral("Not signed in"));
}

TEST_F(EnglishInterface, WindowMenusSettingsCacheAndPlayQueueSayEverythingInEnglish) {
    signIn();
    RVMainWindow& shown = window();
    ASSERT_TRUE(eventually([&] { return !m_controller->signInWindow()->isVisible(); }, 10000));
    expectEnglish(textsOf(shown), QStringLiteral("the main window"));
    expectUncut(shown, QStringLiteral("the main window"));
    EXPECT_EQ(shown.btnReload->toolTip(), QStringLiteral("Reload page"));
    EXPECT_EQ(shown.sidebarOutlineView->item(RVSelectTableView::kCacheRow)->text(),
              QStringLiteral("Cache"));
    EXPECT_EQ(shown.bottomBarView->btnPlayMode->toolTip(), QStringLiteral("In order"));

    const QStringList userMenu = popupTexts([&] { m_controller->logInOut(); });
    EXPECT_TRUE(userMenu.join(u'\n').contains(QStringLiteral("Sign out")))
        << qPrintable(userMenu.join(u'\n'));
    expectEnglish(userMenu, QStringLiteral("the user menu"));

    m_controller->preferencesSetting();
    RVSettingViewController& settings = *m_controller->settingsView();
    expectEnglish(textsOf(settings), QStringLiteral("the settings"));
    expectUncut(settings, QStringLiteral("the settings"));
    EXPECT_EQ(settings.comboBoxDonloadThread->itemText(0), QStringLiteral("1 track"));
    EXPECT_EQ(settings.comboBoxDonloadThread->itemText(1), QStringLiteral("2 tracks"));
    settings.clearPlayCache();
    ASSERT_FALSE(m_alerts.asked.isEmpty());
    expectEnglish(alertTexts(m_alerts.asked), QStringLiteral("the message box"));

    shown.sidebarOutlineView->selectRow(RVSelectTableView::kCacheRow);
    RVDownloadViewController& cache = *m_controller->cacheView();
    for (int segment : {0, 1}) {
        cache.selectChange(segment);
        expectEnglish(textsOf(cache), QStringLiteral("the cache page's list %1").arg(segment));
        expectUncut(cache, QStringLiteral("the cache page's list %1").arg(segment));
    }

    m_controller->showPlayListPopover();
    RVPopoverSongListView& popover = *m_controller->popover();
    EXPECT_TRUE(popover.isVisible());
    expectEnglish(textsOf(popover), QStringLiteral("the play queue"));
    expectUncut(popover, QStringLiteral("the play queue"));
    popover.hide();

    // The playback notice with a failure and the stop it led to, as the player words them.
    PlaybackNotice& notice = *m_controller->playbackNotice();
    notice.showMessage(
        PlaybackFeedback::failureText(
            QStringLiteral("Departure"), TrackFailure::words(TrackFailure::Kind::Output),
            QStringLiteral("cannot open ALSA device hw:29,0: No such file or directory")) +
            u'\n' +
            QCoreApplication::translate("RVPlayer",
                                        "播放已停止：音频输出不可用，请在“设置”中检查声音输出"),
        true);
    expectEnglish(textsOf(notice), QStringLiteral("the playback notice"));
    expectUncut(notice, QStringLiteral("the playback notice"));
    notice.hide();

    // The notice over the window after the first track goes to the cache.
    auto* firstCache = shown.findChild<FirstDownloadNotice*>();
    ASSERT_NE(firstCache, nullptr);
    firstCache->setWindowShow(true);
    expectUncut(*firstCache, QStringLiteral("the first cache notice"));
    firstCache->setWindowShow(false);
}

class SourceInterface : public MainWindowFixture {};

TEST_F(SourceInterface, TheCLocaleShowsTheChineseSourceTexts) {
    RVMainWindow& window = m_controller->window();
    EXPECT_EQ(window.txtUserName->text(), QStringLiteral("未登录"));
    EXPECT_EQ(window.btnReload->toolTip(), QStringLiteral("刷新页面"));
    EXPECT_EQ(window.sidebarOutlineView->item(RVSelectTableView::kCacheRow)->text(),
              QStringLiteral("缓存管理"));
    EXPECT_EQ(window.bottomBarView->btnPlayMode->toolTip(), QStringLiteral("顺序播放"));
    m_controller->preferencesSetting();
    EXPECT_EQ(m_controller->settingsView()->comboBoxDonloadThread->itemText(1),
              QStringLiteral("2 首"));
}

}  // namespace
