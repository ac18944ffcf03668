/*
 * Builds and owns the process's instances in dependency order, joining them through lambdas that
 * capture raw pointers to other owned members. Each such lambda is therefore valid only while this
 * Wiring lives. The user manager and store are created first because the store connection and the
 * configuration both ask the user manager for the current uid. The configuration then supplies
 * directory lambdas to the queue, play cache, session keeper and downloads. installShared
 * publishes every instance to its InstalledInstance accessor and uninstallShared clears them in
 * reverse. The destructor clears them first and then resets members so each user goes before what
 * it uses.
 */
#include "Wiring.h"

#include <QCoreApplication>
#include <QUrl>

#include <csignal>

#include "Account/RVClient.h"
#include "Account/RVLoginController.h"
#include "Account/RegistrationFlow.h"
#include "Account/UserManager.h"
#include "Core/DataBase/RVDBService/LocalStore.h"
#include "Core/WebServer/LocalTrackServer.h"
#include "Core/WebServer/RVPlayFileReader.h"
#include "Downloads/RVDownloadManager.h"
#include "Engine/Output/SinkChoice.h"
#include "Platform/HeapUpkeep.h"
#include "Platform/DataRoot.h"
#include "Platform/InstalledInstance.h"
#include "Platform/Keyring.h"
#include "Platform/ReachabilityMonitor.h"
#include "Platform/SharedDeviceId.h"
#include "Playback/PlayCache.h"
#include "Playback/PlaySessionKeeper.h"
#include "Playback/PlaybackState.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "Telemetry/ClientFileLogger.h"
#include "Telemetry/LogKinds.h"
#include "Telemetry/LogManager.h"
#include "Telemetry/RVRecommendInfo.h"
#include "VeskVersion.h"

namespace {

// The play cache's limit is (mCacheSelect() + 1) steps of this size. For example, a selection of 0
// allows 1,000,000,000 bytes and 2 allows 3,000,000,000.
constexpr qint64 kBytesPerCacheStep = 1'000'000'000;
// Freed memory goes back to the system this often: a player open for days
// would otherwise keep every peak it ever had.
constexpr std::chrono::seconds kHeapTrimInterval{30};

}  // namespace

Wiring::Options Wiring::Options::fromEnvironment() {
    // Only the configuration part is filled in. Every other option keeps its default from the
    // struct.
    Options options;
    options.config.dataRoot = defaultDataRoot();
    options.config.preferences = Preferences::userPreferences();
    options.config.installPlistPath = qEnvironmentVariable("VESK_INSTALL_PLIST");
    options.config.shortVersion = QStringLiteral(VESK_SHORT_VERSION);
    options.config.readDeviceIdentity = [] {
        DeviceIdentitySources sources;
        sources.openUdidFile = SharedDeviceId::defaultFile();
        return ::readDeviceIdentity(sources);
    };
    return options;
}

// Only the pieces with no collaborators are created here. Everything needing the configuration's
// lambdas is built in the body, in order.
Wiring::Wiring(Options options)
    : m_state(std::make_unique<PlaybackState>()),
      m_users(std::make_unique<rvsync::UserManager>()),
      m_store(std::make_unique<rvsync::LocalStore>()),
      m_heap(std::make_unique<HeapUpkeep>(kHeapTrimInterval)),
      m_reachabilityIntervalMs(options.reachabilityIntervalMs) {
    // A write past the file-size limit fails with EFBIG, which every writer
    // reports in its own words, instead of ending the process silently.
    std::signal(SIGXFSZ, SIG_IGN);
    rvsync::UserManager* users = m_users.get();
    // The store scopes its rows through this callback, so every store query reads the user
    // manager's uid at the moment it runs.
    m_store->connection().currentUid = [users] { return users->uid(); };

    RVConfig::Setup setup = std::move(options.config);
    // An empty version from the caller falls back to the build's own version.
    if (setup.shortVersion.isEmpty()) setup.shortVersion = QStringLiteral(VESK_SHORT_VERSION);
    setup.currentUserId = [users] { return QString::fromStdString(users->uid()); };
    rvsync::LocalStore* store = m_store.get();
    setup.openStore = [store](const QString& path) { store->open(path.toStdString()); };
    m_config = std::make_unique<RVConfig>(std::move(setup));

    RVConfig* config = m_config.get();
    m_client = std::make_unique<RVClient>();
    // Runs before the reads of m_recommendInfo, m_playRecords and m_logManager below. Those reads
    // take raw pointers once, here, not at each call.
    wireAccountAndTelemetry(options);
    RVRecommendInfo* recommend = m_recommendInfo.get();
    m_queue = std::make_unique<RVPlayList>(
        RVPlayList::Paths{[config] { return config->loginUserDirectory(); },
                          [config] { return config->downloadMusicPath(); }});
    m_playCache = std::make_unique<PlayCache>(
        PlayCache::Paths{[config] { return config->musicTempDir(); },
                         [config] { return config->downloadedPlayTempPath(); },
                         [config] { return (config->mCacheSelect() + 1) * kBytesPerCacheStep; },
                         [this] { return tracksInUse(); }});
    // The reader and the playback state share the same downloadedPlayBytes object.
    m_reader = std::make_unique<RVPlayFileReader>(m_state->downloadedPlayBytes);
    m_server = std::make_unique<LocalTrackServer>(m_config->containersCachesData(), *m_reader);

    RVPlayer::Environment environment;
    environment.config = config;
    environment.queue = m_queue.get();
    environment.reader = m_reader.get();
    environment.client = m_client.get();
    environment.state = m_state.get();
    environment.playCache = m_playCache.get();
    environment.transferPolicy = options.transferPolicy;
    environment.recommendId = [recommend] { return recommend->curRecommendId(); };
    environment.playRecords = m_playRecords.get();
    // The downloads manager is built after the player, so these lambdas check m_downloads. Until
    // it exists, nothing counts as cached, cachedFile answers the track's own fileLocal, and
    // nothing is discarded.
    environment.isCached = [this](const OnlineItemInfo& track) {
        return m_downloads && m_downloads->isDownloadedItem(track);
    };
    // The cache's own record says where: a track may have been given a distinct name.
    environment.cachedFile = [this](const OnlineItemInfo& track) {
        return m_downloads ? m_downloads->cachedFileOf(track) : track.fileLocal;
    };
    environment.discardCachedCopy = [this](const OnlineItemInfo& track) {
        if (m_downloads) m_downloads->dropDamagedTrack(track);
    };
    // An explicitly supplied sink factory wins. Otherwise the preference decides, and an unusable
    // preference falls back to PulseAudio.
    MediaPlayer::SinkFactory makeSink =
        options.makeSink ? std::move(options.makeSink) : sinkFromPreferences();
    m_player = std::make_unique<RVPlayer>(std::move(environment), std::move(makeSink));
    m_sessionKeeper = std::make_unique<PlaySessionKeeper>(PlaySessionKeeper::Environment{
        m_queue.get(), m_player.get(), [config] { return config->loginUserDirectory(); },
        [config] { return config->downloadMusicPath(); }, options.playSessionIntervalMs});

    RVDownloadManager::Environment downloads;
    downloads.config = config;
    downloads.client = m_client.get();
    downloads.store = &m_store->cache();
    downloads.alerts = options.alerts;
    downloads.downloadingForPlay = &m_player->downloadingForPlay;
    downloads.currentUserId = [users] { return QString::fromStdString(users->uid()); };
    downloads.recommendId = [recommend] { return recommend->curRecommendId(); };
    LogManager* log = m_logManager.get();
    // Each download record becomes a kDownMusic log entry carrying the given fields.
    downloads.downloadRecord = [log](const QString& fields) {
        log->WriteLog(QString(), LogKinds::kDownMusic, 0, true, QString(), QString(), fields);
    };
    downloads.stallTimeoutMs = options.cacheStallTimeoutMs;
    downloads.firstResumeDelayMs = options.cacheFirstResumeDelayMs;
    m_downloads = std::make_unique<RVDownloadManager>(std::move(downloads));
    m_downloads->updateDownloadItems(false);  // whoever is signed in now ("0": nobody)
    // Runs last so every instance a sign-in notification touches already exists.
    followSignIn();
}

Wiring::~Wiring() {
    if (m_installed) uninstallShared();  // no accessor may reach what goes next
    m_signInToken = {};
    m_logManager->stop();  // what is still queued goes to the log buffer
    m_login.reset();
    m_monitor.reset();
    // The observer captures the monitor just reset above. Clearing it keeps a late transport
    // failure from calling into a destroyed monitor.
    if (m_client) m_client->setTransportFailureObserver({});
    m_downloads.reset();  // its transfers use the client; it observes the player
    m_sessionKeeper.reset();  // it reads the player and the queue
    m_player.reset();     // before the queue and the reader it uses
    // The server is reset after the player and before the reader it was given by reference is
    // destroyed with the members.
    m_server.reset();
}

qint64 Wiring::trimPlayCache(qint64 limitBytes) {
    // Passing tracksInUse keeps the playing and prepared tracks' temporary files out of the trim.
    return ::trimPlayCache(m_config->musicTempDir(), limitBytes, tracksInUse());
}

QStringList Wiring::tracksInUse() const {
    // The current track's files and the prepared next one's are in use.
    QStringList files;
    const OnlineItemPtr current = m_queue ? m_queue->currentMediaItem() : nullptr;
    const OnlineItemPtr prepared = m_player ? m_player->preparedTrack() : nullptr;
    // Either entry may be null, for no current track or nothing prepared, and null entries add no
    // paths.
    for (const OnlineItemPtr& track : {current, prepared}) {
        if (track) files << m_playCache->temporaryFileFor(*track);
    }
    return files;
}

QString Wiring::audioOutput() const {
    const QString choice = m_config->preferences().value(QStringLiteral("AudioOutput")).toString();
    // An empty or missing preference reads as "pulse".
    return choice.isEmpty() ? QStringLiteral("pulse") : choice;
}

QString Wiring::setAudioOutput(const QString& choice) {
    QString problem;
    // The choice is validated before anything is stored. An unknown name leaves both the
    // preference and the player unchanged and returns the reason. Success returns an empty string.
    if (!sinkMakerFor(choice, &problem)) return problem;
    m_config->preferences().setValue(QStringLiteral("AudioOutput"), choice);
    m_player->setSinkFactory(sinkFromPreferences());
    return {};
}

MediaPlayer::SinkFactory Wiring::sinkFromPreferences() const {
    QString problem;
    MediaPlayer::SinkFactory makeSink =
        sinkMakerFor(effectiveSinkSetting(
                         m_config->preferences().value(QStringLiteral("AudioOutput")).toString()),
                     &problem);
    // When the effective setting names no usable output, a warning is logged and PulseAudio is
    // used instead.
    if (makeSink) return makeSink;
    qWarning("%s; playing through PulseAudio", qPrintable(problem));
    return sinkMakerFor(QStringLiteral("pulse"));
}

void Wiring::installShared() {
    // Repeated calls are ignored, so the aboutToQuit connection below is made only once.
    if (m_installed) return;
    InstalledInstance<RVConfig>::install(m_config.get());
    InstalledInstance<rvsync::UserManager>::install(m_users.get());
    InstalledInstance<rvsync::StoreConnection>::install(&m_store->connection());
    InstalledInstance<rvsync::CloudConfig>::install(&m_store->cloudConfig());
    InstalledInstance<rvsync::RVDBCacheService>::install(&m_store->cache());
    InstalledInstance<rvsync::RVDBUserService>::install(&m_store->users());
    InstalledInstance<rvsync::RVDBConfigService>::install(&m_store->settings());
    InstalledInstance<RVClient>::install(m_client.get());
    InstalledInstance<RVPlayList>::install(m_queue.get());
    InstalledInstance<RVPlayFileReader>::install(m_reader.get());
    InstalledInstance<RVPlayer>::install(m_player.get());
    InstalledInstance<RVDownloadManager>::install(m_downloads.get());
    InstalledInstance<RVRecommendInfo>::install(m_recommendInfo.get());
    InstalledInstance<LogManager>::install(m_logManager.get());
    InstalledInstance<ClientFileLogger>::install(m_logBuffer.get());
    InstalledInstance<RVLoginController>::install(m_login.get());
    m_installed = true;
    // Without an application object there is no quit signal, so the player's state is then not
    // saved on quit.
    if (QCoreApplication::instance() != nullptr)
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         m_player.get(), &RVPlayer::saveState);
}

void Wiring::uninstallShared() {
    // Cleared in the reverse of the install order.
    InstalledInstance<RVLoginController>::install(nullptr);
    InstalledInstance<ClientFileLogger>::install(nullptr);
    InstalledInstance<LogManager>::install(nullptr);
    InstalledInstance<RVRecommendInfo>::install(nullptr);
    InstalledInstance<RVDownloadManager>::install(nullptr);
    InstalledInstance<RVPlayer>::install(nullptr);
    InstalledInstance<RVPlayFileReader>::install(nullptr);
    InstalledInstance<RVPlayList>::install(nullptr);
    InstalledInstance<RVClient>::install(nullptr);
    InstalledInstance<rvsync::RVDBConfigService>::install(nullptr);
    InstalledInstance<rvsync::RVDBUserService>::install(nullptr);
    InstalledInstance<rvsync::RVDBCacheService>::install(nullptr);
    InstalledInstance<rvsync::CloudConfig>::install(nullptr);
    InstalledInstance<rvsync::StoreConnection>::install(nullptr);
    InstalledInstance<rvsync::UserManager>::install(nullptr);
    InstalledInstance<RVConfig>::install(nullptr);
}

bool Wiring::startLocalTrackServer() {
    if (!m_server->start()) return false;
    // The configuration learns the server's address only when listening succeeded. On failure it
    // keeps whatever address it had.
    m_config->setLocalMusicURL(m_server->baseUrl());
    return true;
}

void Wiring::startReachability() {
    const QUrl service(m_config->apiveskHost());
    PlaybackState* state = m_state.get();
    m_monitor = std::make_unique<ReachabilityMonitor>(
        service.host(), quint16(service.port(80)),
        [state](bool reachable) {
            // exchange returns the previous unreachable flag, and a change means that flag
            // equalled the new reachable value. For example, previously unreachable (true) and now
            // reachable (true) gives equal values, so a change is posted. Previously reachable
            // (false) and now reachable (true) gives unequal values, so nothing is posted.
            const bool changed = state->networkUnreachable.exchange(!reachable) == reachable;
            if (changed)
                NotificationCenter::defaultCenter().post(
                    RVReachabilityChangeNotification, {{QStringLiteral("reachable"), reachable}});
        },
        m_reachabilityIntervalMs);
    m_monitor->start();
    ReachabilityMonitor* monitor = m_monitor.get();
    // Any failed request probes at once instead of waiting for the next interval.
    m_client->setTransportFailureObserver([monitor] { monitor->probeNow(); });
}

void Wiring::sessionFollowsUser() {
    // A signed-out record counts as nobody, even though it may still hold a uid.
    const QString uid =
        m_users->loginState() != 0 ? QString::fromStdString(m_users->uid()) : QString();
    if (uid == m_sessionUid) return;  // a renewed session keeps what is playing
    m_sessionUid = uid;
    // Only a change to a signed-in user restores a session. Signing out just clears m_sessionUid,
    // so a later sign-in of the same user restores again.
    if (!uid.isEmpty()) m_sessionKeeper->restoreUnsavedSession();
}
