#pragma once
// A desktop notification (freedesktop Notifications) when the track changes
// while the window is not in front: title, artist and album, with the cover
// once it is on disk; each replaces the one before. Turned off by the
// "TrackNotifications" preference. Main thread; the bus call never waits.

#include <QObject>

#include <functional>
#include <vector>

#include "Platform/Observable.h"

class CoverFiles;
class Preferences;
class RVPlayList;

// The preference that turns the notifications off (on when never set).
inline constexpr char kTrackNotificationsKey[] = "TrackNotifications";
bool trackNotificationsOn(const Preferences& preferences);

class TrackNotifier : public QObject {
    Q_OBJECT

public:
    struct Environment {
        RVPlayList* queue = nullptr;
        CoverFiles* covers = nullptr;
        std::function<bool()> windowActive;  // none: never in front (a headless player)
        std::function<bool()> enabled;
        QString desktopEntry;
    };

    explicit TrackNotifier(Environment environment, QObject* parent = nullptr);

signals:
    // The notification server has shown one, under this id.
    void notified(uint id);

private:
    void trackChanged();

    Environment m_environment;
    uint m_lastId = 0;
    qint64 m_lastMusicId = 0;
    std::vector<Observable<qint64>::Subscription> m_indexWatch;
};
