#pragma once
// The process-wide configuration: preferences (written through at once),
// the data directories, the service hosts from the install description, the
// device identity, the per-installation user identifier and the version.
// Created once on the main thread before anything else; its plain fields are
// read from any thread afterwards. Per-user paths follow the signed-in user
// and are recomputed on every access.

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "Platform/DeviceIdentity.h"
#include "Platform/Observable.h"
#include "Platform/Preferences.h"

class RVConfig {
public:
    struct Setup {
        QString dataRoot;
        std::shared_ptr<Preferences> preferences;
        QString installPlistPath;  // the bundled description when empty
        // Given in place of any file (a program's own options): nothing to
        // write before the hosts are known, even on a full disk.
        QVariantMap installDescription;
        QString shortVersion;
        std::function<DeviceIdentity()> readDeviceIdentity;
        std::function<QString()> currentUserId;  // "0" while nobody is signed in
        std::function<void(const QString& databasePath)> openStore;  // the local store's seam
    };

    explicit RVConfig(Setup setup);
    RVConfig(const RVConfig&) = delete;
    RVConfig& operator=(const RVConfig&) = delete;

    // The process's configuration, as start-up installed it.
    static RVConfig& sharedConfig();

    // The settings view's choices. "SetCache", "CacheSelect" and
    // "DownloadThread" store the chosen entry's index, so these counts fix
    // which stored values are valid.
    static constexpr int kCacheModeChoices = 2;            // automatic, manual
    static constexpr int kCacheSizeChoices = 10;           // (index + 1) GB
    static constexpr int kDownloadParallelismChoices = 5;  // index + 1 downloads at once

    // Preferences.
    bool mAutoPlay() const { return m_autoPlay; }
    bool mAutoLogin() const { return m_autoLogin; }
    bool mAutoDownload() const { return m_autoDownload; }
    bool mSavePassword() const { return m_savePassword; }
    bool mFristDownload() const { return m_firstDownload; }
    qint64 mSetCache() const { return m_setCache; }
    qint64 mCacheSelect() const { return m_cacheSelect; }
    qint64 mDownloadThread() const { return m_downloadThread; }
    void setMAutoPlay(bool value);
    void setMAutoLogin(bool value);
    void setMAutoDownload(bool value);
    void setMSavePassword(bool value);
    void setMSetCache(qint64 value);
    void setMCacheSelect(qint64 value);
    void setMDownloadThread(qint64 value);
    void setMFristDownload(bool value);

    Preferences& preferences() const { return *m_setup.preferences; }

    // Set by start-up once the configuration answer has been read.
    Observable<bool>& isAppStoreReview() { return m_isAppStoreReview; }
    QString localMusicURL() const { return m_localMusicURL; }
    void setLocalMusicURL(const QString& url) { m_localMusicURL = url; }

    // Directories; the per-user ones are created on each access.
    QString containersCachesData() const { return m_containersCachesData; }
    QString usersDirectory() const { return m_usersDirectory; }
    QString loginUserDirectory() const;
    QString downloadMusicPath() const;
    QString downloadTempDirectory() const;
    QString musicTempDir() const;
    QString logFileDirectory() const;        // the log buffer's, shared by every user
    QString downloadedPlayTempPath() const;  // deletes whatever lies there first
    QString databasePath() const;

    QString getLocalMusicFilePath(const QString& path) const;
    QString getDeviceResolution() const;

    QString apiveskHost() const { return m_apiveskHost; }
    QString loginHost() const { return m_loginHost; }
    // The other service hosts, as "http://host[:port]/": the install
    // description's "mobihost", "sessionhost", "webhost", "attributionhost",
    // "downloadhost" and "loghost" when given, else the API host's.
    QString serviceHost(const QString& key) const;
    // Where feedback mail goes: the install description's "feedbackmail"; empty when it has none.
    QString feedbackAddress() const { return m_install.value(QStringLiteral("feedbackmail")).toString(); }
    const DeviceIdentity& device() const { return m_device; }
    std::optional<QString> mDeviceId() const { return m_device.serialNumber; }
    std::optional<QString> mDeviceUUID() const { return m_device.uuid; }
    std::optional<QString> mDeviceType() const { return m_device.model; }
    double mResolutionWidth() const { return m_device.screenWidth; }
    double mResolutionHeight() const { return m_device.screenHeight; }
    QString mDeviceMacAddr() const { return m_device.macAddress; }
    std::optional<QString> mDeviceIpAddr() const { return m_device.ipv4Address; }
    QString mDeviceOSVersion() const { return m_device.osVersion; }
    std::optional<QString> mOpenUDID() const { return m_device.openUdid; }
    QString mUserUUID() const { return m_userUUID; }
    QString mShortVersion() const { return m_shortVersion; }
    QString mClientInstallSource() const { return m_clientInstallSource; }

private:
    void loadPreferencesPlist();
    void initFileDirectory();
    void loadInstallPlist();
    void loadUserUUID();
    void loadDownloadTips();
    void writePreference(const QString& key, const QVariant& value);
    static QString ensureDirectory(const QString& path);

    Setup m_setup;
    bool m_autoPlay = false;
    bool m_autoLogin = true;
    bool m_autoDownload = false;
    bool m_savePassword = true;
    bool m_firstDownload = false;
    qint64 m_setCache = 0;
    qint64 m_cacheSelect = 0;
    qint64 m_downloadThread = 2;
    Observable<bool> m_isAppStoreReview{false};
    QString m_localMusicURL;
    QString m_containersCachesData;
    QString m_usersDirectory;
    QString m_apiveskHost;
    QString m_loginHost;
    QVariantMap m_install;
    DeviceIdentity m_device;
    QString m_userUUID;
    QString m_shortVersion;
    QString m_clientInstallSource;
};
