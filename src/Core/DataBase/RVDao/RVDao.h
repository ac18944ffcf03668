#pragma once
// Base of the table access classes: the borrowed connection, transactions,
// and Statement, the one-use prepared statement that prints the store's
// error line ("[file] [line] sqlite error: message") for every failing
// call, naming the caller's source line. Access objects are short-lived
// values made by a service under the store lock.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>

namespace rvsync {

class StoreConnection;

class RVDao {
public:
    explicit RVDao(StoreConnection& connection);
    RVDao(const RVDao&) = delete;
    RVDao& operator=(const RVDao&) = delete;
    virtual ~RVDao() = default;

    virtual bool createTable() { return false; }

    sqlite3* open(const std::string& path);
    bool begin(std::source_location where = std::source_location::current());
    bool commit(std::source_location where = std::source_location::current());
    bool rollback(std::source_location where = std::source_location::current());

    sqlite3* db = nullptr;
    int lastResult = SQLITE_OK;

    // The signed-in user's id ("0" for nobody), read afresh for each statement.
    std::string currentUid() const;
    void printError(std::source_location where) const;

protected:
    bool execute(const char* sql, std::source_location where);

private:
    StoreConnection& m_connection;
};

// Formats numbers into a statement text (printf style).
std::string sqlText(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Statement {
public:
    Statement(RVDao& dao, const std::string& sql,
              std::source_location where = std::source_location::current());
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return m_statement != nullptr; }

    bool bindText(int index, const std::string& value,
                  std::source_location where = std::source_location::current());
    bool bindText(int index, const std::optional<std::string>& value,
                  std::source_location where = std::source_location::current());
    bool bindInt(int index, int value,
                 std::source_location where = std::source_location::current());
    bool bindInt64(int index, std::int64_t value,
                   std::source_location where = std::source_location::current());
    // Binds the current user id at each of the given parameter positions.
    bool bindUid(std::initializer_list<int> indexes,
                 std::source_location where = std::source_location::current());

    // A write: true when the step reports done; prints the error line otherwise.
    bool stepDone(std::source_location where = std::source_location::current());
    // A read: true while a row comes; no line when the rows end.
    bool stepRow();
    void resetForNextRow();

    std::int64_t int64At(int column) const;
    int intAt(int column) const;
    std::optional<std::string> textAt(int column) const;  // nullopt for NULL

private:
    bool check(int result, std::source_location where);

    RVDao& m_dao;
    sqlite3_stmt* m_statement = nullptr;
};

}  // namespace rvsync
