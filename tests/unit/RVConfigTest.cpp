/*
 * Tests the configuration object, which is built from a Setup holding a data root, a preferences
 * file, the install plist path, the short version, and callbacks that give the current user id,
 * open the store and read device identity. Construction writes default preferences and a
 * 32-hex-digit identifier on first start, opens a database under the data root and creates the
 * users directory. Setters write straight back to the preferences file. Hosts come from the
 * install plist, and per-user paths follow whatever user id the callback reports at each call.
 * Unusable stored settings are reset to their defaults with one message on stderr.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "Common/RVConfig.h"
#include "Platform/PropertyList.h"

namespace {

class RVConfigTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so a later change to m_userId reaches a config that is
    // already built. installPlistPath is copied, so changing m_installPlist only affects configs
    // set up afterwards.
    RVConfig::Setup setup(const QString& version = QStringLiteral("1.0.0")) {
        RVConfig::Setup s;
        s.dataRoot = m_dir.filePath(QStringLiteral("Caches"));
        s.preferences = std::make_shared<Preferences>(prefsPath());
        s.installPlistPath = m_installPlist;
        s.shortVersion = version;
        s.currentUserId = [this] { return m_userId; };
        // Records the path the config asks to open instead of opening a database, so tests can
        // check where the store lives.
        s.openStore = [this](const QString& path) { m_openedStore = path; };
        return s;
    }

    QString prefsPath() const { return m_dir.filePath(QStringLiteral("prefs.conf")); }
    // A separate Preferences object on the same path, used to check what the config stored.
    Preferences reopenedPrefs() const { return Preferences(prefsPath()); }

    // Writes an install plist with the two host entries and points later setups at it. ASSERT_TRUE
    // inside a void helper returns only from the helper, not from the test.
    void writeInstall(const QString& veskHost, const QString& loginHost) {
        m_installPlist = m_dir.filePath(QStringLiteral("Install.plist"));
        ASSERT_TRUE(PropertyList::writeFile(m_installPlist,
                                            QVariantMap{{QStringLiteral("veskhost"), veskHost},
                                                        {QStringLiteral("loginhost"), loginHost}}));
    }

    QTemporaryDir m_dir;
    // Defaults to a path that cannot exist, so tests that never call writeInstall have no install
    // description.
    QString m_installPlist = QStringLiteral("/nonexistent/Install.plist");
    // Returned by the currentUserId callback; per-user directories are named after it, for example
    // users/0.
    QString m_userId = QStringLiteral("0");
    QString m_openedStore;
};

}  // namespace

// Starts from an empty preferences file. Values are compared as strings, so booleans and numbers
// match however the file stores them.
TEST_F(RVConfigTest, FirstStartWritesEveryPreferenceAndTheIdentifier) {
    RVConfig config(setup());
    const Preferences stored = reopenedPrefs();
    struct Expected {
        const char* key;
        QVariant value;
    };
    const Expected expected[] = {
        {"AutoPlay", false},   {"AutoLogin", true},     {"SetCache", 0},       {"CacheSelect", 0},
        {"DownloadThread", 2}, {"AutoDownload", false}, {"SavePassword", true}};
    for (const Expected& e : expected) {
        ASSERT_TRUE(stored.contains(QString::fromLatin1(e.key))) << e.key;
        EXPECT_EQ(stored.value(QString::fromLatin1(e.key)).toString(), e.value.toString()) << e.key;
    }
    // DownloadTips is a nested map holding the version the tip was armed for and whether the tip
    // is still to be shown.
    const QVariantMap tips = stored.value(QStringLiteral("DownloadTips")).toMap();
    EXPECT_EQ(tips.value(QStringLiteral("BundleVersion")).toString(), QStringLiteral("1.0.0"));
    EXPECT_TRUE(tips.value(QStringLiteral("FirstDownload")).toBool());
    EXPECT_TRUE(config.mFristDownload());
    EXPECT_EQ(config.mDownloadThread(), 2);
    EXPECT_TRUE(config.mAutoLogin());
    EXPECT_FALSE(config.mAutoPlay());

    // The identifier is exactly 32 lower-case hex characters, and the config reports the same
    // text.
    const QString uuid = stored.value(QStringLiteral("com.ruvo.RuvoPellora.uuid")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(uuid).hasMatch())
        << uuid.toStdString();
    EXPECT_EQ(config.mUserUUID(), uuid);
    // The install source joins a fixed prefix to the short version from Setup.
    EXPECT_EQ(config.mClientInstallSource(), QStringLiteral("ruvovesk_mac_1.0.0"));
    // setup() is called again only to get the same data root; the store is opened at ruvovesk.db
    // directly inside it.
    EXPECT_EQ(m_openedStore, setup().dataRoot + QStringLiteral("/ruvovesk.db"));
    EXPECT_TRUE(QFileInfo(setup().dataRoot + QStringLiteral("/users")).isDir());
}

TEST_F(RVConfigTest, StoredPreferencesAreReadAndSettersWriteThrough) {
    {
        // The block ends this Preferences object's life before the config is built from the same
        // file.
        Preferences prefs(prefsPath());
        prefs.setValue(QStringLiteral("DownloadThread"), 4);
        prefs.setValue(QStringLiteral("AutoPlay"), true);
    }
    RVConfig config(setup());
    EXPECT_EQ(config.mDownloadThread(), 4);
    EXPECT_TRUE(config.mAutoPlay());

    // Setters write through at once: a freshly opened Preferences already sees 3 and false while
    // the config is still alive.
    config.setMCacheSelect(3);
    config.setMAutoLogin(false);
    EXPECT_EQ(reopenedPrefs().value(QStringLiteral("CacheSelect")).toLongLong(), 3);
    EXPECT_FALSE(reopenedPrefs().value(QStringLiteral("AutoLogin")).toBool());
}

TEST_F(RVConfigTest, DownloadTipIsReArmedOnlyByANewVersion) {
    {
        RVConfig first(setup(QStringLiteral("1.0.0")));
        // Clearing the flag under 1.0.0 is stored, so a restart at the same version keeps the tip
        // off.
        first.setMFristDownload(false);
    }
    EXPECT_FALSE(RVConfig(setup(QStringLiteral("1.0.0"))).mFristDownload());

    // A short version that differs from the stored BundleVersion re-arms the flag and records the
    // new version.
    RVConfig upgraded(setup(QStringLiteral("1.1.0")));
    EXPECT_TRUE(upgraded.mFristDownload());
    const QVariantMap tips = reopenedPrefs().value(QStringLiteral("DownloadTips")).toMap();
    EXPECT_EQ(tips.value(QStringLiteral("BundleVersion")).toString(), QStringLiteral("1.1.0"));
    EXPECT_TRUE(tips.value(QStringLiteral("FirstDownload")).toBool());
}

TEST_F(RVConfigTest, HostsFromTheInstallDescription) {
    struct Case {
        QString vesk, login, expectedApi, expectedLogin;
    };
    const Case cases[] = {
        {QStringLiteral("http://a.b/"), QStringLiteral("http://c.d/"),
         QStringLiteral("http://a.b/"),
         QStringLiteral("http://c.d/US_NEW/ruvo/")},  // 11 characters: used
        {QStringLiteral("http://ab/"), QStringLiteral("http://cd/"),
         QStringLiteral("http://127.0.0.1:8470/"),
         QStringLiteral("http://127.0.0.1:8470/US_NEW/ruvo/")},  // 10 characters: defaults
    };
    for (const Case& c : cases) {
        writeInstall(c.vesk, c.login);
        RVConfig config(setup());
        EXPECT_EQ(config.apiveskHost(), c.expectedApi);
        EXPECT_EQ(config.loginHost(), c.expectedLogin);
    }
    // With no readable install plist, the API host falls back to the same local default.
    m_installPlist = QStringLiteral("/nonexistent/Install.plist");
    EXPECT_EQ(RVConfig(setup()).apiveskHost(), QStringLiteral("http://127.0.0.1:8470/"));
}

TEST_F(RVConfigTest, BundledInstallDescriptionPointsAtTheLocalService) {
    // An empty install path is handled apart from a missing file, but it still resolves to the
    // local service, with the login suffix appended.
    m_installPlist.clear();
    RVConfig config(setup());
    EXPECT_EQ(config.apiveskHost(), QStringLiteral("http://127.0.0.1:8470/"));
    EXPECT_EQ(config.loginHost(), QStringLiteral("http://127.0.0.1:8470/US_NEW/ruvo/"));
}

TEST_F(RVConfigTest, PerUserPathsFollowTheSignedInUser) {
    RVConfig config(setup());
    const QString users = config.usersDirectory();
    // Per-user paths are users/<id>/… under the users directory, and asking for the download path
    // also creates that directory.
    EXPECT_EQ(config.downloadMusicPath(), users + QStringLiteral("/0/download"));
    EXPECT_EQ(config.downloadTempDirectory(), users + QStringLiteral("/0/downloadTemp"));
    EXPECT_EQ(config.musicTempDir(), users + QStringLiteral("/0/ruvoPlayTemp"));
    EXPECT_TRUE(QFileInfo(users + QStringLiteral("/0/download")).isDir());
    const QString logs = config.logFileDirectory();

    // The user id is read on each call, so switching it moves the same config's paths to
    // users/4711, and the next access creates that user's play temp directory.
    m_userId = QStringLiteral("4711");
    EXPECT_EQ(config.loginUserDirectory(), users + QStringLiteral("/4711"));
    EXPECT_TRUE(QFileInfo(config.musicTempDir()).isDir());
    // The log buffer is one for every user.
    EXPECT_EQ(config.logFileDirectory(), logs);
    EXPECT_EQ(logs, config.containersCachesData() + QStringLiteral("/log"));
}

TEST_F(RVConfigTest, PlayScratchPathIsEmptiedOnEveryAccess) {
    RVConfig config(setup());
    const QString path = config.downloadedPlayTempPath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    // Each call deletes whatever file is at the path and returns the same path, so the caller
    // always starts from an absent file.
    EXPECT_EQ(config.downloadedPlayTempPath(), path);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/download/.playtemp.vesk")));
}

TEST_F(RVConfigTest, LocalMusicUrlOfAFileUnderTheDataRoot) {
    RVConfig config(setup());
    // The URL is the local server base plus the file's path relative to the data root,
    // percent-encoded as UTF-8: the space becomes %20 and é becomes %C3%A9.
    config.setLocalMusicURL(QStringLiteral("http://localhost:5123"));
    const QString path =
        config.containersCachesData() + QStringLiteral("/users/0/ruvoPlayTemp/A B-é.vesk");
    EXPECT_EQ(config.getLocalMusicFilePath(path),
              QStringLiteral("http://localhost:5123/users/0/ruvoPlayTemp/A%20B-%C3%A9.vesk"));
}

TEST_F(RVConfigTest, UserIdentifierSurvivesRestartsUntilDeleted) {
    const QString first = RVConfig(setup()).mUserUUID();
    EXPECT_EQ(RVConfig(setup()).mUserUUID(), first);
    // Removing the identifier key from the file makes the next start generate a new 32-character
    // identifier that differs from the first.
    Preferences(prefsPath()).remove(QStringLiteral("com.ruvo.RuvoPellora.uuid"));
    const QString renewed = RVConfig(setup()).mUserUUID();
    EXPECT_EQ(renewed.size(), 32);
    EXPECT_NE(renewed, first);
}

TEST_F(RVConfigTest, DeviceFieldsComeFromTheIdentityReader) {
    auto s = setup();
    // A reader that reports known hardware supplies the device type and screen size. The
    // resolution is printed as w:<width>*h:<height> with six decimals.
    s.readDeviceIdentity = [] {
        DeviceIdentity identity;
        identity.hardwareKnown = true;
        identity.model = QStringLiteral("ThinkPad");
        identity.screenWidth = 1920;
        identity.screenHeight = 1080;
        return identity;
    };
    RVConfig config(std::move(s));
    EXPECT_EQ(config.mDeviceType(), QStringLiteral("ThinkPad"));
    EXPECT_EQ(config.getDeviceResolution(), QStringLiteral("w:1920.000000*h:1080.000000"));
    // Without a reader, the width and height are both zero.
    EXPECT_EQ(RVConfig(setup()).getDeviceResolution(), QStringLiteral("w:0.000000*h:0.000000"));
}

TEST_F(RVConfigTest, UnusableStoredValuesFallBackToTheDefaultOnceWithAMessage) {
    struct Case {
        const char* key;
        QVariant stored;
    };
    // Each case is a wrong type, a negative number, or the value one past the settings view's last
    // entry. The kXxxChoices constants are counts, so a value equal to one of them is out of
    // range.
    const Case cases[] = {
        {"DownloadThread", QStringLiteral("abc")},
        {"DownloadThread", -3},
        {"CacheSelect", QStringLiteral("\x01\x02")},
        {"SetCache", -1},
        {"AutoPlay", QStringLiteral("perhaps")},
        // Past the settings view's last entry.
        {"DownloadThread", RVConfig::kDownloadParallelismChoices},
        {"CacheSelect", RVConfig::kCacheSizeChoices},
        {"SetCache", RVConfig::kCacheModeChoices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        // Each case starts from a fresh file holding only the one bad key, so every other setting
        // gets its first-start default.
        QFile::remove(prefsPath());
        reopenedPrefs().setValue(QString::fromLatin1(c.key), c.stored);
        ::testing::internal::CaptureStderr();
        RVConfig config(setup());
        // gtest's internal stderr capture catches the single warning text printed during
        // construction.
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("not a valid value"),
                  std::string::npos);
        // Every setting reads as its default, the corrupted one included.
        EXPECT_EQ(config.mDownloadThread(), 2);
        EXPECT_EQ(config.mCacheSelect(), 0);
        EXPECT_EQ(config.mSetCache(), 0);
        EXPECT_FALSE(config.mAutoPlay());
        ::testing::internal::CaptureStderr();
        RVConfig again(setup());  // the default was written back: no second complaint
        EXPECT_EQ(::testing::internal::GetCapturedStderr().find("not a valid value"),
                  std::string::npos);
    }
}
