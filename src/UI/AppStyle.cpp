/*
 * Defines the application-wide look as one palette plus one style sheet and installs both through
 * apply(). palette() fills the same roles for the Active, Inactive and Disabled groups from a
 * small set of named colours. styleSheet() styles the standard widgets with the same greys and
 * red, written out as rgb() literals rather than taken from those constants. apply() sets the
 * Fusion style, then the palette, then the sheet; the sheet is set on the application, so each
 * widget's own sheet is combined with it.
 */
#include "AppStyle.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace AppStyle {

namespace {

// The window's colours: its background, the popover's panels, the pressed
// rows, the red accent and the greys of disabled titles.
const QColor kWindow(24, 24, 24);
const QColor kPanel(32, 32, 32);
const QColor kPressed(18, 18, 18);
const QColor kControl(44, 44, 48);
const QColor kText(220, 220, 226);
const QColor kDisabled(133, 133, 137);
// Changing the accent here does not reach the style sheet below, the sign-in dialog's sheet or the
// control bar's progress colour, which repeat 217,47,59 as literals.
const QColor kAccent(217, 47, 59);
const QColor kLink(200, 65, 65);

}  // namespace

QPalette palette() {
    QPalette p;
    // Active and Inactive get identical colours, so windows keep their look when they lose focus;
    // Disabled differs in four roles only: window text, text, button text and highlight.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, kWindow);
        p.setColor(group, QPalette::WindowText, off ? kDisabled : QColor(200, 200, 206));
        p.setColor(group, QPalette::Base, kPanel);
        p.setColor(group, QPalette::AlternateBase, QColor(38, 38, 40));
        p.setColor(group, QPalette::Text, off ? kDisabled : kText);
        p.setColor(group, QPalette::PlaceholderText, QColor(124, 124, 132));
        p.setColor(group, QPalette::Button, kControl);
        p.setColor(group, QPalette::ButtonText, off ? kDisabled : kText);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, off ? QColor(70, 70, 76) : kAccent);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, kControl);
        p.setColor(group, QPalette::ToolTipText, kText);
        p.setColor(group, QPalette::Link, kLink);
        p.setColor(group, QPalette::LinkVisited, kLink);
        p.setColor(group, QPalette::Light, QColor(70, 70, 76));
        p.setColor(group, QPalette::Midlight, QColor(56, 56, 60));
        p.setColor(group, QPalette::Mid, QColor(40, 40, 44));
        // Fusion draws its frames, bevels and pressed shades from Light, Midlight, Mid, Dark and
        // Shadow, so these set the depth of unstyled controls.
        p.setColor(group, QPalette::Dark, kPressed);
        p.setColor(group, QPalette::Shadow, QColor(8, 8, 8));
    }
    return p;
}

// Rules are grouped by widget kind; selectors with an object name, such as #playbackNotice, affect
// only widgets given that name.
QString styleSheet() {
    return QStringLiteral(
        // Tool tips (a border is needed for the background to be drawn).
        "QToolTip { color: rgb(220,220,226); background: rgb(44,44,48);"
        " border: 1px solid rgb(64,64,70); padding: 3px 6px; }"
        // Message boxes: the alerts' dialogs.
        "QMessageBox { background: rgb(32,32,32); }"
        "QMessageBox QLabel { color: rgb(200,200,206); }"
        "QMessageBox QLabel#qt_msgbox_informativelabel { min-width: 300px; }"
        "QMessageBox QLabel#qt_msgbox_label { color: rgb(236,236,240); font-weight: 600; }"
        "QMessageBox QPushButton { background: rgb(48,48,52); color: rgb(230,230,234);"
        " border: 1px solid rgb(64,64,70); border-radius: 4px; padding: 5px 16px; min-width: 64px; "
        "}"
        "QMessageBox QPushButton:hover { background: rgb(58,58,62); }"
        "QMessageBox QPushButton:default { background: rgb(217,47,59); border-color: "
        "rgb(217,47,59);"
        " color: white; }"
        "QMessageBox QPushButton:default:hover { background: rgb(230,64,74); }"
        // The menu bar, the user menu, context menus.
        "QMenuBar { background: rgb(24,24,24); color: rgb(170,170,176);"
        " border-bottom: 1px solid rgb(11,11,11); }"
        "QMenuBar::item { padding: 4px 10px; background: transparent; }"
        "QMenuBar::item:selected { background: rgb(40,40,44); color: white; }"
        "QMenu { background: rgb(32,32,32); color: rgb(210,210,214); border: 1px solid "
        "rgb(52,52,56);"
        " padding: 4px 0; }"
        "QMenu::item { padding: 5px 26px 5px 24px; background: transparent; }"
        "QMenu::item:selected { background: rgb(217,47,59); color: white; }"
        "QMenu::item:disabled { color: rgb(100,100,106); }"
        "QMenu::separator { height: 1px; background: rgb(50,50,54); margin: 4px 8px; }"
        "QMenu::indicator { width: 12px; height: 12px; left: 7px; }"
        "QMenu::indicator:checked { image: url(:/images/check_mark.svg); }"
        "QMenu::right-arrow { image: url(:/images/menu_arrow.svg); width: 10px; height: 10px; }"
        // Drop-down lists and their pop-ups.
        "QComboBox { background: rgb(44,44,48); color: rgb(230,230,234); border: 1px solid "
        "rgb(60,60,66);"
        " border-radius: 4px; padding: 4px 10px; }"
        "QComboBox:hover { border-color: rgb(86,86,92); }"
        "QComboBox:focus { border-color: rgb(217,47,59); }"
        "QComboBox:disabled { color: rgb(110,110,116); }"
        "QComboBox::drop-down { border: none; width: 22px; }"
        "QComboBox::down-arrow { image: url(:/images/combo_arrow.svg); width: 10px; height: 10px; }"
        "QComboBox QAbstractItemView { background: rgb(44,44,48); color: rgb(230,230,234);"
        " border: 1px solid rgb(60,60,66); outline: none; padding: 2px;"
        " selection-background-color: rgb(217,47,59); selection-color: white; }"
        // Scroll bars: a thin handle, no arrows, the area's own background.
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"
        "QScrollBar::handle { background: rgb(70,70,74); border-radius: 3px; margin: 2px; }"
        "QScrollBar::handle:hover { background: rgb(96,96,100); }"
        "QScrollBar::handle:vertical { min-height: 30px; }"
        "QScrollBar::handle:horizontal { min-width: 30px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none;"
        " background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
        // Check boxes with a check mark, radio buttons with a dot.
        "QCheckBox, QRadioButton { spacing: 6px; }"
        "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid rgb(96,96,102);"
        " border-radius: 3px; background: rgb(40,40,44); }"
        "QRadioButton::indicator { width: 14px; height: 14px; border: 1px solid rgb(96,96,102);"
        " border-radius: 8px; background: rgb(40,40,44); }"
        "QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: "
        "rgb(150,150,156); }"
        "QCheckBox::indicator:checked { background: rgb(217,47,59); border-color: rgb(217,47,59);"
        " image: url(:/images/check_mark.svg); }"
        "QRadioButton::indicator:checked { background: rgb(217,47,59); border-color: "
        "rgb(217,47,59);"
        " image: url(:/images/radio_dot.svg); }"
        "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {"
        " border-color: rgb(64,64,70); background: rgb(34,34,36); }"
        "QCheckBox::indicator:checked:disabled, QRadioButton::indicator:checked:disabled {"
        " background: rgb(110,52,56); border-color: rgb(110,52,56); }"
        // The window's playback notice: a raised panel with a red edge.
        "#playbackNotice { background: rgb(44,44,48); border: 1px solid rgb(70,70,76);"
        " border-left: 3px solid rgb(217,47,59); border-radius: 6px; }"
        "#playbackNotice QLabel { color: rgb(230,230,234); background: transparent; }"
        "#playbackNotice QLabel#noticeMark { background: rgb(217,47,59); color: white;"
        " border-radius: 11px; font-weight: bold; }"
        "#playbackNotice QToolButton { color: rgb(160,160,166); border: none;"
        " background: transparent; font-size: 15px; }"
        "#playbackNotice QToolButton:hover { color: rgb(240,240,244); }");
}

void apply(QApplication& app) {
    // One drawing style on every desktop, so the palette and sheet look the same everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Qt resets the application palette when the style changes, so the palette is set after
    // setStyle; the sheet comes last and is drawn on top of both.
    QApplication::setPalette(palette());
    app.setStyleSheet(styleSheet());
}

}  // namespace AppStyle
