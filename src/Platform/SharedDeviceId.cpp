/*
 * Keeps one persistent random identifier per user file. valueAt() returns the file's trimmed
 * contents when there are any. Otherwise it makes a fresh 40-hex-digit value and tries to store it
 * through QSaveFile, so a half-written file never takes the path.
 */
#include "SharedDeviceId.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

namespace SharedDeviceId {
namespace {

constexpr int kRandomBytes = 20;

QString newIdentifier() {
    QByteArray bytes(kRandomBytes, '\0');
    // fillRange writes 20 / 4 = 5 quint32 words, filling all 20 bytes, so kRandomBytes must stay a
    // multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          kRandomBytes / 4);
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace

QString defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/vesk/device-id");
}

QString valueAt(const QString& file) {
    QFile existing(file);
    if (existing.open(QIODevice::ReadOnly)) {
        const QString stored = QString::fromLatin1(existing.readAll()).trimmed();
        // An empty or whitespace-only file counts as absent and is overwritten.
        if (!stored.isEmpty()) return stored;
    }
    const QString identifier = newIdentifier();
    // The folder may not exist yet on first use.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(identifier.toLatin1());
        // A failed commit is ignored, so the next run finds no file and makes a different
        // identifier.
        out.commit();
    }
    return identifier;
}

}  // namespace SharedDeviceId
