// The log buffer file ("debug.plist") an earlier run left behind, loaded by
// the log buffer itself: it starts from whatever strings the file holds, and
// what it writes back loads as the same list.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "FuzzSupport.h"
#include "Platform/PropertyList.h"
#include "Telemetry/ClientFileLogger.h"

namespace {

QTemporaryDir* g_directory = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    g_directory = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString folder = g_directory->path();
    const QString path = folder + QStringLiteral("/debug.plist");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // A run starting over the file; a high threshold: loading must not write.
    ClientFileLogger logger({[folder] { return folder; }, 30'000, 1'000});
    FUZZ_CHECK(logger.logFilePath() == path);
    logger.setWriteToDiskThreshold(1'000'000, false);
    const QStringList loaded = logger.logsInMemory();
    const auto stored = PropertyList::fromXml(inputBytes(data, size));
    FUZZ_CHECK(loaded == (stored ? stored->toStringList() : QStringList()));

    // One more record and a threshold it reaches: the buffer writes itself out.
    logger.log("fuzz");
    logger.setWriteToDiskThreshold(1, false);
    logger.log("more");
    logger.sync();
    const auto written = PropertyList::readFile(path);
    FUZZ_CHECK(written.has_value());
    FUZZ_CHECK(written->toStringList() == logger.logsInMemory());
    return 0;
}
