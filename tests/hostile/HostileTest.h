#pragma once
// What the hostile-network tests share: the track every misbehaving server
// serves (written once per process with the stand-in's FLAC writer) and a
// look at how much the client put on disk.
// Main thread only.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>

#include <algorithm>

struct HostileTrack {
    QString path;
    QByteArray bytes;
    QByteArray pcmMd5;  // STREAMINFO's MD5 of the PCM, as the writer computed it
    qint64 frames = 0;
};

// 4 s of 16/44.1 stereo, several hundred kilobytes: more than one read buffer.
const HostileTrack& hostileTrack();

// Most a client may ever put on disk for the track: its size and a small margin.
inline qint64 diskBound() {
    return hostileTrack().bytes.size() + 64 * 1024;
}

// The largest regular file below `folder` (0 when there is none).
inline qint64 largestFileBelow(const QString& folder) {
    qint64 largest = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) largest = std::max(largest, QFileInfo(files.next()).size());
    return largest;
}
