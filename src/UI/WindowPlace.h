#pragma once
// Keeps a window's size and position across starts: the place stored in the
// preferences (one key) is taken back when this is made, before the window
// is first shown, and the window's place is written when it closes and when
// this goes away (a quit that closes no window). On Wayland, where the
// compositor places windows, only the size is kept (under KEY + "Size"; the
// key of the full place is left as it is for X11). Main thread; watches the
// window, owns nothing, and must not outlive the window or the preferences.

#include <QObject>
#include <QString>

class Preferences;
class QWidget;

class WindowPlace : public QObject {
    Q_OBJECT

public:
    WindowPlace(QWidget& window, Preferences& preferences, QString key);
    ~WindowPlace() override;

    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    Preferences& m_preferences;
    const QString m_key;
    const QString m_sizeKey;
    const bool m_sizeOnly;
};
