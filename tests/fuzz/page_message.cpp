// A page's message to the client, as the script bridge hands it over: play
// lists, tracks to cache and page jumps, whose cached files stay inside the
// download folder.

#include <QDir>

#include "FuzzSupport.h"
#include "Web/PageMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString root = QStringLiteral("/fuzz/download");
    const PageMessage read = readPageMessage(inputText(data, size), root);
    QList<OnlineItemPtr> tracks = read.tracks;
    tracks << read.playlist.tracks;
    for (const OnlineItemPtr& track : tracks) {
        FUZZ_CHECK(track != nullptr);
        FUZZ_CHECK(QDir::cleanPath(track->fileLocal).startsWith(root + u'/'));
    }
    // Only a message that names a play position starts playing.
    if (read.kind == PageMessage::Kind::Play)
        FUZZ_CHECK(inputText(data, size).contains(QStringLiteral("play?position")));
    return 0;
}
