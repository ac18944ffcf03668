/*
 * Parses a comma-separated key=value track string into an OnlineItemInfo and derives the track's
 * cached-file path. A fixed table maps each key to a member pointer. The parser looks the key up,
 * URI-decodes the value and stores it through a visitor that chooses text, bool or integer
 * conversion from the member's type. After every parse, fileLocal is recomputed from album,
 * artist, name and albumid.
 */
#include "OnlineItemInfo.h"

#include <array>

#include "Common/RVConfig.h"
#include "Strings/Additions.h"
#include "Strings/TextNumbers.h"

namespace {

using Item = OnlineItemInfo;

// Added to each album id to name its folder: album 42 lives in folder 1000000042.
constexpr qint64 kAlbumDirectoryBase = 1000000000;
// Limit on the sanitized name plus its suffix. The ".vesk" extension is appended after the limit
// is applied.
constexpr qsizetype kMaxFileNameLength = 249;

// fields() exposes this table in this order, so entries must stay in step with the member
// declaration order and with the array size.
const std::array<Item::Field, 26> kFields = {{
    {"cacheID", &Item::cacheID},
    {"albumid", &Item::albumid},
    {"isRadio", &Item::isRadio},
    {"album", &Item::album},
    {"artist", &Item::artist},
    {"pic", &Item::pic},
    {"musicid", &Item::musicid},
    {"name", &Item::name},
    {"aacfilesize", &Item::aacfilesize},
    {"aacbitprecision", &Item::aacbitprecision},
    {"aacduration", &Item::aacduration},
    {"aacsamplerate", &Item::aacsamplerate},
    {"aacbitrate", &Item::aacbitrate},
    {"aacfilepath", &Item::aacfilepath},
    {"aaccdnpre", &Item::aaccdnpre},
    {"flacfilesize", &Item::flacfilesize},
    {"flacbitprecision", &Item::flacbitprecision},
    {"flacduration", &Item::flacduration},
    {"flacsamplerate", &Item::flacsamplerate},
    {"flacbitrate", &Item::flacbitrate},
    {"flacfilepath", &Item::flacfilepath},
    {"flaccdnpre", &Item::flaccdnpre},
    {"fileLocal", &Item::fileLocal},
    {"totalSize", &Item::totalSize},
    {"isComplete", &Item::isComplete},
    {"downloadTime", &Item::downloadTime},
}};

// Linear search over the table. An unknown key returns nullptr, and the caller then skips that
// piece.
const Item::Field* fieldNamed(const QString& key) {
    for (const Item::Field& field : kFields) {
        if (key == QLatin1String(field.name)) return &field;
    }
    return nullptr;
}

// An undecodable value leaves number fields as they are and makes a text field absent.
void store(Item& item, const Item::Field& field, const std::optional<QString>& value) {
    // The branch is chosen at compile time from the member pointer's type: text takes value_or
    // empty, bool goes through leadingBool, and every other type goes through leadingInteger.
    std::visit(
        [&](auto member) {
            using Type = std::remove_reference_t<decltype(item.*member)>;
            if constexpr (std::is_same_v<Type, QString>) {
                item.*member = value.value_or(QString());
            } else if (value) {
                if constexpr (std::is_same_v<Type, bool>) {
                    item.*member = vesk::leadingBool(*value);
                } else {
                    item.*member = vesk::leadingInteger(*value);
                }
            }
        },
        field.member);
}

}  // namespace

std::span<const OnlineItemInfo::Field> OnlineItemInfo::fields() {
    return kFields;
}

std::shared_ptr<OnlineItemInfo> OnlineItemInfo::initWithInfoString(
    const QString& infoString, const QString& downloadMusicPath) {
    auto item = std::make_shared<OnlineItemInfo>();
    item->praserWithString(infoString, downloadMusicPath);
    return item;
}

std::shared_ptr<OnlineItemInfo> OnlineItemInfo::initWithInfoString(const QString& infoString) {
    // Reads downloadMusicPath on each call, which also creates the signed-in user's download
    // folder.
    return initWithInfoString(infoString, RVConfig::sharedConfig().downloadMusicPath());
}

void OnlineItemInfo::praserWithString(const QString& infoString, const QString& downloadMusicPath) {
    // A piece is used only if it holds exactly one '=': "name=a=b" splits into three parts and is
    // skipped.
    for (const QString& piece : infoString.split(u',')) {
        const QStringList parts = piece.split(u'=');
        if (parts.size() != 2) continue;
        const QString& key = parts[0];
        // The saved play list writes an absent text as "<null>"; it reads back as absent.
        std::optional<QString> value =
            parts[1] == u"<null>" ? std::nullopt : Additions::decodeURIComponent(parts[1]);
        // "id" is an alias for musicid that bypasses the table; "<null>" leaves musicid unchanged.
        if (key == u"id") {
            if (value) musicid = vesk::leadingInteger(*value);
            continue;
        }
        // Every occurrence of "_60" in the picture text becomes "_204".
        if (key == u"pic" && value) value->replace(QStringLiteral("_60"), QStringLiteral("_204"));
        if (const Field* field = fieldNamed(key)) store(*this, *field, value);
    }
    // Runs after all pieces, so any fileLocal given in the string is overwritten by the computed
    // path.
    computeFileLocal(downloadMusicPath);
}

void OnlineItemInfo::computeFileLocal(const QString& downloadMusicPath) {
    fileLocal = cachedFilePath(downloadMusicPath, QString());
}

void OnlineItemInfo::computeDistinctFileLocal(const QString& downloadMusicPath) {
    // The suffix is '-' followed by the id: musicid 77 gives "-77". The truncation below keeps the
    // suffix intact.
    fileLocal = cachedFilePath(downloadMusicPath, u'-' + QString::number(musicid));
}

QString OnlineItemInfo::cachedFilePath(const QString& downloadMusicPath,
                                       const QString& suffix) const {
    QString joined = QStringLiteral("%1-%2-%3")
                         .arg(Additions::sanitizeFileNameString(album),
                              Additions::sanitizeFileNameString(artist),
                              Additions::sanitizeFileNameString(name));
    // The truncation cuts only the joined name: with a 10-character suffix, 239 characters of
    // album-artist-title remain.
    const qsizetype room = kMaxFileNameLength - suffix.size();
    if (joined.size() > room) joined.truncate(room);
    return downloadMusicPath + u'/' + albumFolderName(albumid) + u'/' + joined + suffix +
           QStringLiteral(".vesk");
}

QString albumFolderName(qint64 albumid) {
    // Examples: albumid 5 gives "1000000005", and albumid -1000000000 gives "0".
    return QString::number(qint64(quint64(albumid) + quint64(kAlbumDirectoryBase)));
}
