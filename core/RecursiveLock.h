// A recursive lock for paths taken very often and nearly always by one thread: a free lock and
// the holder's re-entry cost a few instructions; a thread that finds it held by another sleeps
// until it is given back.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace tessark::core {

class RecursiveLock {
public:
    constexpr RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock() {
        const uintptr_t me = Self();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        uintptr_t none = 0;
        if (!owner_.compare_exchange_strong(none, me, std::memory_order_acquire)) Wait(me);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ > 0) return;
        // Sequentially consistent, so that a waiter counted after this load finds the lock free.
        owner_.store(0, std::memory_order_seq_cst);
        if (waiters_.load(std::memory_order_seq_cst) > 0) owner_.notify_all();
    }

private:
    static uintptr_t Self() {
        static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread is named by a word");
        return (uintptr_t)pthread_self();  // never 0 for a running thread
    }
    [[gnu::noinline]] void Wait(uintptr_t me) {
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        for (;;) {
            uintptr_t seen = 0;
            if (owner_.compare_exchange_strong(seen, me, std::memory_order_seq_cst)) break;
            owner_.wait(seen, std::memory_order_relaxed);
        }
        waiters_.fetch_sub(1, std::memory_order_relaxed);
    }

    std::atomic<uintptr_t> owner_{0};
    std::atomic<int> waiters_{0};
    int depth_ = 0;  // touched by the holder only
};

}  // namespace tessark::core
