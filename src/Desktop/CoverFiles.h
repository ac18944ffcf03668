#pragma once
// Covers kept as local files for the desktop (MPRIS art, notifications),
// which want a file, not an address: each address is fetched once into the
// cache folder and named after its digest. Main thread; fetching runs on the
// event loop and never blocks.

#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>

class CoverFiles : public QObject {
    Q_OBJECT

public:
    explicit CoverFiles(QString folder, QObject* parent = nullptr);

    // The cover's file when it is on disk; otherwise empty, and it is
    // fetched: `ready` follows when it lands.
    QString fileFor(const QString& address);

signals:
    void ready(const QString& address, const QString& file);

private:
    QString pathFor(const QString& address) const;

    QString m_folder;
    QNetworkAccessManager m_network;
    QSet<QString> m_asked;
    QSet<QString> m_failed;
};
