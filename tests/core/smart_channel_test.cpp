/*
 * Pins down when a SmartChannel still hands out the channel it was given. A reference is set while
 * its channel sits in a slot of a group; then the slot is emptied or refilled, or the group's
 * index passes to a new group, and the reference must answer null. GetInternalChannel and
 * GetChannel are asked side by side, because a channel turned into a parameter is still found by
 * the first and withheld by the second. Channels within one test share a GUID, so the GUID alone
 * cannot tell old from new.
 */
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
    // SetChannel answers false for a channel outside any group, yet the reference keeps the
    // pointer. Setting null also answers false and drops it.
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
    // Read before the group is deleted: the next group must receive the same index, or the
    // reference would answer null merely because no group is there.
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

// What a reference answers after its channel's place changed, one scene per case.
TEST(SmartChannel, ReferencesAfterTheirPlaceChanged) {
    enum Change { none, noGroup, removed, reused, groupReplaced, parameter };
    struct Case {
        Change change;
        bool internalAnswers, channelAnswers;
    };
    for (const Case& c : {Case{none, true, true}, Case{noGroup, true, true}, Case{removed, false, false},
                          Case{reused, false, false}, Case{groupReplaced, false, false}, Case{parameter, true, false}}) {
        EngineScope scope;
        EngineInterface* e = scope.engine;
        TestChannel outside(TestGuid(0x802));
        Zor_ChannelGroup* g = e->CreateNewGroup("G", false, -1);
        // Only noGroup keeps the stack channel as its target; the other cases put a heap channel
        // into the group.
        TestChannel* target = &outside;
        if (c.change != noGroup) {
            target = new TestChannel(TestGuid(0x802));
            g->AddChannel(target);
        }
        if (c.change == parameter) target->SetChannelInterfaceType(KOX_PARAMETER);
        SmartChannel ref(e);
        EXPECT_EQ(ref.SetChannel(target), c.change != noGroup) << c.change;
        int slot = target->GetChannelIDIndexNr();
        if (c.change == removed) g->RemoveChannel(target);
        if (c.change == reused) {
            TestChannel* next = new TestChannel(TestGuid(0x802));  // made first: another address
            g->RemoveChannel(target);
            g->AddChannel(next);
            // If the newcomer landed in another slot, this case would only repeat the removed one,
            // so the reuse is asserted first.
            ASSERT_EQ(next->GetChannelIDIndexNr(), slot);
        }
        if (c.change == groupReplaced) {
            int index = g->GetGroupIndex();
            e->DeleteChannelGroup(index);
            Zor_ChannelGroup* h = e->CreateNewGroup("H", false, -1);
            ASSERT_EQ(h->GetGroupIndex(), index);
            TestChannel* next = new TestChannel(TestGuid(0x802));
            h->AddChannel(next);
            ASSERT_EQ(next->GetChannelIDIndexNr(), slot);
        }
        bool stillThere = c.change == none || c.change == noGroup || c.change == parameter;
        EXPECT_EQ(ref.GetInternalChannel(), c.internalAnswers && stillThere ? target : nullptr) << c.change;
        EXPECT_EQ(ref.GetChannel(), c.channelAnswers ? target : nullptr) << c.change;
    }
}
