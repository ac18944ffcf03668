/*
 * Declares the cache service for track rows and their download tasks: writes that pair a track
 * with its task, writes and lookups of track rows alone, and task rows alone. Each operation
 * reports success as a bool and fills caller-owned outputs; list outputs are vectors of
 * unique_ptr, so the caller owns every returned record. Being an RVDBService, the service reaches
 * the database only through the connection it was built with and can use the base's lock and
 * transaction helpers. getInstance hands back the instance start-up installed rather than making
 * one.
 */
#pragma once
// The store's interface for cached tracks and their download tasks, scoped
// to the current user. List reads empty the lists they are given first.

#include <vector>

#include "Core/DataBase/RVDao/CMusicResources.h"
#include "Core/DataBase/RVDao/CTaskResource.h"
#include "RVDBService.h"

namespace rvsync {

class RVDBCacheService : public RVDBService {
public:
    // Only a reference to the connection is kept, so the connection must outlive this service.
    explicit RVDBCacheService(StoreConnection& connection) : RVDBService(connection) {}
    // The process-wide instance, as start-up installed it.
    static RVDBCacheService& getInstance();

    // Music and task together.
    bool addMusicTask(CMusicResources& music, CTaskResource& task);
    bool addMusicTasks(const MusicList& musics, const TaskList& tasks);
    bool addIPodMusics(const MusicList& musics);
    bool removeIPodMusics();
    bool removeMusicTask(const CTaskResource& task, bool alsoMusic);
    bool removeMusicTaskById(std::int64_t musicId);
    bool updateMusicTask(const CMusicResources& music, const CTaskResource& task);
    // Progress and total size are 64-bit like the task fields they match, so sizes past 2 GiB fit.
    bool updateMusicTaskProgress(std::int64_t musicId, std::int64_t progress,
                                 std::int64_t totalSize);

    // Music rows.
    bool addMusic(CMusicResources& music);
    bool addMusic(const MusicList& musics);
    bool removeMusic(std::int64_t id);
    bool updateMusic(const CMusicResources& music);
    bool updateMusic(const MusicList& musics);
    bool updateMusicOwner(std::int64_t id, int owner);
    bool updateMusicDir(std::int64_t id, int number);
    bool getMusic(std::int64_t id, CMusicResources& music);
    // One lookup fills two outputs, the task and the track, from a track id and a bitrate.
    bool getMusic(std::int64_t rid, std::int64_t bitrate, CTaskResource& task,
                  CMusicResources& music);
    bool getMusicByPath(const std::string& path, CMusicResources& music);
    bool getMusics(const std::vector<std::int64_t>& ids, MusicList& musics);
    bool getMusicsByRid(std::int64_t rid, MusicList& musics);
    bool getMusicByRid(std::int64_t rid, CMusicResources& music);
    bool getMusicByRidAndOwner(std::int64_t rid, int ownerMask, CMusicResources& music);
    bool getLocalCompleltedMusic(std::int64_t rid, std::int64_t bitrate, CMusicResources& music);
    bool getOtherLocalMusicsByOwner(std::int64_t rid, MusicList& musics);
    bool getLocalMusics(MusicList& musics);
    bool getLocalMusicsByOwner(MusicList& musics);
    bool getLocalAllMusics(MusicList& musics);
    bool getLocalMusicsByOwnerWithMaxBitrate(MusicList& musics);
    bool getDownloadedMusicsByOwnerWithMaxBitrate(MusicList& musics);
    bool getDownloadedMusicsByOwner(TaskList& tasks, MusicList& musics);
    bool getDownloadingMusicsByOwner(TaskList& tasks, MusicList& musics);
    bool getNoDownloaMusicsByOwner(TaskList& tasks, MusicList& musics);
    bool getDownloadSaveMusicsByOwner(TaskList& tasks, MusicList& musics, int limit);
    bool getLocalMusicsCount(int& count);
    bool getLocalMusicsByOwnerCount(int& count);
    bool getLocalAllMusicsCount(int& count);
    bool getLocalMusicsByOwnerWithMaxBitrateCount(int& count);
    bool getDownloadMusicsCount(int& count);
    bool getDownloadedMusicsCount(int& count);
    bool getDownloadingMusicsCount(int& count);
    bool getNoDownloadMusicsCount(int& count);

    // Tasks.
    bool addTask(CTaskResource& task);
    bool addTask(const TaskList& tasks);
    bool updateTask(const CTaskResource& task);
    bool updateTask(const TaskList& tasks);
    bool updateTaskState(std::int64_t id, int state);
    bool updateTaskStateByFkey(std::int64_t fkey, int type, int state);
    bool updateTaskProgress(std::int64_t id, std::int64_t progress, std::int64_t totalSize);
    bool removeTaskById(std::int64_t id);
    bool removeTask(const std::vector<std::int64_t>& ids);
    bool removeAllTask();
    bool removeTaskByState(int state);
    bool getTask(std::int64_t id, CTaskResource& task);
    bool getTask(int type, std::int64_t fkey, CTaskResource& task);
    bool getTaskByType(int type, TaskList& tasks);
    bool getTaskByState(int state, TaskList& tasks);
    bool getTask(int type, int state, TaskList& tasks);
    bool getUnComplelteTask(int type, TaskList& tasks);
    bool getAllTask(TaskList& tasks);

    // Equal to the default CTaskResource::type, so a task whose type was never set counts as a
    // track download.
    static constexpr int kTrackDownload = 0;  // the task type of a track download
};

}  // namespace rvsync
