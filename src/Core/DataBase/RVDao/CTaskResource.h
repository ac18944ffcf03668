#pragma once
// One row of "task". Sizes and progress are 64-bit: hi-res files pass 2 GiB.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rvsync {

struct CTaskResource {
    std::int64_t id = 0;
    std::string uid;
    std::string name;
    int type = 0;
    std::int64_t fkey = 0;
    std::int64_t total_size = 0;
    std::int64_t progress = 0;
    int state = 0;
};

using TaskList = std::vector<std::unique_ptr<CTaskResource>>;

}  // namespace rvsync
