// The list, joined and count reads of RVDaoMusicResource.

#include "RVDaoMusicResource.h"
#include "RVDaoTask.h"

namespace rvsync {

// Rows are appended and existing entries kept. Zero matches still gives true. The loop also ends
// quietly if a step fails, and lastResult then shows the failing code.
bool RVDaoMusicResource::readList(const std::string& sql, std::initializer_list<int> uidParameters,
                                  MusicList& musics) {
    Statement read(*this, sql);
    if (!read.prepared() || !read.bindUid(uidParameters)) return false;
    while (read.stepRow()) {
        auto music = std::make_unique<CMusicResources>();
        readMusic(read, 0, *music);
        musics.push_back(std::move(music));
    }
    return true;
}

bool RVDaoMusicResource::readJoined(const std::string& sql, TaskList& tasks, MusicList& musics) {
    Statement read(*this, sql);
    // Every joined text here has two "?", task.uid then musicResource.uid, and both get the
    // current uid.
    if (!read.prepared() || !read.bindUid({1, 2})) return false;
    while (read.stepRow()) {
        auto task = std::make_unique<CTaskResource>();
        auto music = std::make_unique<CMusicResources>();
        // Each row gives a task and a music record, pushed in step so tasks[i] and musics[i] come
        // from the same row.
        RVDaoTask::readTask(read, *task);
        readMusic(read, 8, *music);
        tasks.push_back(std::move(task));
        musics.push_back(std::move(music));
    }
    return true;
}

bool RVDaoMusicResource::readCount(const std::string& sql, std::initializer_list<int> uidParameters,
                                   int& count) {
    Statement read(*this, sql);
    // COUNT always yields one row, so false here means the prepare, bind or step failed, and count
    // is left unchanged.
    if (!read.bindUid(uidParameters) || !read.stepRow()) return false;
    count = read.intAt(0);
    return true;
}

bool RVDaoMusicResource::getMusics(const std::vector<std::int64_t>& ids, MusicList& musics) {
    // An empty id list returns true with musics untouched and runs no query.
    if (ids.empty()) return true;
    std::string sql =
        std::string(kMusicPrefix) + sqlText(" WHERE id in (%lld", (long long)ids.front());
    // Ids are joined with commas, so {5, 9} gives "... WHERE id in (5,9) AND uid=?".
    for (std::size_t i = 1; i < ids.size(); ++i) sql += sqlText(",%lld", (long long)ids[i]);
    return readList(sql + ")" + " AND uid=?", {1}, musics);
}

bool RVDaoMusicResource::getMusicsByRid(std::int64_t rid, MusicList& musics) {
    return readList(sqlText("%s WHERE rid=%lld AND uid=? ORDER BY flacbitrate DESC", kMusicPrefix,
                            (long long)rid),
                    {1}, musics);
}

bool RVDaoMusicResource::getLocalMusics(MusicList& musics) {
    // Rows with rid 0 or below are listed whatever their completion flag; positive rids need
    // is_completed=1.
    return readList(
        sqlText("%s WHERE uid=? AND (rid<=0 OR (rid > 0 AND is_completed=1)) ORDER BY id DESC",
                kMusicPrefix),
        {1}, musics);
}

bool RVDaoMusicResource::getLocalMusicsByOwner(MusicList& musics) {
    // owner 16 or 32 matches without completion; bits 8 and 1 need is_completed=1.
    return readList(sqlText("%s WHERE uid=? AND (owner=%d OR owner=%d OR (is_completed=1 AND "
                            "((owner & %d)!=0 OR (owner & "
                            "%d)!=0)))",
                            kMusicPrefix, 16, 32, 8, 1),
                    {1}, musics);
}

bool RVDaoMusicResource::getLocalAllMusics(MusicList& musics) {
    // GROUP BY rid leaves one row per rid; which of a group's rows supplies the columns is left to
    // SQLite.
    return readList(sqlText("%s WHERE (is_completed=1 AND uid=? AND ((owner & %d)!=0 OR (owner & "
                            "%d)!=0)) group by rid "
                            "ORDER BY id DESC",
                            kMusicPrefix, 1, 64),
                    {1}, musics);
}

bool RVDaoMusicResource::getLocalMusicsByOwnerWithMaxBitrate(MusicList& musics) {
    const std::string inner = sqlText(
        "%s WHERE uid=? AND (is_completed=1 AND ((owner & %d)!=0 OR (owner & %d)!=0 OR (owner & "
        "%d)!=0))",
        kMusicPrefix, 8, 1, 64);
    // The filtered rows become a subquery of kBarePrefix, grouped to one row per rid.
    const std::string grouped = sqlText("%s (%s) GROUP BY rid", kBarePrefix, inner.c_str());
    // The UNION ALL branch has no uid condition, so the text still holds a single "?", bound at 1,
    // and its owner 16 or 32 rows come from every user.
    return readList(sqlText("%s UNION ALL %s WHERE owner=%d OR owner=%d", grouped.c_str(),
                            kMusicPrefix, 16, 32),
                    {1}, musics);
}

bool RVDaoMusicResource::getDownloadedMusicsByOwnerWithMaxBitrate(MusicList& musics) {
    const std::string inner =
        sqlText("%s WHERE (is_completed=1 AND uid=? AND owner & %d)", kMusicPrefix, 1);
    return readList(sqlText("%s (%s) GROUP BY rid ORDER BY id DESC", kBarePrefix, inner.c_str()),
                    {1}, musics);
}

bool RVDaoMusicResource::getOtherLocalMusicsByOwner(std::int64_t rid, MusicList& musics) {
    return readList(sqlText("%s WHERE rid=%lld AND is_completed=1 AND ((owner & %d)!=0 OR (owner & "
                            "%d)!=0 OR (owner & "
                            "%d)!=0 OR (owner & %d)!=0) AND uid=? ORDER BY flacbitrate DESC",
                            kMusicPrefix, (long long)rid, 2, 4, 8, 64),
                    {1}, musics);
}

bool RVDaoMusicResource::getDownloadedMusicsByOwner(TaskList& tasks, MusicList& musics) {
    return readJoined(
        sqlText(
            "%s WHERE task.type=%d AND task.progress=task.total_size AND task.total_size!=0 AND "
            "task.fkey=musicResource.id AND (musicResource.owner & %d) != 0 AND task.uid=? AND "
            "musicResource.uid=?",
            kJoinedPrefix, 0, 1),
        tasks, musics);
}

bool RVDaoMusicResource::getDownloadingMusicsByOwner(TaskList& tasks, MusicList& musics) {
    return readJoined(
        sqlText(
            "%s WHERE task.type=%d AND (task.progress!=task.total_size OR task.total_size=0) AND "
            "task.fkey=musicResource.id AND (musicResource.owner & %d) != 0 AND task.uid=? AND "
            "musicResource.uid=?",
            kJoinedPrefix, 0, 1),
        tasks, musics);
}

bool RVDaoMusicResource::getNoDownloaMusicsByOwner(TaskList& tasks, MusicList& musics) {
    // Rows qualify when neither bit 1 nor bit 64 of owner is set.
    return readJoined(sqlText("%s WHERE task.type=%d AND task.fkey=musicResource.id AND "
                              "(musicResource.owner & %d)=0 AND "
                              "(musicResource.owner & %d)=0 AND task.uid=? AND musicResource.uid=?",
                              kJoinedPrefix, 0, 1, 64),
                      tasks, musics);
}

bool RVDaoMusicResource::getDownloadSaveMusicsByOwner(TaskList& tasks, MusicList& musics,
                                                      int limit) {
    // limit goes into the text as LIMIT; in SQLite a negative value means no limit. Bits 1 and 2
    // must both be clear.
    return readJoined(
        sqlText("%s WHERE task.type=%d AND task.fkey=musicResource.id AND (musicResource.owner & "
                "%d)=0 AND "
                "(musicResource.owner & %d)=0 AND task.uid=? AND musicResource.uid=? LIMIT %d",
                kJoinedPrefix, 0, 1, 2, limit),
        tasks, musics);
}

bool RVDaoMusicResource::getLocalMusicsCount(int& count) {
    // The filter matches getLocalMusics, so this counts the rows that call would return.
    return readCount(
        "SELECT COUNT(1) FROM musicResource WHERE uid=? AND (rid<=0 OR (rid > 0 AND "
        "is_completed=1))",
        {1}, count);
}

bool RVDaoMusicResource::getLocalMusicsByOwnerCount(int& count) {
    return readCount(sqlText("SELECT COUNT(1) FROM musicResource WHERE uid=? AND (owner=%d OR "
                             "owner=%d OR (is_completed=1 "
                             "AND ((owner & %d)!=0 OR (owner & %d)!=0)))",
                             16, 32, 8, 1),
                     {1}, count);
}

bool RVDaoMusicResource::getLocalAllMusicsCount(int& count) {
    // COUNT(DISTINCT(rid)) counts one per rid, as the GROUP BY in getLocalAllMusics does.
    return readCount(sqlText("SELECT COUNT(DISTINCT(rid)) FROM musicResource WHERE (is_completed=1 "
                             "AND uid=? AND ((owner & "
                             "%d)!=0 OR (owner & %d)!=0))",
                             1, 64),
                     {1}, count);
}

bool RVDaoMusicResource::getLocalMusicsByOwnerWithMaxBitrateCount(int& count) {
    // The owner 16 or 32 branch has no uid condition, as in the list query, so only one "?" is
    // bound.
    return readCount(
        sqlText("SELECT COUNT(1) FROM (SELECT DISTINCT(rid) FROM musicResource WHERE uid=? AND "
                "(is_completed=1 AND ((owner & %d)!=0 OR (owner & %d)!=0 OR (owner & %d)!=0)) "
                "UNION ALL "
                "SELECT rid FROM musicResource WHERE owner=%d OR owner=%d)",
                8, 1, 64, 16, 32),
        {1}, count);
}

bool RVDaoMusicResource::getDownloadMusicsCount(int& count) {
    // There is no progress condition, so for non-NULL progress and size this equals the downloaded
    // count plus the downloading count.
    return readCount(
        sqlText("SELECT COUNT(1) FROM task,musicResource WHERE task.type=%d AND "
                "task.fkey=musicResource.id AND "
                "(musicResource.owner & %d) != 0 AND task.uid=? AND musicResource.uid=?",
                0, 1),
        {1, 2}, count);
}

bool RVDaoMusicResource::getDownloadedMusicsCount(int& count) {
    return readCount(sqlText("SELECT COUNT(1) FROM task,musicResource WHERE task.type=%d AND "
                             "task.progress=task.total_size "
                             "AND task.total_size!=0 AND task.fkey=musicResource.id AND "
                             "(musicResource.owner & %d) != 0 "
                             "AND task.uid=? AND musicResource.uid=?",
                             0, 1),
                     {1, 2}, count);
}

bool RVDaoMusicResource::getDownloadingMusicsCount(int& count) {
    return readCount(sqlText("SELECT COUNT(1) FROM task,musicResource WHERE task.type=%d AND "
                             "(task.progress!=task.total_size "
                             "OR task.total_size=0) AND task.fkey=musicResource.id AND "
                             "(musicResource.owner & %d) != 0  "
                             "AND task.uid=? AND musicResource.uid=?",
                             0, 1),
                     {1, 2}, count);
}

bool RVDaoMusicResource::getNoDownloadMusicsCount(int& count) {
    // Bits 1 and 2 must be clear, as in getDownloadSaveMusicsByOwner, while
    // getNoDownloaMusicsByOwner tests bits 1 and 64.
    return readCount(
        sqlText("SELECT COUNT(1) FROM task,musicResource WHERE task.type=%d AND "
                "task.fkey=musicResource.id AND "
                "(musicResource.owner & %d)=0 AND (musicResource.owner & %d)=0 AND task.uid=? AND "
                "musicResource.uid=?",
                0, 1, 2),
        {1, 2}, count);
}

}  // namespace rvsync
