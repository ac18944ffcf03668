#include "WindowPlace.h"

#include <QEvent>
#include <QWidget>

#include "Platform/Preferences.h"

WindowPlace::WindowPlace(QWidget& window, Preferences& preferences, QString key)
    : m_window(window), m_preferences(preferences), m_key(std::move(key)) {
    // A place that no longer fits (a screen gone) is moved onto a screen by Qt.
    const QByteArray stored = m_preferences.value(m_key).toByteArray();
    if (!stored.isEmpty() && !m_window.restoreGeometry(stored))
        qWarning("the stored window place could not be read; using the default");
    m_window.installEventFilter(this);
}

WindowPlace::~WindowPlace() {
    m_window.removeEventFilter(this);
    save();
}

void WindowPlace::save() {
    if (m_window.isVisible()) m_preferences.setValue(m_key, m_window.saveGeometry());
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Close) save();
    return QObject::eventFilter(watched, event);
}
