#pragma once
// The store's one connection and the recursive mutex that every store
// operation holds for its whole duration. The process has one (`_conn`,
// built by start-up in its LocalStore and reached through
// sharedConnection()); tests make their own.

#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>

namespace rvsync {

class CloudConfig;

class StoreConnection {
public:
    StoreConnection();
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    sqlite3* db = nullptr;
    std::recursive_mutex mutex;
    // The signed-in user's id, "0" while nobody is; start-up hands over the user manager's.
    std::function<std::string()> currentUid;

    // The database could not be opened: say so once, on standard error.
    void reportUnavailable(const std::string& path, int resultCode);

private:
    bool m_reportedUnavailable = false;
};

// `_conn`: the process's connection, as start-up installed it.
StoreConnection& sharedConnection();

// Opens the configured file unless the connection is open, and prepares the
// schema: created for a new file (or one without tables), else upgraded.
void initConn(StoreConnection& connection, CloudConfig& config);
// Returns the schema version read from "LastDBVersion" (0 when absent).
unsigned long upgradeDB(StoreConnection& connection);

}  // namespace rvsync
