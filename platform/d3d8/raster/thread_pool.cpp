/*
 * Spreads the indices of a job over the caller and the workers without a lock per index. Run
 * divides the range into one slot per thread, publishes a new batch number and works along;
 * WorkerLoop notices the number and calls WorkOne until Claim finds nothing. The mutex serves only
 * publishing, sleeping and waking. Run returns once finished_ equals the count, so job and context
 * need to live no longer than the call.
 */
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

// Slot 0 belongs to the caller. Threads start in the body, when all members they touch are
// constructed.
ThreadPool::ThreadPool(int threads) : slots_(new Slot[size_t(std::max(threads, 1))]) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { WorkerLoop(i); });
}

ThreadPool::~ThreadPool() {
    {
        // Setting the flag under the mutex keeps a worker from missing it between its test and its
        // sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        quit_.store(true);
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

bool ThreadPool::Claim(int s, uint32_t b, bool front, int* index) {
    std::atomic<uint64_t>& word = slots_[size_t(s)].word;
    uint64_t v = word.load(std::memory_order_acquire);
    for (;;) {
        if (uint32_t(v >> (2 * kIndexBits)) != b) return false;
        const uint64_t next = (v >> kIndexBits) & kIndexMask, end = v & kIndexMask;
        if (next >= end) return false;
        // Taking from the front raises next, from the back lowers end. As next < end, end is at
        // least 1 and the subtraction borrows nothing from its neighbor.
        const uint64_t claimed = front ? v + (uint64_t(1) << kIndexBits) : v - 1;
        if (word.compare_exchange_weak(v, claimed, std::memory_order_acq_rel, std::memory_order_acquire)) {
            *index = int(front ? next : end - 1);
            return true;
        }
    }
}

bool ThreadPool::WorkOne(int self, uint32_t b) {
    const int n = Size();
    int index = 0;
    bool claimed = Claim(self, b, true, &index);
    for (int k = 1; k < n && !claimed; ++k) claimed = Claim((self + k) % n, b, false, &index);
    if (!claimed) return false;
    // Read before the job ends: once the batch is done the caller may start the next one.
    const int count = count_;
    job_(context_, index);
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
        // Locking before the notification keeps Run from missing it between its test and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_one();
    }
    return true;
}

void ThreadPool::WorkerLoop(int self) {
    uint32_t seen = 0;
    for (;;) {
        uint32_t b = batch_.load(std::memory_order_acquire);
        for (int i = 0; i < kSpin && b == seen && !quit_.load(std::memory_order_relaxed); ++i) {
            Relax(i);
            b = batch_.load(std::memory_order_acquire);
        }
        if (b == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            // Counted under the mutex: a worker that locks before Run publishes is seen by Run and
            // woken, and one that locks later finds the new batch.
            sleepers_.fetch_add(1);
            wake_.wait(lock, [&] { return quit_.load() || batch_.load() != seen; });
            sleepers_.fetch_sub(1);
            b = batch_.load();
        }
        if (quit_.load()) return;
        seen = b;
        while (WorkOne(self, b)) {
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
        // Each inner Run waits for its jobs, so part may live on the stack. 2000000 indices become
        // runs of 1048575 and 951425.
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
    uint32_t b;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        count_ = count;
        finished_.store(0, std::memory_order_relaxed);
        // Kept to the 24 bits left above the two indices in a slot word.
        b = (batch_.load(std::memory_order_relaxed) + 1) & 0xFFFFFF;
        const int n = Size();
        for (int k = 0; k < n; ++k) {
            // Ten jobs on four threads split at 0, 2, 5, 7 and 10. The release store makes the job
            // fields written above visible to whoever claims from the slot.
            const uint64_t begin = uint64_t(int64_t(count) * k / n), end = uint64_t(int64_t(count) * (k + 1) / n);
            slots_[size_t(k)].word.store(uint64_t(b) << (2 * kIndexBits) | begin << kIndexBits | end,
                                         std::memory_order_release);
        }
        batch_.store(b, std::memory_order_release);
    }
    if (sleepers_.load() > 0) wake_.notify_all();
    while (WorkOne(0, b)) {
    }
    // The caller's own work is over, but indices claimed by others may still be running.
    for (int i = 0; i < kSpin && finished_.load(std::memory_order_acquire) != count; ++i) Relax(i);
    if (finished_.load(std::memory_order_acquire) != count) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return finished_.load(std::memory_order_acquire) == count; });
    }
}

}  // namespace tessark::sw
