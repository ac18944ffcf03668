/*
 * Classifies a page message by the first marker it contains, checked in a fixed order: a play
 * request, then any text with "down", then a base64 page jump, then an error-page refresh.
 * Anything else stays Other with its fields empty.
 */
#include "PageMessage.h"

namespace {

constexpr qsizetype kShortestTrackLine = 21;
const QString kPageJump = QStringLiteral("PageJump?param=");

}  // namespace

PageMessage readPageMessage(const QString& message, const QString& downloadMusicPath) {
    PageMessage read;
    if (message.contains(QStringLiteral("play?position"))) {
        read.kind = PageMessage::Kind::Play;
        read.playlist = parsePlaylistText(message, downloadMusicPath);
    } else if (message.contains(QStringLiteral("down"))) {
        read.kind = PageMessage::Kind::Cache;
        // Each line is one track; lines shorter than kShortestTrackLine characters, an empty
        // trailing line among them, are dropped.
        for (const QString& line : message.split(u'\n'))
            if (line.size() >= kShortestTrackLine)
                read.tracks << OnlineItemInfo::initWithInfoString(line, downloadMusicPath);
    } else if (message.contains(kPageJump)) {
        QString encoded = message;
        // Every occurrence of the prefix is removed to leave the base64 text; decoding aborts on
        // any invalid character, and kind then stays Other.
        encoded.remove(kPageJump);
        const auto path = QByteArray::fromBase64Encoding(encoded.toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        if (!path) return read;
        read.kind = PageMessage::Kind::PageJump;
        read.jumpPath = QString::fromUtf8(*path);
    } else if (message.contains(QStringLiteral("errpage_refresh"))) {
        read.kind = PageMessage::Kind::Reload;
    }
    return read;
}
