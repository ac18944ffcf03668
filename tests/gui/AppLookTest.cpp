// The application's one dark look, drawn offscreen: the pieces the window
// does not paint itself (message boxes, menus, drop-down pop-ups, scroll
// bars, tool tips) are dark to their edges, check boxes show a check mark
// and radio buttons their choice, and the sign-in box's texts fit.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>

#include "MainWindowFixture.h"
#include "UI/Account/LoginView.h"
#include "UI/Account/RVLoginWindowController.h"
#include "UI/Account/RVRuvoLoginView.h"
#include "UI/Account/RVRuvoRegisteredView.h"
#include "UI/AppStyle.h"
#include "UI/RVMainWindow.h"
#include "UI/Settings/RVSettingViewController.h"
#include "UI/WidgetAlerts.h"

namespace {

// The most common colour of `image` inside `area` (the piece's ground).
QColor groundOf(const QImage& image, QRect area) {
    // Clipping first keeps pixel() inside the image. An area wholly outside becomes empty, the
    // loops add nothing, and the result is black (most stays 0).
    area &= image.rect();
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    // Only a strictly larger count replaces best, so on a tie the colour met first in the hash's
    // iteration order wins.
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    return QColor(most);
}

// Every picture is converted to RGB32, so pixel() values from different widgets compare in one
// format.
QImage picture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixel counts for one area. No pixel can count as both: an accent pixel's lightness is at most
// (255 + 89) / 2 = 172, below the light threshold of 200.
struct Ink {
    int accent = 0;  // the red of the window's marks
    int light = 0;   // near white: a check mark, a dot
};

// The area is not clipped here, so it must lie inside the image; callers pass an indicator rect
// within the grabbed button.
Ink inkIn(const QImage& image, const QRect& area) {
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 170 && c.green() < 90 && c.blue() < 100) ++ink.accent;
            if (c.lightness() > 200) ++ink.light;
        }
    return ink;
}

// The indicator of a check box or radio button, in its own coordinates.
QRect indicatorOf(QAbstractButton& button, QStyle::SubElement element) {
    // initFrom copies the button's rect, state and palette, so the style places the indicator
    // where it would for this button.
    QStyleOptionButton option;
    option.initFrom(&button);
    return button.style()->subElementRect(element, &option, &button);
}

// Runs `look` on a modal alert through the window's seam while it waits, then answers it.
void whileAlertShows(const AlertRequest& request, const std::function<void(QWidget&)>& look) {
    QWidget parent;
    parent.resize(960, 620);
    parent.show();
    WidgetAlerts alerts;
    alerts.setParentWindow(&parent);
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        look(*box);
        box->findChildren<QPushButton*>().constLast()->click();
    });
    alerts.ask(request);
}

// Stays a null image when no modal box appeared, which the caller's isNull check catches.
QImage alertPicture(const AlertRequest& request) {
    QImage shot;
    whileAlertShows(request, [&](QWidget& box) { shot = picture(box); });
    return shot;
}

// The lines `label` shows its text in, at its width.
QStringList linesOf(const QLabel& label) {
    // Word wrap is redone with the label's font at its contents width. The result is each line's
    // slice of the text, which shows where the breaks fall.
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines << label.text().mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// A named way to build one piece, grab it and return its picture; an empty picture means the piece
// never showed.
struct Piece {
    const char* name;
    std::function<QImage()> draw;
};

}  // namespace

// Each lambda builds, shows, grabs and closes its own piece. The loop then needs a dark ground
// over the whole picture and along each two-pixel strip at its edges.
TEST(AppLook, ThePlatformPiecesAreDarkToTheirEdges) {
    const Piece pieces[] = {
        {"message box",
         [] {
             return alertPicture({QStringLiteral("清除播放缓存"),
                                  QStringLiteral("播放时留下的临时文件将被删除。"),
                                  {QStringLiteral("清除"), QStringLiteral("取消")}});
         }},
        {"menu",
         [] {
             QMenu menu;
             menu.addAction(QStringLiteral("设置"));
             menu.addAction(QStringLiteral("退出登录"));
             // popup() shows the menu at a screen point, so the grab paints it as it appears and
             // not as a hidden widget.
             menu.popup(QPoint(40, 40));
             QImage shot = picture(menu);
             menu.close();
             return shot;
         }},
        {"combo pop-up",
         [] {
             QWidget window;
             auto* combo = new QComboBox(&window);
             for (int tracks = 1; tracks <= 5; ++tracks)
                 combo->addItem(QStringLiteral("%1 首").arg(tracks));
             window.show();
             combo->showPopup();
             // The drop-down list lives in a top-level window of its own, so that window is
             // grabbed, frame and margins included.
             QImage shot = picture(*combo->view()->window());
             combo->hidePopup();
             return shot;
         }},
        {"scroll bar",
         [] {
             QScrollArea area;
             auto* tall = new QWidget;
             // A 2000-pixel-tall child in a 300-pixel area gives the vertical bar a range, so it
             // shows with a handle.
             tall->setMinimumSize(200, 2000);
             area.setWidget(tall);
             area.resize(300, 300);
             area.show();
             return picture(*area.verticalScrollBar());
         }},
        {"tool tip",
         [] {
             QWidget anchor;
             anchor.show();
             QToolTip::showText(QPoint(60, 60), QStringLiteral("显示上一页"), &anchor);
             QImage shot;
             // The tool tip's label class is private to Qt, so it is found by class name among the
             // top-level widgets. If none is visible, the shot stays null and the test fails.
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (top->inherits("QTipLabel") && top->isVisible()) shot = picture(*top);
             QToolTip::hideText();
             return shot;
         }},
    };
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.name);
        const QImage shot = piece.draw();
        ASSERT_FALSE(shot.isNull());
        // Lightness runs from 0 to 255. The whole ground must stay under 70 and each edge strip
        // under 100.
        EXPECT_LT(groundOf(shot, shot.rect()).lightness(), 70);
        // No light strip along any edge (the pop-ups' frames and margins).
        const int w = shot.width();
        const int h = shot.height();
        // Top, bottom, left and right strips, each two pixels thick; for a 100×40 shot the bottom
        // one is QRect(0, 38, 100, 2).
        for (const QRect& edge :
             {QRect(0, 0, w, 2), QRect(0, h - 2, w, 2), QRect(0, 0, 2, h), QRect(w - 2, 0, 2, h)})
            EXPECT_LT(groundOf(shot, edge).lightness(), 100)
                << edge.x() << "," << edge.y() << " " << edge.width() << "x" << edge.height();
    }
}

TEST(AppLook, EveryPictureTheStyleNamesIsBundled) {
    // Captures everything between "url(" and the first ")" and loads it as an image path; a name
    // that no bundled resource answers loads as a null image.
    const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
    int named = 0;
    for (const QRegularExpressionMatch& match : url.globalMatch(AppStyle::styleSheet())) {
        ++named;
        EXPECT_FALSE(QImage(match.captured(1)).isNull()) << qPrintable(match.captured(1));
    }
    EXPECT_GE(named, 4);  // the check mark, the radio dot and two arrows
}

TEST(AppLook, AlertTextsBreakBetweenClausesOnly) {
    const AlertRequest alerts[] = {
        {QStringLiteral("无法记住密码"),
         QStringLiteral("这台电脑没有可用的系统密钥环，vesk 不会保存你的密码。"
                        "下次启动时将用当前会话自动登录，会话失效后请重新登录。"),
         {QStringLiteral("我知道了")}},
        {QStringLiteral("删除歌曲"),
         QStringLiteral("还未缓存完毕，确定要删除任务吗？"),
         {QStringLiteral("是"), QStringLiteral("否")}},
        {QStringLiteral("清除播放缓存"),
         QStringLiteral(
             "播放时留下的临时文件将被删除（正在播放的歌曲除外），缓存管理里的歌曲不受影响。"),
         {QStringLiteral("清除"), QStringLiteral("取消")}},
        {QStringLiteral("网络断开连接"),
         QStringLiteral("你好像已经与网络断开连接。"),
         {QStringLiteral("我知道了")}},
    };
    for (const AlertRequest& request : alerts) {
        SCOPED_TRACE(qPrintable(request.message));
        QStringList lines;
        QString shown;
        int width = 0;
        whileAlertShows(request, [&](QWidget& box) {
            // The informative text is found by its QMessageBox object name. If it is missing,
            // lines stay empty and the assertion below fails.
            auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            if (text == nullptr) return;
            lines = linesOf(*text);
            shown = text->text();
            width = text->width();
        });
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_GE(width, 300);  // lines long enough to read, not a narrow column
        // Word joiners (U+2060) are dropped before comparing, so the alert may add them to steer
        // line breaks but may change nothing else.
        EXPECT_EQ(shown.remove(QChar(0x2060)), request.informativeText);  // nothing else added
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            // A line ends after punctuation or a space, or the next opens a bracket.
            const QChar last = lines[i].remove(QChar(0x2060)).back();
            const QChar next = lines[i + 1].front();
            EXPECT_TRUE(!last.isLetterOrNumber() || next.category() == QChar::Punctuation_Open)
                << qPrintable(lines[i]) << " | " << qPrintable(lines[i + 1]);
        }
    }
}

// Adds nothing; it gives these tests the main window and sign-in window that MainWindowFixture
// builds.
class AppLookWindow : public MainWindowFixture {};

TEST_F(AppLookWindow, CheckBoxesShowAMarkAndTheChosenRadioButtonStandsOut) {
    RVLoginWindowController& signIn = *m_controller->signInWindow();
    signIn.setwindowFrameWithLoginType(LoginView::OwnAccount);
    QCheckBox& remember = *signIn.ruvoLoginView->btnSavePassword;
    // The rect is in the button's own coordinates, the same as its grabbed picture's, so it is
    // counted in place.
    const QRect box = indicatorOf(remember, QStyle::SE_CheckBoxIndicator);
    ASSERT_TRUE(box.isValid());
    remember.setChecked(false);
    const Ink off = inkIn(picture(remember), box);
    remember.setChecked(true);
    const Ink on = inkIn(picture(remember), box);
    EXPECT_EQ(off.accent, 0);
    EXPECT_EQ(off.light, 0);
    // With a 16×16 indicator, the checked box needs more than 85 accent pixels; when unchecked it
    // needs none of either kind.
    EXPECT_GT(on.accent, box.width() * box.height() / 3);  // a filled red box …
    EXPECT_GT(on.light, 6);                                // … with a light check mark in it

    RVSettingViewController& settings = *m_controller->settingsView();
    m_controller->preferencesSetting();
    settings.autoCacheButton->setChecked(true);
    const QRect dot = indicatorOf(*settings.autoCacheButton, QStyle::SE_RadioButtonIndicator);
    const Ink chosen = inkIn(picture(*settings.autoCacheButton), dot);
    // The other button is counted inside the chosen button's indicator rect; no red there means it
    // is not drawn as chosen.
    const Ink other = inkIn(picture(*settings.manualCacheButton), dot);
    EXPECT_GT(chosen.accent, dot.width() * dot.height() / 4);
    EXPECT_GT(chosen.light, 2);
    EXPECT_EQ(other.accent, 0);
}

TEST_F(AppLookWindow, TheSignInBoxTextsFitTheirPlaces) {
    RVLoginWindowController& signIn = *m_controller->signInWindow();
    for (LoginView view : {LoginView::OwnAccount, LoginView::Registration}) {
        signIn.setwindowFrameWithLoginType(view);
        QWidget* form = view == LoginView::OwnAccount
                            ? static_cast<QWidget*>(signIn.ruvoLoginView)
                            : static_cast<QWidget*>(signIn.ruvoRegisteredView);
        // Activating the layout gives every field its final width before its text room is
        // measured.
        form->layout()->activate();
        for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
            SCOPED_TRACE(qPrintable(field->placeholderText()));
            QStyleOptionFrame option;
            option.initFrom(field);
            // The frame width has to be in the option; without it the contents rect would not take
            // the frame off.
            option.lineWidth =
                field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
            const QRect text =
                field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
            const int room = text.width() - 4;  // the field's own margin at both ends
            EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()), room);
        }
    }
    // What a password must hold is in sight, whole, under its field.
    QLabel& rule = *signIn.ruvoRegisteredView->txtPasswordRule;
    EXPECT_TRUE(rule.isVisible());
    // heightForWidth at the label's own width is the height its wrapped text needs, so a shorter
    // label would cut lines off.
    EXPECT_GE(rule.height(), rule.heightForWidth(rule.width()));
    EXPECT_GT(rule.y(), signIn.ruvoRegisteredView->txtPSW->y());
}
