/*
 * Checks how channels join named pools and how a link to a pool-using channel is replaced by links
 * to the pool's members. The fixture starts an engine with one group, and Add puts channels into
 * that group because only group channels may join a pool. Pools are created and released through
 * the pool manager, a channel is told which pools to use, and LinkPoolToChannel on the parent then
 * expands the links. Later changes to a pool take effect at the next frame count.
 */
#include "core_test_support.h"

#include "ChannelPool.h"
#include "EngineInterface.h"
#include "Zor_ChannelGroup.h"

#include <gtest/gtest.h>

using namespace coretest;

namespace {
const GUID typeA = TestGuid(0x901), typeB = TestGuid(0x902);

class PoolTest : public ::testing::Test {
protected:
    // The group owns the channel from here on, so tests remove it through the group and never
    // delete it.
    TestChannel* Add(GUID type, const char* name) {
        TestChannel* c = new TestChannel(type, zeroGuid, name);
        group->AddChannel(c);
        return c;
    }
    // Must stay the first member: pools and group are initialised from its engine, and members are
    // built in order of declaration.
    EngineScope scope;
    MessageRecorder messages;
    ChannelPoolManagement* pools = scope.engine->GetEngineInterfaceExt()->GetChannelPoolManagement();
    Zor_ChannelGroup* group = scope.engine->CreateNewGroup("Pools", false, -1);
};
}  // namespace

TEST_F(PoolTest, PathsTreeAndMemberships) {
    TestChannel* m1 = Add(typeA, "m1");
    TestChannel* m2 = Add(typeA, "m2");
    // The "@" separates levels, so this creates "a" with "b" below it and makes m1 a member of
    // "b".
    PoolItem* ab = pools->CreatePoolItem("a@b", m1);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(pools->CreatePoolItem("A@B", m1), ab);  // the same item, joined once
    EXPECT_EQ(ab->channels.GetItemCount(), 1);
    PoolItem* abc = pools->CreatePoolItem("a@b@c", m2);
    PoolItem* x = pools->CreatePoolItem("x", m2);
    // Read now, because the item is gone after the release below.
    int freed = abc->index;
    // Only the top level counts: "a" and "x", not "b" or "c".
    EXPECT_EQ(pools->GetMainGroupPoolItemCount(), 2);

    pools->ReleasePoolItem("a@b@c", m2);  // c empties and goes; b still holds m1
    EXPECT_EQ(pools->GetPoolItem("a@b@c"), nullptr);
    EXPECT_EQ(pools->GetPoolItem("a@b"), ab);
    EXPECT_EQ(pools->GetPoolItemByIndex(freed), nullptr);
    EXPECT_EQ(pools->CreatePoolItem("y", m1)->index, freed);  // the hole is reused
    EXPECT_EQ(x->index, pools->GetPoolItem("x")->index);      // others keep theirs

    TestChannel loose(typeA, zeroGuid, "loose");
    messages.Clear();
    EXPECT_EQ(pools->CreatePoolItem("a", &loose), nullptr);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Error non channel group channel is not allowed to be a pool channel!"});

    // m1 was the only member of "b" and "y", so both pools vanish with it.
    group->RemoveChannel(m1);  // a destroyed channel leaves its pools
    EXPECT_EQ(pools->GetPoolItem("a@b"), nullptr);
    EXPECT_EQ(pools->GetPoolItem("y"), nullptr);
}

TEST_F(PoolTest, APoolUsingChannelExpandsTheLinksToIt) {
    TestChannel* m1 = Add(typeA, "m1");
    TestChannel* m2 = Add(typeA, "m2");
    TestChannel* other = Add(typeB, "other");
    pools->CreatePoolItem("lights@left", m1);
    pools->CreatePoolItem("lights@right", m2);
    pools->CreatePoolItem("lights", other);  // another type: not counted

    TestChannel* user = Add(typeA, "user");
    user->SetIfUsePoolChannel(true);
    user->SetChannelInterfaceType(KOX_CUSTOMCHANNELGET);
    EXPECT_EQ(user->GetPoolChannelCount(), 0);
    channelInternal.AddPoolToChannel(user, "none");
    // No pool named "none" was ever created, yet naming one raises the count from 0 to 1.
    EXPECT_EQ(user->GetPoolChannelCount(), 1);  // empty pools: the channel stands for itself
    EXPECT_EQ(user->GetPoolChannel(0), user);
    channelInternal.RemovePoolFromChannel(user, "none");
    channelInternal.AddPoolToChannel(user, "Lights");
    // Using "lights" takes in the pools below it, m1 from "left" and m2 from "right". The member
    // of the other type is left out, and case does not matter.
    EXPECT_EQ(user->GetPoolChannelCount(), 2);
    EXPECT_EQ(user->GetPoolChannel(1), m2);

    TestChannel* parent = Add(typeB, "parent");
    parent->Declare(0, -1, wildcardTypeGuid);
    parent->SetChild(user, -1, 0);
    parent->SetChild(user, -1, 0);  // the second link goes before expanding
    parent->LinkPoolToChannel();
    ASSERT_EQ(parent->GetChildLinkPositionCount(0), 2);
    EXPECT_EQ(parent->GetChild(0), m1);
    EXPECT_EQ(parent->GetChild(1), m2);

    // The pool grows: the stale links answer nothing this frame and are expanded before the next.
    TestChannel* m3 = Add(typeA, "m3");
    // m3 joins "left", which comes before "right", so the expected order becomes m1, m3, m2 and
    // not the order of joining.
    pools->CreatePoolItem("lights@left", m3);
    EXPECT_EQ(parent->GetChild(0), nullptr);
    scope.engine->GetEngineInterfaceExt()->IncreaseTreeCount();
    ASSERT_EQ(parent->GetChildLinkPositionCount(0), 3);
    EXPECT_EQ(parent->GetChild(0), m1);
    EXPECT_EQ(parent->GetChild(1), m3);
    EXPECT_EQ(parent->GetChild(2), m2);
}

// Extra links for a pool go only into the variable position that holds the first one.
TEST_F(PoolTest, ExpansionStaysInsideTheVariablePosition) {
    TestChannel* members[3] = {Add(typeA, "p1"), Add(typeA, "p2"), Add(typeA, "p3")};
    pools->CreatePoolItem("one", members[0]);
    for (TestChannel* m : members) pools->CreatePoolItem("three", m);

    struct Case {
        const char* pool;
        bool linkInFixed;
        int fixedLinks, variableLinks;
    };
    // In the variable position "three" gives three links. In the fixed one there is room for a
    // single link, so only p1 appears and the variable position stays empty.
    for (const Case& c : {Case{"one", false, 0, 1}, Case{"three", false, 0, 3}, Case{"three", true, 1, 0},
                          Case{"one", true, 1, 0}}) {
        TestChannel* user = Add(typeA, "user");
        user->SetIfUsePoolChannel(true);
        user->SetChannelInterfaceType(KOX_CUSTOMCHANNELGET);
        channelInternal.AddPoolToChannel(user, c.pool);
        TestChannel* parent = Add(typeB, "parent");
        parent->Declare(0, 0, wildcardTypeGuid);   // fixed
        parent->Declare(1, -1, wildcardTypeGuid);  // variable
        if (c.linkInFixed)
            parent->SetChild(user, 0, 0);
        else
            parent->SetChild(user, -1, 1);
        parent->LinkPoolToChannel();
        EXPECT_EQ(parent->GetChildLinkPositionCount(1), c.variableLinks) << c.pool << c.linkInFixed;
        std::vector<Zor_Channel*> got;
        // Empty entries are skipped, so only real children are compared with the members, in
        // order.
        for (int i = 0; i < parent->GetChildCount(); ++i)
            if (Zor_Channel* child = parent->GetChild(i)) got.push_back(child);
        EXPECT_EQ(got.size(), (size_t)(c.fixedLinks + c.variableLinks));
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], members[i]) << c.pool << i;
        // Both are made anew for each case, while the pool members stay for the next one.
        group->RemoveChannel(parent);
        group->RemoveChannel(user);
    }
}
