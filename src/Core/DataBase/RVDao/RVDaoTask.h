/*
 * Declares the task-table DAO on RVDao: each public call runs one statement, and the private
 * helpers share the binding, stepping and row reading so that most methods reduce to their SQL
 * text.
 */
#pragma once
// The "task" table: each user's download tasks. Every statement sees only
// the current user's rows, except getAllTask.

#include <vector>

#include "CTaskResource.h"
#include "RVDao.h"

namespace rvsync {

class RVDaoTask : public RVDao {
public:
    using RVDao::RVDao;

    bool createTable() override;
    // On success the new row's id is written back into task.
    bool addTask(CTaskResource& task);
    bool addTask(const TaskList& tasks);
    bool updateTask(const CTaskResource& task);
    bool updateTask(const TaskList& tasks);
    bool removeTaskById(std::int64_t id);
    bool removeTaskByFkey(int type, std::int64_t fkey);
    bool removeTask(const std::vector<std::int64_t>& ids);
    bool removeAllTask();
    bool removeTaskByState(int state);
    bool updateTaskState(std::int64_t id, int state);
    bool updateTaskStateByFkey(std::int64_t fkey, int type, int state);
    bool updateTaskProgress(std::int64_t id, std::int64_t progress, std::int64_t totalSize);
    bool updateTaskProgressByFkey(std::int64_t fkey, int type, std::int64_t progress,
                                  std::int64_t totalSize);
    bool getTask(std::int64_t id, CTaskResource& task);
    bool getTask(int type, std::int64_t fkey, CTaskResource& task);
    bool getTaskByType(int type, TaskList& tasks);
    bool getTaskByState(int state, TaskList& tasks);
    bool getTask(int type, int state, TaskList& tasks);
    bool getUnComplelteTask(int type, TaskList& tasks);
    bool getAllTask(TaskList& tasks);

    // The first eight columns of a task row (also of the joined reads).
    static void readTask(const Statement& row, CTaskResource& task);

private:
    // Binds the current uid to the SQL's single placeholder and runs it once.
    bool write(const std::string& sql);
    bool readOne(const std::string& sql, CTaskResource& task);
    // scoped says whether the SQL has a uid=? placeholder to bind; rows are appended to tasks.
    bool readList(const std::string& sql, bool scoped, TaskList& tasks);
    static bool bind(Statement& statement, const CTaskResource& task);
};

}  // namespace rvsync
