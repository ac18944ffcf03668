/*
 * Maps collector record kinds to names and sorts each (kind, sub-code) pair into error, feature or
 * other. From that sorting it decides whether a record is sent at all. Feature records pass only
 * on a device whose UUID hash falls in the top five of a hundred buckets.
 */
#include "LogKinds.h"

#include <algorithm>
#include <initializer_list>

#include "Core/Common/DolCode.h"

namespace LogKinds {

namespace {

bool among(int kind, std::initializer_list<int> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool between(int kind, int first, int last) {
    return kind >= first && kind <= last;
}

}  // namespace

QString name(int kind) {
    switch (kind) {
        case 0:
            return QStringLiteral("NONE");
        case kAppStart:
            return QStringLiteral("AppStart");
        case kPlayMusic:
            return QStringLiteral("PLAY_MUSIC");
        case kDownMusic:
            return QStringLiteral("DOWN_MUSIC");
        case kSpeedTest:
            return QStringLiteral("SPEED_TEST");
        default:
            break;
    }
    // Kinds this client never writes keep their place in the table by number.
    return between(kind, 1, kCount - 1) ? QStringLiteral("KIND_%1").arg(kind) : QString();
}

// Sub-codes 2 to 5 keep the first two groups out of the error class. For example, kind 5 with
// sub-code 3 is Other, while kind 5 with sub-code 98 is an Error with timeout set.
Classification classify(int kind, int subCode) {
    if (among(kind, {5, 7, 9, 11, 13, 20, 22, 24, 117, 119, 120, 121, 122}) &&
        (subCode == 98 || subCode == 1 || subCode > 5))
        return {Class::Error, subCode == 98};
    if (among(kind, {16, 17, 18, 19, 26}) && (subCode == 1 || subCode > 5))
        return {Class::Error, false};
    if (among(kind, {1, 2, 3, 6, 8, 10, 12, 21, 23, 25, 27})) return {Class::Error, false};
    if (between(kind, 87, 109)) return {Class::Feature, false};
    return {};
}

bool accepted(int kind, int subCode, bool sampledDevice) {
    // Kind 0 and anything at or past kCount are never accepted.
    if (kind <= 0 || kind >= kCount) return false;
    // These kinds pass whatever their class.
    if (kind == 1 || kind == 28 || between(kind, 63, 86)) return true;
    const Class recordClass = classify(kind, subCode).recordClass;
    if (recordClass == Class::Error) return true;
    if (recordClass == Class::Feature) return sampledDevice;
    // Other-class records pass except kind 31 and kinds 47 to 58.
    return !(kind == 31 || between(kind, 47, 58));
}

bool isSampledDevice(const QString& deviceUuid) {
    // The remainder is 0 to 99, so only the values 95 to 99 mark a sampled device.
    return vesk::HashString(deviceUuid.toUtf8().constData()) % 100 >= 95;
}

}  // namespace LogKinds
