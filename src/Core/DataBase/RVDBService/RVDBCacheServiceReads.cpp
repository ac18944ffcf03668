// The read operations of RVDBCacheService: each empties the lists it is
// given before filling them.

#include "Core/DataBase/RVDao/RVDaoMusicResource.h"
#include "Core/DataBase/RVDao/RVDaoTask.h"
#include "RVDBCacheService.h"

namespace rvsync {

using Music = RVDaoMusicResource;
using Tasks = RVDaoTask;

// Single-record reads pass the output straight to the access object; the service does not reset it
// first, unlike the list reads below.
bool RVDBCacheService::getMusic(std::int64_t id, CMusicResources& music) {
    return with<Music>([&](Music& dao) { return dao.getMusic(id, music); });
}

bool RVDBCacheService::getMusic(std::int64_t rid, std::int64_t bitrate, CTaskResource& task,
                                CMusicResources& music) {
    return with<Music>([&](Music& dao) { return dao.getMusic(rid, bitrate, task, music); });
}

bool RVDBCacheService::getMusicByPath(const std::string& path, CMusicResources& music) {
    return with<Music>([&](Music& dao) { return dao.getMusicByPath(path, music); });
}

bool RVDBCacheService::getMusics(const std::vector<std::int64_t>& ids, MusicList& musics) {
    return with<Music>([&](Music& dao) {
        // The clear runs inside the lambda, so it happens under the store lock, and before the
        // query, so earlier entries never mix with new ones. If the query fails, the list holds
        // only what the access object put in, if anything.
        musics.clear();
        return dao.getMusics(ids, musics);
    });
}

bool RVDBCacheService::getMusicsByRid(std::int64_t rid, MusicList& musics) {
    return with<Music>([&](Music& dao) {
        musics.clear();
        return dao.getMusicsByRid(rid, musics);
    });
}

bool RVDBCacheService::getMusicByRid(std::int64_t rid, CMusicResources& music) {
    return with<Music>([&](Music& dao) { return dao.getMusicByRid(rid, music); });
}

bool RVDBCacheService::getMusicByRidAndOwner(std::int64_t rid, int ownerMask,
                                             CMusicResources& music) {
    return with<Music>(
        [&](Music& dao) { return dao.getMusicByRidAndOwner(rid, ownerMask, music); });
}

bool RVDBCacheService::getLocalCompleltedMusic(std::int64_t rid, std::int64_t bitrate,
                                               CMusicResources& music) {
    return with<Music>(
        [&](Music& dao) { return dao.getLocalCompleltedMusic(rid, bitrate, music); });
}

bool RVDBCacheService::getOtherLocalMusicsByOwner(std::int64_t rid, MusicList& musics) {
    return with<Music>([&](Music& dao) {
        musics.clear();
        return dao.getOtherLocalMusicsByOwner(rid, musics);
    });
}

// Expands into a member whose body forwards to the access object's method of the same name, so
// RVDaoMusicResource must have a matching method taking one MusicList.
#define VESK_MUSIC_LIST_READ(name)                   \
    bool RVDBCacheService::name(MusicList& musics) { \
        return with<Music>([&](Music& dao) {         \
            musics.clear();                          \
            return dao.name(musics);                 \
        });                                          \
    }

// Each expansion defines one of the one-list reads declared in the header.
VESK_MUSIC_LIST_READ(getLocalMusics)
VESK_MUSIC_LIST_READ(getLocalMusicsByOwner)
VESK_MUSIC_LIST_READ(getLocalAllMusics)
VESK_MUSIC_LIST_READ(getLocalMusicsByOwnerWithMaxBitrate)
VESK_MUSIC_LIST_READ(getDownloadedMusicsByOwnerWithMaxBitrate)

#define VESK_JOINED_READ(name)                                        \
    bool RVDBCacheService::name(TaskList& tasks, MusicList& musics) { \
        return with<Music>([&](Music& dao) {                          \
            tasks.clear();                                            \
            musics.clear();                                           \
            return dao.name(tasks, musics);                           \
        });                                                           \
    }

VESK_JOINED_READ(getDownloadedMusicsByOwner)
VESK_JOINED_READ(getDownloadingMusicsByOwner)
VESK_JOINED_READ(getNoDownloaMusicsByOwner)

bool RVDBCacheService::getDownloadSaveMusicsByOwner(TaskList& tasks, MusicList& musics, int limit) {
    // Like the joined reads above, this runs on the music access object, which fills both the task
    // list and the track list; both are emptied first and `limit` is passed on unchanged.
    return with<Music>([&](Music& dao) {
        tasks.clear();
        musics.clear();
        return dao.getDownloadSaveMusicsByOwner(tasks, musics, limit);
    });
}

// Counts are not zeroed by the service: on failure `count` keeps whatever value it had unless the
// access object set it.
#define VESK_COUNT_READ(name)                                            \
    bool RVDBCacheService::name(int& count) {                            \
        return with<Music>([&](Music& dao) { return dao.name(count); }); \
    }

VESK_COUNT_READ(getLocalMusicsCount)
VESK_COUNT_READ(getLocalMusicsByOwnerCount)
VESK_COUNT_READ(getLocalAllMusicsCount)
VESK_COUNT_READ(getLocalMusicsByOwnerWithMaxBitrateCount)
VESK_COUNT_READ(getDownloadMusicsCount)
VESK_COUNT_READ(getDownloadedMusicsCount)
VESK_COUNT_READ(getDownloadingMusicsCount)
VESK_COUNT_READ(getNoDownloadMusicsCount)

#undef VESK_MUSIC_LIST_READ
#undef VESK_JOINED_READ
#undef VESK_COUNT_READ

bool RVDBCacheService::getTask(std::int64_t id, CTaskResource& task) {
    // Task reads use the task access object instead of the music one.
    return with<Tasks>([&](Tasks& dao) { return dao.getTask(id, task); });
}

bool RVDBCacheService::getTask(int type, std::int64_t fkey, CTaskResource& task) {
    return with<Tasks>([&](Tasks& dao) { return dao.getTask(type, fkey, task); });
}

bool RVDBCacheService::getTaskByType(int type, TaskList& tasks) {
    return with<Tasks>([&](Tasks& dao) {
        tasks.clear();
        return dao.getTaskByType(type, tasks);
    });
}

bool RVDBCacheService::getTaskByState(int state, TaskList& tasks) {
    return with<Tasks>([&](Tasks& dao) {
        tasks.clear();
        return dao.getTaskByState(state, tasks);
    });
}

// Overloads of getTask differ only by the output type: with a CTaskResource the second argument is
// a fkey, and with a TaskList it is a state.
bool RVDBCacheService::getTask(int type, int state, TaskList& tasks) {
    return with<Tasks>([&](Tasks& dao) {
        tasks.clear();
        return dao.getTask(type, state, tasks);
    });
}

bool RVDBCacheService::getUnComplelteTask(int type, TaskList& tasks) {
    return with<Tasks>([&](Tasks& dao) {
        tasks.clear();
        return dao.getUnComplelteTask(type, tasks);
    });
}

bool RVDBCacheService::getAllTask(TaskList& tasks) {
    return with<Tasks>([&](Tasks& dao) {
        tasks.clear();
        return dao.getAllTask(tasks);
    });
}

}  // namespace rvsync
