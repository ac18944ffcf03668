/*
 * Saves and loads one play session as a compact JSON object in the user's folder. toJson writes
 * every field together with a format number. fromJson takes the bytes only when every field is
 * present, whole and in range, and when the current track's id matches the queue's track at that
 * index. PlaySessionFile writes through a sibling ".new" file that is then renamed over the
 * target. readUnsaved takes the file only while it is newer than the saved queue and no larger
 * than a fixed cap, and logs why it ignores a damaged one.
 */
#include "PlaySessionFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

#include "Common/PlaylistText.h"

namespace {

const QString kFileName = QStringLiteral("/playSession.json");
const QString kSavedQueueName = QStringLiteral("/lastPlaydata");
// fromJson demands exactly this value in "format": a file with another number, or with none, is
// refused.
constexpr qint64 kFormat = 1;
// Checked before the file is read, so a huge or corrupt file is never loaded whole into memory.
constexpr qint64 kLargestFileBytes = 64 * 1024 * 1024;  // far above any real queue

// A whole number, or none (absent, text, fractional, out of range).
std::optional<qint64> integerIn(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || std::abs(number) > 9.0e15) return std::nullopt;
    return qint64(number);
}

}  // namespace

QByteArray PlaySession::toJson() const {
    const QJsonObject object{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("queue"), queueText},
        {QStringLiteral("track"), trackIndex},
        {QStringLiteral("musicid"), musicId},
        {QStringLiteral("positionMs"), positionMs},
        {QStringLiteral("playMode"), qint64(playMode)},
        {QStringLiteral("volume"), volume},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PlaySession> PlaySession::fromJson(const QByteArray& bytes, QString* problem) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (!document.isObject()) {
        *problem = QStringLiteral("not a JSON object (%1)").arg(error.errorString());
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const auto format = integerIn(object, "format");
    const auto track = integerIn(object, "track");
    const auto musicId = integerIn(object, "musicid");
    const auto position = integerIn(object, "positionMs");
    const auto mode = integerIn(object, "playMode");
    const QJsonValue queue = object.value(QStringLiteral("queue"));
    const QJsonValue volume = object.value(QStringLiteral("volume"));
    // A missing or non-integer format is an empty optional, which never equals kFormat, so it is
    // refused here.
    if (format != kFormat) {
        *problem = QStringLiteral("not a format this version reads");
        return std::nullopt;
    }
    // A trackIndex of -1 (no current track) is allowed. The id and the position must not be
    // negative, the mode must lie between kSingleRepeat and kSequential, and the volume must lie
    // within 0 to 1.
    if (!queue.isString() || !track || *track < -1 || !musicId || *musicId < 0 || !position ||
        *position < 0 || !mode || *mode < qint64(kSingleRepeat) || *mode > qint64(kSequential) ||
        !volume.isDouble() || !(volume.toDouble() >= 0.0 && volume.toDouble() <= 1.0)) {
        *problem = QStringLiteral("a field is missing or out of range");
        return std::nullopt;
    }
    PlaySession session{queue.toString(), *track,         *musicId,
                        *position,        quint64(*mode), volume.toDouble()};
    // Checked only when a track is current. The queue text is parsed with an empty download path,
    // because only the ids are compared. With a 3-track queue, trackIndex 3 is refused, and so is
    // index 1 whose id differs from musicId.
    if (session.trackIndex >= 0) {
        const QList<OnlineItemPtr> tracks = parsePlaylistText(session.queueText, QString()).tracks;
        if (session.trackIndex >= tracks.size() ||
            tracks[session.trackIndex]->musicid != session.musicId) {
            *problem = QStringLiteral("its current track is not in its queue");
            return std::nullopt;
        }
    }
    return session;
}

PlaySessionFile::PlaySessionFile(QString userDirectory) : m_directory(std::move(userDirectory)) {}

QString PlaySessionFile::path() const {
    return m_directory + kFileName;
}

bool PlaySessionFile::write(const PlaySession& session) const {
    // Written beside and renamed over: a killed process leaves the old file
    // or the new one, never half of one. No flush to the disk: that would
    // stall the main thread every few seconds behind the cache's writes, and
    // a file lost to a power cut only costs the newest position.
    const QString target = path();
    const QString fresh = target + QStringLiteral(".new");
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray json = session.toJson();
    // A short write counts as a failure, just like an open failure.
    const bool written = file.write(json) == json.size();
    file.close();
    if (!written || std::rename(QFile::encodeName(fresh).constData(),
                                QFile::encodeName(target).constData()) != 0) {
        // The stray ".new" file is removed and the old target is left as it was.
        QFile::remove(fresh);
        return false;
    }
    return true;
}

void PlaySessionFile::remove() const {
    QFile::remove(path());
}

std::optional<PlaySession> PlaySessionFile::readUnsaved() const {
    const QFileInfo session(path());
    if (!session.exists()) return std::nullopt;
    // Saved at quit or sign-out since: that save is the newer record.
    const QFileInfo saved(m_directory + kSavedQueueName);
    // Equal times count as saved, so a tie ignores the session.
    if (saved.exists() && saved.lastModified() >= session.lastModified()) return std::nullopt;
    QFile file(path());
    // Preset so that a file that is too large or cannot be opened is logged with this text;
    // fromJson replaces it when it refuses the bytes.
    QString problem = QStringLiteral("it cannot be read");
    std::optional<PlaySession> read;
    if (session.size() <= kLargestFileBytes && file.open(QIODevice::ReadOnly))
        read = PlaySession::fromJson(file.readAll(), &problem);
    if (!read)
        qWarning("the play session in %s is ignored: %s", qPrintable(path()), qPrintable(problem));
    return read;
}
