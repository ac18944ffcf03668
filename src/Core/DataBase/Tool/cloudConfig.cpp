/*
 * Keeps the process-wide database path and whether any file was there when init ran.
 */
#include "cloudConfig.h"

#include <filesystem>

#include "Platform/InstalledInstance.h"

namespace rvsync {

CloudConfig& CloudConfig::getInstance() {
    return InstalledInstance<CloudConfig>::get("CloudConfig::getInstance");
}

bool CloudConfig::init(const std::string& dBFullPath) {
    m_dBFullPath = dBFullPath;
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link counts as present; an error leaves
    // the status unknown, which counts as absent.
    m_isNewDatabase =
        !std::filesystem::exists(std::filesystem::symlink_status(dBFullPath, ignored));
    return true;
}

}  // namespace rvsync
