/*
 * Splits the text on newlines. A line with the position marker sets the position from the integer
 * after the marker, and every line of 21 or more characters is parsed as a track.
 */
#include "PlaylistText.h"

#include <QStringList>

#include "Strings/TextNumbers.h"

namespace {

const QString kPositionMarker = QStringLiteral("play?position=");
constexpr qsizetype kShortestTrackLine = 21;

}  // namespace

ParsedPlaylist parsePlaylistText(const QString& text, const QString& downloadMusicPath) {
    ParsedPlaylist parsed;
    for (const QString& line : text.split(u'\n')) {
        if (line.contains(kPositionMarker)) {
            QString rest = line;
            rest.remove(kPositionMarker);
            parsed.position = vesk::leadingInteger(rest);
        }
        // This length test is independent of the marker test, so a position line of 21 or more
        // characters is also parsed as a track.
        if (line.size() >= kShortestTrackLine)
            parsed.tracks.append(OnlineItemInfo::initWithInfoString(line, downloadMusicPath));
    }
    return parsed;
}
