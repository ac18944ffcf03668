/*
 * Maps CUserInfo to and from the userInfo table. addUser and updateUser write every column by
 * binding the getters in column order, and readRow fills a CUserInfo from the thirteen kPrefix
 * columns through its setters. Single-column updates go through updateText and updateNumber, which
 * bind the value at 1 and the uid at 2; reads go through readOne for whole rows and readNumber for
 * one number, each binding the uid only when one is given. SQLite's datetime('now', 'localtime')
 * sets the time column on add, full update and auto-login change, and the two recency queries
 * order by it.
 */
#include "RVDaoUserInfo.h"

namespace rvsync {
namespace {

// readRow reads these columns by index, uid at 0 through time at 12, so their order must stay in
// step with it.
constexpr char kPrefix[] =
    "SELECT uid, sid, name, pwd, nick_name, photo, level, is_vip, vip_sync_time, type, is_merged, "
    "is_autologin, time "
    "FROM userInfo";

void readRow(const Statement& row, CUserInfo& info) {
    info.SetUserUid(row.textAt(0));
    info.SetUserSid(row.textAt(1), false);
    info.SetUserName(row.textAt(2), false);
    info.SetUserPwd(row.textAt(3), false);
    info.SetUserNickName(row.textAt(4), false);
    info.SetUserPhoto(row.textAt(5));
    info.SetUserLevel(row.intAt(6), false);
    info.SetUserVip(row.intAt(7));
    info.SetUserVipSyncTime(row.textAt(8));
    info.SetUserType(row.intAt(9));
    info.SetUserMerged(row.intAt(10), false);
    info.SetUserAutoLogin(row.intAt(11), false);
    info.SetUserTime(row.textAt(12));
}

}  // namespace

bool RVDaoUserInfo::createTable() {
    // uid is the primary key, which addUser's INSERT OR REPLACE depends on to overwrite an
    // existing user's row.
    return execute(
        "CREATE TABLE IF NOT EXISTS userInfo (uid TEXT PRIMARY KEY, sid TEXT DEFAULT NULL, name "
        "TEXT NOT NULL, pwd TEXT "
        "DEFAULT NULL, nick_name TEXT DEFAULT NULL, photo TEXT DEFAULT NULL, level INTEGER, is_vip "
        "INTEGER, "
        "vip_sync_time TEXT, type INTEGER, is_merged INTEGER, is_autologin INTEGER, time "
        "TIMESTAMP);",
        std::source_location::current());
}

bool RVDaoUserInfo::addUser(const CUserInfo& info) {
    // A second add for the same uid replaces the whole row instead of failing; time comes from
    // SQLite, so only twelve placeholders are bound.
    Statement insert(
        *this,
        "INSERT OR REPLACE INTO userInfo (uid, sid, name, pwd, nick_name, photo, level, is_vip, "
        "vip_sync_time, type, is_merged, is_autologin, time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, "
        "(datetime('now', 'localtime')))");
    return insert.bindText(1, info.GetUserUidText()) && insert.bindText(2, info.GetUserSid()) &&
           insert.bindText(3, info.GetUserName()) && insert.bindText(4, info.GetUserPwd()) &&
           insert.bindText(5, info.GetUserNickName()) && insert.bindText(6, info.GetUserPhoto()) &&
           insert.bindInt(7, info.GetUserLevel()) && insert.bindInt(8, info.GetUserVip()) &&
           insert.bindText(9, info.GetUserVipSyncTime()) &&
           insert.bindInt(10, info.GetUserType()) && insert.bindInt(11, info.GetUserMerged()) &&
           insert.bindInt(12, info.GetUserAutoLogin()) && insert.stepDone();
}

bool RVDaoUserInfo::updateUser(const CUserInfo& info) {
    Statement update(
        *this,
        "UPDATE userInfo SET sid=?, name=?, pwd=?, nick_name=?, photo=?, level=?, is_vip=?, "
        "vip_sync_time=?, type=?, is_merged=?, is_autologin=?, time=(datetime('now', 'localtime')) "
        "WHERE "
        "uid=?");
    // uid is bound last, at 12, because it sits in the WHERE clause after the eleven SET values.
    return update.bindText(1, info.GetUserSid()) && update.bindText(2, info.GetUserName()) &&
           update.bindText(3, info.GetUserPwd()) && update.bindText(4, info.GetUserNickName()) &&
           update.bindText(5, info.GetUserPhoto()) && update.bindInt(6, info.GetUserLevel()) &&
           update.bindInt(7, info.GetUserVip()) && update.bindText(8, info.GetUserVipSyncTime()) &&
           update.bindInt(9, info.GetUserType()) && update.bindInt(10, info.GetUserMerged()) &&
           update.bindInt(11, info.GetUserAutoLogin()) && update.bindText(12, info.GetUserUid()) &&
           update.stepDone();
}

bool RVDaoUserInfo::removeUser(const std::string& uid) {
    Statement remove(*this, "DELETE FROM userInfo WHERE uid=?");
    return remove.bindText(1, uid) && remove.stepDone();
}

bool RVDaoUserInfo::updateText(const char* sql, const std::string& uid, const OptionalText& value) {
    Statement update(*this, sql);
    // The value is bound before the uid, so every SQL passed here must put its SET placeholder
    // before WHERE uid=?.
    return update.bindText(1, value) && update.bindText(2, uid) && update.stepDone();
}

bool RVDaoUserInfo::updateNumber(const char* sql, const std::string& uid, int value) {
    Statement update(*this, sql);
    return update.bindInt(1, value) && update.bindText(2, uid) && update.stepDone();
}

bool RVDaoUserInfo::updateUserPhoto(const std::string& uid, const OptionalText& photo) {
    return updateText("UPDATE userInfo SET photo=? WHERE uid=?", uid, photo);
}

bool RVDaoUserInfo::updateUserSid(const std::string& uid, const OptionalText& sid) {
    return updateText("UPDATE userInfo SET sid=? WHERE uid=?", uid, sid);
}

bool RVDaoUserInfo::updateUserName(const std::string& uid, const std::string& name) {
    return updateText("UPDATE userInfo SET name=? WHERE uid=?", uid, name);
}

bool RVDaoUserInfo::updateUserNickName(const std::string& uid, const std::string& nickName) {
    return updateText("UPDATE userInfo SET nick_name=? WHERE uid=?", uid, nickName);
}

bool RVDaoUserInfo::updateUserPwd(const std::string& uid, const OptionalText& pwd) {
    return updateText("UPDATE userInfo SET pwd=? WHERE uid=?", uid, pwd);
}

bool RVDaoUserInfo::updateUserLevel(const std::string& uid, int level) {
    return updateNumber("UPDATE userInfo SET level=? WHERE uid=?", uid, level);
}

bool RVDaoUserInfo::updateUserMerged(const std::string& uid, int flag) {
    return updateNumber("UPDATE userInfo SET is_merged=? WHERE uid=?", uid, flag);
}

bool RVDaoUserInfo::updateUserAutoLogin(const std::string& uid, int flag) {
    return updateNumber(
        "UPDATE userInfo SET is_autologin=?, time=(datetime('now', 'localtime')) WHERE uid=?", uid,
        flag);
}

bool RVDaoUserInfo::readOne(const std::string& sql, const std::optional<std::string>& uid,
                            CUserInfo& info) {
    Statement read(*this, sql);
    // No uid is given for SQL without a placeholder, as in the two recency queries.
    if (uid && !read.bindText(1, *uid)) return false;
    // No matching row gives false and leaves info unchanged; only the first row is read.
    if (!read.stepRow()) return false;
    readRow(read, info);
    return true;
}

bool RVDaoUserInfo::getUserInfoByUid(CUserInfo& info) {
    // The uid to look up is taken from info itself, and readRow then overwrites info with the
    // stored row.
    return readOne(sqlText("%s WHERE uid=?", kPrefix), info.GetUserUid(), info);
}

bool RVDaoUserInfo::getOneRecentAutoLoginUser(CUserInfo& info) {
    // Returns the user with the latest time, with no filter on is_autologin or type.
    return readOne(sqlText("%s ORDER BY time DESC LIMIT 1", kPrefix), std::nullopt, info);
}

bool RVDaoUserInfo::getTheRecentRVUser(CUserInfo& info) {
    return readOne(sqlText("%s WHERE type=%d ORDER BY time DESC LIMIT 1", kPrefix, 0), std::nullopt,
                   info);
}

std::optional<std::int64_t> RVDaoUserInfo::readNumber(const char* sql,
                                                      const std::optional<std::string>& uid) {
    Statement read(*this, sql);
    if (uid && !read.bindText(1, *uid)) return std::nullopt;
    // nullopt when no row comes back; otherwise column 0 of the first row.
    if (!read.stepRow()) return std::nullopt;
    return read.int64At(0);
}

bool RVDaoUserInfo::isUserExists(const std::string& uid) {
    return readNumber("SELECT count(1) FROM userInfo WHERE uid = ?", uid).value_or(0) > 0;
}

bool RVDaoUserInfo::isUserMerged(const std::string& uid) {
    // A missing user gives nullopt, which compares unequal to 1; only a stored 1 is true, so 2 is
    // false here while isUserAutoLogin treats any positive value as true.
    return readNumber("SELECT is_merged FROM userInfo WHERE uid=?", uid) == 1;
}

bool RVDaoUserInfo::isUserAutoLogin(const std::string& uid) {
    return readNumber("SELECT is_autologin FROM userInfo WHERE uid=?", uid).value_or(0) > 0;
}

bool RVDaoUserInfo::hasAutoLoginUser() {
    // count(1) always yields one row holding the full count; the LIMIT 1 leaves it unchanged, so a
    // value above 0 means some user has is_autologin exactly 1.
    return readNumber("SELECT count(1) FROM userInfo WHERE is_autologin=1 LIMIT 1", std::nullopt)
               .value_or(0) > 0;
}

}  // namespace rvsync
