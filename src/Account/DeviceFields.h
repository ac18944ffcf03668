#pragma once
// The device description that the account queries carry, from the
// configuration and the install-attribution identifier. Main thread.

#include <QString>

class RVConfig;

struct DeviceFields {
    QString devId;  // the install-attribution identifier, possibly empty
    QString devType;
    QString src;
    QString devResolution;  // "w:%f*h:%f"
    QString version;

    static DeviceFields from(const RVConfig& config, const QString& recommendId);
};

// A user id from the service: digits only, as the store, the user's folders
// and file names expect.
bool isValidUserId(const QString& uid);
