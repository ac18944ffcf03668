#pragma once
// Base of the store's services: every operation holds the connection's
// recursive mutex for its whole run, makes table access objects on the
// stack and wraps multi-row writes in one transaction.

#include <mutex>

#include "Core/DataBase/RVDao/RVDao.h"
#include "StoreConnection.h"

namespace rvsync {

class RVDBService {
public:
    explicit RVDBService(StoreConnection& connection) : m_connection(connection) {}
    virtual ~RVDBService() = default;
    RVDBService(const RVDBService&) = delete;
    RVDBService& operator=(const RVDBService&) = delete;

protected:
    using Lock = std::lock_guard<std::recursive_mutex>;
    Lock lock() { return Lock(m_connection.mutex); }

    // Runs `operation` on a fresh access object of type Dao under the store lock.
    template <typename Dao, typename Operation>
    bool with(Operation operation) {
        const Lock held = lock();
        Dao dao(m_connection);
        return operation(dao);
    }

    // BEGIN; the steps; COMMIT when they all succeeded, else ROLLBACK. The
    // outcome of COMMIT or ROLLBACK does not change the result.
    template <typename Steps>
    static bool transaction(RVDao& dao, Steps steps) {
        if (!dao.begin()) return false;
        const bool succeeded = steps();
        if (succeeded) {
            dao.commit();
        } else {
            dao.rollback();
        }
        return succeeded;
    }

    StoreConnection& m_connection;
};

}  // namespace rvsync
