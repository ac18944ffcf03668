/*
 * Builds the shared look and the small widgets of the sign-in forms. One style sheet chooses looks
 * by object name ("error", "hint", "link", "action", "choice"), and the factory functions give new
 * widgets those names, so the sheet set on a view styles every widget made here. Each widget is
 * created with the given parent, which owns it. The page helpers build web addresses from the
 * config's "webhost" entry, and opensInBrowser ties a link button to one of them.
 */
#include "AccountFormLook.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "Account/InputFormatters.h"
#include "Common/RVConfig.h"

namespace AccountFormLook {

// The rules with a "#name" selector apply only to widgets whose object name matches, so a plain
// QPushButton keeps the default look; makeAction, makeLink, makeErrorLine and LoginChoiceView's
// registration button set the names these rules expect.
QString styleSheet() {
    return QStringLiteral(
        "QLabel { color: rgb(200,200,206); }"
        "QLabel#error { color: rgb(236,96,96); }"
        "QLabel#hint { color: rgb(124,124,132); }"
        "QLineEdit { background: rgb(40,40,44); color: white; border: 1px solid rgb(60,60,66);"
        " border-radius: 4px; padding: 8px; selection-background-color: rgb(217,47,59); }"
        "QLineEdit:focus { border-color: rgb(217,47,59); }"
        "QPushButton#action { background: rgb(217,47,59); color: white; border: none;"
        " border-radius: 4px; padding: 9px; }"
        "QPushButton#action:hover { background: rgb(230,64,74); }"
        "QPushButton#action:disabled { background: rgb(70,70,76); color: rgb(140,140,146); }"
        "QPushButton#link { background: transparent; color: rgb(140,140,148); border: none;"
        " padding: 2px; }"
        "QPushButton#link:hover { color: white; }"
        "QPushButton#link:focus { color: white; text-decoration: underline; }"
        "QPushButton#action:focus { border: 1px solid white; }"
        "QPushButton#choice:focus { border-color: rgb(217,47,59); }"
        "QPushButton#choice { background: rgb(40,40,44); color: rgb(220,220,226);"
        " border: 1px solid rgb(60,60,66); border-radius: 4px; padding: 9px; }"
        "QPushButton#choice:hover { border-color: rgb(217,47,59); color: white; }"
        "QCheckBox { color: rgb(160,160,168); }");
}

QLabel* makeTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    QFont font = title->font();
    // Scales the label's current size rather than setting a fixed one, e.g. a 9 pt default becomes
    // 12.15 pt. The label's own style sheet colour below takes precedence over the sheet's general
    // QLabel colour.
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: rgb(232,232,236);"));
    return title;
}

QPushButton* makeLink(const QString& text, QWidget* parent) {
    auto* link = new QPushButton(text, parent);
    link->setObjectName(QStringLiteral("link"));
    link->setCursor(Qt::PointingHandCursor);
    // Tab focus only, so clicking a link does not pull focus away from the field being typed in.
    link->setFocusPolicy(Qt::TabFocus);
    return link;
}

QPushButton* makeAction(const QString& text, QWidget* parent) {
    auto* action = new QPushButton(text, parent);
    action->setObjectName(QStringLiteral("action"));
    action->setCursor(Qt::PointingHandCursor);
    return action;
}

QLineEdit* makeField(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);  // the hint names the field for screen readers
    return field;
}

QLineEdit* makePasswordField(const QString& placeholder, QWidget* parent) {
    QLineEdit* field = makeField(placeholder, parent);
    field->setEchoMode(QLineEdit::Password);
    // Runs on every change, including the change made by setText itself; the second pass finds the
    // text already filtered and stops, so the loop ends after one extra round.
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& typed) {
        const QString kept = filterPassword(typed);
        if (kept != typed) field->setText(kept);  // setText leaves the caret at the end
    });
    return field;
}

QLabel* makeErrorLine(QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("error"));
    line->setWordWrap(true);
    line->hide();
    return line;
}

// Sets the text before showing, so the line never appears with stale text; the tooltip carries the
// same message.
void showError(QLabel* line, const QString& text) {
    line->setText(text);
    line->setToolTip(text);
    line->show();
}

QString passwordResetPage(const RVConfig& config) {
    // The path is appended with no separator, so the host value must already end in a slash for
    // the result to be a well-formed address.
    return config.serviceHost(QStringLiteral("webhost")) + QStringLiteral("US_NEW/jsp/findPwd.jsp");
}

namespace {

// The terms and privacy pages are read over https only.
QString securePage(const RVConfig& config, const QString& path) {
    QUrl host(config.serviceHost(QStringLiteral("webhost")));
    host.setScheme(QStringLiteral("https"));
    return host.toString() + path;
}

}  // namespace

QString termsPage(const RVConfig& config) {
    return securePage(config, QStringLiteral("regterm.html"));
}

QString privacyPage(const RVConfig& config) {
    return securePage(config, QStringLiteral("webterm.html"));
}

// The address is captured by value, and the link is the connection's context object, so the
// connection ends when the link is destroyed.
void opensInBrowser(QPushButton* link, const QString& address) {
    QObject::connect(link, &QPushButton::clicked, link,
                     [address] { QDesktopServices::openUrl(QUrl(address)); });
}

}  // namespace AccountFormLook
