#pragma once
// The process's local store: its one connection (`_conn`), where its file
// lives, and the cache, user and settings services over that connection.
// Start-up builds one on the main thread, opens it once the data root is
// known, and installs its parts behind the store's accessors; it owns them
// for the rest of the process. Opening blocks on the file system.

#include <string>

#include "Core/DataBase/Tool/cloudConfig.h"
#include "RVDBCacheService.h"
#include "RVDBConfigService.h"
#include "RVDBUserService.h"
#include "StoreConnection.h"

namespace rvsync {

class LocalStore {
public:
    LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Opens the file, creating or upgrading its schema; a file that cannot be
    // opened leaves the store closed and is reported once on standard error.
    void open(const std::string& databasePath);

    StoreConnection& connection() { return m_connection; }
    CloudConfig& cloudConfig() { return m_cloudConfig; }
    RVDBCacheService& cache() { return m_cache; }
    RVDBUserService& users() { return m_users; }
    RVDBConfigService& settings() { return m_settings; }

private:
    CloudConfig m_cloudConfig;
    StoreConnection m_connection;
    RVDBCacheService m_cache;
    RVDBUserService m_users;
    RVDBConfigService m_settings;
};

}  // namespace rvsync
