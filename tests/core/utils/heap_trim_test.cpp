// The trim after work: requests join one waiting trim, and the trim really
// hands freed heap pages back to the system.
#include "core/utils/heap_trim.h"
#include "support/fake_time.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <cstdlib>
#include <vector>

using namespace corvane;
using namespace corvane::testing;

TEST(HeapTrimSchedulerTest, RequestsWhileOneWaitsJoinItAndAnIdleSessionNeverTrims)
{
    ManualClock clock;
    FakeTimerFactory timers(clock);
    int trims = 0;
    HeapTrimScheduler scheduler(timers, [&] { ++trims; });
    timers.advance(60'000);
    EXPECT_EQ(trims, 0);

    scheduler.request();
    timers.advance(HeapTrimScheduler::delayMs - 1000);
    scheduler.request();  // joins: the first request's time holds
    EXPECT_EQ(trims, 0);
    timers.advance(1000);
    EXPECT_EQ(trims, 1);
    EXPECT_FALSE(scheduler.isPending());
    timers.advance(60'000);
    EXPECT_EQ(trims, 1);

    scheduler.request();
    EXPECT_TRUE(scheduler.isPending());
    timers.advance(HeapTrimScheduler::delayMs);
    EXPECT_EQ(trims, 2);
}

#if defined(__GLIBC__)
namespace {
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}
}  // namespace

// Blocks freed between blocks still held stay resident until they are trimmed.
TEST(HeapTrimSchedulerTest, FreedBlocksBetweenHeldOnesGoBackToTheSystem)
{
    constexpr size_t blockSize = 16 * 1024;  // well below the allocator's mmap threshold
    constexpr int blockCount = 4096;         // 64 MB
    const qint64 startKb = residentKb();
    std::vector<char*> blocks;
    std::vector<void*> held;
    blocks.reserve(blockCount);
    held.reserve(blockCount);
    for (int i = 0; i < blockCount; ++i) {
        auto* block = static_cast<char*>(std::malloc(blockSize));
        ASSERT_NE(block, nullptr);
        for (size_t at = 0; at < blockSize; at += 1024) {
            block[at] = 1;
        }
        blocks.push_back(block);
        held.push_back(std::malloc(48));
    }
    for (char* block : blocks) {
        std::free(block);
    }
    const qint64 beforeKb = residentKb();
    ASSERT_GT(beforeKb, 0);
    if (beforeKb < startKb + 48 * 1024) {
        // Earlier tests in this process left the blocks in a heap whose
        // free() already gave them back: nothing here to hand back.
        for (void* keep : held) {
            std::free(keep);
        }
        GTEST_SKIP() << "the freed blocks were not resident: " << startKb << " kB at start, " << beforeKb
                     << " kB after the frees";
    }
    returnFreedHeapMemory();
    const qint64 afterKb = residentKb();
    for (void* keep : held) {
        std::free(keep);
    }
    EXPECT_LT(afterKb, beforeKb - 32 * 1024) << beforeKb << " kB before, " << afterKb << " kB after";
}
#endif
