#include "StoreConnection.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "Core/DataBase/RVDao/RVDaoConfig.h"
#include "Core/DataBase/RVDao/RVDaoMusicResource.h"
#include "Core/DataBase/RVDao/RVDaoTask.h"
#include "Core/DataBase/RVDao/RVDaoUserInfo.h"
#include "Core/DataBase/Tool/cloudConfig.h"
#include "Platform/InstalledInstance.h"

namespace rvsync {
namespace {

bool hasTables(StoreConnection& connection) {
    RVDao dao(connection);
    Statement count(dao, "SELECT COUNT(1) FROM sqlite_master WHERE type='table'");
    return count.stepRow() && count.int64At(0) > 0;
}

void createSchema(StoreConnection& connection) {
    RVDaoConfig config(connection);
    RVDaoUserInfo users(connection);
    RVDaoTask tasks(connection);
    RVDaoMusicResource music(connection);
    if (!config.begin()) return;
    if (config.createTable() && users.createTable() && tasks.createTable() && music.createTable()) {
        config.commit();
    } else {
        config.rollback();
    }
}

// Whether SQLite finds the file damaged or no database at all. A file that is
// busy (another instance) or cannot be read for now is not damaged.
bool damaged(sqlite3* db) {
    std::string verdict;
    const int result = sqlite3_exec(
        db, "PRAGMA quick_check(1)",
        [](void* into, int, char** values, char**) {
            *static_cast<std::string*>(into) = values[0] != nullptr ? values[0] : "";
            return 0;
        },
        &verdict, nullptr);
    if (result == SQLITE_OK) return verdict != "ok";
    const int primary = result & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Moves a damaged database and its journals aside, kept for the user, and
// says where; false when it cannot be moved.
bool setAside(const std::string& path) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string aside = path + ".corrupt-" + stamp;
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    if (error) {
        std::fprintf(stderr, "vesk: the local store %s is damaged and cannot be moved aside (%s)\n",
                     path.c_str(), error.message().c_str());
        return false;
    }
    for (const char* journal : {"-journal", "-wal", "-shm"}) {
        std::error_code ignored;  // most of the time there is none
        std::filesystem::rename(path + journal, aside + journal, ignored);
    }
    std::fprintf(stderr,
                 "vesk: the local store %s was damaged; it is kept as %s and a new one is made\n",
                 path.c_str(), aside.c_str());
    return true;
}

}  // namespace

StoreConnection::StoreConnection() {
    currentUid = [] { return std::string("0"); };
}

StoreConnection::~StoreConnection() {
    if (db != nullptr) sqlite3_close(db);
}

void StoreConnection::reportUnavailable(const std::string& path, int resultCode) {
    if (m_reportedUnavailable) return;
    m_reportedUnavailable = true;
    std::fprintf(stderr, "[%d] open sqlite db error: %d\n", __LINE__, resultCode);
    std::fprintf(stderr, "vesk: the local store at %s cannot be opened; going on without it\n",
                 path.c_str());
}

StoreConnection& sharedConnection() {
    return InstalledInstance<StoreConnection>::get("sharedConnection");
}

void initConn(StoreConnection& connection, CloudConfig& config) {
    std::lock_guard lock(connection.mutex);
    if (connection.db != nullptr) return;
    RVDao opener(connection);
    connection.db = opener.open(config.dBFullPath());
    if (connection.db != nullptr && !config.isNewDatabase() && damaged(connection.db)) {
        sqlite3_close(connection.db);
        connection.db = nullptr;
        if (setAside(config.dBFullPath())) {
            config.init(config.dBFullPath());
            connection.db = opener.open(config.dBFullPath());
        }
    }
    if (connection.db == nullptr) {
        connection.reportUnavailable(config.dBFullPath(), opener.lastResult);
        return;
    }
    // A file left without tables (a crash during its first creation) gets its schema too.
    if (config.isNewDatabase() || !hasTables(connection)) {
        config.setIsNewDatabase(false);
        createSchema(connection);
    } else {
        upgradeDB(connection);
    }
}

unsigned long upgradeDB(StoreConnection& connection) {
    std::lock_guard lock(connection.mutex);
    RVDaoConfig config(connection);
    std::string version = config.getValue("LastDBVersion");
    if (version.empty()) version = "0000";
    // No schema version defines migration steps yet: reading it is all there is to do.
    return std::strtoul(version.c_str(), nullptr, 10);
}

}  // namespace rvsync
