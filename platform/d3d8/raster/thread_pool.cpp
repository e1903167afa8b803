#include "raster/thread_pool.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tessark::sw {

namespace {
// Draw calls come in quick succession: a short spin saves the sleep and wake-up of every worker.
constexpr int kSpin = 2000;

// Mostly a pause; now and then a yield, so that a busy machine runs the thread holding the work.
inline void Relax(int i) {
    if ((i & 63) == 63) {
        std::this_thread::yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}
}  // namespace

ThreadPool::ThreadPool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_.store(true);
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

bool ThreadPool::WorkOne() {
    uint64_t v = next_.load(std::memory_order_acquire);
    for (;;) {
        uint64_t index = v & kIndexMask, count = (v >> kIndexBits) & kIndexMask;
        if (index >= count) return false;
        if (next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            job_(context_, int(index));
            if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == int(count)) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_one();
            }
            return true;
        }
    }
}

void ThreadPool::WorkerLoop() {
    uint32_t seen = 0;
    for (;;) {
        uint32_t b = batch_.load(std::memory_order_acquire);
        for (int i = 0; i < kSpin && b == seen && !quit_.load(std::memory_order_relaxed); ++i) {
            Relax(i);
            b = batch_.load(std::memory_order_acquire);
        }
        if (b == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleepers_.fetch_add(1);
            wake_.wait(lock, [&] { return quit_.load() || batch_.load() != seen; });
            sleepers_.fetch_sub(1);
            b = batch_.load();
        }
        if (quit_.load()) return;
        seen = b;
        while (WorkOne()) {
        }
    }
}

void ThreadPool::Run(Job job, void* context, int count) {
    if (count <= 0) return;
    if (workers_.empty() || count == 1) {
        for (int i = 0; i < count; ++i) job(context, i);
        return;
    }
    const int maxBatch = int(kIndexMask);
    if (count > maxBatch) {
        struct Part {
            Job job;
            void* context;
            int base;
        };
        for (int base = 0; base < count; base += maxBatch) {
            Part part{job, context, base};
            Run([](void* c, int i) {
                    auto* p = static_cast<Part*>(c);
                    p->job(p->context, p->base + i);
                },
                &part, std::min(maxBatch, count - base));
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        finished_.store(0, std::memory_order_relaxed);
        uint32_t b = (batch_.load(std::memory_order_relaxed) + 1) & 0xFFFFFF;
        next_.store(uint64_t(b) << (2 * kIndexBits) | uint64_t(count) << kIndexBits, std::memory_order_release);
        batch_.store(b, std::memory_order_release);
    }
    if (sleepers_.load() > 0) wake_.notify_all();
    while (WorkOne()) {
    }
    for (int i = 0; i < kSpin && finished_.load(std::memory_order_acquire) != count; ++i) Relax(i);
    if (finished_.load(std::memory_order_acquire) != count) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return finished_.load(std::memory_order_acquire) == count; });
    }
}

}  // namespace tessark::sw
