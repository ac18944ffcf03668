#pragma once
// Key/value settings kept with the data ("nativeconfig").

#include <string>

#include "RVDBService.h"

namespace rvsync {

class RVDBConfigService : private RVDBService {
public:
    explicit RVDBConfigService(StoreConnection& connection) : RVDBService(connection) {}
    // The process-wide instance, as start-up installed it.
    static RVDBConfigService& getInstance();

    bool setValue(const std::string& key, const std::string& value);
    std::string getValue(const std::string& key);
    bool isKeyExist(const std::string& key);
};

}  // namespace rvsync
