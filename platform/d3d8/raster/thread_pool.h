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
    // Runs job(context, i) for every i in [0, count) and returns when all have finished.
    void Run(Job job, void* context, int count);

private:
    void WorkerLoop();
    void Work();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::atomic<uint64_t> generation_{0};
    std::atomic<int> busy_{0};
    std::atomic<bool> quit_{false};
    Job job_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
};

}  // namespace tessark::sw
