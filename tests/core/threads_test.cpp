#include "core_test_support.h"

#include "EngineInterface.h"
#include "Zor_Tread.h"

#include <gtest/gtest.h>

#include <atomic>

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
