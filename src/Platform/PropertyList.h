#pragma once
// XML property lists (the install description, the log buffer file) as
// QVariant trees: dict -> QVariantMap, array -> QVariantList, string, bool,
// integer (qint64), real, data (QByteArray).

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace PropertyList {

std::optional<QVariant> fromXml(const QByteArray& xml);  // nullopt when not a plist
std::optional<QVariant> readFile(const QString& path);   // nullopt when missing or unreadable
QByteArray toXml(const QVariant& value);
bool writeFile(const QString& path, const QVariant& value);  // atomically replaces the file

}  // namespace PropertyList
