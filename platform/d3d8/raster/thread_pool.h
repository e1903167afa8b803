// A persistent pool of worker threads running index-parallel jobs; the calling thread works too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tessark::sw {

class ThreadPool {
public:
    using Job = void (*)(void* context, int index);

    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int Size() const { return int(workers_.size()) + 1; }
    // Runs job(context, i) for every i in [0, count) and returns when all have finished. Only
    // one thread calls Run at a time.
    void Run(Job job, void* context, int count);

private:
    void WorkerLoop();
    // Claims and runs jobs of the current batch; false once none is left.
    bool WorkOne();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    // Batch number, job count and next job index in one word, so that a worker that wakes late
    // can only claim jobs of the batch it read (job_ and context_ are read after the claim).
    static constexpr int kIndexBits = 20;
    static constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;
    // Claims, completions and the batch number that idle workers watch sit on separate cache
    // lines, so that spinning does not slow the threads that work.
    alignas(64) std::atomic<uint64_t> next_{0};
    alignas(64) std::atomic<int> finished_{0};
    alignas(64) std::atomic<uint32_t> batch_{0};
    std::atomic<bool> quit_{false};
    std::atomic<int> sleepers_{0};
    Job job_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace tessark::sw
