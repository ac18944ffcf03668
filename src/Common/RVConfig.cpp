/*
 * Builds the configuration from a Setup in a fixed constructor order: preferences, data
 * directories, install description and hosts, device identity, user UUID, version, download-tips
 * state, and finally the store opener. Every preference setter stores the value in its field and
 * writes it straight back through Preferences, so loading at start also persists the defaults.
 * Per-user paths call currentUserId on each access and create the folder when it is missing.
 */
#include "RVConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include "Core/Common/util.h"
#include "Platform/InstalledInstance.h"
#include "Platform/PreferenceValue.h"
#include "Platform/PropertyList.h"

namespace {

const QString kAutoPlay = QStringLiteral("AutoPlay");
const QString kAutoLogin = QStringLiteral("AutoLogin");
const QString kSetCache = QStringLiteral("SetCache");
const QString kCacheSelect = QStringLiteral("CacheSelect");
const QString kDownloadThread = QStringLiteral("DownloadThread");
const QString kAutoDownload = QStringLiteral("AutoDownload");
const QString kSavePassword = QStringLiteral("SavePassword");
const QString kDownloadTips = QStringLiteral("DownloadTips");
const QString kBundleVersion = QStringLiteral("BundleVersion");
const QString kFirstDownload = QStringLiteral("FirstDownload");
const QString kUserUUID = QStringLiteral("com.ruvo.RuvoPellora.uuid");

// The local stand-in service's default address.
const QString kDefaultApiHost = QStringLiteral("http://127.0.0.1:8470/");
const QString kDefaultMainHost = QStringLiteral("http://127.0.0.1:8470");
const QString kBundledInstallPlist = QStringLiteral(":/Install.plist");
// Host strings shorter than 11 characters count as missing: a 10-character veskhost falls back to
// the default API host.
constexpr qsizetype kMinimumHostLength = 11;
// The indices the settings view can store; anything else was edited by hand.
constexpr IntegerRange kCacheModes{0, RVConfig::kCacheModeChoices - 1};
constexpr IntegerRange kCacheSizes{0, RVConfig::kCacheSizeChoices - 1};
constexpr IntegerRange kDownloadParallelisms{0, RVConfig::kDownloadParallelismChoices - 1};

}  // namespace

RVConfig& RVConfig::sharedConfig() {
    return InstalledInstance<RVConfig>::get("RVConfig::sharedConfig");
}

RVConfig::RVConfig(Setup setup) : m_setup(std::move(setup)) {
    // Both gaps are filled before any load step, because every step below dereferences the
    // preferences and the user-id function.
    if (!m_setup.preferences) m_setup.preferences = Preferences::userPreferences();
    if (!m_setup.currentUserId) m_setup.currentUserId = [] { return QStringLiteral("0"); };

    loadPreferencesPlist();
    initFileDirectory();
    loadInstallPlist();
    if (m_setup.readDeviceIdentity) m_device = m_setup.readDeviceIdentity();
    loadUserUUID();
    m_shortVersion = m_setup.shortVersion;
    m_clientInstallSource = QStringLiteral("ruvovesk_mac_%1").arg(m_shortVersion);
    // Must follow the version assignment, because it compares the stored BundleVersion with
    // m_shortVersion.
    loadDownloadTips();
    // Called only when given. databasePath relies on initFileDirectory having set the data root.
    if (m_setup.openStore) m_setup.openStore(databasePath());
}

void RVConfig::writePreference(const QString& key, const QVariant& value) {
    m_setup.preferences->setValue(key, value);
}

void RVConfig::loadPreferencesPlist() {
    Preferences& prefs = *m_setup.preferences;
    // Each read value passes through its setter, which writes it back, so a first start stores
    // every default.
    setMAutoPlay(boolPreference(prefs, kAutoPlay, false));
    setMAutoLogin(boolPreference(prefs, kAutoLogin, true));
    setMSetCache(integerPreference(prefs, kSetCache, 0, kCacheModes));
    setMCacheSelect(integerPreference(prefs, kCacheSelect, 0, kCacheSizes));
    setMDownloadThread(integerPreference(prefs, kDownloadThread, 2, kDownloadParallelisms));
    setMAutoDownload(boolPreference(prefs, kAutoDownload, false));
    setMSavePassword(boolPreference(prefs, kSavePassword, true));
}

void RVConfig::setMAutoPlay(bool value) {
    // The assignment's result is what gets written, so the field and the stored preference hold
    // the same value.
    writePreference(kAutoPlay, m_autoPlay = value);
}
void RVConfig::setMAutoLogin(bool value) {
    writePreference(kAutoLogin, m_autoLogin = value);
}
void RVConfig::setMAutoDownload(bool value) {
    writePreference(kAutoDownload, m_autoDownload = value);
}
void RVConfig::setMSavePassword(bool value) {
    writePreference(kSavePassword, m_savePassword = value);
}
void RVConfig::setMSetCache(qint64 value) {
    writePreference(kSetCache, m_setCache = value);
}
void RVConfig::setMCacheSelect(qint64 value) {
    writePreference(kCacheSelect, m_cacheSelect = value);
}
void RVConfig::setMDownloadThread(qint64 value) {
    writePreference(kDownloadThread, m_downloadThread = value);
}

void RVConfig::setMFristDownload(bool value) {
    m_firstDownload = value;
    writePreference(kDownloadTips,
                    QVariantMap{{kBundleVersion, m_shortVersion}, {kFirstDownload, false}});
}

void RVConfig::initFileDirectory() {
    m_containersCachesData = m_setup.dataRoot;
    m_usersDirectory = m_containersCachesData + QStringLiteral("/users");
    // Only the users folder is created here; per-user folders beneath it are created on access.
    QDir().mkpath(m_usersDirectory);
}

void RVConfig::loadInstallPlist() {
    const QString path =
        m_setup.installPlistPath.isEmpty() ? kBundledInstallPlist : m_setup.installPlistPath;
    // A non-empty installDescription takes precedence over any file. An unreadable file yields an
    // empty map, so every host falls back to its default.
    m_install = !m_setup.installDescription.isEmpty()
                    ? m_setup.installDescription
                    : PropertyList::readFile(path).value_or(QVariant()).toMap();
    const QString veskHost = m_install.value(QStringLiteral("veskhost")).toString();
    const QString loginHostBase = m_install.value(QStringLiteral("loginhost")).toString();
    m_apiveskHost = veskHost.size() >= kMinimumHostLength ? veskHost : kDefaultApiHost;
    // The install value gets "US_NEW/ruvo/" appended as given, while the default gets a leading
    // slash because kDefaultMainHost has no trailing one.
    m_loginHost = loginHostBase.size() >= kMinimumHostLength
                      ? loginHostBase + QStringLiteral("US_NEW/ruvo/")
                      : kDefaultMainHost + QStringLiteral("/US_NEW/ruvo/");
}

void RVConfig::loadUserUUID() {
    QString uuid = m_setup.preferences->value(kUserUUID).toString();
    // Generated once per installation: 16 random bytes are rendered as 32 hex characters into a
    // buffer with room for the terminator, then stored, so later starts reuse the value.
    if (uuid.isEmpty()) {
        const QByteArray bytes = QUuid::createUuid().toRfc4122();
        char hex[33];
        vesk::GetHexString(hex, reinterpret_cast<const unsigned char*>(bytes.constData()), 16);
        uuid = QString::fromLatin1(hex);
        writePreference(kUserUUID, uuid);
    }
    m_userUUID = uuid;
}

void RVConfig::loadDownloadTips() {
    const QVariant stored = m_setup.preferences->value(kDownloadTips);
    // First start: stores the current version with FirstDownload set to 1 and reports a first
    // download.
    if (!stored.isValid()) {
        writePreference(kDownloadTips,
                        QVariantMap{{kBundleVersion, m_shortVersion}, {kFirstDownload, 1}});
        m_firstDownload = true;
        return;
    }
    QVariantMap tips = stored.toMap();
    // Same version: the stored flag stands. A different version stores the new version with the
    // flag reset to true, so m_firstDownload is true once per new version.
    if (tips.value(kBundleVersion).toString() == m_shortVersion) {
        m_firstDownload = tips.value(kFirstDownload).toBool();
        return;
    }
    tips.insert(kBundleVersion, m_shortVersion);
    tips.insert(kFirstDownload, true);
    writePreference(kDownloadTips, tips);
    m_firstDownload = true;
}

QString RVConfig::ensureDirectory(const QString& path) {
    // A failed mkpath is not reported; the path is returned either way.
    if (!QFileInfo::exists(path)) QDir().mkpath(path);
    return path;
}

QString RVConfig::loginUserDirectory() const {
    // currentUserId is called each time, so the path follows sign-in: user 42 gives
    // <dataRoot>/users/42.
    return ensureDirectory(m_usersDirectory + u'/' + m_setup.currentUserId());
}

QString RVConfig::downloadMusicPath() const {
    return ensureDirectory(loginUserDirectory() + QStringLiteral("/download"));
}

QString RVConfig::downloadTempDirectory() const {
    return ensureDirectory(loginUserDirectory() + QStringLiteral("/downloadTemp"));
}

QString RVConfig::musicTempDir() const {
    return ensureDirectory(loginUserDirectory() + QStringLiteral("/ruvoPlayTemp"));
}

QString RVConfig::logFileDirectory() const {
    // One log buffer whoever is signed in: each record names its user, and
    // a per-user buffer would be read only when that user starts the client.
    return ensureDirectory(m_containersCachesData + QStringLiteral("/log"));
}

QString RVConfig::downloadedPlayTempPath() const {
    const QString path = downloadMusicPath() + QStringLiteral("/.playtemp.vesk");
    // Any leftover file is removed, so callers get a path with nothing at it; a failed removal is
    // ignored.
    QFile::remove(path);
    return path;
}

QString RVConfig::databasePath() const {
    return m_containersCachesData + QStringLiteral("/ruvovesk.db");
}

QString RVConfig::getLocalMusicFilePath(const QString& path) const {
    QString url = path;
    // Replaces the data root with m_localMusicURL wherever it occurs, then percent-encodes every
    // character except unreserved ones, '/' and ':'.
    url.replace(m_containersCachesData, m_localMusicURL);
    return QString::fromLatin1(url.toUtf8().toPercentEncoding("/:"));
}

QString RVConfig::serviceHost(const QString& key) const {
    const QString host = m_install.value(key).toString();
    const QString authority = host.isEmpty() ? QUrl(m_apiveskHost).authority() : host;
    return QStringLiteral("http://") + authority + u'/';
}

QString RVConfig::getDeviceResolution() const {
    // Both sizes are printed with %f: 1440 by 900 gives w:1440.000000*h:900.000000.
    return QString::asprintf("w:%f*h:%f", m_device.screenWidth, m_device.screenHeight);
}
