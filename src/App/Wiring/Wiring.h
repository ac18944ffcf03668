#pragma once
// The composition root: builds the process-wide instances in the start-up
// order (playback state, user manager, local store, configuration, client,
// attribution, log buffer and log manager, sign-in and registration, queue, play cache, play
// file reader, player, play session keeper, local track server, track cache with the current
// user's lists, reachability) and the heap's upkeep, hands each the collaborators it needs, and
// owns them all. The desktop app, vesk-cli, the benchmarks and the integration tests build through
// it; only the process's own Wiring installs its instances behind the shared accessors. Main thread
// only; the constructor blocks on the file system (preferences, data folders, store).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

#include "Common/RVConfig.h"
#include "Engine/MediaPlayer.h"
#include "Platform/NotificationCenter.h"
#include "Playback/RVDownloadForPlayer.h"

class Alerts;
class HeapUpkeep;
class ClientFileLogger;
class Keyring;
class LocalTrackServer;
class LogManager;
class PlayRecordSink;
class RVLoginController;
class RegistrationFlow;
class RVRecommendInfo;
class RVRecommendManager;
class RVDownloadManager;
class PlayCache;
class PlaySessionKeeper;
class RVClient;
class RVPlayFileReader;
class RVPlayList;
class RVPlayer;
class ReachabilityMonitor;
struct PlaybackState;
namespace rvsync {
class LocalStore;
class UserManager;
}  // namespace rvsync

class Wiring {
public:
    struct Options {
        // The configuration's data root, preferences, install description,
        // version and device identity; its user and store seams are wired here.
        RVConfig::Setup config;
        // Where the player's sound goes; none: the "AudioOutput" preference,
        // overridden by $VESK_AUDIO_SINK.
        MediaPlayer::SinkFactory makeSink;
        int reachabilityIntervalMs = 2000;
        // How a progressive download rides out a failing network.
        TransferPolicy transferPolicy;
        // Asks the user to confirm deletions; none: nothing is deleted on request.
        Alerts* alerts = nullptr;
        int cacheStallTimeoutMs = 20'000;  // a cache download silent this long is resumed
        int cacheFirstResumeDelayMs = 500;
        // Where passwords are kept; none: the desktop's Secret Service.
        Keyring* keyring = nullptr;
        // The clock of the once-a-day attribution check; none: the system's.
        std::function<QDateTime()> clock;
        int sessionValidationMs = 10'000;
        // How often the play session is written while it changes (the position while playing).
        int playSessionIntervalMs = 5'000;

        // The real process: $VESK_DATA_ROOT or the XDG cache folder, the
        // user's preferences, $VESK_INSTALL_PLIST or the bundled description,
        // this machine's identity.
        static Options fromEnvironment();
    };

    explicit Wiring(Options options);
    ~Wiring();
    Wiring(const Wiring&) = delete;
    Wiring& operator=(const Wiring&) = delete;

    // Installs every instance behind its accessor (once per process) and
    // saves the play mode and volume when the application quits.
    void installShared();

    // Starts the local track server and points the configuration at it;
    // false when it cannot listen.
    bool startLocalTrackServer();
    // Watches the service host: networkUnreachable follows it, and a request
    // that did not reach the service probes again at once.
    void startReachability();
    // Starts the log manager and the log buffer, checks the attribution
    // identifier when due and sends the start record.
    void startTelemetry();
    // Reloads the track cache's lists when the signed-in user has changed
    // (sign-in notifications call it; so may a caller that restored a user).
    void listsFollowUser();

    // The play cache within `limitBytes`; the playing track's file stays.
    qint64 trimPlayCache(qint64 limitBytes);  // answers the bytes freed
    // The temporary-file paths of the tracks playing and prepared next.
    QStringList tracksInUse() const;
    // The chosen output ("pulse" when none was chosen) and choosing another:
    // stored, and used from the next track on ($VESK_AUDIO_SINK still wins).
    // Answers why not when the text names no output.
    QString audioOutput() const;
    QString setAudioOutput(const QString& choice);

    RVConfig& config() { return *m_config; }
    rvsync::LocalStore& store() { return *m_store; }
    rvsync::UserManager& users() { return *m_users; }
    RVClient& client() { return *m_client; }
    RVPlayList& queue() { return *m_queue; }
    PlayCache& playCache() { return *m_playCache; }
    PlaybackState& playbackState() { return *m_state; }
    RVPlayFileReader& playFileReader() { return *m_reader; }
    RVPlayer& player() { return *m_player; }
    RVDownloadManager& downloads() { return *m_downloads; }
    RVLoginController& login() { return *m_login; }
    RegistrationFlow& registration() { return *m_registration; }
    RVRecommendInfo& recommendInfo() { return *m_recommendInfo; }
    RVRecommendManager& recommendManager() { return *m_recommendManager; }
    LogManager& logManager() { return *m_logManager; }
    ClientFileLogger& logBuffer() { return *m_logBuffer; }
    LocalTrackServer& localTrackServer() { return *m_server; }

private:
    MediaPlayer::SinkFactory sinkFromPreferences() const;
    void uninstallShared();
    // The account and telemetry pieces, after the store and before the player.
    void wireAccountAndTelemetry(Options& options);
    void followSignIn();
    // Brings back the play session a user who has just signed in left unsaved.
    void sessionFollowsUser();

    std::unique_ptr<PlaybackState> m_state;
    std::unique_ptr<rvsync::UserManager> m_users;
    std::unique_ptr<rvsync::LocalStore> m_store;
    std::unique_ptr<HeapUpkeep> m_heap;
    std::unique_ptr<RVConfig> m_config;
    std::unique_ptr<RVClient> m_client;
    std::unique_ptr<Keyring> m_ownKeyring;
    std::unique_ptr<RVRecommendInfo> m_recommendInfo;
    std::unique_ptr<RVRecommendManager> m_recommendManager;
    std::unique_ptr<ClientFileLogger> m_logBuffer;
    std::unique_ptr<LogManager> m_logManager;
    std::unique_ptr<PlayRecordSink> m_playRecords;
    std::unique_ptr<RVLoginController> m_login;
    std::unique_ptr<RegistrationFlow> m_registration;
    std::unique_ptr<RVPlayList> m_queue;
    std::unique_ptr<PlayCache> m_playCache;
    std::unique_ptr<RVPlayFileReader> m_reader;
    std::unique_ptr<LocalTrackServer> m_server;
    std::unique_ptr<RVPlayer> m_player;
    std::unique_ptr<PlaySessionKeeper> m_sessionKeeper;
    std::unique_ptr<RVDownloadManager> m_downloads;
    std::unique_ptr<ReachabilityMonitor> m_monitor;
    NotificationCenter::Token m_signInToken;
    QString m_listsUid;  // whose lists the track cache holds; empty: nobody's
    QString m_sessionUid;  // whose play session is kept; empty: nobody signed in
    int m_reachabilityIntervalMs;
    bool m_installed = false;
};
