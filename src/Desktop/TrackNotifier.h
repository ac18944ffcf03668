#pragma once
// A desktop notification (freedesktop Notifications) when a new track
// starts playing while the window is not in front: title, artist and album,
// and the cover (sent again when it lands); each replaces the one before.
// Turned off by the "TrackNotifications" preference. Main thread; the bus
// call never waits.

#include <QObject>

#include <functional>
#include "Platform/Observable.h"

class CoverFiles;
class OnlineItemInfo;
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
        Observable<bool>* playing = nullptr;  // the player's bIsPlaying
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
    void playingChanged(bool playing);
    void coverArrived(const QString& address, const QString& file);
    void send(const OnlineItemInfo& track, const QString& cover);

    Environment m_environment;
    uint m_lastId = 0;
    qint64 m_lastMusicId = 0;   // the last track that started
    qint64 m_shownMusicId = 0;  // the track of the notification on show
    bool m_waitingForId = false;  // a notification is on its way to the server
    QString m_coverAfterReply;    // a cover that landed meanwhile
    Observable<bool>::Subscription m_playingWatch;
};
