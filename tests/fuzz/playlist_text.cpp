// The play list text pages hand over and the saved queue (base64 of it):
// every track read from it keeps its cached file inside the download folder.

#include <QDir>

#include "Common/PlaylistText.h"
#include "FuzzSupport.h"
#include "Strings/Additions.h"

namespace {

void checkPlaylist(const QString& text) {
    const QString root = QStringLiteral("/fuzz/download");
    const ParsedPlaylist playlist = parsePlaylistText(text, root);
    for (const OnlineItemPtr& track : playlist.tracks) {
        FUZZ_CHECK(track != nullptr);
        FUZZ_CHECK(QDir::cleanPath(track->fileLocal).startsWith(root + u'/'));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkPlaylist(inputText(data, size));
    // The saved queue is the same text in base64.
    if (const auto saved =
            Additions::base64DecodedString(QString::fromLatin1(inputBytes(data, size))))
        checkPlaylist(*saved);
    return 0;
}
