#pragma once
// The player on the session bus as "org.mpris.MediaPlayer2.vesk", so media
// keys, desktop shells and playerctl drive it: both MPRIS interfaces at
// /org/mpris/MediaPlayer2, and PropertiesChanged whenever the track, the
// play state, the mode, the volume, the length or the cover changes.
// One per process, main thread. Without a session bus, or with the name
// taken, `start` says why and nothing is offered.

#include <QDBusContext>
#include <QObject>

#include <memory>
#include <vector>

#include "Desktop/MprisPlayerAdaptor.h"
#include "Desktop/MprisRootAdaptor.h"
#include "Platform/Observable.h"

class CoverFiles;

inline constexpr char kMprisServiceName[] = "org.mpris.MediaPlayer2.vesk";

class MprisService : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    struct Environment {
        RVPlayer* player = nullptr;
        RVPlayList* queue = nullptr;
        QString coverFolder;  // where covers are kept as files
        MprisRootAdaptor::Environment root;
    };

    explicit MprisService(Environment environment, QObject* parent = nullptr);
    ~MprisService() override;

    bool start(QString* error);

private:
    void announce(const char* interface, const QStringList& names);
    void announcePlayer(const QStringList& names) { announce("org.mpris.MediaPlayer2.Player", names); }
    void refuse(const QString& name, const QString& message);

    Environment m_environment;
    CoverFiles* m_covers;
    MprisPlayerAdaptor* m_player;
    bool m_registered = false;  // holds the player's name
    bool m_exported = false;    // the object is on the bus
    std::vector<Observable<qint64>::Subscription> m_indexWatch;
    Observable<bool>::Subscription m_playingWatch;
    Observable<quint64>::Subscription m_modeWatch;
    Observable<quint64>::Subscription m_lengthWatch;
    quint64 m_announcedLength = 0;
};
