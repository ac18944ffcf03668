/*
 * Builds the account queries' device fields from the configuration, with a missing device type as
 * empty text, and checks that a service user id is 1 to 20 ASCII digits.
 */
#include "DeviceFields.h"

#include "Common/RVConfig.h"

DeviceFields DeviceFields::from(const RVConfig& config, const QString& recommendId) {
    return {recommendId, config.mDeviceType().value_or(QString()), config.mClientInstallSource(),
            config.getDeviceResolution(), config.mShortVersion()};
}

bool isValidUserId(const QString& uid) {
    if (uid.isEmpty() || uid.size() > 20) return false;
    return std::all_of(uid.begin(), uid.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
