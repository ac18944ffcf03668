#pragma once
// The composition root: builds the process-wide instances in the start-up
// order (playback state, user manager, local store, configuration, client,
// queue, play cache, play file reader, player, local track server, track
// cache with the current user's lists, reachability), hands each the collaborators it needs, and
// owns them all. The desktop app, vesk-cli, the benchmarks and the integration tests build through
// it; only the process's own Wiring installs its instances behind the shared accessors. Main thread
// only; the constructor blocks on the file system (preferences, data folders, store).

#include <QString>

#include <memory>

#include "Common/RVConfig.h"
#include "Engine/MediaPlayer.h"
#include "Playback/RVDownloadForPlayer.h"

class Alerts;
class LocalTrackServer;
class RVDownloadManager;
class PlayCache;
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
    LocalTrackServer& localTrackServer() { return *m_server; }

private:
    MediaPlayer::SinkFactory sinkFromPreferences() const;
    void uninstallShared();

    std::unique_ptr<PlaybackState> m_state;
    std::unique_ptr<rvsync::UserManager> m_users;
    std::unique_ptr<rvsync::LocalStore> m_store;
    std::unique_ptr<RVConfig> m_config;
    std::unique_ptr<RVClient> m_client;
    std::unique_ptr<RVPlayList> m_queue;
    std::unique_ptr<PlayCache> m_playCache;
    std::unique_ptr<RVPlayFileReader> m_reader;
    std::unique_ptr<LocalTrackServer> m_server;
    std::unique_ptr<RVPlayer> m_player;
    std::unique_ptr<RVDownloadManager> m_downloads;
    std::unique_ptr<ReachabilityMonitor> m_monitor;
    int m_reachabilityIntervalMs;
    bool m_installed = false;
};
