// The account and telemetry side of the composition root: attribution, the
// log buffer and the log manager, the user manager's collaborators, the
// sign-in controller and the registration flow, and the lists that follow
// the signed-in user.

#include <QDir>

#include "Account/DeviceFields.h"
#include "Account/RVClient.h"
#include "Account/RVLoginController.h"
#include "Account/RegistrationFlow.h"
#include "Account/SessionToken.h"
#include "Account/UserManager.h"
#include "Core/Common/ProtocolKeys.h"
#include "Core/DataBase/RVDBService/LocalStore.h"
#include "Downloads/RVDownloadManager.h"
#include "Platform/SecretServiceKeyring.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "Telemetry/ClientFileLogger.h"
#include "Telemetry/LogKinds.h"
#include "Telemetry/LogManager.h"
#include "Telemetry/RVRecommendInfo.h"
#include "Wiring.h"

namespace {

// Builds the account and telemetry objects once, in wireAccountAndTelemetry, and stores them in
// Wiring's members. Many lambdas handed to the user manager, log manager and login controller
// capture raw pointers to Wiring-owned config, users, recommendation info and buffer, so those
// objects must outlive the holders of the lambdas. followSignIn subscribes to the login-state
// notification; each change first re-points the download lists at the signed-in user, then calls
// sessionFollowsUser. startTelemetry dereferences the objects created here, so it must run after
// wireAccountAndTelemetry.
constexpr int kLogBufferThreshold = 10;
// Passed to sendLogAfterDelay in the onStart hook below, so the buffer's first send is scheduled
// 120 seconds after that hook runs.
constexpr int kLogUploadDelaySeconds = 120;
// Preference key that the wiring forces to 5; see the check below.
const QString kDepLogPercent = QStringLiteral("DepLogPercent");

// The player's play records go to the log manager.
class PlayRecordsToLog : public PlayRecordSink {
public:
    explicit PlayRecordsToLog(LogManager& log) : m_log(log) {}
    // Each play record becomes a kPlayMusic entry: only the last text argument is filled, the
    // other texts are empty and the numeric argument is 0.
    void writePlayRecord(const QString& text) override {
        m_log.WriteLog(QString(), LogKinds::kPlayMusic, 0, true, QString(), QString(), text);
    }

private:
    LogManager& m_log;
};

}  // namespace

void Wiring::wireAccountAndTelemetry(Options& options) {
    RVConfig* config = m_config.get();
    rvsync::UserManager* users = m_users.get();
    const vesk::ProtocolKeys& keys = vesk::ProtocolKeys::shared();

    // The recommendation info must exist before setEnvironment and the log header lambda, because
    // both read curRecommendId through the raw pointer `recommend` on every call.
    m_recommendInfo = std::make_unique<RVRecommendInfo>(config->preferences(), options.clock);
    m_recommendManager = std::make_unique<RVRecommendManager>(*m_recommendInfo, *config, *m_client,
                                                              keys.attributionKey);
    RVRecommendInfo* recommend = m_recommendInfo.get();

    // The user manager receives the users table, a device-fields factory that reads the recommend
    // id at call time, the session token getter, the account key and a callback that posts
    // RVLoginStateChangeNotification, which followSignIn listens for.
    m_users->setEnvironment(
        {&m_store->users(),
         [config, recommend] { return DeviceFields::from(*config, recommend->curRecommendId()); },
         [] { return sessionToken(); }, keys.accountKey,
         [] { NotificationCenter::defaultCenter().post(RVLoginStateChangeNotification); }});

    ClientFileLogger::Environment bufferEnvironment;
    bufferEnvironment.logFileDirectory = [config] { return config->logFileDirectory(); };
    // Builds one candidate path for each folder under the users directory without checking that
    // the file exists: a folder named 42 gives users/42/log/debug.plist.
    bufferEnvironment.formerLogFiles = [config] {
        QStringList files;
        const QDir users(config->usersDirectory());
        for (const QString& user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files << users.filePath(user + QStringLiteral("/log/debug.plist"));
        return files;
    };
    m_logBuffer = std::make_unique<ClientFileLogger>(std::move(bufferEnvironment));
    ClientFileLogger* buffer = m_logBuffer.get();
    const QString uploadUrl =
        config->serviceHost(QStringLiteral("loghost")) + QStringLiteral("music.yl?iscompress=");
    QString mobileApi = config->serviceHost(QStringLiteral("mobihost"));
    mobileApi.chop(1);  // "http://host", no slash
    // The value is written only when it differs, so a stored 5 is not rewritten on every start.
    if (config->preferences().value(kDepLogPercent).toInt() != 5)
        config->preferences().setValue(kDepLogPercent, 5);
    // Sampling is decided once from the device UUID, with an empty string when the UUID is absent,
    // and captured by value into the header lambda.
    const bool sampled = LogKinds::isSampledDevice(config->mDeviceUUID().value_or(QString()));
    LogManager::Environment log;
    log.uploadUrl = uploadUrl;
    log.mobileApiHost = mobileApi;
    // Runs for every log header, so version, recommend id, user id and IP reflect the state at the
    // time of writing.
    log.headerFields = [config, users, recommend, sampled] {
        LogHeaderFields fields;
        fields.shortVersion = config->mShortVersion();
        fields.installSource = config->mClientInstallSource();
        fields.recommendId = recommend->curRecommendId();
        fields.deviceUuid = config->mDeviceUUID().value_or(QString());
        const std::string uid = users->uid();
        // A uid of "0" is sent as an empty user id; any other uid is sent unchanged.
        fields.userId = uid == "0" ? QString() : QString::fromStdString(uid);
        fields.deviceType = config->mDeviceType().value_or(QString());
        fields.osVersion = config->mDeviceOSVersion();
        fields.deviceIp = config->mDeviceIpAddr().value_or(QString());
        fields.sampledDevice = sampled;
        return fields;
    };
    log.buffer = [buffer](const QByteArray& base64) { buffer->log(base64); };
    // This hook is what gives the buffer its server URL. Until it runs, the buffer only collects
    // records.
    log.onStart = [buffer, uploadUrl] {
        buffer->setServerUrl(uploadUrl);
        buffer->sendLogAfterDelay(kLogUploadDelaySeconds);
    };
    m_logManager = std::make_unique<LogManager>(std::move(log));
    // The sink holds a reference to *m_logManager, so the manager must outlive it.
    m_playRecords = std::make_unique<PlayRecordsToLog>(*m_logManager);

    // A caller-supplied keyring is used as given. Otherwise Wiring creates and owns a Secret
    // Service keyring and writes it back into options, so later steps that read options see the
    // same keyring.
    if (options.keyring == nullptr) {
        m_ownKeyring = std::make_unique<SecretServiceKeyring>(QStringLiteral("vesk"));
        options.keyring = m_ownKeyring.get();
    }
    RVLoginController::Environment login;
    login.config = config;
    login.client = m_client.get();
    login.users = users;
    login.keyring = options.keyring;
    login.alerts = options.alerts;
    login.recommendId = [recommend] { return recommend->curRecommendId(); };
    login.sessionToken = [] { return sessionToken(); };
    // m_queue is read when the lambda is called, not now. A queue wired after this point is still
    // saved, and without a queue the lambda does nothing.
    login.saveQueue = [this] {
        // Also an emptied queue: the next sign-in must not bring back the one before.
        if (m_queue && !m_queue->savePlaylist()) qWarning("the play queue could not be saved");
    };
    login.accountKey = keys.accountKey;
    login.validationIntervalMs = options.sessionValidationMs;
    m_login = std::make_unique<RVLoginController>(std::move(login));
    // The registration flow keeps the login controller's raw pointer, so m_login must be created
    // first, as it is here.
    m_registration = std::make_unique<RegistrationFlow>(RegistrationFlow::Environment{
        m_login.get(), [] { return sessionToken(); }, keys.smsSalt, {}});
}

void Wiring::followSignIn() {
    // The observer token is kept in m_signInToken. On every login-state change the lists follow
    // the user before the session does.
    m_signInToken = NotificationCenter::defaultCenter().addObserver(
        RVLoginStateChangeNotification, [this](const QVariantMap&) {
            listsFollowUser();
            sessionFollowsUser();
        });
}

void Wiring::listsFollowUser() {
    // The track cache's lists belong to whoever is signed in; a sign-in that
    // only renews the session keeps the lists (and their running downloads).
    const bool signedIn = m_users->loginState() != 0;
    // Signed-out state maps to an empty uid, so repeated sign-outs compare equal below.
    const QString uid = signedIn ? QString::fromStdString(m_users->uid()) : QString();
    // Same user as before, or still signed out: the lists and their running downloads stay
    // untouched.
    if (uid == m_listsUid) return;
    // Example traces: going from "" to "42" makes only the false call; "42" to "7" makes the true
    // call and then the false call; "42" to signed out makes only the true call.
    if (!m_listsUid.isEmpty() || !signedIn) m_downloads->updateDownloadItems(true);
    m_listsUid = uid;
    if (signedIn) m_downloads->updateDownloadItems(false);
}

void Wiring::startTelemetry() {
    // Uses m_logBuffer, m_logManager and m_recommendManager, so wireAccountAndTelemetry must have
    // run first.
    m_logBuffer->setWriteToDiskThreshold(kLogBufferThreshold, false);
    m_logManager->start();
    m_recommendManager->loadRecommendId();
    // The screen size is truncated to integers: 1920.0 by 1080.0 gives
    // |STARTTM:1|RESOLUTION:1920*1080.
    m_logManager->WriteRealtimeLog(QString(), LogKinds::kAppStart, 0, QString(), QString(),
                                   QStringLiteral("|STARTTM:1|RESOLUTION:%1*%2")
                                       .arg(qint64(m_config->mResolutionWidth()))
                                       .arg(qint64(m_config->mResolutionHeight())));
}
