// A track info string, as pages and saved queues hand them over: whatever it
// holds, the cached file's name stays inside the download folder.

#include <QDir>

#include "Common/OnlineItemInfo.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString root = QStringLiteral("/fuzz/download");
    const OnlineItemPtr item = OnlineItemInfo::initWithInfoString(inputText(data, size), root);
    FUZZ_CHECK(item != nullptr);
    const QString fileLocal = item->fileLocal;
    FUZZ_CHECK(fileLocal.startsWith(root + u'/'));
    FUZZ_CHECK(QDir::cleanPath(fileLocal).startsWith(root + u'/'));
    // One folder for the album, one file in it.
    FUZZ_CHECK(fileLocal.mid(root.size() + 1).count(u'/') == 1);
    FUZZ_CHECK(!fileLocal.contains(QChar(0)));
    return 0;
}
