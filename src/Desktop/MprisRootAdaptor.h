/*
 * Declares the MPRIS root interface as a QDBusAbstractAdaptor whose properties come from an
 * Environment of callbacks and the desktop entry name. CanRaise and CanQuit follow whether the
 * raise and quit callbacks are set, so they always match what Raise and Quit can do.
 */
#pragma once
// org.mpris.MediaPlayer2: the application's identity and raising or quitting
// it. Raising exists only where there is a window. Main thread.

#include <QDBusAbstractAdaptor>
#include <QStringList>

#include <functional>

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ nothing)
    Q_PROPERTY(QStringList SupportedMimeTypes READ nothing)

public:
    struct Environment {
        std::function<void()> raise;  // none: no window to raise
        // None: CanQuit reads false and Quit does nothing.
        std::function<void()> quit;
        QString desktopEntry;
    };

    MprisRootAdaptor(Environment environment, QObject* parent);

    bool canQuit() const { return bool(m_environment.quit); }
    bool canRaise() const { return bool(m_environment.raise); }
    // No TrackList interface is offered.
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("vesk"); }
    QString desktopEntry() const { return m_environment.desktopEntry; }
    // Both SupportedUriSchemes and SupportedMimeTypes read this empty list, in line with the
    // player's OpenUri refusing every URI.
    QStringList nothing() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    Environment m_environment;
};
