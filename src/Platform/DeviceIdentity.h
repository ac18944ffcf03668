#pragma once
// The identity of this machine that service queries and log records carry.
// Read once at start-up from DMI, the machine id, the network interfaces and
// the kernel. Fields that cannot be read stay unset.

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

struct DeviceIdentity {
    bool hardwareKnown = false;  // neither DMI nor the machine id readable: the rest stays unset
    std::optional<QString> serialNumber;
    std::optional<QString> uuid;  // derived from the machine id, never the raw id
    std::optional<QString> model;
    double screenWidth = 0;
    double screenHeight = 0;
    QString macAddress;  // empty when no interface has one
    std::optional<QString> ipv4Address;
    QString osVersion;  // "major.minor.patch", empty when unknown
    std::optional<QString> openUdid;
};

struct DeviceIdentitySources {
    QString dmiDirectory = QStringLiteral("/sys/class/dmi/id");
    QString machineIdFile = QStringLiteral("/etc/machine-id");
    QString openUdidFile;  // the shared device identifier's file; see SharedDeviceId
    // The primary screen's size; set by programs with a screen, so the core needs no GUI library.
    std::function<QSize()> screenSize;
};

DeviceIdentity readDeviceIdentity(const DeviceIdentitySources& sources);

// An application-specific UUID for a machine id, so the raw id never leaves the machine.
QString deviceUuidFromMachineId(const QByteArray& machineId);

// "major.minor.patch" from a kernel release such as "6.1.0-18-amd64"; empty when it has fewer
// parts.
QString osVersionFromRelease(const QString& release);
