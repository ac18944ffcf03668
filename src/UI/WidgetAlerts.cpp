/*
 * Answers an alert request with a modal QMessageBox over the parent window and returns the index
 * of the button pressed. Both texts first pass through breaksBetweenClauses, which glues
 * neighbouring letters and digits together with word joiners.
 */
#include "WidgetAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Chinese text may break between any two characters, which splits words
// ("缓存管|理"); joined letters break only at punctuation and spaces.
QString breaksBetweenClauses(const QString& text) {
    static const QChar kWordJoiner(0x2060);
    QString joined;
    joined.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A word joiner goes between any two neighbouring letters or digits: "缓存" becomes 缓,
        // joiner, 存, while "a, b" gains none.
        if (i > 0 && text[i - 1].isLetterOrNumber() && text[i].isLetterOrNumber())
            joined += kWordJoiner;
        joined += text[i];
    }
    return joined;
}

}  // namespace

int WidgetAlerts::ask(const AlertRequest& request) {
    QMessageBox box(m_parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(breaksBetweenClauses(request.message));
    box.setInformativeText(breaksBetweenClauses(request.informativeText));
    QList<QPushButton*> buttons;
    for (const QString& title : request.buttons)
        buttons << box.addButton(title, QMessageBox::AcceptRole);
    if (!buttons.isEmpty()) {
        box.setDefaultButton(buttons.first());
        box.setEscapeButton(buttons.last());
    }
    box.exec();
    // indexOf gives -1 when the clicked button is not among them, as with a request that has no
    // buttons.
    return int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}
