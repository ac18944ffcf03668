/*
 * Checks how the store sets up and guards its SQLite file. A fresh file gets each table and index
 * exactly as kSchema spells it, a second open creates nothing, and a zero-byte file left behind
 * gets the full schema. An unopenable path makes every service call return false after a single
 * message, and a damaged file is moved aside for a fresh store. The schema checks compare text
 * character for character, so any change to a CREATE statement in the store must be copied into
 * kSchema as well.
 */
#include <QDir>
#include <QFile>

#include "Core/DataBase/RVDBService/StoreConnection.h"
#include "StoreFixture.h"

namespace {

// What SQLite keeps of each CREATE statement: the text without "IF NOT EXISTS".
const std::pair<const char*, const char*> kSchema[] = {
    {"nativeconfig",
     "CREATE TABLE nativeconfig (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL "
     "UNIQUE,value TEXT)"},
    {"userInfo",
     "CREATE TABLE userInfo (uid TEXT PRIMARY KEY, sid TEXT DEFAULT NULL, name TEXT NOT NULL, pwd "
     "TEXT DEFAULT NULL, "
     "nick_name TEXT DEFAULT NULL, photo TEXT DEFAULT NULL, level INTEGER, is_vip INTEGER, "
     "vip_sync_time TEXT, type "
     "INTEGER, is_merged INTEGER, is_autologin INTEGER, time TIMESTAMP)"},
    {"task",
     "CREATE TABLE task (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, name TEXT NOT "
     "NULL, type INTEGER NOT "
     "NULL, fkey INTEGER NOT NULL, total_size INTEGER DEFAULT 0, progress INTEGER DEFAULT 0, state "
     "INTEGER)"},
    {"index_type_fkey", "CREATE INDEX index_type_fkey ON task (type, fkey)"},
    {"musicResource",
     "CREATE TABLE musicResource (id INTEGER PRIMARY KEY AUTOINCREMENT, rid INTEGER NOT NULL, uid "
     "INTEGER NOT NULL, "
     "title TEXT NOT NULL, artist TEXT, album TEXT, albumid INTEGER,isRadio INTEGER,pic TEXT, "
     "aacfilesize INTEGER, "
     "aacbitprecision INTEGER, aacduration INTEGER, aacsamplerate INTEGER, aacbitrate INTEGER, "
     "aacfilepath "
     "TEXT,aaccdnpre TEXT, flacfilesize INTEGER, flacbitprecision INTEGER, flacduration INTEGER, "
     "flacsamplerate "
     "INTEGER, flacbitrate INTEGER, flacfilepath TEXT,flaccdnpre TEXT, owner INTEGER, dir TEXT, "
     "is_completed INTEGER, "
     "downloadtime TEXT )"},
};

// Reads the stored CREATE text of the named table or index from sqlite_master, or returns an empty
// string when no such object exists. SQLITE_STATIC means SQLite does not copy the name, so it must
// outlive the statement; the callers pass string literals.
std::string schemaText(sqlite3* db, const char* name) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name=?", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    std::string text;
    if (sqlite3_step(statement) == SQLITE_ROW)
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return text;
}

}  // namespace

// Even on a file this open has just created, the config no longer reports a new database once
// open() returns.
TEST_F(StoreTest, ANewFileGetsTheSchemaTextForText) {
    for (const auto& [name, sql] : kSchema)
        EXPECT_EQ(schemaText(m_connection->db, name), sql) << name;
    EXPECT_FALSE(m_config.isNewDatabase());
}

// Reopening must not recreate the dropped index, which proves no CREATE ran. upgradeDB reads
// LastDBVersion as a number: 0 while it is unset, and 7 for "0007", where the leading zeros drop
// out.
TEST_F(StoreTest, ASecondOpenCreatesNothingAndReadsVersionZero) {
    exec("DROP INDEX index_type_fkey");  // a CREATE on this open would bring it back
    open();
    EXPECT_FALSE(m_config.isNewDatabase());
    EXPECT_TRUE(schemaText(m_connection->db, "index_type_fkey").empty());
    EXPECT_EQ(rvsync::upgradeDB(*m_connection), 0UL);
    ASSERT_TRUE(m_settings->setValue("LastDBVersion", "0007"));
    EXPECT_EQ(rvsync::upgradeDB(*m_connection), 7UL);
}

TEST_F(StoreTest, AnEmptyFileLeftByACrashGetsItsSchema) {
    // The connection is closed before the file is replaced by a zero-byte one, the state an
    // interrupted first creation can leave.
    m_connection.reset();
    QFile::remove(QString::fromStdString(databasePath()));
    QFile empty(QString::fromStdString(databasePath()));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    open();
    for (const auto& [name, sql] : kSchema)
        EXPECT_EQ(schemaText(m_connection->db, name), sql) << name;
    // A successful insert shows the tables can be used, not only that sqlite_master lists them.
    rvsync::CMusicResources music;
    music.title = "t";
    EXPECT_TRUE(m_cache->addMusic(music));
}

TEST(StoreUnavailable, EveryOperationFailsQuietlyAfterOneMessage) {
    rvsync::StoreConnection connection;
    rvsync::CloudConfig config;
    config.init("/proc/no-such-folder/ruvovesk.db");
    ::testing::internal::CaptureStderr();
    // Opening twice still writes the "cannot be opened" message only once, and db stays null after
    // both calls.
    rvsync::initConn(connection, config);
    rvsync::initConn(connection, config);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(connection.db, nullptr);
    EXPECT_NE(said.find("cannot be opened"), std::string::npos);
    EXPECT_EQ(said.find("cannot be opened"), said.rfind("cannot be opened"));  // once

    // With a null db every call below returns false. getDownloadedMusicsByOwner also empties the
    // list it is given, which holds one entry beforehand so that the emptiness check means
    // something.
    rvsync::RVDBCacheService cache(connection);
    rvsync::RVDBUserService users(connection);
    rvsync::CMusicResources music;
    rvsync::CTaskResource task;
    rvsync::MusicList musics;
    musics.push_back(std::make_unique<rvsync::CMusicResources>());
    rvsync::TaskList tasks;
    EXPECT_FALSE(cache.addMusicTask(music, task));
    EXPECT_FALSE(cache.getDownloadedMusicsByOwner(tasks, musics));
    EXPECT_TRUE(musics.empty());
    int count = -1;
    EXPECT_FALSE(cache.getLocalMusicsCount(count));
    rvsync::CUserInfo user;
    user.SetUserUid("1");
    user.SetUserName("n", false);
    EXPECT_FALSE(users.addUser(user));
    EXPECT_FALSE(users.hasAutoLoginUser());
}

// This thread already holds the connection's mutex when addMusic and getMusic lock it again.
// getMusic reads the row back by the id that addMusic set.
TEST_F(StoreTest, TheLockIsRecursiveForNestedOperations) {
    std::lock_guard outer(m_connection->mutex);
    rvsync::CMusicResources music;
    music.title = "nested";
    music.uid = m_uid;
    EXPECT_TRUE(m_cache->addMusic(music));  // would wait for ever on a plain mutex
    EXPECT_TRUE(m_cache->getMusic(music.id, music));
}

// The services and the connection are released first because they refer to the open file. A file
// of 8192 'x' bytes is not a SQLite database, so open() must report it and start a new store.
TEST_F(StoreTest, ADamagedFileIsKeptAsideAndAFreshStoreMade) {
    m_cache.reset();
    m_users.reset();
    m_settings.reset();
    m_connection.reset();
    {
        QFile file(QString::fromStdString(databasePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));  // not a database at all
    }
    ::testing::internal::CaptureStderr();
    open();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("was damaged"), std::string::npos) << said;
    rvsync::CMusicResources music;
    music.title = "after";
    EXPECT_TRUE(m_cache->addMusic(music));  // the fresh store works
    // Exactly one file whose name starts with "ruvovesk.db.corrupt-" must exist, with its bytes
    // unchanged.
    const QStringList aside =
        QDir(m_dir.path()).entryList({QStringLiteral("ruvovesk.db.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(m_dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(8192, 'x'));  // the user's file, untouched
}
