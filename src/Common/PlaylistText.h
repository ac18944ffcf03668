#pragma once
// The line-based play list text that pages hand over and the queue saves:
// a "play?position=N" line and one track info string per line longer than
// 20 characters.

#include <QList>
#include <QString>

#include "Common/OnlineItemInfo.h"

struct ParsedPlaylist {
    QList<OnlineItemPtr> tracks;
    qint64 position = 0;
};

// Tracks' cached-file names lie under `downloadMusicPath`.
ParsedPlaylist parsePlaylistText(const QString& text, const QString& downloadMusicPath);
