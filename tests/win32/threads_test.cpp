/*
 * Runs small thread functions through the Win32 thread calls and checks exit codes, waits,
 * termination, suspension and critical sections. Loop is the state shared between a test and its
 * worker: the worker counts spins and watches stop, and Unwind sets a flag when the worker's stack
 * is left. Loop lives on the test's own stack, so a test has to see the worker finish before it
 * returns.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {
DWORD ReturnsSeven(LPVOID) { return 7; }

// The exit code is the 3 given to ExitThread, not the returned 0, and the flag would show if code
// ran past the call.
DWORD ExitsEarly(LPVOID flag) {
    ExitThread(3);
    *static_cast<bool*>(flag) = true;  // never reached
    return 0;
}

// The members are atomic because the test and its worker touch them at the same time without a
// lock.
struct Loop {
    std::atomic<bool> stop{false};
    std::atomic<bool> unwound{false};
    std::atomic<int> spins{0};
};
// The destructor runs on a normal return and on unwinding alike, which is how a test can tell an
// unwound stack from an abandoned one.
struct Unwind {
    Loop* loop;
    ~Unwind() { loop->unwound = true; }
};
// The sleep is more than a pause: it is the point where a pending termination takes effect.
DWORD SleepsUntilStopped(LPVOID p) {
    auto* loop = static_cast<Loop*>(p);
    Unwind guard{loop};
    while (!loop->stop) {
        ++loop->spins;
        Sleep(5);
    }
    return 0;
}
}  // namespace

TEST(Threads, ExitCodesAndWaiting) {
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, &ReturnsSeven, nullptr, 0, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // Waiting comes first, because the exit code of a running thread reads as STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), (DWORD)WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(h));

    bool reached = false;
    h = CreateThread(nullptr, 64 * 1024, &ExitsEarly, &reached, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(h, 5000), (DWORD)WAIT_OBJECT_0);
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 3u);
    EXPECT_FALSE(reached);
    CloseHandle(h);
}

TEST(Threads, StillActiveThenTerminatedAtItsNextSleep) {
    Loop loop;
    HANDLE h = CreateThread(nullptr, 0, &SleepsUntilStopped, &loop, 0, nullptr);
    ASSERT_NE(h, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(h, 20), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateThread(h, 1));
    // TerminateThread may return before the thread has ended, so the code is read only after this
    // wait.
    ASSERT_EQ(WaitForSingleObject(h, 5000), (DWORD)WAIT_OBJECT_0);
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(loop.unwound);  // its stack was unwound, not abandoned
    CloseHandle(h);
    EXPECT_FALSE(GetExitCodeThread(h, &code));
}

TEST(Threads, TerminateReachesAThreadThatWaitsOnAnother) {
    Loop inner;
    HANDLE busy = CreateThread(nullptr, 0, &SleepsUntilStopped, &inner, 0, nullptr);
    // A lambda converts to a thread function only without captures, so the handle is passed
    // through a static.
    static HANDLE target;
    target = busy;
    HANDLE waiter = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
        WaitForSingleObject(target, INFINITE);
        return 0;
    }, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(waiter, 30), (DWORD)WAIT_TIMEOUT);
    TerminateThread(waiter, 9);
    ASSERT_EQ(WaitForSingleObject(waiter, 5000), (DWORD)WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(waiter, &code);
    // The inner loop has not been stopped yet, so the waiter cannot have returned 0 by itself; 9
    // comes from the termination.
    EXPECT_EQ(code, 9u);
    inner.stop = true;
    EXPECT_EQ(WaitForSingleObject(busy, 5000), (DWORD)WAIT_OBJECT_0);
    CloseHandle(waiter);
    CloseHandle(busy);
}

TEST(Threads, SuspendedUntilResumed) {
    Loop loop;
    // With stop already set, the function would return at once if it ran. The timeout below
    // therefore proves that it is suspended.
    loop.stop = true;
    HANDLE h = CreateThread(nullptr, 0, &SleepsUntilStopped, &loop, CREATE_SUSPENDED, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 30), (DWORD)WAIT_TIMEOUT);
    // The result is the suspend count before the call.
    EXPECT_EQ(ResumeThread(h), 1u);
    EXPECT_EQ(WaitForSingleObject(h, 5000), (DWORD)WAIT_OBJECT_0);
    CloseHandle(h);
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunning) {
    Loop loop;
    HANDLE h = CreateThread(nullptr, 0, &SleepsUntilStopped, &loop, 0, nullptr);
    CloseHandle(h);
    while (loop.spins < 2) Sleep(1);
    // Two spins after the close show the thread still running. With no handle to wait on, the
    // unwound flag tells when the worker is done with Loop.
    loop.stop = true;
    while (!loop.unwound) Sleep(1);
}

TEST(CriticalSections, RecursiveAndExclusive) {
    static CRITICAL_SECTION cs;
    static int counter;
    counter = 0;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // the owner may enter again
    // Each enter needs its own leave. With one missing, this thread would stay the owner and the
    // endless waits below would never finish.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    auto work = [](LPVOID) -> DWORD {
        for (int i = 0; i < 10000; ++i) {
            EnterCriticalSection(&cs);
            ++counter;
            LeaveCriticalSection(&cs);
        }
        return 0;
    };
    HANDLE a = CreateThread(nullptr, 0, work, nullptr, 0, nullptr);
    HANDLE b = CreateThread(nullptr, 0, work, nullptr, 0, nullptr);
    WaitForSingleObject(a, INFINITE);
    WaitForSingleObject(b, INFINITE);
    CloseHandle(a);
    CloseHandle(b);
    // Two threads add 10000 each; without the lock, increments could be lost.
    EXPECT_EQ(counter, 20000);
    DeleteCriticalSection(&cs);
}
