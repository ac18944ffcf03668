#pragma once
// The per-user preferences store: a key/value file that every write goes
// through to at once (set, then flush). Safe to use from any thread.

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

class Preferences {
public:
    explicit Preferences(const QString& filePath);

    // $XDG_CONFIG_HOME/vesk/vesk.conf
    static std::shared_ptr<Preferences> userPreferences();

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    QString filePath() const;

private:
    mutable QMutex m_mutex;
    QSettings m_settings;
};
