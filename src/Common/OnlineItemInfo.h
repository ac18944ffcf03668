#pragma once
// One track of the service as it travels through the client: identity,
// descriptive texts, both file variants, and the state of its cached copy.
// Records are shared (std::shared_ptr), never copied; two records are the
// same track when their musicid values are equal.

#include <QString>

#include <memory>
#include <span>
#include <variant>

class OnlineItemInfo {
public:
    // Fields in declaration order: the saved play list writes them in this order.
    qint64 cacheID = 0;
    qint64 albumid = 0;
    qint64 isRadio = 0;
    QString album;
    QString artist;
    QString pic;
    qint64 musicid = 0;
    QString name;
    qint64 aacfilesize = 0;
    qint64 aacbitprecision = 0;
    qint64 aacduration = 0;
    qint64 aacsamplerate = 0;
    qint64 aacbitrate = 0;
    QString aacfilepath;
    QString aaccdnpre;
    qint64 flacfilesize = 0;
    qint64 flacbitprecision = 0;
    qint64 flacduration = 0;
    qint64 flacsamplerate = 0;
    qint64 flacbitrate = 0;
    QString flacfilepath;
    QString flaccdnpre;
    QString fileLocal = QStringLiteral("");
    qint64 totalSize = 0;
    bool isComplete = false;
    QString downloadTime = QStringLiteral("");

    using Member =
        std::variant<qint64 OnlineItemInfo::*, QString OnlineItemInfo::*, bool OnlineItemInfo::*>;
    struct Field {
        const char* name;
        Member member;
    };
    // Every field by its own name, in declaration order.
    static std::span<const Field> fields();

    // Parses a track info string; fileLocal lies under `downloadMusicPath`.
    static std::shared_ptr<OnlineItemInfo> initWithInfoString(const QString& infoString,
                                                              const QString& downloadMusicPath);
    // The same under the shared configuration's download directory.
    static std::shared_ptr<OnlineItemInfo> initWithInfoString(const QString& infoString);

    void praserWithString(const QString& infoString, const QString& downloadMusicPath);
    void computeFileLocal(const QString& downloadMusicPath);
    // The same name with "-" and the track id before ".vesk": for a track whose
    // album, artist and title are those of another track in the same cache.
    void computeDistinctFileLocal(const QString& downloadMusicPath);

private:
    QString cachedFilePath(const QString& downloadMusicPath, const QString& suffix) const;
};

using OnlineItemPtr = std::shared_ptr<OnlineItemInfo>;

// The name of an album's folder in the download and temporary folders: its id
// plus 10^9. An id from outside input may be any 64-bit number, so the sum
// wraps around instead of overflowing. Pure; any thread.
QString albumFolderName(qint64 albumid);
