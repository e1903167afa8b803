// The rasteriser's workers (RunParallel): every index of a run exactly once, whatever the number of
// threads and jobs, and all of them finished when Run returns.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "raster/raster.h"

namespace rt {
namespace {

struct Counts {
    std::vector<std::atomic<int>> runs;
    explicit Counts(int n) : runs(size_t(n)) {}
};

TEST(Workers, RunsEveryIndexOnceForAnySplit) {
    for (int threads : {1, 2, 3, 8}) {
        tessark::sw::Rasterizer pool(threads);
        EXPECT_EQ(pool.GetThreadCount(), threads);
        // Fewer jobs than threads, a part each, uneven parts, and many runs of one count in a row.
        for (int count : {1, 2, 5, 7, 8, 9, 37, 300, 1000, 300, 300}) {
            Counts c(count);
            pool.RunParallel([](void* ctx, int i) { static_cast<Counts*>(ctx)->runs[size_t(i)].fetch_add(1); }, &c, count);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(c.runs[size_t(i)].load(), 1) << threads << " threads, " << count << " jobs, index " << i;
        }
        pool.RunParallel([](void*, int) { FAIL() << "no job for a count of 0"; }, nullptr, 0);
    }
}

TEST(Workers, UnevenJobsAreTakenOverByIdleThreads) {
    // Thread 0's part sleeps long in its first job: the others finish it, and the run still
    // completes every index once.
    tessark::sw::Rasterizer pool(4);
    struct Ctx {
        Counts c{64};
    } ctx;
    pool.RunParallel([](void* p, int i) {
        auto* x = static_cast<Ctx*>(p);
        if (i == 0) {
            // Wait until another thread has taken a job from the back of this part.
            for (int spin = 0; spin < 20000000 && x->c.runs[15].load() == 0; ++spin) {
            }
        }
        x->c.runs[size_t(i)].fetch_add(1);
    }, &ctx, 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(ctx.c.runs[size_t(i)].load(), 1) << i;
}

}  // namespace
}  // namespace rt
