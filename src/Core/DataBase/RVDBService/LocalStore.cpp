/*
 * Builds the three services around the store's single connection; open() points the cloud
 * configuration at the file and then opens the connection from it.
 */
#include "LocalStore.h"

namespace rvsync {

LocalStore::LocalStore() : m_cache(m_connection), m_users(m_connection), m_settings(m_connection) {}

void LocalStore::open(const std::string& databasePath) {
    m_cloudConfig.init(databasePath);
    initConn(m_connection, m_cloudConfig);
}

}  // namespace rvsync
