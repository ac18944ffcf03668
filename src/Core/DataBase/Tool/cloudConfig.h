#pragma once
// Where the local store's database file lives, and whether it existed
// before this run (then its schema is not created again).

#include <string>

namespace rvsync {

class CloudConfig {
public:
    static CloudConfig& getInstance();  // the process's, as start-up installed it

    // Remembers the path; isNewDatabase is true exactly when nothing exists there.
    bool init(const std::string& dBFullPath);

    const std::string& dBFullPath() const { return m_dBFullPath; }
    bool isNewDatabase() const { return m_isNewDatabase; }
    void setIsNewDatabase(bool isNew) { m_isNewDatabase = isNew; }

private:
    std::string m_dBFullPath;
    bool m_isNewDatabase = true;
};

}  // namespace rvsync
