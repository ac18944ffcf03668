/*
 * Tests how a device identity is assembled from files under a chosen root. It covers the UUID
 * derived from the machine id, the OS version cut from a kernel release string, and the reading of
 * DMI and machine id with an optional screen size. It also covers the shared device id created
 * once per file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "Platform/DeviceIdentity.h"
#include "Platform/SharedDeviceId.h"

namespace {

// ASSERT in a void helper returns only from the helper, so a failed open skips the write but does
// not stop the calling test.
void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

TEST(DeviceIdentity, UuidIsAStableHashThatHidesTheMachineId) {
    const QByteArray machineId = "0123456789abcdef0123456789abcdef";
    const QString uuid = deviceUuidFromMachineId(machineId);
    // A trailing newline, as read from the file, must not change the result.
    EXPECT_EQ(uuid, deviceUuidFromMachineId(machineId + "\n"));
    EXPECT_NE(uuid, deviceUuidFromMachineId("fedcba9876543210fedcba9876543210"));
    // Version digit 5 marks a name-based UUID in RFC 4122 form, printed in uppercase hex.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(uuid)
            .hasMatch())
        << uuid.toStdString();
    // The UUID with its dashes removed must not contain the machine id in any letter case.
    EXPECT_FALSE(
        QString(uuid).remove(u'-').contains(QString::fromLatin1(machineId), Qt::CaseInsensitive));
}

TEST(DeviceIdentity, OsVersionNeedsThreeNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"6.1.0-18-amd64", "6.1.0"}, {"5.15.133.1-microsoft", "5.15.133"}, {"6.8", ""}, {"", ""}};
    for (const auto& [release, version] : cases)
        EXPECT_EQ(osVersionFromRelease(QString::fromLatin1(release)), QString::fromLatin1(version))
            << release;
}

TEST(DeviceIdentity, ReadsDmiAndMachineIdOrLeavesEverythingUnset) {
    QTemporaryDir dir;
    DeviceIdentitySources sources;
    sources.dmiDirectory = dir.filePath(QStringLiteral("dmi"));
    sources.machineIdFile = dir.filePath(QStringLiteral("machine-id"));
    sources.openUdidFile = dir.filePath(QStringLiteral("device-id"));

    // With none of the files present, every optional stays unset and hardwareKnown is false.
    const DeviceIdentity nothing = readDeviceIdentity(sources);
    EXPECT_FALSE(nothing.hardwareKnown);
    EXPECT_FALSE(nothing.uuid || nothing.model || nothing.openUdid || nothing.ipv4Address);
    EXPECT_TRUE(nothing.osVersion.isEmpty());

    QDir().mkpath(sources.dmiDirectory);
    write(sources.dmiDirectory + QStringLiteral("/product_name"), "Vesk Box 1\n");
    write(sources.machineIdFile, "0123456789abcdef0123456789abcdef\n");
    // A product name alone makes hardwareKnown true, and a missing serial stays unset. The
    // openUdid is created on demand at the given path and matches what SharedDeviceId reads there.
    const DeviceIdentity known = readDeviceIdentity(sources);
    EXPECT_TRUE(known.hardwareKnown);
    EXPECT_EQ(known.model, QStringLiteral("Vesk Box 1"));
    EXPECT_FALSE(known.serialNumber);
    EXPECT_EQ(known.uuid, deviceUuidFromMachineId("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(known.screenWidth, 0);  // nobody told it of a screen
    ASSERT_TRUE(known.openUdid);
    EXPECT_EQ(known.openUdid, SharedDeviceId::valueAt(sources.openUdidFile));

    // The screen size comes only from the injected callback.
    sources.screenSize = [] { return QSize(2560, 1440); };
    const DeviceIdentity withScreen = readDeviceIdentity(sources);
    EXPECT_EQ(withScreen.screenWidth, 2560);
    EXPECT_EQ(withScreen.screenHeight, 1440);
}

TEST(SharedDeviceId, CreatedOnceThenStable) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nested/device-id"));
    const QString first = SharedDeviceId::valueAt(file);
    // The id is forty lowercase hex digits, and its missing parent folder is created. The second
    // call reads the same value back instead of making a new one.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(first).hasMatch());
    EXPECT_EQ(SharedDeviceId::valueAt(file), first);
}
