/*
 * Keeps string values in the nativeconfig table under unique text keys, shared by all users.
 */
#include "RVDaoConfig.h"

namespace rvsync {

bool RVDaoConfig::createTable() {
    return execute(
        "CREATE TABLE IF NOT EXISTS nativeconfig (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT "
        "NOT NULL "
        "UNIQUE,value TEXT);",
        std::source_location::current());
}

bool RVDaoConfig::isKeyExist(const std::string& key) {
    Statement count(*this, "SELECT COUNT(1) FROM nativeconfig WHERE key=?");
    // A failed bind or step gives false, the same answer as a key that is absent.
    return count.bindText(1, key) && count.stepRow() && count.int64At(0) > 0;
}

std::string RVDaoConfig::getValue(const std::string& key) {
    Statement read(*this, "select value from nativeconfig where key=?");
    if (!read.bindText(1, key) || !read.stepRow()) return {};
    return read.textAt(0).value_or(std::string());
}

bool RVDaoConfig::setValue(const std::string& key, const std::string& value) {
    // The existence check and the write are separate statements; callers needing them as one unit
    // can wrap them in begin and commit.
    if (isKeyExist(key)) {
        Statement update(*this, "UPDATE nativeconfig SET value=? WHERE key=?");
        return update.bindText(1, value) && update.bindText(2, key) && update.stepDone();
    }
    Statement insert(*this, "INSERT INTO nativeconfig (key,value) VALUES (?,?)");
    return insert.bindText(1, key) && insert.bindText(2, value) && insert.stepDone();
}

}  // namespace rvsync
