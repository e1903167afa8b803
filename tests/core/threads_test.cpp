#include "core_test_support.h"

#include "EngineInterface.h"
#include "RecursiveLock.h"
#include "Zor_Tread.h"
#include "tessark_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace coretest;

namespace {
// Works until asked to stop, as a thread body is written.
class CountingBody : public Zor_RunTread {
public:
    explicit CountingBody(std::atomic<int>* destroyed) : destroyed(destroyed) {}
    ~CountingBody() override { ++*destroyed; }
    void TreadFunction() override {
        while (GetIfContinueTreadCalls() && !GetIfExitThread()) {
            if (GetCustomPointer()) ++*(std::atomic<int>*)GetCustomPointer();
            Sleep(1);
        }
    }
    std::atomic<int>* destroyed;
};
}  // namespace

TEST(Threads, RegisteredThreadsStopCooperativelyAtShutDown) {
    EngineScope scope;
    MessageRecorder messages;
    EngineInterfaceExt* ext = scope.engine->GetEngineInterfaceExt();
    std::atomic<int> destroyed{0}, work{0};

    Zor_Tread* first = ext->GetNewTread();
    Zor_Tread* second = ext->GetNewTread();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetClassID(), 0);
    EXPECT_EQ(second->GetClassID(), 1);
    EXPECT_EQ(ext->GetTreadFromID(1), second);
    EXPECT_EQ(ext->GetTreadFromID(2), nullptr);
    EXPECT_FALSE(first->StartTread(nullptr));

    CountingBody* body = new CountingBody(&destroyed);
    body->SetCustomPointer(&work);
    EXPECT_EQ(body->GetCustomPointer(), nullptr);  // no owner keeps it running yet
    ASSERT_TRUE(first->StartTread(body));
    EXPECT_TRUE(first->GetIfTreadRunning());
    while (work.load() == 0) Sleep(1);

    // A thread that never ran is removed at once; the list entry is reused.
    ext->KillTread(second);
    EXPECT_EQ(ext->GetTreadFromID(1), nullptr);
    EXPECT_EQ(ext->GetNewTread()->GetClassID(), 1);

    ASSERT_TRUE(ext->GetNewTread()->StartTread(new CountingBody(&destroyed)));
    ext->Release();  // asks both bodies to exit, waits for them, deletes everything
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(ext->GetTreadFromID(0), nullptr);
    for (auto& m : messages.messages) EXPECT_NE(m.second, "Thread is not responding");
}

namespace {
// A body whose behaviour each test scripts; it records what it saw after the exit request.
class ScriptedBody : public Zor_RunTread {
public:
    enum Mode { returnAtOnce, loopUntilStop, ignoreStop };
    ScriptedBody(Mode mode, std::atomic<int>* destroyed, tessark::test::FakeClock* clock = nullptr)
        : mode(mode), destroyed(destroyed), clock(clock) {}
    ~ScriptedBody() override { ++*destroyed; }
    void TreadFunction() override {
        started = true;
        if (mode == returnAtOnce) return;
        if (mode == loopUntilStop) {
            while (GetIfContinueTreadCalls() && !GetIfExitThread()) Sleep(1);
            if (pointerAfterStop) *pointerAfterStop = GetCustomPointer();
            return;
        }
        // Ignores every request until the test lets it go; time runs on while the owner waits.
        while (!letGo) {
            if (GetIfExitThread() && clock) clock->Advance(1000);
            Sleep(1);
        }
    }
    Mode mode;
    std::atomic<int>* destroyed;
    tessark::test::FakeClock* clock;
    std::atomic<bool> started{false}, letGo{false};
    std::atomic<void*>* pointerAfterStop = nullptr;
};

void WaitReady(Zor_RunTread* body) {
    while (!body->GetIfTreadReady()) Sleep(1);
}

bool Reported(const MessageRecorder& messages, const std::string& text) {
    for (auto& m : messages.messages)
        if (m.second == text) return true;
    return false;
}
}  // namespace

TEST(Threads, ClosingFinishedLoopingAndStuckBodies) {
    EngineScope scope;
    MessageRecorder messages;
    tessark::test::FakeClock clock(1000);
    EngineInterfaceExt* ext = scope.engine->GetEngineInterfaceExt();
    std::atomic<int> destroyed{0};
    int work = 0;

    // A body that already returned: run object and registered owner go at once, no waiting.
    Zor_Tread* finished = ext->GetNewTread();
    int finishedId = finished->GetClassID();
    ScriptedBody* quick = new ScriptedBody(ScriptedBody::returnAtOnce, &destroyed);
    ASSERT_TRUE(finished->StartTread(quick));
    WaitReady(quick);
    finished->CloseTread();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(ext->GetTreadFromID(finishedId), nullptr);
    EXPECT_EQ(clock.Tick(), 1000u);

    // A looping body stops on request and by then no longer gets its data.
    Zor_Tread* looping = ext->GetNewTread();
    EXPECT_EQ(looping->GetClassID(), finishedId);  // the freed entry is reused
    ScriptedBody* loop = new ScriptedBody(ScriptedBody::loopUntilStop, &destroyed);
    std::atomic<void*> pointerAfterStop{&work};
    loop->pointerAfterStop = &pointerAfterStop;
    loop->SetCustomPointer(&work);
    ASSERT_TRUE(looping->StartTread(loop));
    while (!loop->started) Sleep(1);
    EXPECT_EQ(loop->GetCustomPointer(), &work);
    looping->CloseTread();
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(ext->GetTreadFromID(finishedId), nullptr);
    EXPECT_EQ(pointerAfterStop.load(), nullptr);

    // A body that ignores the request: reported after the timeout, left running with its run object.
    Zor_Tread* stuck = ext->GetNewTread();
    ScriptedBody* stubborn = new ScriptedBody(ScriptedBody::ignoreStop, &destroyed, &clock);
    stubborn->SetCustomPointer(&work);
    ASSERT_TRUE(stuck->StartTread(stubborn));
    while (!stubborn->started) Sleep(1);
    messages.Clear();
    stuck->CloseTread();
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Thread is not responding"}));
    EXPECT_GT(clock.Tick() - 1000u, Zor_Tread::closeTimeoutMs);
    EXPECT_TRUE(stuck->GetIfTreadRunning());
    EXPECT_EQ(stubborn->GetCustomPointer(), nullptr);  // closing began: keep running is off
    EXPECT_EQ(destroyed.load(), 2);
    stubborn->letGo = true;
    stuck->CloseTread();
    EXPECT_EQ(destroyed.load(), 3);
    EXPECT_TRUE(messages.messages.size() == 1u);
}

TEST(Threads, NullCallsAndAnOwnerDestroyedUnderItsBody) {
    EngineScope scope;
    MessageRecorder messages;
    EngineInterfaceExt* ext = scope.engine->GetEngineInterfaceExt();
    std::atomic<int> destroyed{0};

    ext->KillTread(nullptr);
    Zor_Tread* idle = ext->GetNewTread();
    EXPECT_FALSE(idle->StartTread(nullptr));
    EXPECT_FALSE(idle->GetIfTreadRunning());
    EXPECT_FALSE(idle->GetIfKeepRunningTread());
    idle->CloseTread();  // nothing to close; the owner stays registered
    EXPECT_EQ(ext->GetTreadFromID(idle->GetClassID()), idle);

    // The owner goes while its body still loops: the body sees "stop" and is left to the caller.
    Zor_Tread* owner = new Zor_Tread(scope.engine);
    ScriptedBody* body = new ScriptedBody(ScriptedBody::loopUntilStop, &destroyed);
    ASSERT_TRUE(owner->StartTread(body));
    while (!body->started) Sleep(1);
    delete owner;
    WaitReady(body);
    EXPECT_TRUE(Reported(messages, "Zor_Tread::~Zor_Tread ForceTreadClose something is wrong in the thread"));
    EXPECT_FALSE(body->GetIfContinueTreadCalls());
    delete body;
    EXPECT_EQ(destroyed.load(), 1);
}

// The lock around channel creation: re-entered by its holder, exclusive between threads, and a
// thread that waits for it is woken when it is given back.
TEST(Threads, RecursiveLockIsExclusiveAndReentrant) {
    tessark::core::RecursiveLock lock;
    constexpr int threads = 4, rounds = 20000;
    int counter = 0;  // guarded by the lock only
    std::atomic<int> inside{0}, overlaps{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                std::lock_guard<tessark::core::RecursiveLock> outer(lock);
                if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                {
                    std::lock_guard<tessark::core::RecursiveLock> inner(lock);  // the holder again
                    ++counter;
                }
                ++counter;
                inside.fetch_sub(1);
            }
        });
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(counter, 2 * threads * rounds);
    EXPECT_EQ(overlaps.load(), 0);

    // Held here across a sleep: the other thread waits for it, then takes it.
    std::atomic<bool> taken{false};
    lock.lock();
    std::thread waiter([&] {
        std::lock_guard<tessark::core::RecursiveLock> hold(lock);
        taken = true;
    });
    Sleep(20);
    EXPECT_FALSE(taken.load());
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(taken.load());
}
