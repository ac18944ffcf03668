/*
 * Tests the cache store service (m_cache, from the StoreTest fixture) on its database. It covers
 * adding a music row and its download task as one transaction, progress updates with sizes past 32
 * bits, joined reads that split downloaded, downloading and other music, per-user isolation
 * (including user ids shaped like SQL), removals, and single-row reads. Each test sets m_uid
 * before queue() builds rows for that user. exec and scalar run raw SQL to check what was stored.
 */
#include "StoreFixture.h"

namespace {

using rvsync::CMusicResources;
using rvsync::CTaskResource;
using rvsync::MusicList;
using rvsync::TaskList;

// The file size is above 4 GiB, so any 32-bit truncation of the column would show. Bitrate 4608 is
// the value the bitrate-filtered reads match later.
CMusicResources track(std::int64_t rid, const std::string& uid,
                      int owner = rvsync::kOwnerDownload) {
    CMusicResources music;
    music.rid = rid;
    music.uid = uid;
    music.title = "Track " + std::to_string(rid);
    music.album = "Album";
    music.artist = "Artist";
    music.albumid = 7;
    music.flacfilesize = 5'000'000'000;  // past 4 GiB
    music.flacbitrate = 4608;
    music.owner = owner;
    music.dir = "/cache/1000000007/Album-Artist-Track.vesk";
    return music;
}

CTaskResource taskFor(const std::string& uid, std::int64_t total = 0) {
    CTaskResource task;
    task.uid = uid;
    task.name = "download";
    task.total_size = total;
    task.state = 0;
    return task;
}

class CacheService : public StoreTest {
protected:
    // Queues a download of track `rid` for the current user.
    std::pair<CMusicResources, CTaskResource> queue(std::int64_t rid, std::int64_t total = 0) {
        auto music = track(rid, m_uid);
        auto task = taskFor(m_uid, total);
        EXPECT_TRUE(m_cache->addMusicTask(music, task));
        return {music, task};
    }
};

}  // namespace

// After the add, both rows have ids, and the task's fkey points at the music row. The trigger then
// aborts only the task insert named "boom". No row with rid 43 remaining shows that the music
// insert made before it was rolled back too. The failure is reported as one stderr line that
// starts with the source file tag and carries the SQLite message.
TEST_F(CacheService, AddMusicTaskLinksTheRowsAndRollsBackAsAWhole) {
    m_uid = "10001";
    auto [music, task] = queue(42);
    EXPECT_GT(music.id, 0);
    EXPECT_EQ(task.type, 0);
    EXPECT_EQ(task.fkey, music.id);
    EXPECT_GT(task.id, 0);

    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON task WHEN NEW.name='boom' BEGIN SELECT "
        "RAISE(ABORT, 'refused'); END");
    auto other = track(43, m_uid);
    auto failing = taskFor(m_uid);
    failing.name = "boom";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_cache->addMusicTask(other, failing));
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // it may carry a program's output
    EXPECT_NE(line.find("] sqlite error: refused"), std::string::npos) << line;
    // rfind with position 0 checks that the line starts with the given prefix.
    EXPECT_EQ(line.rfind("[Core/DataBase/RVDao/RVDaoTask.cpp] [", 0), 0U) << line;
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM musicResource WHERE rid=43"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM musicResource"), 1);
}

// Progress 0 of a total of 0 does not count as complete. 3,000,000,000 is stored without
// truncation. Progress equal to the 5 GiB total marks the row complete and stamps a 19-character
// download time, while flacfilesize stays as queued.
TEST_F(CacheService, ProgressCompletesInOneTransactionWith64BitSizes) {
    m_uid = "10001";
    auto [music, task] = queue(1);
    EXPECT_TRUE(m_cache->updateMusicTaskProgress(music.id, 0, 0));
    CMusicResources read;
    ASSERT_TRUE(m_cache->getMusic(music.id, read));
    EXPECT_FALSE(read.is_completed);

    const std::int64_t size = 5'368'709'120;  // 5 GiB
    EXPECT_TRUE(m_cache->updateMusicTaskProgress(music.id, 3'000'000'000, size));
    CTaskResource progress;
    ASSERT_TRUE(m_cache->getTask(0, music.id, progress));
    EXPECT_EQ(progress.progress, 3'000'000'000);
    EXPECT_EQ(progress.total_size, size);

    EXPECT_TRUE(m_cache->updateMusicTaskProgress(music.id, size, size));
    ASSERT_TRUE(m_cache->getMusic(music.id, read));
    EXPECT_TRUE(read.is_completed);
    EXPECT_EQ(read.downloadtime.size(), 19U);  // "YYYY-MM-DD HH:MM:SS"
    EXPECT_EQ(read.flacfilesize, 5'000'000'000);
}

// Four rows: rid 1 at 1000/1000, rid 2 with a total of 0, rid 3 at 500/1000, and rid 4 with owner
// 2. Each joined read first clears the lists it is given. "Downloaded" yields rid 1. "Downloading"
// yields rids 2 and 3, with tasks aligned by index (tasks[1] is rid 3's, at 500). The third read
// yields rid 4.
TEST_F(CacheService, JoinedReadsSplitDownloadedFromDownloadingAndEmptyTheirLists) {
    m_uid = "10001";
    auto done = queue(1, 1000);
    m_cache->updateMusicTaskProgress(done.first.id, 1000, 1000);
    auto zero = queue(2, 0);
    auto half = queue(3, 1000);
    m_cache->updateMusicTaskProgress(half.first.id, 500, 1000);
    auto foreign = track(4, m_uid, 2);  // not a download: owner flag 2
    auto foreignTask = taskFor(m_uid);
    m_cache->addMusicTask(foreign, foreignTask);

    TaskList tasks;
    MusicList musics;
    tasks.push_back(std::make_unique<CTaskResource>());  // stale entries are dropped first
    musics.push_back(std::make_unique<CMusicResources>());
    ASSERT_TRUE(m_cache->getDownloadedMusicsByOwner(tasks, musics));
    ASSERT_EQ(musics.size(), 1U);
    EXPECT_EQ(musics[0]->rid, 1);
    EXPECT_EQ(tasks[0]->fkey, musics[0]->id);
    EXPECT_EQ(tasks[0]->progress, 1000);

    ASSERT_TRUE(m_cache->getDownloadingMusicsByOwner(tasks, musics));
    ASSERT_EQ(musics.size(), 2U);
    EXPECT_EQ(musics[0]->rid, 2);
    EXPECT_EQ(musics[1]->rid, 3);
    EXPECT_EQ(tasks[1]->progress, 500);

    ASSERT_TRUE(m_cache->getNoDownloaMusicsByOwner(tasks, musics));
    ASSERT_EQ(musics.size(), 1U);
    EXPECT_EQ(musics[0]->rid, 4);

    struct Count {
        // A pointer to a count method, so the table can call each reader through one loop.
        bool (rvsync::RVDBCacheService::*read)(int&);
        int expected;
    };
    const Count counts[] = {
        {&rvsync::RVDBCacheService::getDownloadMusicsCount, 3},
        {&rvsync::RVDBCacheService::getDownloadedMusicsCount, 1},
        {&rvsync::RVDBCacheService::getDownloadingMusicsCount, 2},
        {&rvsync::RVDBCacheService::getNoDownloadMusicsCount, 0},  // owner 2 is excluded there too
        {&rvsync::RVDBCacheService::getLocalMusicsCount, 1},
        {&rvsync::RVDBCacheService::getLocalMusicsByOwnerCount, 1},
        {&rvsync::RVDBCacheService::getLocalAllMusicsCount, 1},
        {&rvsync::RVDBCacheService::getLocalMusicsByOwnerWithMaxBitrateCount, 1},
    };
    for (const Count& c : counts) {
        int value = -1;
        EXPECT_TRUE(((*m_cache).*c.read)(value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(CacheService, OtherUsersRowsStayInvisibleOnBothColumnKinds) {
    m_uid = "10001";
    auto mine = queue(1, 10);
    m_cache->updateMusicTaskProgress(mine.first.id, 10, 10);
    auto ipod = track(9, m_uid, rvsync::kOwnerIPod);
    ipod.is_completed = true;
    ASSERT_TRUE(m_cache->addMusic(ipod));

    // Other user ids, including strings shaped like SQL injection, must see none of this user's
    // rows, and a removal by id reports success while deleting nothing. getAllTask still lists the
    // single task, whatever the user.
    for (const std::string other : {"20002", "0", "10001 OR 1=1", "' OR '1'='1"}) {
        m_uid = other;
        SCOPED_TRACE(other);
        TaskList tasks;
        MusicList musics;
        CMusicResources one;
        CTaskResource task;
        EXPECT_FALSE(m_cache->getMusic(mine.first.id, one));
        EXPECT_FALSE(m_cache->getTask(mine.second.id, task));
        EXPECT_TRUE(m_cache->getDownloadedMusicsByOwner(tasks, musics));
        EXPECT_TRUE(musics.empty());
        EXPECT_TRUE(m_cache->getLocalMusics(musics));
        EXPECT_TRUE(musics.empty());
        EXPECT_TRUE(m_cache->getTaskByType(0, tasks));
        EXPECT_TRUE(tasks.empty());
        EXPECT_TRUE(m_cache->removeMusicTaskById(mine.first.id));  // matches nothing

        EXPECT_TRUE(m_cache->getAllTask(tasks));
        EXPECT_EQ(tasks.size(), 1U);
        EXPECT_TRUE(m_cache->getLocalMusicsByOwnerWithMaxBitrate(musics));
        ASSERT_EQ(musics.size(), 1U);  // the owner-16 row shows for everyone
        EXPECT_EQ(musics[0]->rid, 9);
    }
    m_uid = "10001";
    MusicList musics;
    ASSERT_TRUE(m_cache->getLocalMusicsByOwnerWithMaxBitrate(musics));
    EXPECT_EQ(musics.size(), 2U);
    // The unquoted comparison matching shows that musicResource keeps uid as a number, while task
    // keeps it as text.
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM musicResource WHERE uid=10001"),
              2);                                                         // stored as a number
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM task WHERE uid='10001'"), 1);  // stored as text
}

// Removing an empty id list succeeds and changes nothing; removing tasks a and c leaves only b's.
// An empty id list reads no music. removeMusicTaskById deletes the music row along with its task,
// even when no task is left. removeMusicTask with false deletes only the task and keeps the
// completed music row.
TEST_F(CacheService, RemovalsAndTheListOfIds) {
    m_uid = "7";
    auto a = queue(1, 5);
    auto b = queue(2, 5);
    auto c = queue(3, 5);
    EXPECT_TRUE(m_cache->removeTask({}));
    EXPECT_TRUE(m_cache->removeTask({a.second.id, c.second.id}));
    TaskList tasks;
    ASSERT_TRUE(m_cache->getTaskByType(0, tasks));
    ASSERT_EQ(tasks.size(), 1U);
    EXPECT_EQ(tasks[0]->id, b.second.id);

    MusicList musics;
    EXPECT_TRUE(m_cache->getMusics({}, musics));
    EXPECT_TRUE(musics.empty());
    ASSERT_TRUE(m_cache->getMusics({a.first.id, c.first.id}, musics));
    EXPECT_EQ(musics.size(), 2U);

    EXPECT_TRUE(m_cache->removeMusicTaskById(b.first.id));
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM task"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM musicResource"), 2);
    EXPECT_TRUE(m_cache->removeMusicTaskById(a.first.id));  // no task: the music row still goes
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM musicResource"), 1);

    auto d = queue(4, 9);
    m_cache->updateMusicTaskProgress(d.first.id, 9, 9);
    CTaskResource complete;
    ASSERT_TRUE(m_cache->getTask(0, d.first.id, complete));
    EXPECT_TRUE(m_cache->removeMusicTask(complete, false));
    CMusicResources kept;
    EXPECT_TRUE(m_cache->getMusic(d.first.id, kept));
    EXPECT_FALSE(m_cache->getTask(0, d.first.id, complete));
}

// updateMusic writes title, download time and radio flag back. The rid/bitrate lookup finds rid 77
// with bitrate 0 or its own 4608, but not with 9999 or rid 0. Owner 1 finds the queued row and
// owner 2 does not. The joined read returns the queued task. updateMusicDir stores the number 12
// as the dir text "12".
TEST_F(CacheService, UpdatesAndSingleRowReads) {
    m_uid = "3";
    auto [music, task] = queue(77);
    music.title = "Renamed";
    music.downloadtime = "2026-12-01 10:00:00";
    music.isRadio = false;
    EXPECT_TRUE(m_cache->updateMusic(music));
    CMusicResources read;
    ASSERT_TRUE(m_cache->getMusic(music.id, read));
    EXPECT_EQ(read.title, "Renamed");
    EXPECT_EQ(read.downloadtime, "2026-12-01 10:00:00");
    EXPECT_FALSE(read.isRadio);

    EXPECT_FALSE(m_cache->getLocalCompleltedMusic(0, 0, read));
    EXPECT_TRUE(m_cache->getLocalCompleltedMusic(77, 0, read));
    EXPECT_TRUE(m_cache->getLocalCompleltedMusic(77, 4608, read));
    EXPECT_FALSE(m_cache->getLocalCompleltedMusic(77, 9999, read));
    EXPECT_TRUE(m_cache->getMusicByRidAndOwner(77, 1, read));
    EXPECT_FALSE(m_cache->getMusicByRidAndOwner(77, 2, read));
    EXPECT_TRUE(m_cache->getMusicByPath(music.dir, read));

    CTaskResource joinedTask;
    EXPECT_TRUE(m_cache->getMusic(77, 4608, joinedTask, read));
    EXPECT_EQ(joinedTask.id, task.id);

    EXPECT_TRUE(m_cache->updateMusicDir(music.id, 12));
    m_cache->getMusic(music.id, read);
    EXPECT_EQ(read.dir, "12");
}
