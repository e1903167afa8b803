#include "core_test_support.h"

#include "ChannelList.h"
#include "EngineInterface.h"
#include "Zor_ChannelGroup.h"

#include <platform_hooks.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using namespace coretest;

namespace {
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        tessark::platform::UseMemoryRegistry();
        ext()->SetTessarkRegKey("Software\\TessarkTest");
    }
    EngineInterfaceExt* ext() { return scope.engine->GetEngineInterfaceExt(); }
    EngineScope scope;
    MessageRecorder messages;
};
}  // namespace

TEST_F(EngineTest, CreateNewGroupCases) {
    EngineInterface* e = scope.engine;
    EXPECT_EQ(e->CreateNewGroup(nullptr, false, -1), nullptr);
    EXPECT_EQ(e->CreateNewGroup("", false, -1), nullptr);

    Zor_ChannelGroup* p0 = e->CreateNewGroup("P", false, -1);
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(p0->GetPoolNr(), 0);
    EXPECT_EQ(e->CreateNewGroup("P", false, -1), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Engine::CreateNewGroup non array group created with same name"});

    // Arrays number on; freed numbers are not reused.
    std::vector<int> numbers;
    for (int i = 0; i < 3; ++i) numbers.push_back(e->CreateNewGroup("Arr", true, -1)->GetPoolNr());
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
    e->DeleteChannelGroup(e->GetPoolGroup("Arr", 1)->GetGroupIndex());
    EXPECT_EQ(e->CreateNewGroup("Arr", true, -1)->GetPoolNr(), 3);

    // -2 takes the index of the first hole of the group list.
    int holeIndex = e->GetPoolGroup("Arr", 2)->GetGroupIndex();
    e->DeleteChannelGroup(holeIndex);
    Zor_ChannelGroup* byHole = e->CreateNewGroup("Hole", true, -2);
    ASSERT_NE(byHole, nullptr);
    EXPECT_EQ(byHole->GetPoolNr(), holeIndex);
    EXPECT_EQ(byHole->GetGroupIndex(), holeIndex);

    // An explicit instance replaces the group that has it, but only when the call succeeds.
    messages.Clear();
    Zor_ChannelGroup* again = e->CreateNewGroup("P", false, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(e->GetPoolGroup("P", 0), again);
    EXPECT_EQ(e->CreateNewGroup("P", true, 1), nullptr);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Engine::CreateNewGroup wanted to create an array of a non array group!"});
    Zor_ChannelGroup* arr3 = e->GetPoolGroup("Arr", 3);
    EXPECT_EQ(e->CreateNewGroup("Arr", false, 3), nullptr);  // refused: the array group stays
    EXPECT_EQ(e->GetPoolGroup("Arr", 3), arr3);

    // The first letter's case separates names for numbering, not for look-up.
    EXPECT_EQ(e->GetHighInstance("arr"), -1);
    EXPECT_EQ(e->GetHighInstance("Arr"), 3);
    EXPECT_EQ(e->GetPoolGroup("arr", 3), arr3);
    EXPECT_EQ(e->GetHighInstance(nullptr), 0);

    // -2 passes over a hole whose index the pool uses as a number: that group is not replaced.
    const int arr3Index = arr3->GetGroupIndex();
    const GUID arr3Guid = arr3->GetUniqueGroupGuid();
    ASSERT_NE(byHole->GetGroupIndex(), arr3Index);
    e->DeleteChannelGroup(byHole->GetGroupIndex());
    ASSERT_EQ(e->GetChannelGroup(3), nullptr);  // the hole at index 3, Arr's number 3 in use
    Zor_ChannelGroup* next = e->CreateNewGroup("Arr", true, -2);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetPoolNr(), 4);
    ASSERT_NE(e->GetChannelGroup(arr3Index), nullptr);
    EXPECT_EQ(e->GetChannelGroup(arr3Index)->GetUniqueGroupGuid(), arr3Guid);  // the same group, kept
}

TEST_F(EngineTest, LoadChannelGroupNeedsAStartedEngine) {
    EXPECT_EQ(scope.engine->LoadChannelGroup("x.cgr", nullptr), nullptr);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(EngineTest, TreeCountWrapsAndEventsFollowRegistrations) {
    EngineInterface* e = scope.engine;
    TestChannel a(TestGuid(0x501)), b(TestGuid(0x502));
    EXPECT_EQ(ext()->GetCurrentEvent(), -1);
    e->AddChannelToEvent(&a, 0);
    e->AddChannelToEvent(&a, 0);
    e->AddChannelToEvent(&b, 1);
    e->AddChannelToEvent(nullptr, 0);
    e->AddChannelToEvent(&b, -1);

    ext()->IncreaseTreeCount();
    EXPECT_EQ(e->GetTreeCalculateCount(), 0);
    EXPECT_EQ(a.events.size(), 2u);
    EXPECT_EQ(ext()->GetCurrentEvent(), 0);

    ext()->ProcessWindowMessage(0x100, 65, 7);
    ASSERT_EQ(b.events.size(), 1u);
    EXPECT_EQ(b.events[0].first, 1);
    const uint32_t* record = (const uint32_t*)b.events[0].second;
    EXPECT_EQ(record[0], 0x100u);
    EXPECT_EQ(record[1], 65u);
    EXPECT_EQ(record[2], 7u);

    e->RemoveChannelFromEvent(&a, 0);
    e->SetTreeCalculateCount(29999);
    ext()->IncreaseTreeCount();
    EXPECT_EQ(e->GetTreeCalculateCount(), 30000);
    ext()->IncreaseTreeCount();
    EXPECT_EQ(e->GetTreeCalculateCount(), 0);
    EXPECT_EQ(a.events.size(), 2u);

    {
        // A channel made where a destroyed one lay would get that one's events if its
        // registration had stayed.
        alignas(TestChannel) unsigned char place[sizeof(TestChannel)];
        TestChannel* gone = new (place) TestChannel(TestGuid(0x503));
        e->AddChannelToEvent(gone, 0);
        gone->~TestChannel();
        TestChannel* fresh = new (place) TestChannel(TestGuid(0x503));
        ext()->IncreaseTreeCount();
        EXPECT_TRUE(fresh->events.empty());
        fresh->~TestChannel();
    }

    ext()->Release();
    EXPECT_EQ(ext()->GetCurrentEvent(), -3);
    e->AddChannelToEvent(&b, 1);
    ext()->ProcessWindowMessage(1, 2, 3);
    EXPECT_EQ(b.events.size(), 1u);
}

namespace {
// Registers and unregisters channels from inside DoEvent.
class Reentrant : public TestChannel {
public:
    Reentrant(EngineInterface* e, TestChannel* other) : TestChannel(TestGuid(0x504)), e(e), other(other) {}
    void DoEvent(int event, unsigned long value) override {
        TestChannel::DoEvent(event, value);
        e->RemoveChannelFromEvent(other, 0);
        e->AddChannelToEvent(this, 0);
    }
    EngineInterface* e;
    TestChannel* other;
};
}  // namespace

TEST_F(EngineTest, EventHandlersMayChangeRegistrations) {
    TestChannel later(TestGuid(0x505));
    Reentrant first(scope.engine, &later);
    scope.engine->AddChannelToEvent(&first, 0);
    scope.engine->AddChannelToEvent(&later, 0);
    ext()->IncreaseTreeCount();
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_TRUE(later.events.empty());
    ext()->IncreaseTreeCount();
    EXPECT_EQ(first.events.size(), 3u);  // registered twice now
}

TEST_F(EngineTest, RegistryValues) {
    char buffer[8] = "xxxxxxx";
    EXPECT_FALSE(ext()->GetRegData("WriteErrorLog", buffer, sizeof buffer));
    EXPECT_TRUE(ext()->SetRegData("WriteErrorLog", "Yes"));
    EXPECT_FALSE(ext()->GetRegData("WriteErrorLog", buffer, 3));
    EXPECT_TRUE(ext()->GetRegData("writeerrorlog", buffer, 4));
    EXPECT_STREQ(buffer, "Yes");
    EXPECT_TRUE(ext()->GetRegData("WriteErrorLog", buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("Yes\0\0\0\0\0", 8));
}

TEST_F(EngineTest, DebugTextSlots) {
    ShowDebug& debug = scope.engine->showDebug;
    debug("text", 11);
    debug(std::string(290, 'x').c_str(), 0);
    EXPECT_STREQ(ext()->GetDebug(0), "");
    debug("abc", 60, 2);
    EXPECT_STREQ(ext()->GetDebug(2), "abc60");
    debug("v=", 0.5f, 3);
    EXPECT_STREQ(ext()->GetDebug(3), "v=0.5");
    debug("a", "b", 4);
    EXPECT_STREQ(ext()->GetDebug(4), "ab");
    debug(std::string(289, 'y').c_str(), 5);
    EXPECT_EQ(std::string(ext()->GetDebug(5)), std::string(289, 'y'));
    EXPECT_EQ(ext()->GetDebug(-1), nullptr);
    EXPECT_EQ(ext()->GetDebug(10), nullptr);
    EXPECT_EQ(ext()->GetInterfaceID(), 100005);
}

TEST_F(EngineTest, AddingToAGroupTakesTheFirstHoleOrTheSlotAChannelHolds) {
    const GUID type = TestGuid(0x701);
    Zor_ChannelGroup group(scope.engine), other(scope.engine);
    std::vector<TestChannel*> made;
    auto make = [&] {
        made.push_back(new TestChannel(type));
        return made.back();
    };
    auto add = [&](Zor_Channel* c) { return group.AddChannel(c); };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(add(make()), i);
    EXPECT_TRUE(group.RemoveChannel(2));
    EXPECT_TRUE(group.RemoveChannel(1));
    EXPECT_EQ(add(make()), 1);  // the first hole
    Zor_Channel* moved = group.GetChannel(0);
    EXPECT_TRUE(group.TransferChannel(0, &other));
    EXPECT_EQ(add(make()), 0);
    EXPECT_EQ(add(make()), 2);
    EXPECT_EQ(add(make()), 4);  // no hole left: appended
    EXPECT_EQ(made[4]->GetChannelIDIndexNr(), 1);
    EXPECT_EQ(made[4]->GetChannelGroup(), &group);
    group.SetChannel(nullptr, 1);  // taken out by hand: the caller owns it again
    delete made[4];
    TestChannel* placed = make();
    group.SetChannel(placed, 7);  // by hand, slots 5 and 6 become holes
    EXPECT_EQ(add(placed), 7);     // keeps the slot it holds
    group.SetChannel(placed, 6);
    EXPECT_EQ(add(placed), 6);     // the lower of its two slots
    group.SetChannel(nullptr, 6);
    EXPECT_EQ(add(placed), 7);
    EXPECT_EQ(add(make()), 1);
    EXPECT_EQ(add(make()), 5);
    EXPECT_EQ(add(make()), 6);
    EXPECT_EQ(add(make()), 8);
    EXPECT_EQ(add(moved), 9);  // a channel of another group is new here
    EXPECT_EQ(other.GetChannelCount(), 1);
    other.SetChannel(nullptr, 0);
}

// The channel list answers a type with its first entry of that type, as the entries are now:
// an entry's type changed in place answers from then on, and types alike in one half only
// never match.
TEST(ChannelListTest, TypeLookUpTakesTheFirstEntryAsItIsNow) {
    ChannelList list(nullptr);
    const GUID a = TestGuid(0x501), b = TestGuid(0x502);
    GUID sameTail = a;  // differs from a in the first eight bytes only
    sameTail.Data1 ^= 1;
    ChannelListItem* entries[3];
    const GUID types[3] = {b, sameTail, a};
    for (int i = 0; i < 3; ++i) {
        entries[i] = new ChannelListItem;
        entries[i]->type.type = types[i];
        ASSERT_TRUE(list.AddItem(entries[i]));
    }
    GUID sameHead = a;  // differs from a in the last eight bytes only
    sameHead.Data4[7] ^= 1;
    struct Case {
        GUID asked;
        ChannelListItem* answer;
    };
    for (const Case& c : {Case{a, entries[2]}, Case{b, entries[0]}, Case{sameTail, entries[1]}, Case{sameHead, nullptr},
                          Case{zeroGuid, nullptr}})
        EXPECT_EQ(list.GetItem(c.asked), c.answer);

    entries[0]->type.type = a;  // in place, as a caller holding the entry may do
    EXPECT_EQ(list.GetItem(a), entries[0]);
    EXPECT_EQ(list.GetItem(b), nullptr);
    entries[0]->type.type = b;
    EXPECT_EQ(list.GetItem(a), entries[2]);
}
