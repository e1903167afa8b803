/*
 * Builds small channel groups in a fresh engine and checks how public names are kept unique and
 * how a public call finds its target. A call holds a record with a pool name, a channel name and
 * an auto-load flag. When a parent asks for its child, the call looks up the group and channel and
 * yields the target channel in its own place. The links made on the call then become the values of
 * the parameter channels inside the target group. A group built by hand announces itself through
 * CheckPublicChannels once its slots and public channels are in place.
 */
#include "core_test_support.h"

#include "EngineInterface.h"
#include "Zor_ChannelGroup.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace coretest;

namespace {
// One type shared by the channels and the parameter slots, so a link from a channel to a slot
// matches by type.
const GUID typeA = TestGuid(0x701);

// The channel joins the group before its interface type is set, because a public name is made
// unique against the names already in that group. The caller gets a pointer for checks only; no
// test deletes the channel after handing it over.
TestChannel* Add(Zor_ChannelGroup* g, const char* name, int interfaceType) {
    TestChannel* c = new TestChannel(typeA, zeroGuid, name);
    g->AddChannel(c);
    if (interfaceType != KOX_NORMAL) c->SetChannelInterfaceType(interfaceType);
    return c;
}

// Reads the record, changes three fields and writes it back, so other fields keep their values.
// The names must fit the record's fixed arrays, since strcpy does not check. A failed ASSERT here
// leaves only this function, and the calling test runs on.
void Target(Zor_Channel* call, const char* pool, const char* channel, bool autoLoad) {
    PublicCallInfo info = channelInternal.GetPublicCallInfo(call);
    std::strcpy(info.poolName, pool);
    std::strcpy(info.channelName, channel);
    info.autoLoadGroup = autoLoad;
    ASSERT_TRUE(channelInternal.SetPublicCallInfo(call, info));
}

// Gives access to the protected load flag by reference, so a test can both set it and see it
// cleared.
class CallProbe : public TestChannel {
public:
    CallProbe() : TestChannel(typeA, zeroGuid, "Probe") {}
    bool& LoadRequested() { return groupLoadRequested; }
};

class PublicTest : public ::testing::Test {
protected:
    // Declared before the recorder, so the engine exists before recording starts and outlives the
    // recorder when the test ends.
    EngineScope scope;
    MessageRecorder messages;
};
}  // namespace

TEST_F(PublicTest, PublicNamesStayUniqueInTheirGroup) {
    Zor_ChannelGroup* g = scope.engine->CreateNewGroup("Names", false, -1);
    struct Case {
        const char* name;
        const char* becomes;
    };
    // The rows share one group, so each result depends on the rows before it. Names are compared
    // without regard to case: "light" meets "Light" and "Light(02)" and gets 03. Only a two-digit
    // counter is counted on, and only up to 50: a second "Pos(09)" becomes "Pos(10)", while a
    // second "Pos(50)" gets a new counter behind the old one. "Light(2)" has one digit, so it is
    // treated as plain text.
    const Case cases[] = {
        {"Light", "Light"},       {"Light", "Light(02)"},       {"light", "light(03)"},
        {"Light(2)", "Light(2)"}, {"Light(2)", "Light(2)(02)"}, {"Pos(09)", "Pos(09)"},
        {"Pos(09)", "Pos(10)"},   {"Pos(50)", "Pos(50)"},       {"Pos(50)", "Pos(50)(02)"},
        {"Top(49)", "Top(49)"},   {"Top(49)", "Top(50)"},       {"Top(50)", "Top(50)(02)"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Add(g, c.name, KOX_PUBLIC)->GetChannelName(), c.becomes) << c.name;
    // At the length cap the counter replaces the tail instead of being cut off.
    const std::string capped(Zor_Channel::maxNameLength, 'L');
    // The counter "(02)" takes four characters, so the stem gives up four and the result stays
    // exactly at the cap.
    const std::string stem = capped.substr(0, Zor_Channel::maxNameLength - 4);
    for (const std::string& becomes : {capped, stem + "(02)", stem + "(03)"})
        EXPECT_EQ(Add(g, capped.c_str(), KOX_PUBLIC)->GetChannelName(), becomes);
    EXPECT_STREQ(Add(g, "Light", KOX_NORMAL)->GetChannelName(), "Light");  // not public: not renamed
    // A public channel may have no name; it stays null and gets no counter.
    TestChannel* unnamed = Add(g, nullptr, KOX_PUBLIC);
    EXPECT_EQ(unnamed->GetChannelName(), nullptr);
}

// A found target gives the call its positions one by one as they are asked for; each adds its
// header to the call's list, and the call's child count follows at once.
TEST_F(PublicTest, ACallCountsEachPositionItsTargetAdds) {
    EngineInterface* e = scope.engine;
    Zor_ChannelGroup* main = e->CreateNewGroup("Main", false, -1);
    Zor_ChannelGroup* target = e->CreateNewGroup("Target", false, -1);
    Add(target, "Entry", KOX_PUBLIC);
    for (const char* name : {"First", "Second", "Third"}) {
        ParameterInterfaceInfo slot;
        slot.type = typeA;
        std::strcpy(slot.name, name);
        target->AddParameterInfo(slot);
    }
    TestChannel* call = Add(main, "Call", KOX_PUBLICCALL);
    // The case differs from "Target" and "Entry" on purpose: group and channel are both found
    // regardless of case.
    Target(call, "target", "ENTRY", false);
    // Counts the entries by walking the slots until one is missing, which gives a figure
    // independent of the stored child count.
    auto listed = [&] {
        int n = 0;
        while (channelInternal.GetChildSlot(call, n)) ++n;
        return n;
    };
    EXPECT_EQ(call->GetChildCount(), listed()) << "before any position";
    TestChannel* in = Add(main, "In", KOX_NORMAL);
    // Position 2 is made before position 1, so a count that relied on positions arriving in rising
    // order would fail here.
    for (int position : {0, 2, 1}) {
        // This question is what makes the position: the type comes from the target's slot and the
        // header joins the call's list.
        ASSERT_NE(channelInternal.GetChildCreateType(call, position), nullptr) << position;
        EXPECT_EQ(call->GetChildCount(), listed()) << "position " << position << " made";
        ASSERT_EQ(call->SetChild(in, 0, position), position);
        EXPECT_EQ(call->GetChildCount(), listed()) << "position " << position << " linked";
        EXPECT_EQ(call->GetChildFromLinkPosition(position, 0), in) << position;
        // Numbered through the end now: the next position made must count all the same.
        channelInternal.RecalculateNodeOffsets(call);
        EXPECT_EQ(call->GetChildCount(), listed()) << "position " << position << " renumbered";
    }
    // Three positions were made and three links set, yet only three entries exist: a link fills
    // the entry made for its position and adds none.
    EXPECT_EQ(listed(), 3);
}

TEST_F(PublicTest, CallsResolveToLoadedGroupsAndCountAsConfigured) {
    EngineInterface* e = scope.engine;
    Zor_ChannelGroup* main = e->CreateNewGroup("Main", false, -1);
    Zor_ChannelGroup* menuGroup = e->CreateNewGroup("Menus", false, -1);
    TestChannel* menu = Add(menuGroup, "Menu", KOX_PUBLIC);
    TestChannel* parent = Add(main, "Parent", KOX_NORMAL);
    parent->Declare(0, 0, wildcardTypeGuid);
    TestChannel* call = Add(main, "Call", KOX_PUBLICCALL);
    Target(call, "menus", "MENU", true);
    ASSERT_EQ(parent->SetChild(call, 0, 0), 0);

    struct Case {
        uint8_t mode;
        int bumps;
    };
    // The call has no child yet, so mode 1 adds nothing, mode 2 adds one and mode 0 adds nothing.
    // Mode 0 runs last to show that a change of mode takes effect on the very next evaluation.
    for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{0, 0}}) {
        channelInternal.SetTreeCountMode(call, c.mode);
        // The group's counter keeps running across the cases, so only the difference around one
        // GetChild tells what that evaluation added.
        int before = menuGroup->GetTreeCalculateCount();
        // The parent receives the public channel itself, not the call that stands in its child
        // list.
        EXPECT_EQ(parent->GetChild(0), menu);
        EXPECT_EQ(menuGroup->GetTreeCalculateCount() - before, c.bumps) << (int)c.mode;
    }
    // Mode 1 counts only with a linked child; an emptied entry is not one.
    ParameterInterfaceInfo slot;
    slot.type = typeA;
    std::strcpy(slot.name, "In");
    menuGroup->AddParameterInfo(slot);
    TestChannel* in = Add(main, "In", KOX_NORMAL);
    channelInternal.SetTreeCountMode(call, 1);
    int linked = call->SetChild(in, -1, 0);
    ASSERT_GE(linked, 0);
    // The order matters: the linked child is counted first, then removed. Mode 1 therefore gives 1
    // and then 0 on the same call.
    for (bool keep : {true, false}) {
        if (!keep) call->RemoveChild(linked);
        int before = menuGroup->GetTreeCalculateCount();
        EXPECT_EQ(parent->GetChild(0), menu);
        EXPECT_EQ(menuGroup->GetTreeCalculateCount() - before, keep ? 1 : 0) << keep;
    }
    channelInternal.SetTreeCountMode(call, 0);

    // Another instance number is another group: not loaded, so nothing is found.
    channelInternal.SetRequestedPublicChannelNr(call, 1);
    // The record goes back unchanged. Writing it makes the call start afresh, so the target found
    // earlier does not answer for the new number.
    channelInternal.SetPublicCallInfo(call, channelInternal.GetPublicCallInfo(call));
    EXPECT_EQ(parent->GetChild(0), nullptr);

    // The pool is loaded but lacks the channel: reported once, and auto-loading is switched off.
    main->SetChannelGroupFileName("C:\\proj\\main.cgr");
    TestChannel* lost = Add(main, "Lost", KOX_PUBLICCALL);
    Target(lost, "Menus", "Gone", true);
    // The lost call takes the parent's position 0, so the next GetChild(0) asks it and not the
    // earlier call.
    parent->SetChild(lost, 0, 0);
    messages.Clear();
    EXPECT_EQ(parent->GetChild(0), nullptr);
    ASSERT_FALSE(messages.messages.empty());
    // Only the first and last messages are fixed here; those between them may vary in number and
    // text.
    EXPECT_EQ(messages.messages[0].second, "Zor_Channel::GetPublicChannelForPublicCall error looking for channel");
    EXPECT_EQ(messages.messages.back().second,
              "Reason for error might be that the target public channel has been renamed or deleted but the group "
              "still exists!!");
    EXPECT_FALSE(channelInternal.GetAutoLoadGroup(lost));

    // A target group that cannot be loaded: the group file is named relative to the caller's.
    TestChannel* far = Add(main, "Far", KOX_PUBLICCALL);
    Target(far, "Elsewhere", "Entry", true);
    // Reads the record that Target just wrote, so adding the file name keeps the pool, the channel
    // and the auto-load flag.
    PublicCallInfo info = channelInternal.GetPublicCallInfo(far);
    std::strcpy(info.groupFile, "..\\lib\\x.cgr");
    channelInternal.SetPublicCallInfo(far, info);
    parent->SetChild(far, 0, 0);
    messages.Clear();
    EXPECT_EQ(parent->GetChild(0), nullptr);
    // The four texts are the failure, the stored name, the caller's file and the resolved path.
    // From the folder C:\proj, the ".." leads to C:\, which gives C:\lib\x.cgr.
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Couldn't autoload group", "..\\lib\\x.cgr",
                                                         "C:\\proj\\main.cgr", "C:\\lib\\x.cgr"}));
    EXPECT_FALSE(channelInternal.GetAutoLoadGroup(far));
}

TEST_F(PublicTest, AWaitingCallKeepsItsLinksAndPassesThemAsParameters) {
    EngineInterface* e = scope.engine;
    Zor_ChannelGroup* main = e->CreateNewGroup("Main", false, -1);
    TestChannel* parent = Add(main, "Parent", KOX_NORMAL);
    parent->Declare(0, 0, wildcardTypeGuid);
    TestChannel* call = Add(main, "Call", KOX_PUBLICCALL);
    // Auto-loading is off, so a missing group means waiting, without an attempt to load it and
    // without a message.
    Target(call, "Late", "Entry", false);
    parent->SetChild(call, 0, 0);
    TestChannel* x = Add(main, "X", KOX_NORMAL);
    TestChannel* y = Add(main, "Y", KOX_NORMAL);
    EXPECT_EQ(call->SetChild(x, -1, 0), 0);
    EXPECT_EQ(call->SetChild(y, -1, 2), 2);  // run index 2 of the placeholder
    EXPECT_EQ(parent->GetChild(0), nullptr);  // waiting for its target
    // The count runs to the highest linked position, 2, so the empty position 1 is included.
    EXPECT_EQ(call->GetChildLinkPositionCount(0), 3);

    // The target group appears: it announces its public channels and the call resolves.
    Zor_ChannelGroup* late = e->CreateNewGroup("Late", false, -1);
    ParameterInterfaceInfo slot;
    slot.type = typeA;
    std::strcpy(slot.name, "Value 0");
    late->AddParameterInfo(slot);
    // It still takes index 1. Leaving it out would move "Value 2" to index 1 and away from the
    // link kept for y.
    late->AddParameterInfo(ParameterInterfaceInfo());  // a slot without type
    std::strcpy(slot.name, "Value 2");
    late->AddParameterInfo(slot);
    TestChannel* entry = Add(late, "Entry", KOX_PUBLIC);
    entry->Declare(0, 0, wildcardTypeGuid);
    TestChannel* parameter = Add(late, "Param", KOX_PARAMETER);
    channelInternal.SetParameterInfo(parameter, 2);
    entry->SetChild(parameter, 0, 0);
    EXPECT_EQ(entry->GetChild(0), nullptr);  // nobody called the group yet
    // Comes after the slots and the public channel are added, so that the waiting call finds a
    // complete group.
    late->CheckPublicChannels();

    // This evaluation must come before the checks below: it resolves the call, moves its links
    // onto the target's slots and makes it the group's caller.
    EXPECT_EQ(parent->GetChild(0), entry);
    // The slot without type counts too, although it has no create type.
    EXPECT_EQ(channelInternal.GetChildCreationCount(call), 3);
    EXPECT_EQ(call->GetChildFromLinkPosition(0, 0), x);
    EXPECT_EQ(call->GetChildFromLinkPosition(2, 0), y);
    EXPECT_EQ(channelInternal.GetChildCreateType(call, 1), nullptr);
    EXPECT_STREQ(channelInternal.GetChildCreateType(call, 2)->linkName, "Value 2");
    // Inside the called group the parameter stands for the call's child 2.
    EXPECT_EQ(entry->GetChild(0), y);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PublicTest, ACallForAnyInstanceNumberWaitsAndResolves) {
    EngineInterface* e = scope.engine;
    Zor_ChannelGroup* main = e->CreateNewGroup("Main", false, -1);
    // Instance 0 is loaded from the start, so a call that ignored its number would find this group
    // instead of waiting.
    ASSERT_NE(e->CreateNewGroup("Arr", true, 0), nullptr);
    TestChannel* parent = Add(main, "Parent", KOX_NORMAL);
    parent->Declare(0, 0, wildcardTypeGuid);
    // Numbers a file may hold: each one is remembered for itself, nothing is sized by it.
    for (int n : {1, 200000000, INT_MAX}) {
        TestChannel* call = Add(main, "Call", KOX_PUBLICCALL);
        Target(call, "Arr", "Entry", false);
        channelInternal.SetRequestedPublicChannelNr(call, n);
        parent->SetChild(call, 0, 0);
        messages.Clear();
        EXPECT_EQ(parent->GetChild(0), nullptr) << n;  // waiting
        Zor_ChannelGroup* target = e->CreateNewGroup("Arr", true, n);
        ASSERT_NE(target, nullptr) << n;
        TestChannel* entry = Add(target, "Entry", KOX_PUBLIC);
        target->CheckPublicChannels();
        EXPECT_EQ(parent->GetChild(0), entry) << n;
        EXPECT_TRUE(messages.messages.empty()) << n << ": " << ::testing::PrintToString(messages.Texts());
        // Takes the call out, so the next round's call stands alone at the parent's position 0.
        main->RemoveChannel(call);
    }
}

TEST_F(PublicTest, ACallRecordIsTakenTerminatedAndStartsAfresh) {
    Zor_ChannelGroup* main = scope.engine->CreateNewGroup("Main", false, -1);
    CallProbe* call = new CallProbe;
    main->AddChannel(call);
    call->SetChannelInterfaceType(KOX_PUBLICCALL);
    // Set by hand as if a load were already under way; writing a record must clear it.
    call->LoadRequested() = true;
    PublicCallInfo info = channelInternal.GetPublicCallInfo(call);
    // Fills the arrays to the last byte, leaving no terminator for the setter to rely on.
    std::memset(info.channelName, 'c', sizeof info.channelName);
    std::memset(info.poolName, 'p', sizeof info.poolName);
    std::memset(info.groupFile, 'g', sizeof info.groupFile);
    ASSERT_TRUE(channelInternal.SetPublicCallInfo(call, info));
    EXPECT_FALSE(call->LoadRequested());
    PublicCallInfo back = channelInternal.GetPublicCallInfo(call);
    // strnlen would return the full size if no terminator were found. One less shows that just the
    // last byte was given up for it.
    EXPECT_EQ(strnlen(back.channelName, sizeof back.channelName), sizeof back.channelName - 1);
    EXPECT_EQ(strnlen(back.poolName, sizeof back.poolName), sizeof back.poolName - 1);
    EXPECT_EQ(strnlen(back.groupFile, sizeof back.groupFile), sizeof back.groupFile - 1);
}
