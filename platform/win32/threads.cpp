// Critical sections and threads over pthreads.
//
// TerminateThread cannot stop a POSIX thread safely at an arbitrary point (pthread_cancel may
// leave locks held and skips nothing it should not). Here it asks: the exit code is recorded and
// the thread ends itself, unwinding its stack, the next time it calls Sleep, WaitForSingleObject
// or ExitThread. A thread that never calls them keeps running; its handle is signalled only when
// it really ends.
#include "internal.h"

#include <platform_hooks.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cxxabi.h>
#include <limits.h>
#include <mutex>
#include <thread>

using namespace tessark::platform::detail;

// ---------------------------------------------------------------- critical sections

namespace {
std::recursive_mutex* SectionLock(LPCRITICAL_SECTION cs) {
    // A section used before InitializeCriticalSection is set up on first use.
    std::atomic_ref<void*> slot(cs->impl);
    void* current = slot.load(std::memory_order_acquire);
    if (current != nullptr) return static_cast<std::recursive_mutex*>(current);
    auto* fresh = new std::recursive_mutex;
    void* expected = nullptr;
    if (slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return static_cast<std::recursive_mutex*>(expected);
}
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs == nullptr) return;
    cs->impl = new std::recursive_mutex;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs == nullptr) return;
    SectionLock(cs)->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs == nullptr || cs->impl == nullptr) return;
    static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs == nullptr) return;
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}

// ---------------------------------------------------------------- threads

namespace {
std::atomic<DWORD> g_nextThreadId{1000};

struct ThreadState : KernelObject {
    std::mutex mutex;
    std::condition_variable changed;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    DWORD id = 0;
    DWORD exitCode = STILL_ACTIVE;
    bool finished = false;
    bool suspended = false;
    bool terminateRequested = false;
    DWORD terminateCode = 0;
};

// Handles hold a reference, and so does the running thread itself.
struct ThreadHandle : KernelObject {
    std::shared_ptr<ThreadState> state;
};

thread_local DWORD t_threadId = 0;
thread_local std::shared_ptr<ThreadState> t_self;
thread_local DWORD t_exitCode = 0;

// Unwinds the calling thread; the trampoline's guard publishes the exit code.
[[noreturn]] void EndCurrentThread(DWORD code) {
    t_exitCode = code;
    pthread_exit(nullptr);
}

void HonourTerminateRequest() {
    if (!t_self) return;
    DWORD code;
    {
        std::lock_guard<std::mutex> lock(t_self->mutex);
        if (!t_self->terminateRequested) return;
        code = t_self->terminateCode;
    }
    EndCurrentThread(code);
}

struct FinishGuard {
    std::shared_ptr<ThreadState> state;
    ~FinishGuard() {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->exitCode = state->terminateRequested ? state->terminateCode : t_exitCode;
            state->finished = true;
        }
        state->changed.notify_all();
        t_self.reset();
    }
};

void* Trampoline(void* arg) {
    std::shared_ptr<ThreadState> state(*static_cast<std::shared_ptr<ThreadState>*>(arg));
    delete static_cast<std::shared_ptr<ThreadState>*>(arg);
    t_threadId = state->id;
    t_self = state;
    FinishGuard guard{state};
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [&] { return !state->suspended || state->terminateRequested; });
        if (state->terminateRequested) return nullptr;
    }
    t_exitCode = state->start(state->parameter);
    return nullptr;
}

std::shared_ptr<ThreadState> LookupThread(HANDLE thread) {
    auto handle = LookupHandleAs<ThreadHandle>(thread);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return handle->state;
}
}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->start = start;
    state->parameter = parameter;
    state->id = g_nextThreadId.fetch_add(1);
    state->suspended = (flags & CREATE_SUSPENDED) != 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0) {
        size_t size = stackSize < (SIZE_T)PTHREAD_STACK_MIN ? (size_t)PTHREAD_STACK_MIN : (size_t)stackSize;
        pthread_attr_setstacksize(&attr, size);
    }
    auto* arg = new std::shared_ptr<ThreadState>(state);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &Trampoline, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto handle = std::make_shared<ThreadHandle>();
    handle->state = state;
    if (threadId != nullptr) *threadId = state->id;
    return RegisterHandle(handle);
}

DWORD ResumeThread(HANDLE thread) {
    auto state = LookupThread(thread);
    if (!state) return (DWORD)-1;
    DWORD previous;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        previous = state->suspended ? 1 : 0;
        state->suspended = false;
    }
    state->changed.notify_all();
    return previous;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    auto state = LookupThread(thread);
    if (!state) return FALSE;
    if (state.get() == t_self.get()) EndCurrentThread(exitCode);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->finished && !state->terminateRequested) {
            state->terminateRequested = true;
            state->terminateCode = exitCode;
        }
    }
    state->changed.notify_all();
    return TRUE;
}

void ExitThread(DWORD exitCode) {
    if (!t_self) {
        // Not one of ours (the main thread or a foreign thread): ending it would take the
        // process state with it, so only the code is kept.
        OutputDebugStringA("ExitThread called on a thread not created by CreateThread\n");
        return;
    }
    EndCurrentThread(exitCode);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto state = LookupThread(thread);
    if (!state) return FALSE;
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    *exitCode = state->finished ? state->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    HonourTerminateRequest();
    auto state = LookupThread(handle);
    if (!state) return WAIT_FAILED;
    if (state.get() == t_self.get() && milliseconds == INFINITE) {
        SetLastError(ERROR_INVALID_PARAMETER);  // would wait for ever on itself
        return WAIT_FAILED;
    }
    if (t_self && state.get() != t_self.get()) {
        // One of ours waits: wait in slices so that a terminate request still reaches it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
                if (milliseconds != INFINITE && deadline < slice) slice = deadline;
                if (state->changed.wait_until(lock, slice, [&] { return state->finished; })) return WAIT_OBJECT_0;
            }
            HonourTerminateRequest();
            if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
        }
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (milliseconds == INFINITE) {
        state->changed.wait(lock, [&] { return state->finished; });
        return WAIT_OBJECT_0;
    }
    bool done = state->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                        [&] { return state->finished; });
    return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

void Sleep(DWORD milliseconds) {
    HonourTerminateRequest();
    if (milliseconds == 0) {
        std::this_thread::yield();
    } else if (t_self) {
        // A terminate request wakes a sleeping thread of ours.
        std::shared_ptr<ThreadState> self = t_self;
        std::unique_lock<std::mutex> lock(self->mutex);
        self->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return self->terminateRequested; });
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    HonourTerminateRequest();
}
