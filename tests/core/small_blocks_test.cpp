// The engine's small-block slabs: every block is its own, whatever the order of frees, the slabs
// and their regions are given back once their blocks are free, and a refused region leaves the
// heap to serve.
#include "EngineControl.h"
#include "SmallBlocks.h"
#include "Zor_Channel.h"

#include <platform_hooks.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessark::core::AllocateSmallBlock;
using tessark::core::CountSmallBlocks;
using tessark::core::FreeSmallBlock;
using tessark::core::RefuseSmallBlockRegions;
using tessark::core::SmallBlockCounts;

struct Held {
    unsigned char* block;
    size_t size;
    unsigned char mark;
};

bool Intact(const Held& h) {
    for (size_t i = 0; i < h.size; ++i)
        if (h.block[i] != h.mark) return false;
    return true;
}

TEST(SmallBlocks, EveryBlockKeepsItsBytesWhateverOrderTheOthersGoBackIn) {
    const size_t sizes[] = {1, 15, 16, 17, 40, 264, 288, 1000, 4095, 4096, 4097, 20000};
    std::mt19937 random(12);
    std::vector<Held> held;
    unsigned char mark = 0;
    const bool pooled = CountSmallBlocks().pooled;
    auto take = [&](size_t size) {
        auto* block = static_cast<unsigned char*>(AllocateSmallBlock(size));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
        // A channel-sized block starts on a cache line, so its class's layout decides its lines.
        if (pooled && size > 256 && size <= 4096) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << size;
        }
        std::memset(block, ++mark, size);
        held.push_back({block, size, mark});
    };
    for (int round = 0; round < 3; ++round) {
        // Enough of each size to fill several slabs.
        for (size_t size : sizes)
            for (int i = 0; i < 600; ++i) take(size);
        std::shuffle(held.begin(), held.end(), random);
        // Half go back in a random order; the rest must be untouched by what comes next.
        const size_t keep = held.size() / 2;
        for (size_t i = keep; i < held.size(); ++i) {
            ASSERT_TRUE(Intact(held[i])) << held[i].size;
            FreeSmallBlock(held[i].block, held[i].size);
        }
        held.resize(keep);
    }
    for (const Held& h : held) {
        ASSERT_TRUE(Intact(h)) << h.size;
        FreeSmallBlock(h.block, h.size);
    }
    FreeSmallBlock(nullptr, 8);  // nothing to give back
}

TEST(SmallBlocks, SlabsGoBackOnceTheirBlocksAreFree) {
    const tessark::core::SmallBlockCounts before = CountSmallBlocks();
    if (!before.pooled) GTEST_SKIP() << "the heap serves every block in this build";
    // A size no other object of this test program uses, in many slabs.
    constexpr size_t size = 3000;
    std::vector<void*> blocks;
    for (int i = 0; i < 2000; ++i) blocks.push_back(AllocateSmallBlock(size));
    const tessark::core::SmallBlockCounts full = CountSmallBlocks();
    EXPECT_EQ(full.liveBlocks, before.liveBlocks + blocks.size());
    EXPECT_GE(full.slabs, before.slabs + 2000 / 21);
    std::mt19937 random(5);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (void* b : blocks) FreeSmallBlock(b, size);
    const tessark::core::SmallBlockCounts after = CountSmallBlocks();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_LE(after.slabs, before.slabs + 1);  // one kept for the class
}

constexpr size_t kRegionBytes = 2 * 1024 * 1024;

// The flags the system keeps for the mapping that holds `at`, or "" when none is found.
std::string MappingFlags(const void* at) {
    const auto address = reinterpret_cast<uintptr_t>(at);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> from >> dash >> to && dash == '-') {
            inside = address >= from && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}

// A clock the tests move by hand, started at the steady clock's time.
std::atomic<uint64_t> testNow{0};
uint64_t TestClock() { return testNow.load(); }

struct HandClock {
    HandClock() {
        testNow = (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
        tessark::core::UseSmallBlockClock(TestClock);
    }
    ~HandClock() {
        // Whatever this test left spare goes back, so that the next ones start from nothing.
        testNow += 2 * tessark::core::kSmallBlockSpareDecay;
        tessark::core::TrimSmallBlocks();
        tessark::core::UseSmallBlockClock(nullptr);
    }
    void Pass(uint64_t nanoseconds) { testNow += nanoseconds; }
};

std::vector<void*> Take(size_t count, size_t size) {
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) {
        void* block = AllocateSmallBlock(size);
        std::memset(block, (int)(i & 0xFF), size);
        blocks.push_back(block);
    }
    return blocks;
}

void GiveBack(std::vector<void*>& blocks, size_t size) {
    for (void* b : blocks) FreeSmallBlock(b, size);
    blocks.clear();
}

// Many slabs of one size: the regions they came from are mapped while held, kept spare once
// every block is free, in whatever order, and taken again by the next slabs instead of new ones.
TEST(SmallBlocks, RegionsGoBackOnceTheirSlabsAreFree) {
    const SmallBlockCounts before = CountSmallBlocks();
    if (!before.pooled) GTEST_SKIP() << "the heap serves every block in this build";
    HandClock clock;
    constexpr size_t size = 2900;  // used by nothing else in this program
    const struct {
        const char* order;
        bool reversed;
        unsigned seed;
    } orders[] = {{"as taken", false, 0}, {"reversed", true, 0}, {"shuffled", false, 9}};
    for (const auto& order : orders) {
        // About 200 slabs: several regions.
        std::vector<void*> blocks = Take(4400, size);
        const SmallBlockCounts full = CountSmallBlocks();
        const size_t slabs = 4400 / 22;
        EXPECT_GE(full.regions, slabs / 32) << order.order;
        EXPECT_GE(full.mappedBytes, slabs * 64 * 1024) << order.order;
        // Where the system has huge pages, the regions are asked to sit on them.
        if (std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
            for (size_t i = 0; i < blocks.size(); i += 500)
                EXPECT_NE(MappingFlags(blocks[i]).find(" hg"), std::string::npos) << order.order << " " << i;
        }
        if (order.reversed) std::reverse(blocks.begin(), blocks.end());
        if (order.seed) std::shuffle(blocks.begin(), blocks.end(), std::mt19937(order.seed));
        GiveBack(blocks, size);
        const SmallBlockCounts after = CountSmallBlocks();
        EXPECT_EQ(after.liveBlocks, before.liveBlocks) << order.order;
        // A region's empty slab goes back at once; the wholly free regions are kept spare and
        // count as mapped no more.
        EXPECT_EQ(after.slabs, before.slabs) << order.order;
        EXPECT_LE(after.mappedBytes, before.mappedBytes + kRegionBytes) << order.order;
        EXPECT_GE(after.spareBytes + after.mappedBytes, full.mappedBytes) << order.order;
        EXPECT_EQ(after.regions * kRegionBytes, after.mappedBytes + after.spareBytes) << order.order;
        // The same slabs again come from the spares: nothing new is mapped.
        blocks = Take(4400, size);
        EXPECT_LE(CountSmallBlocks().regions, after.regions) << order.order;
        GiveBack(blocks, size);
    }
}

// Spare regions go back to the system once idle beyond the decay (when a slab needs a region, a
// region goes spare, or when trimmed), and at once beyond the cap, the oldest first.
TEST(SmallBlocks, SpareRegionsGoBackAfterTheirTimeOrBeyondTheCap) {
    using tessark::core::kSmallBlockSpareDecay;
    using tessark::core::kSmallBlockSpareRegionCap;
    using tessark::core::TrimSmallBlocks;
    if (!CountSmallBlocks().pooled) GTEST_SKIP() << "the heap serves every block in this build";
    HandClock clock;
    clock.Pass(2 * kSmallBlockSpareDecay);
    TrimSmallBlocks();
    const SmallBlockCounts before = CountSmallBlocks();
    ASSERT_EQ(before.spareBytes, 0u);
    constexpr size_t size = 4000;  // 16 a slab; used by nothing else in this program
    constexpr size_t perRegion = 32 * 16;

    // Ten regions' worth go spare; within the decay they stay, trimmed or not.
    std::vector<void*> blocks = Take(10 * perRegion, size);
    GiveBack(blocks, size);
    const SmallBlockCounts spare = CountSmallBlocks();
    EXPECT_GE(spare.spareBytes, 9 * kRegionBytes);
    EXPECT_LE(spare.mappedBytes, before.mappedBytes + kRegionBytes);
    clock.Pass(kSmallBlockSpareDecay - 1);
    TrimSmallBlocks();
    EXPECT_EQ(CountSmallBlocks().spareBytes, spare.spareBytes);

    // Past it, the next slab that needs a region gives every spare back and maps a fresh one.
    clock.Pass(1);
    void* one = AllocateSmallBlock(size);
    const SmallBlockCounts taken = CountSmallBlocks();
    EXPECT_EQ(taken.spareBytes, 0u);
    EXPECT_LE(taken.regions, before.regions + 1);
    FreeSmallBlock(one, size);

    // Each spare keeps its own time: those made later outlive the older ones.
    std::vector<void*> early = Take(3 * perRegion, size);
    std::vector<void*> late = Take(3 * perRegion, size);
    GiveBack(early, size);
    const size_t earlySpare = CountSmallBlocks().spareBytes;
    EXPECT_GE(earlySpare, 2 * kRegionBytes);
    clock.Pass(kSmallBlockSpareDecay / 2);
    GiveBack(late, size);
    const size_t bothSpare = CountSmallBlocks().spareBytes;
    EXPECT_GE(bothSpare, earlySpare + 2 * kRegionBytes);
    clock.Pass(kSmallBlockSpareDecay / 2 + 1);
    TrimSmallBlocks();
    EXPECT_EQ(CountSmallBlocks().spareBytes, bothSpare - earlySpare);
    clock.Pass(kSmallBlockSpareDecay / 2);
    TrimSmallBlocks();
    EXPECT_EQ(CountSmallBlocks().spareBytes, 0u);

    // Beyond the cap, the oldest spares go back at once.
    blocks = Take((kSmallBlockSpareRegionCap + 6) * perRegion, size);
    GiveBack(blocks, size);
    const SmallBlockCounts capped = CountSmallBlocks();
    EXPECT_EQ(capped.spareBytes, kSmallBlockSpareRegionCap * kRegionBytes);
    EXPECT_LE(capped.mappedBytes, before.mappedBytes + kRegionBytes);
}

// The engine's frames give back what a released group left spare once it has idled its time,
// whether or not anything is allocated meanwhile.
TEST(SmallBlocks, EngineFramesGiveBackRegionsIdlePastTheirTime) {
    if (!CountSmallBlocks().pooled) GTEST_SKIP() << "the heap serves every block in this build";
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tessark-trim-" + std::to_string(getpid()));
    fs::create_directories(dir / "channels");
    tessark::platform::UseMemoryRegistry();
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(dir.string().c_str());
    control->SetTessarkRegKey("Software\\TessarkTrimTest");
    ASSERT_TRUE(control->InitEngine(nullptr, (char*)"Test", nullptr));
    {
        HandClock clock;
        constexpr size_t size = 3900;  // used by nothing else in this program
        std::vector<void*> blocks = Take(4 * 32 * 16, size);
        GiveBack(blocks, size);
        const size_t spare = CountSmallBlocks().spareBytes;
        ASSERT_GE(spare, 3 * kRegionBytes);
        control->EngineLoop();
        EXPECT_EQ(CountSmallBlocks().spareBytes, spare);
        clock.Pass(tessark::core::kSmallBlockSpareDecay);
        control->EngineLoop();
        EXPECT_EQ(CountSmallBlocks().spareBytes, 0u);
    }
    delete control;
    fs::remove_all(dir);
}

// With no region to be had, slabs come from the heap; blocks stay whole and go back the same way,
// and regions are mapped again once the system allows.
TEST(SmallBlocks, SlabsComeFromTheHeapWhenNoRegionCanBeMapped) {
    const SmallBlockCounts before = CountSmallBlocks();
    if (!before.pooled) GTEST_SKIP() << "the heap serves every block in this build";
    constexpr size_t size = 2800;
    RefuseSmallBlockRegions(true);
    std::vector<Held> held;
    // More slabs than the free room of every region there is.
    const size_t count = (before.regions + 2) * 32 * 23;
    for (size_t i = 0; i < count; ++i) {
        auto* block = static_cast<unsigned char*>(AllocateSmallBlock(size));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        const auto mark = static_cast<unsigned char>(i * 7 + 1);
        std::memset(block, mark, size);
        held.push_back({block, size, mark});
    }
    const SmallBlockCounts refused = CountSmallBlocks();
    RefuseSmallBlockRegions(false);
    EXPECT_LE(refused.regions, before.regions);
    EXPECT_GE(refused.slabs, before.slabs + count / 23);
    std::shuffle(held.begin(), held.end(), std::mt19937(4));
    for (const Held& h : held) {
        ASSERT_TRUE(Intact(h));
        FreeSmallBlock(h.block, h.size);
    }
    const SmallBlockCounts after = CountSmallBlocks();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_LE(after.slabs, before.slabs + 1);
    // Allowed again, more slabs than the regions there are can hold map a new one.
    std::vector<void*> blocks;
    for (size_t i = 0; i < (after.regions + 1) * 32 * 24; ++i) blocks.push_back(AllocateSmallBlock(2700));
    EXPECT_GT(CountSmallBlocks().regions, before.regions);
    for (void* b : blocks) FreeSmallBlock(b, 2700);
}

// Channel classes of any size and alignment, made with every form of new, come back whole.
struct alignas(64) WideChannel : Zor_Channel {
    float lanes[16] = {};
};
struct LargeChannel : Zor_Channel {
    char bytes[6000] = {};
};

TEST(SmallBlocks, ChannelsOfEverySizeAndAlignmentAreMadeAndDeleted) {
    std::vector<Zor_Channel*> made;
    for (int i = 0; i < 50; ++i) {
        made.push_back(new Zor_Channel);
        made.push_back(new WideChannel);
        made.push_back(new LargeChannel);
        made.push_back(new (std::nothrow) Zor_Channel);
    }
    for (Zor_Channel* c : made) {
        ASSERT_NE(c, nullptr);
        if (auto* wide = dynamic_cast<WideChannel*>(c)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
        }
        c->SetChannelName("kept");
    }
    for (Zor_Channel* c : made) EXPECT_STREQ(c->GetChannelName(), "kept");
    // Deleted through the base, in another order than made.
    for (size_t i = 0; i < made.size(); i += 2) delete made[i];
    for (size_t i = 1; i < made.size(); i += 2) delete made[i];
}

TEST(SmallBlocks, ThreadsTakeAndGiveBackBlocksAtOnce) {
    auto work = [](unsigned seed) {
        std::mt19937 random(seed);
        std::vector<Held> held;
        for (int i = 0; i < 20000; ++i) {
            if (!held.empty() && random() % 3 == 0) {
                const size_t k = random() % held.size();
                if (!Intact(held[k])) return false;
                FreeSmallBlock(held[k].block, held[k].size);
                held[k] = held.back();
                held.pop_back();
                continue;
            }
            const size_t size = 8 + random() % 400;
            auto* block = static_cast<unsigned char*>(AllocateSmallBlock(size));
            const auto mark = static_cast<unsigned char>(seed * 31 + i);
            std::memset(block, mark, size);
            held.push_back({block, size, mark});
        }
        bool ok = true;
        for (const Held& h : held) {
            ok = ok && Intact(h);
            FreeSmallBlock(h.block, h.size);
        }
        return ok;
    };
    bool results[4] = {};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back([&, t] { results[t] = work(t + 1); });
    for (std::thread& t : threads) t.join();
    for (bool ok : results) EXPECT_TRUE(ok);
}

}  // namespace
