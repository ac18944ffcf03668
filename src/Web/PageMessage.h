#pragma once
// What a page's message to the client asks for: play a list from a position,
// cache tracks, remember the page a jump leads to, or reload. Reading it
// changes nothing; the main page controller acts on the result. Pure; any thread.

#include <QList>
#include <QString>

#include "Common/OnlineItemInfo.h"
#include "Common/PlaylistText.h"

struct PageMessage {
    enum class Kind { Other, Play, Cache, PageJump, Reload };
    Kind kind = Kind::Other;
    ParsedPlaylist playlist;      // Play
    QList<OnlineItemPtr> tracks;  // Cache
    QString jumpPath;             // PageJump: the page's path below "vesk/"
};

// Cached files are named under `downloadMusicPath`. A jump whose parameter is
// not base64 reads as Other: there is no address to remember.
PageMessage readPageMessage(const QString& message, const QString& downloadMusicPath);
