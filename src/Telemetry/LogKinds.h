#pragma once
// The record kinds of the log collector: names, which records are errors or
// features, and which the client sends at all. Pure functions; any thread.

#include <QString>

namespace LogKinds {

constexpr int kCount = 131;
constexpr int kAppStart = 4;
constexpr int kPlayMusic = 14;
constexpr int kDownMusic = 15;
constexpr int kSpeedTest = 29;
constexpr int kPlainGet = 116;
constexpr int kLargeText = 126;

enum class Class { Other, Error, Feature };

struct Classification {
    Class recordClass = Class::Other;
    bool timeout = false;  // an error record whose ERR name gets "TO"
};

QString name(int kind);  // empty outside the table
Classification classify(int kind, int subCode);
// Whether a record of this kind reaches the collector; feature kinds only
// from a sampled device.
bool accepted(int kind, int subCode, bool sampledDevice);
// Five devices in a hundred send feature records: HashString(uuid) % 100 >= 95.
bool isSampledDevice(const QString& deviceUuid);

}  // namespace LogKinds
