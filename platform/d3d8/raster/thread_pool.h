// A persistent pool of worker threads running index-parallel jobs; the calling thread works too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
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
    // one thread calls Run at a time. Thread k of n starts on the indices from k * count / n up
    // (the caller is thread 0), so that successive runs of one count give each thread the same
    // part, whose memory is still in its caches; a thread that runs out takes from the others.
    void Run(Job job, void* context, int count);

private:
    void WorkerLoop(int self);
    // Claims and runs jobs of batch b, from this thread's part first; false once none is left.
    bool WorkOne(int self, uint32_t b);
    // Claims one index of slot s in batch b, from its front (the owner) or its back (the others).
    bool Claim(int s, uint32_t b, bool front, int* index);

    // Each thread's part of a batch in one word, with the batch number, so that a worker that
    // wakes late can only claim jobs of the batch it read (job_ and context_ are read after the
    // claim): batch << 40 | next << 20 | end.
    static constexpr int kIndexBits = 20;
    static constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;
    // Parts, completions and the batch number that idle workers watch sit on separate cache
    // lines, so that spinning does not slow the threads that work.
    struct alignas(64) Slot {
        std::atomic<uint64_t> word{0};
    };

    std::vector<std::thread> workers_;
    std::unique_ptr<Slot[]> slots_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    alignas(64) std::atomic<int> finished_{0};
    alignas(64) std::atomic<uint32_t> batch_{0};
    std::atomic<bool> quit_{false};
    std::atomic<int> sleepers_{0};
    int count_ = 0;
    Job job_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace tessark::sw
