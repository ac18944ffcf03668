#include "cloudConfig.h"

#include <filesystem>

namespace rvsync {

CloudConfig& CloudConfig::getInstance() {
    static CloudConfig instance;
    return instance;
}

bool CloudConfig::init(const std::string& dBFullPath) {
    m_dBFullPath = dBFullPath;
    std::error_code ignored;
    m_isNewDatabase =
        !std::filesystem::exists(std::filesystem::symlink_status(dBFullPath, ignored));
    return true;
}

}  // namespace rvsync
