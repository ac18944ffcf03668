/*
 * Each settings call takes the store lock, builds a short-lived RVDaoConfig on the shared
 * connection and forwards to it. The lock is held until the call returns, so reads and writes of
 * settings never interleave with other store operations.
 */
#include "RVDBConfigService.h"

#include "Core/DataBase/RVDao/RVDaoConfig.h"
#include "Platform/InstalledInstance.h"

namespace rvsync {

RVDBConfigService& RVDBConfigService::getInstance() {
    return InstalledInstance<RVDBConfigService>::get("RVDBConfigService::getInstance");
}

bool RVDBConfigService::setValue(const std::string& key, const std::string& value) {
    const Lock held = lock();
    return RVDaoConfig(m_connection).setValue(key, value);
}

std::string RVDBConfigService::getValue(const std::string& key) {
    const Lock held = lock();
    return RVDaoConfig(m_connection).getValue(key);
}

bool RVDBConfigService::isKeyExist(const std::string& key) {
    const Lock held = lock();
    return RVDaoConfig(m_connection).isKeyExist(key);
}

}  // namespace rvsync
