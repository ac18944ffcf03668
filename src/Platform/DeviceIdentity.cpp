/*
 * Gathers the machine's identity from files and system calls. The DMI and machine-id files decide
 * whether the hardware is known at all; only then are the UUID, screen size, network addresses,
 * kernel version and shared device id filled in. The UUID is a name-based hash of the machine id,
 * so equal ids give equal UUIDs.
 */
#include "DeviceIdentity.h"

#include <QFile>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QUuid>

#include <sys/utsname.h>

#include "Platform/SharedDeviceId.h"

namespace {

// Fixed namespace of vesk's device UUIDs (name-based, version 5).
const QUuid kDeviceUuidNamespace(QStringLiteral("{6f0b7c52-93a1-4e5d-9c7e-2b8d4f1a0e63}"));

// A missing, unreadable or whitespace-only file counts as unset.
std::optional<QString> readTrimmed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Takes the first non-loopback interface, in Qt's listing order, whose address is neither empty
// nor all zeros, and lower-cases it.
QString firstHardwareAddress() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
        const QString address = interface.hardwareAddress();
        if (!address.isEmpty() && address != QStringLiteral("00:00:00:00:00:00"))
            return address.toLower();
    }
    return {};
}

// Returns the first IPv4 address of the first non-loopback interface that has one; whether that
// interface is up is not checked.
std::optional<QString> firstIpv4Address() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    return std::nullopt;
}

QString kernelRelease() {
    utsname names{};
    if (uname(&names) != 0) return {};
    return QString::fromUtf8(names.release);
}

}  // namespace

// Trimming first means a trailing newline in the file yields the same UUID as the bare id.
QString deviceUuidFromMachineId(const QByteArray& machineId) {
    return QUuid::createUuidV5(kDeviceUuidNamespace, machineId.trimmed())
        .toString(QUuid::WithoutBraces)
        .toUpper();
}

// The numbers pass through toLongLong, so leading zeros drop: "5.04.1-rc" gives "5.4.1", while
// "6.1" has no third part and gives an empty string.
QString osVersionFromRelease(const QString& release) {
    static const QRegularExpression kVersion(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)"));
    const auto match = kVersion.match(release);
    if (!match.hasMatch()) return {};
    return QStringLiteral("%1.%2.%3")
        .arg(match.captured(1).toLongLong())
        .arg(match.captured(2).toLongLong())
        .arg(match.captured(3).toLongLong());
}

DeviceIdentity readDeviceIdentity(const DeviceIdentitySources& sources) {
    DeviceIdentity identity;
    const auto machineId = readTrimmed(sources.machineIdFile);
    identity.model = readTrimmed(sources.dmiDirectory + QStringLiteral("/product_name"));
    identity.serialNumber = readTrimmed(sources.dmiDirectory + QStringLiteral("/product_serial"));
    identity.hardwareKnown = machineId || identity.model || identity.serialNumber;
    if (!identity.hardwareKnown) return identity;

    if (machineId) identity.uuid = deviceUuidFromMachineId(machineId->toUtf8());
    // Without a screen callback the size stays 0 by 0.
    if (sources.screenSize) {
        const QSize screen = sources.screenSize();
        identity.screenWidth = screen.width();
        identity.screenHeight = screen.height();
    }
    identity.macAddress = firstHardwareAddress();
    identity.ipv4Address = firstIpv4Address();
    identity.osVersion = osVersionFromRelease(kernelRelease());
    if (!sources.openUdidFile.isEmpty())
        identity.openUdid = SharedDeviceId::valueAt(sources.openUdidFile);
    return identity;
}
