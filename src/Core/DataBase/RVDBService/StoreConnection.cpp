#include "StoreConnection.h"

#include <cstdio>
#include <cstdlib>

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
