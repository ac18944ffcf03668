/*
 * Gives each cover address a file in the folder, named by the SHA-1 hex of the address, and
 * downloads missing covers asynchronously into it. m_asked keeps at most one request per address
 * in flight. m_failed stops an address whose fetch errored from being asked for again by this
 * object. A successful write emits ready with the address and the path.
 */
#include "CoverFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSaveFile>

CoverFiles::CoverFiles(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {}

QString CoverFiles::pathFor(const QString& address) const {
    return m_folder + u'/' +
           QString::fromLatin1(
               QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".img");
}

QString CoverFiles::fileFor(const QString& address) {
    if (address.isEmpty()) return {};
    const QString path = pathFor(address);
    if (QFileInfo::exists(path)) return path;
    if (m_asked.contains(address) || m_failed.contains(address)) return {};
    m_asked.insert(address);
    QNetworkReply* reply = m_network.get(QNetworkRequest(QUrl(address)));
    // The address leaves m_asked before the result is checked. QSaveFile renames into place only
    // on commit, so a half-written file never appears at the path fileFor checks.
    connect(reply, &QNetworkReply::finished, this, [this, reply, address, path] {
        reply->deleteLater();
        m_asked.remove(address);
        if (reply->error() != QNetworkReply::NoError) {
            m_failed.insert(address);  // not asked again this run
            return;
        }
        QDir().mkpath(m_folder);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(reply->readAll());
        if (file.commit()) emit ready(address, path);
    });
    return {};
}
