#include "WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "Platform/Preferences.h"

namespace {

// A Wayland client cannot place its own window (the compositor does, and Qt
// reports 0,0 for it), so there only the size is worth keeping.
bool theCompositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

WindowPlace::WindowPlace(QWidget& window, Preferences& preferences, QString key)
    : m_window(window),
      m_preferences(preferences),
      m_key(std::move(key)),
      m_sizeKey(m_key + QStringLiteral("Size")),
      m_sizeOnly(theCompositorPlacesWindows()) {
    if (m_sizeOnly) {
        const QSize size = m_preferences.value(m_sizeKey).toSize();
        if (size.isValid()) m_window.resize(size);
    } else {
        // A place that no longer fits (a screen gone) is moved onto a screen by Qt.
        const QByteArray stored = m_preferences.value(m_key).toByteArray();
        if (!stored.isEmpty() && !m_window.restoreGeometry(stored))
            qWarning("the stored window place could not be read; using the default");
    }
    m_window.installEventFilter(this);
}

WindowPlace::~WindowPlace() {
    m_window.removeEventFilter(this);
    save();
}

void WindowPlace::save() {
    if (!m_window.isVisible()) return;
    if (!m_sizeOnly) {
        m_preferences.setValue(m_key, m_window.saveGeometry());
        return;
    }
    const bool filling = m_window.isMaximized() || m_window.isFullScreen();
    m_preferences.setValue(m_sizeKey, filling ? m_window.normalGeometry().size() : m_window.size());
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Close) save();
    return QObject::eventFilter(watched, event);
}
