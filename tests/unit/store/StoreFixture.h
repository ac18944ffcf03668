#pragma once
// A store over a real SQLite file in a temporary folder, with its own
// connection and a current user id the test sets.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

#include "Core/DataBase/RVDBService/RVDBCacheService.h"
#include "Core/DataBase/RVDBService/RVDBConfigService.h"
#include "Core/DataBase/RVDBService/RVDBUserService.h"
#include "Core/DataBase/RVDBService/StoreConnection.h"
#include "Core/DataBase/Tool/cloudConfig.h"

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    std::string databasePath() const {
        return m_dir.filePath(QStringLiteral("ruvovesk.db")).toStdString();
    }

    // (Re)opens the store on the file, as a new process would.
    void open() {
        m_cache.reset();
        m_users.reset();
        m_settings.reset();
        m_connection = std::make_unique<rvsync::StoreConnection>();
        m_connection->currentUid = [this] { return m_uid; };
        m_config.init(databasePath());
        rvsync::initConn(*m_connection, m_config);
        m_cache = std::make_unique<rvsync::RVDBCacheService>(*m_connection);
        m_users = std::make_unique<rvsync::RVDBUserService>(*m_connection);
        m_settings = std::make_unique<rvsync::RVDBConfigService>(*m_connection);
    }

    // Runs raw SQL on the store's connection (fixtures, checks).
    void exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(m_connection->db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << error;
    }

    std::int64_t scalar(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_connection->db, sql.c_str(), -1, &statement, nullptr);
        std::int64_t value = -1;
        if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    }

    QTemporaryDir m_dir;
    std::string m_uid = "0";
    rvsync::CloudConfig m_config;
    std::unique_ptr<rvsync::StoreConnection> m_connection;
    std::unique_ptr<rvsync::RVDBCacheService> m_cache;
    std::unique_ptr<rvsync::RVDBUserService> m_users;
    std::unique_ptr<rvsync::RVDBConfigService> m_settings;
};
