#pragma once
// The "musicResource" table: the tracks each user keeps on this machine.
// Statements see only the current user's rows, except the insert (uid from
// the record), the full update (by id) and the owner 16/32 rows of
// getLocalMusicsByOwnerWithMaxBitrate. The joined reads pair task rows with
// their music rows.

#include <vector>

#include "CMusicResources.h"
#include "CTaskResource.h"
#include "RVDao.h"

namespace rvsync {

class RVDaoMusicResource : public RVDao {
public:
    using RVDao::RVDao;

    bool createTable() override;

    // Writes.
    bool addMusic(CMusicResources& music);
    bool addMusic(const MusicList& musics);
    bool removeMusic(std::int64_t id);
    bool removeIPodMusics();
    bool updateMusic(const CMusicResources& music);
    bool updateMusic(const MusicList& musics);
    bool updateMusicOwner(std::int64_t id, int owner);
    bool updateMusicDir(std::int64_t id, int number);
    bool updateMusicCompleted(std::int64_t id, bool completed);
    bool updateMusicDownloadTime(std::int64_t id);

    // Single rows.
    bool getMusic(std::int64_t id, CMusicResources& music);
    bool getMusicByRidAndOwner(std::int64_t rid, int ownerMask, CMusicResources& music);
    // bitrate 0: the newest row of the track; otherwise the newest with that FLAC bit rate.
    bool getLocalCompleltedMusic(std::int64_t rid, std::int64_t bitrate, CMusicResources& music);
    // Served over existing columns: "bitrate" is flacbitrate, "file" is dir.
    bool getMusicByRid(std::int64_t rid, CMusicResources& music);
    bool getMusicByPath(const std::string& path, CMusicResources& music);
    bool getMusic(std::int64_t rid, std::int64_t bitrate, CTaskResource& task,
                  CMusicResources& music);

    // Lists of music rows, appended to `musics`.
    bool getMusics(const std::vector<std::int64_t>& ids, MusicList& musics);
    bool getMusicsByRid(std::int64_t rid, MusicList& musics);
    bool getLocalMusics(MusicList& musics);
    bool getLocalMusicsByOwner(MusicList& musics);
    bool getLocalAllMusics(MusicList& musics);
    bool getLocalMusicsByOwnerWithMaxBitrate(MusicList& musics);
    bool getDownloadedMusicsByOwnerWithMaxBitrate(MusicList& musics);
    bool getOtherLocalMusicsByOwner(std::int64_t rid, MusicList& musics);

    // Joined lists: one task and one music record per row.
    bool getDownloadedMusicsByOwner(TaskList& tasks, MusicList& musics);
    bool getDownloadingMusicsByOwner(TaskList& tasks, MusicList& musics);
    bool getNoDownloaMusicsByOwner(TaskList& tasks, MusicList& musics);
    bool getDownloadSaveMusicsByOwner(TaskList& tasks, MusicList& musics, int limit);

    // Counts.
    bool getLocalMusicsCount(int& count);
    bool getLocalMusicsByOwnerCount(int& count);
    bool getLocalAllMusicsCount(int& count);
    bool getLocalMusicsByOwnerWithMaxBitrateCount(int& count);
    bool getDownloadMusicsCount(int& count);
    bool getDownloadedMusicsCount(int& count);
    bool getDownloadingMusicsCount(int& count);
    bool getNoDownloadMusicsCount(int& count);

    static const char* const kMusicPrefix;   // M
    static const char* const kBarePrefix;    // B
    static const char* const kJoinedPrefix;  // J

private:
    bool write(const std::string& sql);
    bool readOne(const std::string& sql, std::initializer_list<int> uidParameters,
                 CMusicResources& music);
    bool readList(const std::string& sql, std::initializer_list<int> uidParameters,
                  MusicList& musics);
    bool readJoined(const std::string& sql, TaskList& tasks, MusicList& musics);
    bool readCount(const std::string& sql, std::initializer_list<int> uidParameters, int& count);
    static bool bind(Statement& statement, const CMusicResources& music);
    static void readMusic(const Statement& row, int firstColumn, CMusicResources& music);
};

}  // namespace rvsync
