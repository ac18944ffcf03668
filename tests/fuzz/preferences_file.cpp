// The preferences file, which a person may edit by hand: every value the
// client reads from it comes out of range checks inside its range, and an
// unusable one is replaced in the file.

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "FuzzSupport.h"
#include "Platform/PreferenceValue.h"
#include "Platform/Preferences.h"

namespace {

struct IntegerKey {
    const char* key;
    qint64 fallback;
    IntegerRange range;
};

const IntegerKey kIntegers[] = {{"SetCache", 0, {0, 1000}},
                                {"CacheSelect", 0, {0, 1000}},
                                {"DownloadThread", 2, {1, 16}},
                                {"PlayMode", 0, {0, 3}}};
const char* const kBools[] = {"AutoPlay", "AutoLogin", "AutoDownload", "SavePassword",
                              "TrackNotifications"};

QString preferencesPath() {
    static QTemporaryDir directory;
    return directory.filePath(QStringLiteral("vesk.conf"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = preferencesPath();
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    Preferences preferences(path);
    for (const IntegerKey& entry : kIntegers) {
        const QString key = QString::fromLatin1(entry.key);
        const qint64 value = integerPreference(preferences, key, entry.fallback, entry.range);
        FUZZ_CHECK(value >= entry.range.lowest && value <= entry.range.highest);
        // What was replaced reads back as usable.
        FUZZ_CHECK(!preferences.contains(key) ||
                   integerPreference(preferences, key, entry.fallback, entry.range) == value);
        parsedInteger(preferences.value(key));
    }
    const double volume =
        realPreference(preferences, QStringLiteral("PlayVolumn"), 0.5, {0.0, 1.0});
    FUZZ_CHECK(std::isfinite(volume) && volume >= 0.0 && volume <= 1.0);
    for (const char* key : kBools) {
        const QString name = QString::fromLatin1(key);
        const bool value = boolPreference(preferences, name, true);
        FUZZ_CHECK(!preferences.contains(name) ||
                   boolPreference(preferences, name, !value) == value);
    }
    return 0;
}
