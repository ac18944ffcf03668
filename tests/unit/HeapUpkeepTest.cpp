#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <thread>
#include <vector>

#include "Platform/HeapUpkeep.h"

namespace {

qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    return -1;
}

}  // namespace

// What a thread frees between blocks still in use stays resident until the
// heap is trimmed: the growth a long run of the player would show.
TEST(HeapUpkeep, TrimmingGivesBackWhatAThreadFreedAmidBlocksStillInUse) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps a heap of its own";
#endif
    constexpr int kBlocks = 16 * 1024;
    constexpr std::size_t kBlockBytes = 4096;
    std::vector<std::unique_ptr<char[]>> kept;
    std::thread worker([&] {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            blocks.emplace_back(new char[kBlockBytes]);
            std::fill_n(blocks.back().get(), kBlockBytes, char(i));  // resident, not just reserved
        }
        // One block in eight stays in use, so the freed runs cannot go back as one top chunk.
        for (int i = 0; i < kBlocks; i += 8) kept.push_back(std::move(blocks[i]));
    });
    worker.join();
    const qint64 before = residentKb();
    EXPECT_TRUE(HeapUpkeep::trimNow());
    const qint64 after = residentKb();
    // 64 MB were written, 56 MB of it freed in 28 KB runs between the kept blocks.
    EXPECT_LT(after, before - 32 * 1024) << before << " kB before, " << after << " kB after";
}
