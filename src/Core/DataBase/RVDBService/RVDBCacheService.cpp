/*
 * Keeps music rows and their download tasks consistent in the local store. Each method builds
 * short-lived DAO objects over the shared connection while holding the Lock that lock() returns,
 * either directly or through with<>. Writes that belong together run inside transaction(). A
 * download task is tied to its music by type kTrackDownload and fkey set to the music id, and
 * finishing a download marks the music completed in the same transaction as the final progress.
 */
#include "RVDBCacheService.h"

#include <cassert>

#include "Core/DataBase/RVDao/RVDaoMusicResource.h"
#include "Core/DataBase/RVDao/RVDaoTask.h"
#include "Platform/InstalledInstance.h"

namespace rvsync {

using Music = RVDaoMusicResource;
using Tasks = RVDaoTask;

RVDBCacheService& RVDBCacheService::getInstance() {
    return InstalledInstance<RVDBCacheService>::get("RVDBCacheService::getInstance");
}

bool RVDBCacheService::addMusicTask(CMusicResources& music, CTaskResource& task) {
    const Lock held = lock();
    Music musicDao(m_connection);
    Tasks taskDao(m_connection);
    // The task's fkey is read from music.id only after addMusic has run on music, which it takes
    // by non-const reference.
    return transaction(musicDao, [&] {
        if (!musicDao.addMusic(music)) return false;
        task.type = kTrackDownload;
        task.fkey = music.id;
        return taskDao.addTask(task);
    });
}

bool RVDBCacheService::addMusicTasks(const MusicList& musics, const TaskList& tasks) {
    // Mismatched lists are refused before any write, because music and tasks are paired by index.
    if (musics.size() != tasks.size()) return false;
    const Lock held = lock();
    Music musicDao(m_connection);
    Tasks taskDao(m_connection);
    return transaction(musicDao, [&] {
        for (std::size_t i = 0; i < musics.size(); ++i) {
            // The first failure ends the loop and returns false, so no later pair is written.
            if (!musicDao.addMusic(*musics[i])) return false;
            tasks[i]->type = kTrackDownload;
            tasks[i]->fkey = musics[i]->id;
            if (!taskDao.addTask(*tasks[i])) return false;
        }
        return true;
    });
}

bool RVDBCacheService::addIPodMusics(const MusicList& musics) {
    return with<Music>([&](Music& dao) {
        // Replaces the iPod set by running the removal and the new rows in one transaction.
        return transaction(dao, [&] { return dao.removeIPodMusics() && dao.addMusic(musics); });
    });
}

bool RVDBCacheService::removeIPodMusics() {
    return with<Music>([](Music& dao) { return dao.removeIPodMusics(); });
}

bool RVDBCacheService::removeMusicTask(const CTaskResource& task, bool alsoMusic) {
    const Lock held = lock();
    Music musicDao(m_connection);
    Tasks taskDao(m_connection);
    if (alsoMusic)
        return transaction(musicDao, [&] {
            // With alsoMusic, the task and its music row are removed together.
            return taskDao.removeTaskById(task.id) && musicDao.removeMusic(task.fkey);
        });
    // Keeping the music row is only meant for a finished download.
    const bool complete = task.progress == task.total_size;
    // For example, progress 5000 of 5000 passes; a partial task trips the assert in debug builds
    // and, with asserts off, returns false without touching the store.
    assert(complete);
    return complete && taskDao.removeTaskById(task.id);
}

bool RVDBCacheService::removeMusicTaskById(std::int64_t musicId) {
    const Lock held = lock();
    Music musicDao(m_connection);
    Tasks taskDao(m_connection);
    return transaction(musicDao, [&] {
        // The task is found by music id and type, not by its own id.
        return taskDao.removeTaskByFkey(kTrackDownload, musicId) && musicDao.removeMusic(musicId);
    });
}

bool RVDBCacheService::updateMusicTask(const CMusicResources& music, const CTaskResource& task) {
    const Lock held = lock();
    Music musicDao(m_connection);
    Tasks taskDao(m_connection);
    return transaction(musicDao,
                       [&] { return musicDao.updateMusic(music) && taskDao.updateTask(task); });
}

bool RVDBCacheService::updateMusicTaskProgress(std::int64_t musicId, std::int64_t progress,
                                               std::int64_t totalSize) {
    const Lock held = lock();
    Music musicDao(m_connection);
    Tasks taskDao(m_connection);
    // Intermediate progress, or an unknown total of 0, is a single task update; for example, 3000
    // of 5000 touches only the task.
    if (progress != totalSize || totalSize == 0)
        return taskDao.updateTaskProgressByFkey(musicId, kTrackDownload, progress, totalSize);
    return transaction(musicDao, [&] {
        // On completion the progress is written as the total, and the music is marked completed
        // and given its download time, all in one transaction.
        return taskDao.updateTaskProgressByFkey(musicId, kTrackDownload, progress, progress) &&
               musicDao.updateMusicCompleted(musicId, true) &&
               musicDao.updateMusicDownloadTime(musicId);
    });
}

bool RVDBCacheService::addMusic(CMusicResources& music) {
    return with<Music>([&](Music& dao) { return dao.addMusic(music); });
}

bool RVDBCacheService::addMusic(const MusicList& musics) {
    // List variants run inside transaction(), while single-row calls write directly.
    return with<Music>(
        [&](Music& dao) { return transaction(dao, [&] { return dao.addMusic(musics); }); });
}

bool RVDBCacheService::removeMusic(std::int64_t id) {
    return with<Music>([&](Music& dao) { return dao.removeMusic(id); });
}

bool RVDBCacheService::updateMusic(const CMusicResources& music) {
    return with<Music>([&](Music& dao) { return dao.updateMusic(music); });
}

bool RVDBCacheService::updateMusic(const MusicList& musics) {
    return with<Music>(
        [&](Music& dao) { return transaction(dao, [&] { return dao.updateMusic(musics); }); });
}

bool RVDBCacheService::updateMusicOwner(std::int64_t id, int owner) {
    return with<Music>([&](Music& dao) { return dao.updateMusicOwner(id, owner); });
}

bool RVDBCacheService::updateMusicDir(std::int64_t id, int number) {
    return with<Music>([&](Music& dao) { return dao.updateMusicDir(id, number); });
}

bool RVDBCacheService::addTask(CTaskResource& task) {
    return with<Tasks>([&](Tasks& dao) { return dao.addTask(task); });
}

bool RVDBCacheService::addTask(const TaskList& tasks) {
    return with<Tasks>(
        [&](Tasks& dao) { return transaction(dao, [&] { return dao.addTask(tasks); }); });
}

bool RVDBCacheService::updateTask(const CTaskResource& task) {
    return with<Tasks>([&](Tasks& dao) { return dao.updateTask(task); });
}

bool RVDBCacheService::updateTask(const TaskList& tasks) {
    return with<Tasks>(
        [&](Tasks& dao) { return transaction(dao, [&] { return dao.updateTask(tasks); }); });
}

bool RVDBCacheService::updateTaskState(std::int64_t id, int state) {
    return with<Tasks>([&](Tasks& dao) { return dao.updateTaskState(id, state); });
}

bool RVDBCacheService::updateTaskStateByFkey(std::int64_t fkey, int type, int state) {
    return with<Tasks>([&](Tasks& dao) { return dao.updateTaskStateByFkey(fkey, type, state); });
}

bool RVDBCacheService::updateTaskProgress(std::int64_t id, std::int64_t progress,
                                          std::int64_t totalSize) {
    return with<Tasks>([&](Tasks& dao) { return dao.updateTaskProgress(id, progress, totalSize); });
}

bool RVDBCacheService::removeTaskById(std::int64_t id) {
    return with<Tasks>([&](Tasks& dao) { return dao.removeTaskById(id); });
}

bool RVDBCacheService::removeTask(const std::vector<std::int64_t>& ids) {
    return with<Tasks>(
        [&](Tasks& dao) { return transaction(dao, [&] { return dao.removeTask(ids); }); });
}

bool RVDBCacheService::removeAllTask() {
    // The lambda captures nothing because there is no argument to pass on.
    return with<Tasks>(
        [](Tasks& dao) { return transaction(dao, [&] { return dao.removeAllTask(); }); });
}

bool RVDBCacheService::removeTaskByState(int state) {
    return with<Tasks>(
        [&](Tasks& dao) { return transaction(dao, [&] { return dao.removeTaskByState(state); }); });
}

}  // namespace rvsync
