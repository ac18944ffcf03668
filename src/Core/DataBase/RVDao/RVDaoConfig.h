#pragma once
// The "nativeconfig" key/value table; global, not scoped to users.

#include "RVDao.h"

namespace rvsync {

class RVDaoConfig : private RVDao {
public:
    using RVDao::begin;
    using RVDao::commit;
    using RVDao::rollback;
    using RVDao::RVDao;

    bool createTable() override;
    bool isKeyExist(const std::string& key);
    std::string getValue(const std::string& key);  // "" when absent
    bool setValue(const std::string& key, const std::string& value);
};

}  // namespace rvsync
