/*
 * Stores and reads rows of the task table through RVDao's Statement wrapper. Whole-task writes
 * bind the seven non-id columns through bind, in the order of kInsert and kUpdate, and reads map
 * the eight kPrefix columns back through readTask, so these three must change together. Narrow
 * writes and keyed reads format their numeric keys into the SQL with sqlText and leave uid=? as
 * the only placeholder, which write, readOne and readList fill through bindUid. Batch adds and
 * updates reuse one prepared statement, resetting it between rows, and stop at the first failing
 * task, leaving the later ones unwritten.
 */
#include "RVDaoTask.h"

namespace rvsync {
namespace {

// The column order here is the index order readTask reads, with id at 0 through state at 7.
constexpr char kPrefix[] =
    "SELECT id, uid, name, type, fkey, total_size, progress, state FROM task";
// Placeholders 1 to 7 match bind's indexes; id is left to AUTOINCREMENT and read back after the
// step.
constexpr char kInsert[] =
    "INSERT INTO task (uid, name, type, fkey, total_size, progress, state) VALUES (?, ?, ?, ?, ?, "
    "?, ?)";
// Placeholder 8, the id in the WHERE clause, is bound apart from bind, which fills only 1 to 7.
constexpr char kUpdate[] =
    "UPDATE task SET uid=?, name=?, type=?, fkey=?, total_size=?, progress=?, state=? WHERE id=?";

}  // namespace

bool RVDaoTask::createTable() {
    // The string holds both the table and an index on (type, fkey), the pair that the fkey
    // lookups, removes and updates filter on.
    return execute(
        "CREATE TABLE IF NOT EXISTS task (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, "
        "name TEXT NOT NULL, "
        "type INTEGER NOT NULL, fkey INTEGER NOT NULL, total_size INTEGER DEFAULT 0, progress "
        "INTEGER DEFAULT 0, state "
        "INTEGER);CREATE INDEX IF NOT EXISTS index_type_fkey ON task (type, fkey)",
        std::source_location::current());
}

bool RVDaoTask::bind(Statement& statement, const CTaskResource& task) {
    // The && chain stops at the first failing bind and returns false; placeholders are 1-based.
    return statement.bindText(1, task.uid) && statement.bindText(2, task.name) &&
           statement.bindInt(3, task.type) && statement.bindInt64(4, task.fkey) &&
           statement.bindInt64(5, task.total_size) && statement.bindInt64(6, task.progress) &&
           statement.bindInt(7, task.state);
}

void RVDaoTask::readTask(const Statement& row, CTaskResource& task) {
    task.id = row.int64At(0);
    // A NULL column yields no text, which is stored as an empty string.
    task.uid = row.textAt(1).value_or(std::string());
    task.name = row.textAt(2).value_or(std::string());
    task.type = row.intAt(3);
    task.fkey = row.int64At(4);
    task.total_size = row.int64At(5);
    task.progress = row.int64At(6);
    task.state = row.intAt(7);
}

bool RVDaoTask::addTask(CTaskResource& task) {
    Statement insert(*this, kInsert);
    if (!bind(insert, task) || !insert.stepDone()) return false;
    // The caller's task gets the id SQLite assigned, read from the connection right after this
    // statement's step.
    task.id = sqlite3_last_insert_rowid(db);
    return true;
}

bool RVDaoTask::addTask(const TaskList& tasks) {
    Statement insert(*this, kInsert);
    // Checked once before the loop, so an empty list still returns false when the statement cannot
    // be prepared.
    if (!insert.prepared()) return false;
    for (const auto& task : tasks) {
        if (!bind(insert, *task) || !insert.stepDone()) return false;
        task->id = sqlite3_last_insert_rowid(db);
        // Clears the step so the same prepared statement can be bound and run for the next task.
        insert.resetForNextRow();
    }
    return true;
}

bool RVDaoTask::updateTask(const CTaskResource& task) {
    Statement update(*this, kUpdate);
    return bind(update, task) && update.bindInt64(8, task.id) && update.stepDone();
}

bool RVDaoTask::updateTask(const TaskList& tasks) {
    Statement update(*this, kUpdate);
    if (!update.prepared()) return false;
    for (const auto& task : tasks) {
        if (!bind(update, *task) || !update.bindInt64(8, task->id) || !update.stepDone())
            return false;
        update.resetForNextRow();
    }
    return true;
}

// Every user-scoped write ends in "uid=?" as its only parameter.
bool RVDaoTask::write(const std::string& sql) {
    Statement statement(*this, sql);
    // The uid goes to placeholder 1, so any SQL given here must have no other placeholder; its
    // numbers are already formatted into the text.
    return statement.bindUid({1}) && statement.stepDone();
}

bool RVDaoTask::removeTaskById(std::int64_t id) {
    return write(sqlText("DELETE FROM task WHERE id = %lld AND uid=?", (long long)id));
}

bool RVDaoTask::removeTaskByFkey(int type, std::int64_t fkey) {
    return write(sqlText("DELETE FROM task WHERE type = %d AND fkey = %lld AND uid=?", type,
                         (long long)fkey));
}

bool RVDaoTask::removeTask(const std::vector<std::int64_t>& ids) {
    // An empty list returns true without touching the database, which also avoids building "in
    // ()".
    if (ids.empty()) return true;
    std::string sql = "DELETE FROM task WHERE id in (";
    // For ids {3, 7, 9} this builds "DELETE FROM task WHERE id in (3,7,9) AND uid=?".
    for (std::size_t i = 0; i < ids.size(); ++i)
        sql += sqlText(i == 0 ? "%lld" : ",%lld", (long long)ids[i]);
    return write(sql + ")" + " AND uid=?");
}

bool RVDaoTask::removeAllTask() {
    return write("DELETE FROM task where uid=?");
}

bool RVDaoTask::removeTaskByState(int state) {
    return write(sqlText("DELETE FROM task WHERE state=%d AND uid=?", state));
}

bool RVDaoTask::updateTaskState(std::int64_t id, int state) {
    return write(sqlText("UPDATE task SET state=%d WHERE id=%lld AND uid=?", state, (long long)id));
}

bool RVDaoTask::updateTaskStateByFkey(std::int64_t fkey, int type, int state) {
    return write(sqlText("UPDATE task SET state=%d WHERE type=%d AND fkey=%lld AND uid=?", state,
                         type, (long long)fkey));
}

bool RVDaoTask::updateTaskProgress(std::int64_t id, std::int64_t progress, std::int64_t totalSize) {
    return write(sqlText("UPDATE task SET total_size=%lld,progress=%lld WHERE id=%lld AND uid=?",
                         (long long)totalSize, (long long)progress, (long long)id));
}

bool RVDaoTask::updateTaskProgressByFkey(std::int64_t fkey, int type, std::int64_t progress,
                                         std::int64_t totalSize) {
    return write(sqlText(
        "UPDATE task SET total_size=%lld,progress=%lld WHERE type=%d AND fkey=%lld AND uid=?",
        (long long)totalSize, (long long)progress, type, (long long)fkey));
}

bool RVDaoTask::readOne(const std::string& sql, CTaskResource& task) {
    Statement read(*this, sql);
    // False both on a bind failure and when no row matches; only the first row is read, and the
    // task is filled only when there is one.
    if (!read.bindUid({1}) || !read.stepRow()) return false;
    readTask(read, task);
    return true;
}

bool RVDaoTask::readList(const std::string& sql, bool scoped, TaskList& tasks) {
    Statement read(*this, sql);
    // With scoped false nothing is bound, for SQL that has no placeholder. Rows are appended, so
    // entries already in tasks are kept.
    if (!read.prepared() || (scoped && !read.bindUid({1}))) return false;
    while (read.stepRow()) {
        auto task = std::make_unique<CTaskResource>();
        readTask(read, *task);
        tasks.push_back(std::move(task));
    }
    return true;
}

bool RVDaoTask::getTask(std::int64_t id, CTaskResource& task) {
    // kPrefix goes in through %s so the WHERE clause follows its column list.
    return readOne(sqlText("%s WHERE id=%lld AND uid=?", kPrefix, (long long)id), task);
}

bool RVDaoTask::getTask(int type, std::int64_t fkey, CTaskResource& task) {
    return readOne(
        sqlText("%s WHERE type=%d AND fkey=%lld AND uid=?", kPrefix, type, (long long)fkey), task);
}

bool RVDaoTask::getTaskByType(int type, TaskList& tasks) {
    return readList(sqlText("%s WHERE type=%d AND uid=?", kPrefix, type), true, tasks);
}

bool RVDaoTask::getTaskByState(int state, TaskList& tasks) {
    return readList(sqlText("%s WHERE state=%d AND uid=?", kPrefix, state), true, tasks);
}

bool RVDaoTask::getTask(int type, int state, TaskList& tasks) {
    // Ids are AUTOINCREMENT, so descending id order lists the newest tasks first.
    return readList(
        sqlText("%s WHERE type=%d AND state=%d AND uid=? ORDER BY id DESC", kPrefix, type, state),
        true, tasks);
}

bool RVDaoTask::getUnComplelteTask(int type, TaskList& tasks) {
    // total_size=0 counts as incomplete even when progress is also 0: progress 0 of total 0 is
    // returned, progress 500 of total 500 is not.
    return readList(sqlText("%s WHERE type=%d AND (progress!=total_size OR total_size=0) AND uid=?",
                            kPrefix, type),
                    true, tasks);
}

bool RVDaoTask::getAllTask(TaskList& tasks) {
    // The bare kPrefix has no WHERE and no placeholder, hence scoped false: rows of every uid are
    // returned.
    return readList(kPrefix, false, tasks);
}

}  // namespace rvsync
