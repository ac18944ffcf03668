/*
 * Wraps one INI-format QSettings file behind a mutex, so every read and write is serialized, and
 * flushes to disk after each change.
 */
#include "Preferences.h"

#include <QStandardPaths>

Preferences::Preferences(const QString& filePath) : m_settings(filePath, QSettings::IniFormat) {}

// Each call builds a new store on the same file, under the user's config folder.
std::shared_ptr<Preferences> Preferences::userPreferences() {
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_shared<Preferences>(directory + QStringLiteral("/vesk/vesk.conf"));
}

bool Preferences::contains(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_settings.contains(key);
}

QVariant Preferences::value(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_settings.value(key);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    QMutexLocker lock(&m_mutex);
    m_settings.setValue(key, value);
    m_settings.sync();
}

void Preferences::remove(const QString& key) {
    QMutexLocker lock(&m_mutex);
    m_settings.remove(key);
    m_settings.sync();
}

QString Preferences::filePath() const {
    return m_settings.fileName();
}
