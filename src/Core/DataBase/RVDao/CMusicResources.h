#pragma once
// One row of "musicResource": a track's catalogue data for both file
// variants, where its file lies, its origin flags and completion.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rvsync {

class CMediaItemInfo {
public:
    virtual ~CMediaItemInfo() = default;

    std::int64_t id = 0;
    std::int64_t rid = 0;
    std::string uid;
    std::string title;
    std::string album;
    std::string artist;
    std::int64_t albumid = 0;
    bool isRadio = false;
    std::string pic;
    std::int64_t aacfilesize = 0, aacbitprecision = 0, aacduration = 0, aacsamplerate = 0,
                 aacbitrate = 0;
    std::string aacfilepath;
    std::string aaccdnpre;
    std::int64_t flacfilesize = 0, flacbitprecision = 0, flacduration = 0, flacsamplerate = 0,
                 flacbitrate = 0;
    std::string flacfilepath;
    std::string flaccdnpre;
    std::string downloadtime;
};

class CMusicResources : public CMediaItemInfo {
public:
    bool is_completed = false;
    int owner = 0;
    std::string dir;
};

// Origin flags: the download manager's rows carry exactly kOwnerDownload;
// imported iPod rows exactly kOwnerIPod.
constexpr int kOwnerDownload = 1;
constexpr int kOwnerIPod = 16;

using MusicList = std::vector<std::unique_ptr<CMusicResources>>;

}  // namespace rvsync
