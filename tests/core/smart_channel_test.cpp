#include "core_test_support.h"

#include "SmartChannel.h"
#include "Zor_ChannelGroup.h"

#include <gtest/gtest.h>

using namespace coretest;

TEST(SmartChannel, AnswersOnlyWhileTheChannelIsWhereItWas) {
    EngineScope scope;
    EngineInterface* e = scope.engine;
    TestChannel outside(TestGuid(0x801));
    SmartChannel loose(e);
    EXPECT_FALSE(loose.SetChannel(&outside));
    EXPECT_EQ(loose.GetInternalChannel(), &outside);
    EXPECT_FALSE(loose.SetChannel(nullptr));
    EXPECT_EQ(loose.GetInternalChannel(), nullptr);

    Zor_ChannelGroup* g = e->CreateNewGroup("G", false, -1);
    TestChannel* a = new TestChannel(TestGuid(0x801));
    g->AddChannel(a);
    SmartChannel ref(e);
    ASSERT_TRUE(ref.SetChannel(a));
    EXPECT_EQ(ref.GetChannel(), a);
    g->RemoveChannel(a);
    EXPECT_EQ(ref.GetInternalChannel(), nullptr);  // the slot is a hole now

    TestChannel* b = new TestChannel(TestGuid(0x801));
    g->AddChannel(b);
    ASSERT_TRUE(ref.SetChannel(b));
    int index = g->GetGroupIndex();
    e->DeleteChannelGroup(index);
    Zor_ChannelGroup* other = e->CreateNewGroup("H", false, -1);
    ASSERT_EQ(other->GetGroupIndex(), index);
    other->AddChannel(new TestChannel(TestGuid(0x801)));
    EXPECT_EQ(ref.GetInternalChannel(), nullptr);  // another group holds that index

    TestChannel* parameter = new TestChannel(TestGuid(0x801));
    other->AddChannel(parameter);
    parameter->SetChannelInterfaceType(KOX_PARAMETER);
    ASSERT_TRUE(ref.SetChannel(parameter));
    EXPECT_EQ(ref.GetInternalChannel(), parameter);
    EXPECT_EQ(ref.GetChannel(), nullptr);
}
