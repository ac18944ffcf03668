/*
 * Gives table access classes one SQLite handle, taken from a StoreConnection along with its
 * user-id source. RVDao runs plain SQL and transactions and prints an error line on failure.
 * Statement prepares one SQL text against an RVDao and stores every bind and step code in that
 * RVDao's lastResult, so the RVDao always holds the latest SQLite result. A Statement keeps a
 * reference to its RVDao and must not outlive it. sqlText builds statement text printf-style.
 */
#include "RVDao.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "Core/DataBase/RVDBService/StoreConnection.h"

namespace rvsync {
namespace {

// The module path from "Core/" on, as the error line names it.
std::string_view moduleOf(std::source_location where) {
    const std::string_view file = where.file_name();
    // rfind takes the last "Core/", so "/build/src/Core/DataBase/RVDao/RVDao.cpp" prints as
    // "Core/DataBase/RVDao/RVDao.cpp"; a path without "Core/" prints whole.
    const auto core = file.rfind("Core/");
    return core == std::string_view::npos ? file : file.substr(core);
}

}  // namespace

RVDao::RVDao(StoreConnection& connection) : db(connection.db), m_connection(connection) {}

std::string RVDao::currentUid() const {
    // The connection's user-id source is tested before it is called; an empty source yields "0".
    return m_connection.currentUid ? m_connection.currentUid() : "0";
}

// sqlite3_errmsg reports the handle's latest error, so this must run before any other call on db
// replaces that message.
void RVDao::printError(std::source_location where) const {
    // Standard error: standard output may carry a program's own output.
    std::fprintf(stderr, "[%.*s] [%u] sqlite error: %s\n", int(moduleOf(where).size()),
                 moduleOf(where).data(), unsigned(where.line()),
                 db != nullptr ? sqlite3_errmsg(db) : "no database");
}

// sqlite3_open may return a handle even when it fails; closing it and nulling db makes every later
// execute or Statement fail early, while the failing code stays in lastResult.
sqlite3* RVDao::open(const std::string& path) {
    lastResult = sqlite3_open(path.c_str(), &db);
    if (lastResult != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
    }
    return db;
}

bool RVDao::execute(const char* sql, std::source_location where) {
    // With no handle this returns false without printing and without touching lastResult.
    if (db == nullptr) return false;
    lastResult = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (lastResult == SQLITE_OK) return true;
    printError(where);
    return false;
}

bool RVDao::begin(std::source_location where) {
    // Each transaction verb goes through execute, so a failure prints the line of the caller that
    // passed where.
    return execute("BEGIN", where);
}
bool RVDao::commit(std::source_location where) {
    return execute("COMMIT", where);
}
bool RVDao::rollback(std::source_location where) {
    return execute("ROLLBACK", where);
}

// Two passes: the first measures the formatted length, the second writes into a string of exactly
// that size, so sqlText("id=%lld", 42LL) gives length 5 and "id=42".
std::string sqlText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // The measuring pass consumes a va_list, so it runs on a copy and the original stays usable
    // for the writing pass.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(std::size_t(length), '\0');
    // The size + 1 bound leaves room for the terminating zero that vsnprintf writes just past the
    // last character.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

Statement::Statement(RVDao& dao, const std::string& sql, std::source_location where) : m_dao(dao) {
    // With no handle m_statement stays null, so prepared() is false and every bind and step
    // returns false; a failed prepare prints the caller's line.
    if (dao.db == nullptr) return;
    check(sqlite3_prepare_v2(dao.db, sql.c_str(), -1, &m_statement, nullptr), where);
}

Statement::~Statement() {
    // sqlite3_finalize accepts a null statement, so an unprepared Statement destroys cleanly.
    sqlite3_finalize(m_statement);
}

bool Statement::check(int result, std::source_location where) {
    m_dao.lastResult = result;
    if (result == SQLITE_OK) return true;
    m_dao.printError(where);
    return false;
}

bool Statement::bindText(int index, const std::string& value, std::source_location where) {
    // Parameter indexes start at 1; SQLITE_TRANSIENT makes SQLite copy the text, so value may go
    // away after the call.
    return prepared() &&
           check(sqlite3_bind_text(m_statement, index, value.c_str(), -1, SQLITE_TRANSIENT), where);
}

bool Statement::bindText(int index, const std::optional<std::string>& value,
                         std::source_location where) {
    if (!prepared()) return false;
    // An empty optional binds SQL NULL instead of text.
    if (!value) return check(sqlite3_bind_null(m_statement, index), where);
    return bindText(index, *value, where);
}

bool Statement::bindInt(int index, int value, std::source_location where) {
    return prepared() && check(sqlite3_bind_int(m_statement, index, value), where);
}

bool Statement::bindInt64(int index, std::int64_t value, std::source_location where) {
    return prepared() && check(sqlite3_bind_int64(m_statement, index, value), where);
}

bool Statement::bindUid(std::initializer_list<int> indexes, std::source_location where) {
    // The uid is read once and bound at every listed index; an empty list binds nothing and just
    // reports prepared().
    const std::string uid = m_dao.currentUid();
    for (int index : indexes) {
        if (!bindText(index, uid, where)) return false;
    }
    return prepared();
}

bool Statement::stepDone(std::source_location where) {
    if (!prepared()) return false;
    m_dao.lastResult = sqlite3_step(m_statement);
    // Only SQLITE_DONE counts as success, so a statement that yields a row is reported as an error
    // here.
    if (m_dao.lastResult == SQLITE_DONE) return true;
    m_dao.printError(where);
    return false;
}

bool Statement::stepRow() {
    if (!prepared()) return false;
    m_dao.lastResult = sqlite3_step(m_statement);
    // Returns false both when the rows end and when the step fails, without printing; lastResult
    // tells the two apart.
    return m_dao.lastResult == SQLITE_ROW;
}

void Statement::resetForNextRow() {
    // Reset rewinds the statement and clearing the bindings sets every parameter to NULL, so the
    // next row must bind all of its values again.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

std::int64_t Statement::int64At(int column) const {
    // A NULL column reads as 0.
    return sqlite3_column_int64(m_statement, column);
}

int Statement::intAt(int column) const {
    return sqlite3_column_int(m_statement, column);
}

std::optional<std::string> Statement::textAt(int column) const {
    // NULL comes back as a null pointer; the byte count taken after the text call gives the exact
    // length, so embedded zero bytes are kept.
    const unsigned char* text = sqlite3_column_text(m_statement, column);
    if (text == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text),
                       std::size_t(sqlite3_column_bytes(m_statement, column)));
}

}  // namespace rvsync
