/*
 * Maps CMusicResources records to rows of the musicResource table. The insert and update texts
 * bind every column through bind, in the order kColumns lists them, and readMusic reads them back
 * by offset from that same order. Single-field writes and most reads format numbers into the SQL
 * with sqlText and leave a single "?" for the current user id, which bindUid fills. The joined
 * reads put eight task columns first, so their music columns start at index 8.
 */
#include "RVDaoMusicResource.h"

#include "RVDaoTask.h"

namespace rvsync {
namespace {

// Reads depend on this order: readMusic's offset c+n is the n-th name here, so inserting a column
// means changing readMusic, bind, kInsert and kUpdate together.
constexpr char kColumns[] =
    "id,rid,uid,title,artist,album,albumid,isRadio,pic,aacfilesize,aacbitprecision,aacduration,"
    "aacsamplerate,"
    "aacbitrate,aacfilepath,aaccdnpre,flacfilesize,flacbitprecision,flacduration,flacsamplerate,"
    "flacbitrate,"
    "flacfilepath,flaccdnpre,owner,dir,is_completed,downloadtime";

// The 26 placeholders follow kColumns without id and match bind's indexes 1 to 26.
constexpr char kInsert[] =
    "INSERT INTO musicResource "
    "(rid,uid,title,artist,album,albumid,isRadio,pic,aacfilesize,aacbitprecision,aacduration,"
    "aacsamplerate,aacbitrate,"
    "aacfilepath,aaccdnpre,flacfilesize,flacbitprecision,flacduration,flacsamplerate,flacbitrate,"
    "flacfilepath,"
    "flaccdnpre,owner,dir,is_completed,downloadtime) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// The same 26 placeholders as kInsert, plus id at index 27 in the WHERE clause.
constexpr char kUpdate[] =
    "UPDATE musicResource SET "
    "rid=?,uid=?,title=?,artist=?,album=?,albumid=?,isRadio=?,pic=?,aacfilesize=?,aacbitprecision=?"
    ",aacduration=?,"
    "aacsamplerate=?,aacbitrate=?,aacfilepath=?,aaccdnpre=?,flacfilesize=?,flacbitprecision=?,"
    "flacduration=?,"
    "flacsamplerate=?,flacbitrate=?,flacfilepath=?,flaccdnpre=?,owner=?,dir=?,is_completed=?,"
    "downloadtime=? WHERE id=?";

const std::string kMusic = std::string("SELECT ") + kColumns + " FROM musicResource";
// Ends with FROM and no table, so callers append a parenthesised subquery, for example "SELECT
// id,... FROM (SELECT ... WHERE uid=?) GROUP BY rid".
const std::string kBare = std::string("SELECT ") + kColumns + " FROM";
// Eight task columns come first (task.id through state), so the music columns begin at index 8,
// where readMusic is told to start.
const std::string kJoined =
    "SELECT task.id,task.uid,name,task.type,fkey,task.total_size,progress,state, "
    "musicResource.id,rid,musicResource.uid,title,artist,album,albumid,isRadio,pic,aacfilesize,"
    "aacbitprecision,"
    "aacduration,aacsamplerate,aacbitrate,aacfilepath,aaccdnpre,flacfilesize,flacbitprecision,"
    "flacduration,"
    "flacsamplerate,flacbitrate,flacfilepath,flaccdnpre,owner,dir,is_completed,downloadtime FROM "
    "task,musicResource";

// A NULL column leaves the field as it was, so a reused record keeps its old text where the row
// has none.
void keepIfPresent(std::string& field, const std::optional<std::string>& value) {
    if (value) field = *value;
}

}  // namespace

// These pointers refer to the strings defined above in this file, which are initialized earlier in
// the same file and so are ready first.
const char* const RVDaoMusicResource::kMusicPrefix = kMusic.c_str();
const char* const RVDaoMusicResource::kBarePrefix = kBare.c_str();
const char* const RVDaoMusicResource::kJoinedPrefix = kJoined.c_str();

bool RVDaoMusicResource::createTable() {
    return execute(
        "CREATE TABLE IF NOT EXISTS musicResource (id INTEGER PRIMARY KEY AUTOINCREMENT, rid "
        "INTEGER NOT NULL, uid "
        "INTEGER NOT NULL, title TEXT NOT NULL, artist TEXT, album TEXT, albumid INTEGER,isRadio "
        "INTEGER,pic TEXT, "
        "aacfilesize INTEGER, aacbitprecision INTEGER, aacduration INTEGER, aacsamplerate INTEGER, "
        "aacbitrate INTEGER, "
        "aacfilepath TEXT,aaccdnpre TEXT, flacfilesize INTEGER, flacbitprecision INTEGER, "
        "flacduration INTEGER, "
        "flacsamplerate INTEGER, flacbitrate INTEGER, flacfilepath TEXT,flaccdnpre TEXT, owner "
        "INTEGER, dir TEXT, "
        "is_completed INTEGER, downloadtime TEXT );",
        std::source_location::current());
}

bool RVDaoMusicResource::bind(Statement& s, const CMusicResources& m) {
    // Booleans are stored as 1 or 0; the chain stops at the first bind that fails, so a false
    // result can leave later parameters unbound.
    return s.bindInt64(1, m.rid) && s.bindText(2, m.uid) && s.bindText(3, m.title) &&
           s.bindText(4, m.artist) && s.bindText(5, m.album) && s.bindInt64(6, m.albumid) &&
           s.bindInt64(7, m.isRadio ? 1 : 0) && s.bindText(8, m.pic) &&
           s.bindInt64(9, m.aacfilesize) && s.bindInt64(10, m.aacbitprecision) &&
           s.bindInt64(11, m.aacduration) && s.bindInt64(12, m.aacsamplerate) &&
           s.bindInt64(13, m.aacbitrate) && s.bindText(14, m.aacfilepath) &&
           s.bindText(15, m.aaccdnpre) && s.bindInt64(16, m.flacfilesize) &&
           s.bindInt64(17, m.flacbitprecision) && s.bindInt64(18, m.flacduration) &&
           s.bindInt64(19, m.flacsamplerate) && s.bindInt64(20, m.flacbitrate) &&
           s.bindText(21, m.flacfilepath) && s.bindText(22, m.flaccdnpre) &&
           s.bindInt(23, m.owner) && s.bindText(24, m.dir) &&
           s.bindInt(25, m.is_completed ? 1 : 0) && s.bindText(26, m.downloadtime);
}

void RVDaoMusicResource::readMusic(const Statement& row, int c, CMusicResources& m) {
    m.id = row.int64At(c + 0);
    m.rid = row.int64At(c + 1);
    keepIfPresent(m.uid, row.textAt(c + 2));
    keepIfPresent(m.title, row.textAt(c + 3));
    keepIfPresent(m.artist, row.textAt(c + 4));
    keepIfPresent(m.album, row.textAt(c + 5));
    m.albumid = row.int64At(c + 6);
    m.isRadio = row.int64At(c + 7) != 0;
    keepIfPresent(m.pic, row.textAt(c + 8));
    m.aacfilesize = row.int64At(c + 9);
    m.aacbitprecision = row.int64At(c + 10);
    m.aacduration = row.int64At(c + 11);
    m.aacsamplerate = row.int64At(c + 12);
    m.aacbitrate = row.int64At(c + 13);
    keepIfPresent(m.aacfilepath, row.textAt(c + 14));
    keepIfPresent(m.aaccdnpre, row.textAt(c + 15));
    m.flacfilesize = row.int64At(c + 16);
    m.flacbitprecision = row.int64At(c + 17);
    m.flacduration = row.int64At(c + 18);
    m.flacsamplerate = row.int64At(c + 19);
    m.flacbitrate = row.int64At(c + 20);
    keepIfPresent(m.flacfilepath, row.textAt(c + 21));
    keepIfPresent(m.flaccdnpre, row.textAt(c + 22));
    m.owner = row.intAt(c + 23);
    // Unlike the other text fields, a NULL dir becomes an empty string instead of keeping the
    // earlier value.
    m.dir = row.textAt(c + 24).value_or(std::string());
    m.is_completed = row.int64At(c + 25) != 0;
    keepIfPresent(m.downloadtime, row.textAt(c + 26));
}

bool RVDaoMusicResource::addMusic(CMusicResources& music) {
    Statement insert(*this, kInsert);
    if (!bind(insert, music) || !insert.stepDone()) return false;
    // Only after a successful step is the new row id written back into the caller's record.
    music.id = sqlite3_last_insert_rowid(db);
    return true;
}

bool RVDaoMusicResource::addMusic(const MusicList& musics) {
    // One prepared insert serves the whole list; each row is bound, stepped, given its new id,
    // then reset. The first failure returns false and leaves earlier rows inserted unless the
    // caller wraps the call in a transaction.
    Statement insert(*this, kInsert);
    if (!insert.prepared()) return false;
    for (const auto& music : musics) {
        if (!bind(insert, *music) || !insert.stepDone()) return false;
        music->id = sqlite3_last_insert_rowid(db);
        insert.resetForNextRow();
    }
    return true;
}

bool RVDaoMusicResource::updateMusic(const CMusicResources& music) {
    Statement update(*this, kUpdate);
    // This update matches by id alone, with no uid check, and overwrites every column including
    // uid.
    return bind(update, music) && update.bindInt64(27, music.id) && update.stepDone();
}

bool RVDaoMusicResource::updateMusic(const MusicList& musics) {
    Statement update(*this, kUpdate);
    if (!update.prepared()) return false;
    for (const auto& music : musics) {
        if (!bind(update, *music) || !update.bindInt64(27, music->id) || !update.stepDone())
            return false;
        update.resetForNextRow();
    }
    return true;
}

bool RVDaoMusicResource::write(const std::string& sql) {
    Statement statement(*this, sql);
    // Every caller's formatted text has exactly one "?", the uid, so that is bound at index 1.
    return statement.bindUid({1}) && statement.stepDone();
}

bool RVDaoMusicResource::removeMusic(std::int64_t id) {
    return write(sqlText("DELETE FROM musicResource WHERE id = %lld AND uid=?", (long long)id));
}

bool RVDaoMusicResource::removeIPodMusics() {
    return write(sqlText("DELETE FROM musicResource WHERE owner = %d AND uid=?", kOwnerIPod));
}

bool RVDaoMusicResource::updateMusicOwner(std::int64_t id, int owner) {
    // owner and id are formatted into the text; only the uid is a bound parameter.
    return write(
        sqlText("UPDATE musicResource SET owner=%d WHERE id=%lld AND uid=?", owner, (long long)id));
}

bool RVDaoMusicResource::updateMusicDir(std::int64_t id, int number) {
    return write(
        sqlText("UPDATE musicResource SET dir=%d WHERE id=%lld AND uid=?", number, (long long)id));
}

bool RVDaoMusicResource::updateMusicCompleted(std::int64_t id, bool completed) {
    return write(sqlText("UPDATE musicResource SET is_completed=%d WHERE id=%lld AND uid=?",
                         completed ? 1 : 0, (long long)id));
}

// SQLite sets the time from the machine clock in local time, so the caller passes no value.
bool RVDaoMusicResource::updateMusicDownloadTime(std::int64_t id) {
    return write(
        sqlText("UPDATE musicResource SET downloadtime=datetime('now', 'localtime') WHERE id=%lld "
                "AND uid=?",
                (long long)id));
}

bool RVDaoMusicResource::readOne(const std::string& sql, std::initializer_list<int> uidParameters,
                                 CMusicResources& music) {
    Statement read(*this, sql);
    // Only the first row is read; further matches are ignored.
    if (!read.bindUid(uidParameters) || !read.stepRow()) return false;
    readMusic(read, 0, music);
    return true;
}

bool RVDaoMusicResource::getMusic(std::int64_t id, CMusicResources& music) {
    return readOne(sqlText("%s WHERE id=%lld AND uid=?", kMusicPrefix, (long long)id), {1}, music);
}

bool RVDaoMusicResource::getMusicByRidAndOwner(std::int64_t rid, int ownerMask,
                                               CMusicResources& music) {
    // The test is bitwise: with ownerMask 3, a row with owner 2 matches (2&3 is 2) and one with
    // owner 4 does not (4&3 is 0).
    return readOne(sqlText("%s WHERE rid=%lld AND owner&%d!=0 AND uid=?", kMusicPrefix,
                           (long long)rid, ownerMask),
                   {1}, music);
}

bool RVDaoMusicResource::getLocalCompleltedMusic(std::int64_t rid, std::int64_t bitrate,
                                                 CMusicResources& music) {
    // A rid of 0 returns false before any query runs.
    if (rid == 0) return false;
    if (bitrate == 0)
        return readOne(sqlText("%s WHERE rid=%lld AND uid=? order by id desc limit 1 ",
                               kMusicPrefix, (long long)rid),
                       {1}, music);
    // When several rows share rid and bit rate, "order by id desc limit 1" picks the newest
    // insert.
    return readOne(
        sqlText("%s WHERE rid=%lld AND flacbitrate=%lld AND uid=? order by id desc limit 1",
                kMusicPrefix, (long long)rid, (long long)bitrate),
        {1}, music);
}

bool RVDaoMusicResource::getMusicByRid(std::int64_t rid, CMusicResources& music) {
    // Only the row with the highest flacbitrate among the matches is returned.
    return readOne(
        sqlText(
            "%s WHERE rid=%lld AND ((is_completed=1 AND owner!=%d) OR owner=%d) AND uid=? ORDER BY "
            "flacbitrate DESC LIMIT 1",
            kMusicPrefix, (long long)rid, 16, 32),
        {1}, music);
}

bool RVDaoMusicResource::getMusicByPath(const std::string& path, CMusicResources& music) {
    // The path is bound as a parameter at index 1 and the uid goes to index 2.
    Statement read(*this, sqlText("%s WHERE dir=? AND uid=?", kMusicPrefix));
    if (!read.bindText(1, path) || !read.bindUid({2}) || !read.stepRow()) return false;
    readMusic(read, 0, music);
    return true;
}

bool RVDaoMusicResource::getMusic(std::int64_t rid, std::int64_t bitrate, CTaskResource& task,
                                  CMusicResources& music) {
    // Only task rows with type 0 whose fkey names the music row are matched; both tables are
    // limited to the current user.
    Statement read(*this, sqlText("%s WHERE task.type=%d AND task.fkey=musicResource.id AND "
                                  "rid=%lld AND flacbitrate=%lld "
                                  "AND task.uid=? AND musicResource.uid=?",
                                  kJoinedPrefix, 0, (long long)rid, (long long)bitrate));
    // Both "?" are the uid, for task.uid and musicResource.uid.
    if (!read.bindUid({1, 2}) || !read.stepRow()) return false;
    RVDaoTask::readTask(read, task);
    // readTask fills the task from the first eight columns, and the music fields start at column
    // 8.
    readMusic(read, 8, music);
    return true;
}

}  // namespace rvsync
