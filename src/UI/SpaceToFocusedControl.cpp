/*
 * Application-wide event filter that hands a plain Space to a focused button, combo box,
 * ClickableLabel or web page before any shortcut sees it. It claims the key by accepting
 * ShortcutOverride, then lets the event continue, so the widget receives Space as a normal key
 * press. Each instance installs itself on the application when constructed and removes itself when
 * destroyed.
 */
#include "SpaceToFocusedControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWebEngineView>

#include "UI/Widgets/ClickableLabel.h"

SpaceToFocusedControl::SpaceToFocusedControl(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

SpaceToFocusedControl::~SpaceToFocusedControl() {
    qApp->removeEventFilter(this);
}

bool SpaceToFocusedControl::takesSpace(const QWidget* widget) {
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const ClickableLabel*>(widget))
        return true;
    // The page draws into a child of its view.
    for (const QWidget* up = widget; up; up = up->parentWidget())
        if (qobject_cast<const QWebEngineView*>(up)) return true;
    return false;
}

bool SpaceToFocusedControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plainSpace =
        key->key() == Qt::Key_Space && !(key->modifiers() & ~Qt::KeypadModifier);
    // Accepting the override sends the key to the widget instead of the shortcut.
    if (plainSpace && watched->isWidgetType() && takesSpace(static_cast<QWidget*>(watched)))
        key->accept();
    // Always returns false so the event carries on; accepting it is what moves the key from the
    // shortcut to the widget.
    return false;
}
