/*
 * Checks how a channel stores, numbers and hands out its children. Each declared position owns a
 * header entry in one flat list: a fixed position keeps its child in the header, a variable one
 * keeps a run of plain entries just before it. Most tests declare positions on a parent, link the
 * fixture's channels and compare the list with a short text picture, or compare the quick
 * accessors with a slow walk over the list. The remaining tests cover interface kinds, render
 * counting, names, type checks, and declarations that several channels have in common. Recorded
 * messages pile up until cleared, so tests that look at them clear them between steps.
 */
#include "core_test_support.h"

#include "EngineInterface.h"
#include "Zor_Channel.h"
#include "Zor_ChannelGroup.h"

#include <gtest/gtest.h>
#include <platform_hooks.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace coretest;

namespace {
const GUID typeA = TestGuid(0x401), typeB = TestGuid(0x402), typeOther = TestGuid(0x403);

// "H0[A]" fixed header holding A, "V1(2)" variable header with two entries, "B"/"-" plain entries.
std::string Describe(Zor_Channel* c) {
    std::string out;
    for (int i = 0; i < c->GetChildCount(); ++i) {
        // An index inside the list may still have no entry: a position skipped while declaring
        // leaves such a gap, shown as "?".
        ChildInfo* e = channelInternal.GetChildInfo(c, i);
        if (!out.empty()) out += ' ';
        if (!e) {
            out += "?";
            continue;
        }
        // Makes each picture a check of the numbering too, since an entry must know its own place
        // in the list.
        EXPECT_EQ(e->listIndex, i);
        // "-" means an entry without a child and "*" a child without a name.
        std::string name = e->channel ? (e->channel->GetChannelName() ? e->channel->GetChannelName() : "*") : "-";
        // In a variable header, position holds the length of its run, so "B C V1(2)" reads as two
        // entries followed by their header.
        if (e->isHeader && e->isVariable)
            out += "V" + std::to_string(e->linkIndex) + "(" + std::to_string(e->position) + ")";
        else if (e->isHeader)
            out += "H" + std::to_string(e->linkIndex) + "[" + name + "]";
        else
            out += name;
    }
    return out;
}

// The entry as the children list itself holds it, read without any cached way.
ChildInfo* ListEntry(Zor_Channel* c, int i) {
    // No slot means the index is outside the list, whereas a slot holding null is a gap within it.
    // Callers that need the true length must test the slot, not the entry.
    ChildInfo* const* slot = channelInternal.GetChildSlot(c, i);
    return slot ? *slot : nullptr;
}

std::string Children(Zor_Channel* c) {
    std::string out;
    for (int i = 0; i < c->GetChildCount(); ++i) {
        // Headers of variable positions are visited as well and show as "-", because they carry no
        // child.
        Zor_Channel* child = c->GetChild(i);
        out += child ? child->GetChannelName() : "-";
    }
    return out;
}

class ChannelTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the channels below go away while the engine scope
    // still stands.
    EngineScope scope;
    MessageRecorder messages;
    TestChannel A{typeA, zeroGuid, "A"}, B{typeA, zeroGuid, "B"}, C{typeA, zeroGuid, "C"},
        D{typeA, zeroGuid, "D"}, X{typeA, zeroGuid, "X"};
};
}  // namespace

TEST_F(ChannelTest, LinkLayoutAcrossFixedAndVariablePositions) {
    TestChannel p(typeOther);
    // The second argument is the request link: -1 declares a variable run, another value a fixed
    // position.
    p.Declare(0, 0, wildcardTypeGuid);
    p.Declare(1, -1, wildcardTypeGuid);
    p.Declare(2, 2, wildcardTypeGuid);
    EXPECT_EQ(Describe(&p), "H0[-] V1(0) H2[-]");

    EXPECT_EQ(p.SetChild(&A, 0, 0), 0);
    // A target of -1 appends to the run. The result is the list index, here 1, right behind the
    // header of position 0.
    EXPECT_EQ(p.SetChild(&B, -1, 1), 1);
    EXPECT_EQ(p.SetChild(&C, -1, 1), 2);
    // For a fixed position the result is the position number: D returns 2 although its header is
    // at list index 4 by now.
    EXPECT_EQ(p.SetChild(&D, 0, 2), 2);
    EXPECT_EQ(Describe(&p), "H0[A] B C V1(2) H2[D]");
    // Index 3 is the header of the run, which gives the "-" between C and D.
    EXPECT_EQ(Children(&p), "ABC-D");
    EXPECT_EQ(p.GetChildFromLinkPosition(1, 1), &C);
    EXPECT_EQ(p.GetChildFromLinkPosition(2, 0), &D);
    // The run has entries 0 and 1. Index 2 lands on the run's header, which holds no child, so the
    // answer is null.
    EXPECT_EQ(p.GetChildFromLinkPosition(1, 2), nullptr);
    EXPECT_EQ(p.GetChildFromLinkPosition(5, 0), nullptr);
    EXPECT_EQ(p.GetChildLinkPositionCount(1), 2);
    // The count is about runs: a fixed position gives 0 even while it has a child.
    EXPECT_EQ(p.GetChildLinkPositionCount(0), 0);
    // Maps a list index back to its declared position, with -1 for an index outside the list.
    EXPECT_EQ(channelInternal.GetChildLinkPosition(&p, 1), 1);
    EXPECT_EQ(channelInternal.GetChildLinkPosition(&p, 9), -1);
    EXPECT_EQ(p.GetChild(-1), nullptr);
    EXPECT_EQ(p.GetChild(5), nullptr);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ChannelTest, VariableRunTargets) {
    struct Step {
        Zor_Channel* child;
        int target;
        int result;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* layout;
    };
    // Targets count within the run, results within the list. The fixed header takes list index 0,
    // so run entry k sits at 1 + k: target 3 on an empty run makes three empty entries and returns
    // 4. A target that exists already is replaced and the run does not grow.
    const Case cases[] = {
        {"pad to run index 3", {{&X, 3, 4}}, "H0[-] - - - X V1(4)"},
        {"replace run index 0", {{&A, -1, 1}, {&X, 0, 1}}, "H0[-] X V1(1)"},
        {"append twice then replace last", {{&A, -1, 1}, {&B, -1, 2}, {&X, 1, 2}}, "H0[-] A X V1(2)"},
        {"pad beyond then fill a gap by index", {{&A, 2, 3}, {&X, 0, 1}}, "H0[-] X - A V1(3)"},
    };
    for (const Case& c : cases) {
        TestChannel p(typeOther);
        p.Declare(0, 0, wildcardTypeGuid);
        p.Declare(1, -1, wildcardTypeGuid);
        for (const Step& s : c.steps) EXPECT_EQ(p.SetChild(s.child, s.target, 1), s.result) << c.name;
        EXPECT_EQ(Describe(&p), c.layout) << c.name;
    }
    TestChannel p(typeOther);
    p.Declare(0, -1, wildcardTypeGuid);
    p.SetChild(&X, 3, 0);
    // The count includes the empty entries: three of padding plus X.
    EXPECT_EQ(p.GetChildLinkPositionCount(0), 4);
    EXPECT_EQ(p.GetChildFromLinkPosition(0, 0), nullptr);
    EXPECT_EQ(p.GetChildFromLinkPosition(0, 3), &X);
}

TEST_F(ChannelTest, LinkByTypeFillsFirstMatchingPosition) {
    // Its own type is typeOther and only its base type is typeB, so the link below succeeds
    // through the base type.
    TestChannel derived(typeOther, typeB, "Y");  // stands in for typeB
    TestChannel p(typeOther);
    p.Declare(0, 0, typeA);
    p.Declare(1, 1, typeA);
    p.Declare(2, -1, typeB);

    // With position -1 the declared positions are searched in order for one that accepts the type
    // and has room.
    EXPECT_EQ(p.SetChild(&A, -1, -1), 0);
    EXPECT_EQ(p.SetChild(&B, -1, -1), 1);  // fixed 0 occupied: next matching
    EXPECT_EQ(p.SetChild(&C, -1, -1), -1);  // no free position for typeA
    EXPECT_EQ(p.SetChild(&C, 0, 0), 0);     // an occupied fixed position is replaced when named
    EXPECT_EQ(p.SetChild(&derived, -1, -1), 2);
    EXPECT_EQ(Describe(&p), "H0[C] H1[B] Y V2(1)");

    // Empties the entry but leaves it in the run, so the count stays 1 and later entries keep
    // their index.
    p.RemoveChild(2);
    EXPECT_EQ(Describe(&p), "H0[C] H1[B] - V2(1)");
    // Reuses the emptied entry at list index 2 instead of appending, so the run is still 1 long.
    EXPECT_EQ(channelInternal.SetChildByType(&p, &derived, -1), 2);  // fills the empty entry
    EXPECT_EQ(Describe(&p), "H0[C] H1[B] Y V2(1)");
    EXPECT_EQ(p.SetChild(&X, -1, 7), 0 - 1);  // position out of range: by type, nothing free
    // C and B are the two children of typeA. The look-up by type counts among those matches in
    // list order, so index 1 is B.
    EXPECT_EQ(p.GetChildTypeCount(typeA), 2);
    EXPECT_EQ(p.GetChildTypeCount(typeB), 1);
    EXPECT_EQ(p.GetChildFromLinkGuid(typeA, 1), &B);
    EXPECT_EQ(p.GetChildFromLinkGuid(typeB, 0), &derived);
    EXPECT_EQ(p.GetChildFromLinkGuid(typeB, 1), nullptr);
}

TEST_F(ChannelTest, RefusedLinksReportAndChangeNothing) {
    struct Case {
        const char* name;
        int target, position;
        Zor_Channel* child;
        int result;
        const char* message;
        int type;
    };
    TestChannel wrongType(typeOther, zeroGuid, "W");
    TestChannel p(typeOther);
    p.Declare(0, 0, typeA);
    // The gap at position 1 has no header, and a link aimed at it must be refused.
    p.Declare(2, -1, typeA);  // position 1 left undeclared
    const Case cases[] = {
        {"self", -1, 0, &p, -1, "SetChild channel==this", MESSAGE_ERROR},
        {"type", 0, 0, &wrongType, -1,
         "This channel was unable to be linked. The type of the channel was not accepted at this link position",
         MESSAGE_USER_INFO},
        {"undeclared", 0, 1, &A, -1, "Zor_Channel::SetChild childCreation==NULL for this target type",
         MESSAGE_USER_INFO},
        {"null child", 0, 0, nullptr, -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        messages.Clear();
        // A refused link must leave the list as it was, so the picture is taken before and after
        // the call.
        std::string before = Describe(&p);
        EXPECT_EQ(p.SetChild(c.child, c.target, c.position), c.result) << c.name;
        EXPECT_EQ(Describe(&p), before) << c.name;
        if (c.message) {
            ASSERT_EQ(messages.messages.size(), 1u) << c.name;
            EXPECT_EQ(messages.messages[0].second, c.message);
            EXPECT_EQ(messages.messages[0].first, c.type);
        } else {
            // A null child is refused without a message, unlike the other refusals in the table.
            EXPECT_TRUE(messages.messages.empty());
        }
    }

    // A target below -1 is reported and the link is still made, as an append.
    messages.Clear();
    // List index 2: the header of position 0 is at 0, the undeclared gap at 1, and A comes before
    // its run's header.
    EXPECT_EQ(p.SetChild(&A, -5, 2), 2);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Zor_Channel::SetChild targetChannel<-1 is out of range"});
    EXPECT_EQ(Describe(&p), "H0[-] ? A V2(1)");

    // Padding a run is bounded.
    messages.Clear();
    // Refused as a whole: the run keeps its one entry rather than being padded part of the way.
    EXPECT_EQ(p.SetChild(&B, ChannelInternal::maxRunPadding + 10, 2), -1);
    EXPECT_EQ(p.GetChildLinkPositionCount(2), 1);
}

TEST_F(ChannelTest, DeclarationRules) {
    TestChannel p(typeOther);
    p.Declare(0, 4, typeA);
    // Request link 4 is taken by position 0, so this declaration is refused and the count stays at
    // 1.
    p.Declare(1, 4, typeA);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Can't add child creation with the same request link!"});
    EXPECT_EQ(channelInternal.GetChildCreationCount(&p), 1);
    // The rule against repeated request links does not extend to -1, so a channel can have several
    // runs.
    p.Declare(1, -1, typeA);
    p.Declare(2, -1, typeA);
    EXPECT_EQ(channelInternal.GetChildCreationCount(&p), 3);
    EXPECT_EQ(messages.messages.size(), 1u);

    // Drops the earlier declarations together with their headers. The new count declares nothing
    // by itself: it stays 0 until positions are declared, and links by position or by type find no
    // place.
    p.SetChildCreationCount(5);
    EXPECT_EQ(channelInternal.GetChildCreationCount(&p), 0);
    EXPECT_EQ(p.GetChildCount(), 0);
    EXPECT_EQ(p.SetChild(&A, -1, 0), -1);
    EXPECT_EQ(p.SetChild(&A, -1, -1), -1);
}

TEST_F(ChannelTest, RemovalKeepsHeaders) {
    TestChannel p(typeOther);
    p.Declare(0, -1, wildcardTypeGuid);
    p.Declare(1, 1, wildcardTypeGuid);
    p.SetChild(&A, -1, 0);
    p.SetChild(&B, -1, 0);
    p.SetChild(&C, -1, 0);
    p.SetChild(&D, 0, 1);
    EXPECT_EQ(Describe(&p), "A B C V0(3) H1[D]");

    // Only empties the entry, so the run still counts three.
    p.RemoveChild(1);
    EXPECT_EQ(Describe(&p), "A - C V0(3) H1[D]");
    // Sorting closes the gap, and the run shrinks from three entries to two.
    channelInternal.SortChilderen(&p);
    EXPECT_EQ(Describe(&p), "A C V0(2) H1[D]");
    // Takes the entry out of the list, unlike RemoveChild by index, so C moves to index 0.
    channelInternal.RemoveChildPosition(&p, 0);
    EXPECT_EQ(Describe(&p), "C V0(1) H1[D]");
    channelInternal.RemoveChildPosition(&p, 2);  // a header is cleared, not deleted
    EXPECT_EQ(Describe(&p), "C V0(1) H1[-]");
    p.SetChild(&D, 0, 1);
    // Removal by channel looks for D among the children; as D sits in a fixed header, the header
    // stays and is emptied.
    channelInternal.RemoveChild(&p, &D);
    EXPECT_EQ(Describe(&p), "C V0(1) H1[-]");
    p.SetChild(&A, -1, 0);
    channelInternal.SetChannelIDIndexNr(&C, 5);
    channelInternal.SetChannelIDIndexNr(&A, 7);
    // Unlinks the child that carries this index number. A has 7, so its entry is emptied, while C
    // with 5 stays.
    channelInternal.CheckIndexNrRemoval(&p, 7);
    EXPECT_EQ(Describe(&p), "C - V0(2) H1[-]");
    // Takes the runs away entirely and empties the fixed headers, but leaves the headers in the
    // list.
    p.RemoveChildren();
    EXPECT_EQ(Describe(&p), "V0(0) H1[-]");
    // Takes the headers as well, which leaves a list of length 0.
    channelInternal.ReleaseChilderen(&p);
    EXPECT_EQ(p.GetChildCount(), 0);
}

// Every change below renumbers only from where it happened; the numbers must still be those the
// walk from the start gives: list index, and run position (a variable header counts its run).
TEST_F(ChannelTest, NumbersAfterEachChangeEqualAWalkFromTheStart) {
    using Numbers = std::vector<std::pair<int, int>>;
    // The pair as the entries themselves hold it, list index first and then position.
    auto numbers = [](Zor_Channel* c) {
        Numbers out;
        for (int i = 0; i < c->GetChildCount(); ++i) {
            ChildInfo* e = channelInternal.GetChildInfo(c, i);
            out.emplace_back(e->listIndex, e->position);
        }
        return out;
    };
    // Recomputes both numbers without trusting the stored ones. The counter restarts after each
    // header, so "B C V1(2) H2" gives the positions 0, 1, 2, 0: the run header takes the count
    // reached and the fixed header takes 0.
    auto walk = [](Zor_Channel* c) {
        Numbers out;
        int counter = 0;
        for (int i = 0; i < c->GetChildCount(); ++i) {
            ChildInfo* e = channelInternal.GetChildInfo(c, i);
            out.emplace_back(i, e->isHeader && !e->isVariable ? 0 : counter);
            counter = e->isHeader ? 0 : counter + 1;
        }
        return out;
    };
    TestChannel p(typeOther);
    auto declare = [&](int n, int link) { p.Declare(n, link, wildcardTypeGuid); };
    struct Step {
        const char* name;
        std::function<void()> run;
        bool renumbers;  // a declaration only places its header
    };
    // The steps share one channel, and each starts from the layout the previous one left. Their
    // order is part of the test, since a wrong number may show up only several changes later.
    const std::vector<Step> steps = {
        {"declare", [&] { declare(0, 0), declare(1, -1), declare(2, -1), declare(3, 3); }, true},
        {"fixed link", [&] { p.SetChild(&A, 0, 0); }, true},
        {"append to the first run", [&] { p.SetChild(&B, -1, 1), p.SetChild(&C, -1, 1); }, true},
        {"pad the second run", [&] { p.SetChild(&D, 4, 2); }, true},
        {"pad the first run", [&] { p.SetChild(&X, 5, 1); }, true},
        {"remove from the first run", [&] { channelInternal.RemoveChildPosition(&p, 2); }, true},
        {"clear and link by type", [&] { p.RemoveChild(1), channelInternal.SetChildByType(&p, &A, -1); }, true},
        {"declare over a link", [&] { declare(4, -1); }, false},
        {"append to the last run", [&] { p.SetChild(&B, -1, 2); }, true},
        {"sort", [&] { channelInternal.SortChilderen(&p); }, true},
        {"remove a header's child", [&] { channelInternal.RemoveChildPosition(&p, 0); }, true},
        {"pad again", [&] { p.SetChild(&C, 2, 2); }, true},
        {"remove all links", [&] { p.RemoveChildren(); }, true},
        {"link again", [&] { p.SetChild(&A, 3, 1), p.SetChild(&B, -1, 2); }, true},
        {"declare anew", [&] { channelInternal.ReleaseChilderen(&p), declare(1, -1), declare(0, 0); }, true},
        {"link into the new runs", [&] { p.SetChild(&C, 1, 1), p.SetChild(&D, 0, 0); }, true},
    };
    // What each position's declaration says, against what the channel answers.
    auto runs = [&](bool fromDeclarations) {
        std::vector<std::pair<int, Zor_Channel*>> out;
        // Goes beyond the declared positions on purpose: both ways must answer 0 and null there.
        for (int n = 0; n < 6; ++n) {
            if (!fromDeclarations) {
                out.emplace_back(p.GetChildLinkPositionCount(n), p.GetChildFromLinkPosition(n, 0));
                continue;
            }
            ChildCreation* d = channelInternal.GetChildCreateType(&p, n);
            ChildInfo* h = d ? d->header : nullptr;
            // Going back from the header by the run length gives the first entry: a header at list
            // index 3 with position 2 leads to index 1. For a fixed or empty position the distance
            // is 0 and the header itself is read.
            out.emplace_back(h && h->isVariable ? h->position : 0, h ? p.GetChild(h->listIndex - h->position) : nullptr);
        }
        return out;
    };
    for (const Step& step : steps) {
        step.run();
        if (step.renumbers) {
            EXPECT_EQ(numbers(&p), walk(&p)) << step.name;
        }
        EXPECT_EQ(runs(false), runs(true)) << step.name;
    }
}

// Children of fixed positions are reached through the cached headers; whatever the layout, the
// answers must be those of the children list itself, walked from the start.
TEST_F(ChannelTest, ChildAccessEqualsTheListWalkAfterEachChange) {
    // A child that hands out another channel in its place.
    class Redirect : public TestChannel {
    public:
        Redirect(Zor_Channel* to) : TestChannel(typeA, zeroGuid, "R"), to_(to) {}
        // Ignores both arguments, which is why the helper below may pass null for the parent.
        Zor_Channel* GetChannelFromChannel(Zor_Channel*, ChildInfo*) override { return to_; }

    private:
        Zor_Channel* to_;
    };
    Redirect R(&X);
    // Without this kind R would be handed out as itself, and the override would not be asked.
    R.SetChannelInterfaceType(KOX_CUSTOMCHANNELGET);

    TestChannel p(typeOther);
    auto declare = [&](int n, int link) { p.Declare(n, link, wildcardTypeGuid); };
    // What an accessor should return for an entry: the entry's channel, or the one it names in its
    // place when it is of the custom kind.
    auto resolved = [](ChildInfo* e) -> Zor_Channel* {
        if (!e || !e->channel) return nullptr;
        return e->channel->GetChannelInterfaceType() == KOX_CUSTOMCHANNELGET
                   ? e->channel->GetChannelFromChannel(nullptr, e)
                   : e->channel;
    };
    // Each access both as the first of a frame (the general way, fetching ahead) and after it.
    bool fresh = false;
    auto frame = [&] {
        // Moving the frame counter makes the next access the first of a new frame, so it takes the
        // general way.
        if (fresh) tessark::core::fetchFrame.fetch_add(1, std::memory_order_relaxed);
        return fresh ? "first access of a frame" : "later access";
    };
    auto checkOnce = [&](const char* step) {
        const int count = p.GetChildCount();
        // Counted slot by slot until none is left, so the expected length does not come from
        // GetChildCount.
        int listed = 0;
        while (channelInternal.GetChildSlot(&p, listed)) ++listed;
        EXPECT_EQ(count, listed) << step;
        // Starts one before the list and ends one past it, so both out-of-range answers are
        // compared too.
        for (int i = -1; i <= count; ++i) {
            const char* when = frame();
            EXPECT_EQ(p.GetChild(i), resolved(ListEntry(&p, i))) << step << ", index " << i << ", " << when;
            when = frame();
            EXPECT_EQ(channelInternal.GetChildInfo(&p, i), ListEntry(&p, i)) << step << ", index " << i << ", " << when;
        }
        for (int n = 0; n < 6; ++n) {
            int at = -1;
            for (int i = 0; i < count && at < 0; ++i) {
                ChildInfo* e = ListEntry(&p, i);
                // Finds the header of position n by looking through the list, independent of what
                // the channel keeps cached about its headers.
                if (e && e->isHeader && e->linkIndex == n) at = i;
            }
            ChildInfo* header = at < 0 ? nullptr : ListEntry(&p, at);
            const int run = header && header->isVariable ? header->position : 0;
            EXPECT_EQ(p.GetChildLinkPositionCount(n), run) << step << ", position " << n;
            for (int k = -1; k <= run + 1; ++k) {
                // The run lies directly before its header, so entry k is at at - run + k. With the
                // header at 5 and a run of 3, entry 0 is at 2, and k = 3 reaches the header. For a
                // fixed position run is 0, so k = 0 is the header with its child.
                Zor_Channel* expected =
                    !header || k < 0 || k > run ? nullptr : resolved(ListEntry(&p, at - run + k));
                const char* when = frame();
                EXPECT_EQ(p.GetChildFromLinkPosition(n, k), expected)
                    << step << ", position " << n << ", entry " << k << ", " << when;
            }
        }
    };
    auto check = [&](const char* step) {
        // The pass with a new frame for each access comes first; the second then meets whatever
        // that pass left cached.
        for (bool first : {true, false}) {
            fresh = first;
            checkOnce(step);
        }
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // One channel goes through the whole sequence, so stale cached headers from an earlier layout
    // would be noticed. The steps mix fixed positions ahead of, behind and between runs,
    // declarations out of order, and positions past the fourth.
    const std::vector<Step> steps = {
        {"fixed positions only", [&] { declare(0, 0), declare(1, 1), declare(2, 2), declare(3, 3); }},
        {"fixed links", [&] { p.SetChild(&A, 0, 0), p.SetChild(&B, 0, 1), p.SetChild(&R, 0, 3); }},
        {"a run declared first", [&] { channelInternal.ReleaseChilderen(&p), declare(0, -1), declare(1, 1), declare(2, 2), declare(3, -1); }},
        {"fixed links behind an empty run", [&] { p.SetChild(&C, 0, 1), p.SetChild(&R, 0, 2); }},
        {"the run grows", [&] { p.SetChild(&D, -1, 0), p.SetChild(&A, -1, 0); }},
        {"the run is padded", [&] { p.SetChild(&B, 4, 0); }},
        {"the last run grows", [&] { p.SetChild(&R, -1, 3), p.SetChild(&A, 2, 3); }},
        {"an entry is cleared", [&] { p.RemoveChild(1); }},
        {"sorted", [&] { channelInternal.SortChilderen(&p); }},
        {"the run empties", [&] { while (p.GetChildLinkPositionCount(0) > 0) channelInternal.RemoveChildPosition(&p, 0); }},
        {"a fixed child removed", [&] { channelInternal.RemoveChild(&p, &C); }},
        {"declared over a link", [&] { declare(1, -1); }},
        {"linked again", [&] { p.SetChild(&D, -1, 1), p.SetChild(&C, 0, 2); }},
        {"declared out of order", [&] { channelInternal.ReleaseChilderen(&p), declare(2, 2), declare(0, 0), declare(1, -1); }},
        {"links in the new layout", [&] { p.SetChild(&A, 0, 0), p.SetChild(&R, 0, 2), p.SetChild(&B, -1, 1); }},
        {"every link removed", [&] { p.RemoveChildren(); }},
        {"a position declared twice", [&] { declare(0, 0), declare(0, 0), p.SetChild(&A, 0, 0); }},
        {"positions beyond the first four",
         [&] { declare(3, 3), declare(4, 4), declare(5, -1), p.SetChild(&B, 0, 4), p.SetChild(&C, -1, 5), p.SetChild(&D, 0, 3); }},
        {"the first run grows before them", [&] { p.SetChild(&R, -1, 1), p.SetChild(&X, -1, 1); }},
        {"declared anew", [&] { p.SetChildCreationCount(4), declare(0, -1), declare(1, 1), p.SetChild(&A, -1, 0), p.SetChild(&R, 0, 1); }},
        // Plain entries sit in the slots past the declared headers; positions declared later
        // find their own slots taken.
        {"a run's entries before more positions", [&] { channelInternal.ReleaseChilderen(&p), p.SetChildCreationCount(1), declare(0, -1), p.SetChild(&A, -1, 0), p.SetChild(&B, -1, 0); }},
        {"positions declared where the entries sit",
         [&] { declare(1, -1), declare(2, -1), p.SetChild(&C, -1, 1), p.SetChild(&R, -1, 2), p.SetChild(&X, -1, 2); }},
        {"an entry beneath them removed", [&] { channelInternal.RemoveChildPosition(&p, 0), p.SetChild(&D, -1, 1); }},
    };
    for (const Step& step : steps) {
        step.run();
        check(step.name);
    }
}

// A child access answered in the caller must still note calling times while an engine tracks
// them, and must resolve a child that became a parameter or public channel after it was read.
TEST_F(ChannelTest, ChildAccessNotesCallsWhileTrackedAndFollowsAChildThatChangedItsKind) {
    struct Clock {
        DWORD tick = 1000;
        // Static so that it can be passed as a plain function; the clock comes back through the
        // user pointer.
        static DWORD Read(void* user) { return static_cast<Clock*>(user)->tick; }
    } clock;
    // The clock is a local variable, so the source has to be reset before the test ends.
    tessark::platform::SetTickSource(&Clock::Read, &clock);
    Zor_ChannelGroup group(scope.engine);
    group.SetGroupIndex(0);
    TestChannel p(typeOther);
    // Adding in this order puts p, A and B at group indexes 0, 1 and 2, the ones emptied at the
    // end.
    group.AddChannel(&p);
    group.AddChannel(&A);
    group.AddChannel(&B);
    p.Declare(0, 0, wildcardTypeGuid);
    p.Declare(1, -1, wildcardTypeGuid);
    p.SetChild(&A, 0, 0);
    p.SetChild(&B, -1, 1);
    EngineInterfaceExt* ext = scope.engine->GetEngineInterfaceExt();
    ASSERT_NE(ext, nullptr);
    // Order is parent, A, B; childAt in the table below counts in this order.
    auto times = [&] {
        return std::vector<int>{channelInternal.GetChannelGetChildTime(&p), channelInternal.GetChannelGetChildTime(&A),
                                channelInternal.GetChannelGetChildTime(&B)};
    };
    struct Access {
        const char* name;
        std::function<Zor_Channel*()> read;
        Zor_Channel* child;
        int childAt;  // its place in times()
    };
    const std::vector<Access> accesses = {
        {"by index", [&] { return p.GetChild(0); }, &A, 1},
        {"by position", [&] { return p.GetChildFromLinkPosition(1, 0); }, &B, 2},
    };
    for (const Access& a : accesses) {
        for (int round = 0; round < 2; ++round) {  // the first access of a frame and the ones after it
            // A new tick for each round, so a time noted now cannot be confused with one left from
            // an earlier round.
            clock.tick += 10;
            const std::vector<int> before = times();
            EXPECT_EQ(a.read(), a.child) << a.name;
            EXPECT_EQ(times(), before) << a.name << ": nothing tracks, nothing noted";
            // Nothing but tracking changes between the two reads of the same child, so the noted
            // times are due to it alone.
            ext->SetIfTrackChannelCalling(true);
            EXPECT_EQ(a.read(), a.child) << a.name;
            const std::vector<int> noted = times();
            EXPECT_EQ(noted[0], (int)clock.tick) << a.name << ": the caller's time";
            EXPECT_EQ(noted[(size_t)a.childAt], (int)clock.tick) << a.name << ": the child's time";
            ext->SetIfTrackChannelCalling(false);
        }
    }
    {
        // An engine that tracks when it goes leaves nothing behind that keeps accesses tracked.
        const int tracking = tessark::core::trackingEngines.load();
        auto* other = new EngineInterface;
        other->GetEngineInterfaceExt()->SetIfTrackChannelCalling(true);
        // Switching on twice must count the engine once; otherwise its removal would leave the
        // counter above where it began.
        other->GetEngineInterfaceExt()->SetIfTrackChannelCalling(true);
        EXPECT_EQ(tessark::core::trackingEngines.load(), tracking + 1);
        delete other;
        EXPECT_EQ(tessark::core::trackingEngines.load(), tracking);
    }
    // Read once as plain children, then turned into a parameter (no such parameter in the
    // group) and a public call whose target is unknown: neither is handed out as itself.
    EXPECT_EQ(p.GetChild(0), &A);
    EXPECT_EQ(p.GetChildFromLinkPosition(1, 0), &B);
    // The kind changes behind the parent's back, after reads that may have been cached, so each
    // later read has to look at the child's present kind.
    A.SetChannelInterfaceType(KOX_PARAMETER);
    B.SetChannelInterfaceType(KOX_PUBLICCALL);
    EXPECT_EQ(p.GetChild(0), nullptr);
    EXPECT_EQ(p.GetChildFromLinkPosition(0, 0), nullptr);
    EXPECT_EQ(p.GetChildFromLinkPosition(1, 0), nullptr);
    // The link itself is intact: the entry still holds A, and only handing it out is refused.
    EXPECT_EQ(channelInternal.GetChildInfo(&p, 0)->channel, &A);
    // p is destroyed before the group, and A and B belong to the fixture, so the group must not
    // hold them when it is destroyed in turn.
    group.SetChannel(nullptr, 0);
    group.SetChannel(nullptr, 1);
    group.SetChannel(nullptr, 2);
    tessark::platform::SetTickSource(nullptr, nullptr);
}

// The first entries of a channel live inside it; whatever links come and go, no two entries of
// the list may share storage, and each entry keeps its own child.
TEST_F(ChannelTest, EntriesKeptInPlaceStayDistinctThroughLinksAndUnlinks) {
    TestChannel p(typeOther);
    auto declare = [&](int n, int link) { p.Declare(n, link, wildcardTypeGuid); };
    auto check = [&](const char* step, const char* layout) {
        EXPECT_EQ(Describe(&p), layout) << step;
        std::vector<ChildInfo*> seen;
        for (int i = 0; i < p.GetChildCount(); ++i) {
            ChildInfo* e = ListEntry(&p, i);
            ASSERT_NE(e, nullptr) << step << ", index " << i;
            // The quick look-up must yield the very entry in the list, not just one with equal
            // contents.
            EXPECT_EQ(channelInternal.GetChildInfo(&p, i), e) << step << ", index " << i;
            // Compares with each earlier entry, so storage given to two entries at once is found
            // whichever pair it is.
            for (ChildInfo* other : seen) EXPECT_NE(e, other) << step << ", index " << i;
            seen.push_back(e);
            // The children here are of the normal kind, so the accessor must return the entry's
            // channel unchanged.
            EXPECT_EQ(p.GetChild(i), e->channel) << step << ", index " << i;
        }
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        const char* layout;
    };
    // Each layout follows from the one before. Padding run 0 to entry 3 turns "C" into "C - - B";
    // emptying indexes 0 and 6 then removes C and the B of the last run, and sorting leaves "B"
    // and "D A". Links made afterwards may reuse storage that was given up, which is where two
    // entries could come to overlap.
    const std::vector<Step> steps = {
        {"two runs", [&] { declare(0, -1), declare(1, 1), declare(2, -1); }, "V0(0) H1[-] V2(0)"},
        {"more entries than kept in place",
         [&] { p.SetChild(&A, -1, 0), p.SetChild(&B, -1, 2), p.SetChild(&C, -1, 0), p.SetChild(&D, -1, 2), p.SetChild(&X, 0, 1); },
         "A C V0(2) H1[X] B D V2(2)"},
        {"a kept entry removed, one added", [&] { channelInternal.RemoveChildPosition(&p, 0), p.SetChild(&A, -1, 2); },
         "C V0(1) H1[X] B D A V2(3)"},
        {"padding past the kept entries", [&] { p.SetChild(&B, 3, 0); }, "C - - B V0(4) H1[X] B D A V2(3)"},
        {"emptied and sorted", [&] { p.RemoveChild(0), p.RemoveChild(6), channelInternal.SortChilderen(&p); },
         "B V0(1) H1[X] D A V2(2)"},
        {"empties sorted away", [&] { channelInternal.RemoveChild(&p, &B), channelInternal.SortChilderen(&p); },
         "V0(0) H1[X] D A V2(2)"},
        {"refilled", [&] { p.SetChild(&C, -1, 0), p.SetChild(&B, -1, 0), p.SetChild(&D, -1, 0); },
         "C B D V0(3) H1[X] D A V2(2)"},
        {"every link removed", [&] { p.RemoveChildren(); }, "V0(0) H1[-] V2(0)"},
        {"declared anew and linked", [&] { p.SetChildCreationCount(2), declare(0, 0), declare(1, -1), p.SetChild(&A, 0, 0), p.SetChild(&B, -1, 1), p.SetChild(&C, -1, 1); },
         "H0[A] B C V1(2)"},
    };
    for (const Step& step : steps) {
        step.run();
        check(step.name, step.layout);
    }
}

TEST_F(ChannelTest, LinkByTypeFillsTheFirstEmptyEntryHoweverItWasEmptied) {
    TestChannel E{typeA, zeroGuid, "E"}, F{typeA, zeroGuid, "F"}, G{typeA, zeroGuid, "G"};
    struct Case {
        const char* name;
        std::function<void(TestChannel&)> empty;  // on the run "A B C D"
        const char* layout;                       // after three links by type
    };
    // The run starts at list index 1, so RemoveChild(3) empties C and RemoveChild(1) empties A. E
    // must take A's place although C's was emptied first, F takes C's, and G is appended for a run
    // of 5. If the search began at the gap emptied first, E would land in the wrong place. The
    // padded case leaves two gaps before X, which E and F fill.
    const Case cases[] = {
        {"cleared by index, later first", [](TestChannel& p) { p.RemoveChild(3), p.RemoveChild(1); }, "H0[-] E B F D G V1(5)"},
        {"cleared by channel", [&](TestChannel& p) { channelInternal.RemoveChild(&p, &C); }, "H0[-] A B E D F G V1(6)"},
        {"cleared by index number",
         [&](TestChannel& p) {
             channelInternal.SetChannelIDIndexNr(&B, 9);
             channelInternal.CheckIndexNrRemoval(&p, 9);
         },
         "H0[-] A E C D F G V1(6)"},
        {"padded", [&](TestChannel& p) { p.SetChild(&X, 6, 1); }, "H0[-] A B C D E F X G V1(8)"},
        {"removed", [&](TestChannel& p) { p.RemoveChild(2), channelInternal.RemoveChildPosition(&p, 1); }, "H0[-] E C D F G V1(5)"},
    };
    for (const Case& c : cases) {
        TestChannel p(typeOther);
        // Accepts only typeB, so the links by type below pass over this empty fixed position and
        // go to the run.
        p.Declare(0, 0, typeB);
        p.Declare(1, -1, typeA);
        for (TestChannel* child : {&A, &B, &C, &D}) p.SetChild(child, -1, 1);
        c.empty(p);
        for (TestChannel* child : {&E, &F, &G}) channelInternal.SetChildByType(&p, child, -1);
        EXPECT_EQ(Describe(&p), c.layout) << c.name;
    }
}

TEST_F(ChannelTest, PaddingToTheCapLaysOutTheWholeRun) {
    TestChannel p(typeOther);
    p.Declare(0, 0, wildcardTypeGuid);
    p.Declare(1, -1, wildcardTypeGuid);
    p.Declare(2, 2, wildcardTypeGuid);
    p.SetChild(&A, 0, 0);
    p.SetChild(&D, 0, 2);
    p.SetChild(&B, -1, 1);
    const int cap = ChannelInternal::maxRunPadding;
    // The run holds B at entry 0, so reaching entry cap + 1 takes exactly cap empty entries, the
    // largest padding allowed. X then has list index 1 + cap + 1 = cap + 2.
    EXPECT_EQ(p.SetChild(&X, cap + 1, 1), cap + 2);
    EXPECT_EQ(p.GetChildLinkPositionCount(1), cap + 2);
    EXPECT_EQ(p.GetChildFromLinkPosition(1, 0), &B);
    EXPECT_EQ(p.GetChildFromLinkPosition(1, cap + 1), &X);
    EXPECT_EQ(p.GetChildFromLinkPosition(2, 0), &D);
    // cap + 2 run entries and the three headers.
    EXPECT_EQ(p.GetChildCount(), cap + 5);
    int misplaced = 0;
    for (int i = 1; i < cap + 3; ++i) {
        ChildInfo* e = channelInternal.GetChildInfo(&p, i);
        // Mismatches are summed, so a wrong layout gives one failure rather than one for each
        // entry of a long run. Run entry i - 1 belongs at list index i, behind the first header.
        misplaced += e->listIndex != i || e->position != i - 1 || e->linkIndex != 1 || e->isHeader;
    }
    EXPECT_EQ(misplaced, 0);
    // The run now has cap + 2 entries, so the target would take 2 * cap + 3 - (cap + 2) = cap + 1
    // empty entries.
    EXPECT_EQ(p.SetChild(&C, 2 * cap + 3, 1), -1);  // one more step than the cap
    EXPECT_EQ(p.GetChildCount(), cap + 5);
}

TEST_F(ChannelTest, InterfaceTypeTransitions) {
    struct Case {
        int from, to, result;
        const char* message;
    };
    // A refused change keeps the old kind and is reported. The custom kind refuses KOX_PUBLIC but
    // may become its own public variant.
    const Case cases[] = {
        {KOX_PUBLICCALL, KOX_NORMAL, KOX_PUBLICCALL,
         "Zor_Channel::SetChannelInterfaceType interface can't be changed KOX_PUBLICCALL"},
        {KOX_PARAMETER, KOX_PUBLIC, KOX_PARAMETER,
         "Zor_Channel::SetChannelInterfaceType interface can't be changed KOX_PARAMETER"},
        {KOX_CUSTOMCHANNELGET, KOX_PUBLIC, KOX_CUSTOMCHANNELGET,
         "Zor_Channel::SetChannelInterfaceType interface can't be changed KOX_CUSTOMCHANNELGET"},
        {KOX_CUSTOMCHANNELGET, KOX_PUBLICCUSTOMCHANNELGET, KOX_PUBLICCUSTOMCHANNELGET, nullptr},
        {KOX_PUBLIC, KOX_NORMAL, KOX_NORMAL, nullptr},
        {KOX_NORMAL, KOX_PARAMETER, KOX_PARAMETER, nullptr},
    };
    for (const Case& c : cases) {
        TestChannel ch(typeA);
        ch.Declare(0, -1, wildcardTypeGuid);
        ch.SetChannelInterfaceType(c.from);
        // The first change only sets the starting kind; clearing here leaves just what the tested
        // change reports.
        messages.Clear();
        ch.SetChannelInterfaceType(c.to);
        EXPECT_EQ(ch.GetChannelInterfaceType(), c.result) << c.from << "->" << c.to;
        if (c.message)
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(messages.messages.empty());
    }
    TestChannel call(typeA);
    call.Declare(0, 0, wildcardTypeGuid);
    call.SetChannelInterfaceType(KOX_PUBLICCALL);
    EXPECT_EQ(call.GetChildCount(), 0);  // its own positions are released
    EXPECT_TRUE(channelInternal.GetAutoLoadGroup(&call));
    channelInternal.SetDynamicAutoLoadGroup(&call, true);
    EXPECT_FALSE(channelInternal.GetAutoLoadGroup(&call));
    // Turning dynamic loading off again does not bring automatic loading back.
    channelInternal.SetDynamicAutoLoadGroup(&call, false);
    EXPECT_FALSE(channelInternal.GetAutoLoadGroup(&call));

    TestChannel parameter(typeA);
    parameter.SetChannelInterfaceType(KOX_PARAMETER);
    // The record exists once the channel has become a parameter, so the index can be stored in it
    // directly.
    ASSERT_NE(channelInternal.GetParameterInfo(&parameter), nullptr);
    channelInternal.SetParameterInfo(&parameter, 3);
    EXPECT_EQ(channelInternal.GetParameterInfo(&parameter)->parameterIndex, 3);
}

TEST_F(ChannelTest, RenderCountGuard) {
    TestChannel c(typeA);
    scope.engine->SetTreeCalculateCount(-1);  // the count before the first frame
    // The first call at a given tree count is let through and repeats are refused. This must hold
    // for a count of -1 as well, so -1 cannot double as a mark for "not yet calculated".
    EXPECT_TRUE(c.CheckRenderCount());
    EXPECT_FALSE(c.CheckRenderCount());
    EXPECT_FALSE(c.CheckRenderCount());
    // Counts the refused repeats; the accepted call at the next tree count sets it back to 0.
    EXPECT_EQ(c.RecalculateCount(), 2);
    scope.engine->SetTreeCalculateCount(0);
    EXPECT_TRUE(c.CheckRenderCount());
    EXPECT_EQ(c.RecalculateCount(), 0);
    EXPECT_FALSE(c.CheckRenderCount());
    c.SetIgnore(true);
    // While the guard is ignored, repeats at the same tree count pass and are not counted.
    EXPECT_TRUE(c.CheckRenderCount());
    EXPECT_TRUE(c.CheckRenderCount());
    EXPECT_EQ(c.RecalculateCount(), 0);
}

TEST_F(ChannelTest, NamesAndStamps) {
    TestChannel c(typeA);
    EXPECT_EQ(c.GetChannelName(), nullptr);
    c.SetChannelName(std::string(600, 'n').c_str());
    // Longer names are cut to 500 characters, not refused.
    EXPECT_EQ(std::string(c.GetChannelName()), std::string(500, 'n'));
    c.SetChannelName(nullptr);
    // Setting a null name still leaves a text to read, unlike a channel that was never named.
    EXPECT_NE(c.GetChannelName(), nullptr);
    unsigned long before = c.GetTimeStamp();
    c.SetTimeStamp();
    EXPECT_NE(c.GetTimeStamp(), before);
}

namespace {
// Answers from its own record only; the engine's record field holds something else, which a
// type check must never read in its place.
class OverridingChannel : public Zor_Channel {
public:
    // The base type differs from the answer too, so reading this record by mistake would show for
    // either GUID.
    OverridingChannel() { typeCache = new ChannelType(MakeType("Stale", typeOther, typeOther)); }
    ChannelType GetChannelType() override { return answer; }
    ChannelType answer = MakeType("Own", typeA, typeB);
};

// Answers through the record field, which is replaced after it has answered once.
class RecordChannel : public Zor_Channel {
public:
    RecordChannel() { typeCache = new ChannelType(MakeType("First", typeA, typeA)); }
    void Replace(const ChannelType& record) {
        // The old record goes before the new one is made, so the argument must not be that record.
        // The new one may also get the same address, so an unchanged pointer does not prove an
        // unchanged type.
        delete typeCache;
        typeCache = new ChannelType(record);
    }
};
}  // namespace

TEST_F(ChannelTest, TypeChecksAnswerAsTheTypeRecordDoes) {
    OverridingChannel overriding;
    RecordChannel record;
    const GUID asked[] = {typeA, typeB, typeOther, zeroGuid, wildcardTypeGuid};
    auto same = [&](Zor_Channel& c, const char* when) {
        // The full type record is the reference; the short check has to agree for matching,
        // foreign, zero and wildcard GUIDs alike.
        for (const GUID& g : asked) EXPECT_EQ(c.IsOfType(g), c.GetChannelType().Matches(g)) << when;
    };
    // Before and after the first answer, and after each answer changes.
    for (int round = 0; round < 2; ++round) {
        same(overriding, "override");
        same(record, "record");
    }
    overriding.answer = MakeType("Changed", typeOther, typeOther);
    record.Replace(MakeType("Second", typeOther, typeB));
    same(overriding, "override changed");
    same(record, "record replaced");
    EXPECT_TRUE(overriding.IsOfType(typeOther));
    EXPECT_FALSE(overriding.IsOfType(typeA));
    EXPECT_TRUE(record.IsOfType(typeB));
    EXPECT_FALSE(record.IsOfType(typeA));

    // Links and look-ups by type follow the same answers.
    TestChannel p(typeOther);
    p.Declare(0, -1, typeB);
    // Accepted through the base type, which is typeB since the record was replaced.
    EXPECT_EQ(p.SetChild(&record, -1, -1), 0);
    EXPECT_EQ(p.SetChild(&overriding, -1, -1), -1);  // typeOther now, not typeB
    EXPECT_EQ(p.GetChildFromLinkGuid(typeB, 0), &record);
    // Matches by the record's own type, although it was linked through its base type.
    EXPECT_EQ(p.GetChildTypeCount(typeOther), 1);
    p.RemoveChildren();
}

// Channels that declare the same positions share what they declared; each still links, answers
// and changes its declarations as its own.
TEST_F(ChannelTest, ChannelsDeclaringAlikeKeepTheirOwnLinksAndDeclarations) {
    auto declared = [](Zor_Channel* c) {
        // The declaring helper belongs to TestChannel, so the pointer must really be one, as it is
        // for the channels made below.
        auto* t = static_cast<TestChannel*>(c);
        t->Declare(0, 0, typeA, "First");
        t->Declare(1, -1, typeA, "Run");
        t->Declare(2, 2, typeA, "Last");
        return c;
    };
    std::unique_ptr<Zor_Channel> p(declared(new TestChannel(typeOther, zeroGuid, "P")));
    std::unique_ptr<Zor_Channel> q(declared(new TestChannel(typeOther, zeroGuid, "Q")));
    std::unique_ptr<Zor_Channel> r(declared(new TestChannel(typeOther, zeroGuid, "R")));
    p->SetChild(&A, 0, 0);
    p->SetChild(&B, -1, 1);
    p->SetChild(&C, -1, 1);
    q->SetChild(&D, -1, 1);
    q->SetChild(&X, 0, 2);
    EXPECT_EQ(Describe(p.get()), "H0[A] B C V1(2) H2[-]");
    EXPECT_EQ(Describe(q.get()), "H0[-] D V1(1) H2[X]");
    // R declared the same positions but was linked nowhere, so links of the others showing here
    // would mean shared entries.
    EXPECT_EQ(Describe(r.get()), "H0[-] V1(0) H2[-]");

    // Each channel's declarations hold its own headers, also once they were handed out.
    for (Zor_Channel* c : {p.get(), q.get(), r.get()})
        for (int n = 0; n < 3; ++n) {
            ChildCreation* d = channelInternal.GetChildCreateType(c, n);
            ASSERT_NE(d, nullptr);
            ASSERT_NE(d->header, nullptr);
            // The header in a declaration must point into this channel's own list, even where the
            // declaration began as one shared by the three.
            EXPECT_EQ(d->header, ListEntry(c, d->header->listIndex)) << c->GetChannelName() << " " << n;
            EXPECT_EQ(d->header->linkIndex, n);
        }
    // A handed-out declaration follows later links of its channel alone.
    ChildCreation* pLast = channelInternal.GetChildCreateType(p.get(), 2);
    ChildCreation* qLast = channelInternal.GetChildCreateType(q.get(), 2);
    p->SetChild(&D, -1, 1);
    // P's list is now A's header, three run entries, the run header and this one, hence index 5. Q
    // still has a single run entry, hence 3.
    EXPECT_EQ(pLast->header->listIndex, 5);
    EXPECT_EQ(qLast->header->listIndex, 3);
    EXPECT_EQ(p->GetChildFromLinkPosition(2, 0), nullptr);
    EXPECT_EQ(q->GetChildFromLinkPosition(2, 0), &X);

    // Changing one channel's declaration changes that channel only.
    channelInternal.GetChildCreateType(p.get(), 1)->acceptedType.type = typeB;
    EXPECT_EQ(p->SetChild(&A, -1, 1), -1);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"This channel was unable to be linked. The type of the channel "
                                                         "was not accepted at this link position"});
    EXPECT_EQ(q->SetChild(&A, -1, 1), 2);
    EXPECT_TRUE(channelInternal.GetChildCreateType(r.get(), 1)->acceptedType.type == typeA);
    // Turns Q's fixed position 0 into a run. Its other links stay, and neither P nor R may notice.
    static_cast<TestChannel*>(q.get())->Declare(0, -1, typeB, "First");
    EXPECT_EQ(Describe(q.get()), "V0(0) D A V1(2) H2[X]");
    EXPECT_EQ(Describe(p.get()), "H0[A] B C D V1(3) H2[-]");
    EXPECT_EQ(r->SetChild(&B, -1, 0), 0);

    // Released in any order, and declared again by a channel made afterwards.
    q.reset();
    // Declares the same table after one of its users has gone and before the others go, so shared
    // declarations must outlive each single channel.
    std::unique_ptr<Zor_Channel> s(declared(new TestChannel(typeOther, zeroGuid, "S")));
    p.reset();
    // Target 1 on an empty run adds one empty entry first, so C ends up at list index 2.
    EXPECT_EQ(s->SetChild(&C, 1, 1), 2);
    EXPECT_EQ(Describe(s.get()), "H0[-] - C V1(2) H2[-]");
    EXPECT_STREQ(channelInternal.GetChildCreateType(s.get(), 2)->linkName, "Last");
    r.reset();
    s.reset();
}

// A declaration differing from another in any one field is answered as declared.
TEST_F(ChannelTest, DeclarationsDifferingInOneFieldStayApart) {
    const ChildCreation base = MakeLinkPosition("Link", "Type", typeA, 0, false, zeroGuid, 1);
    struct Variant {
        const char* name;
        std::function<void(ChildCreation&)> change;
    };
    // "Bytes after the name" alters a byte beyond the terminator of "Link". Comparing the names as
    // texts would treat that declaration as the base one.
    const std::vector<Variant> variants = {
        {"as it is", [](ChildCreation&) {}},
        {"link name", [](ChildCreation& d) { d.linkName[3] = 'x'; }},
        {"type text", [](ChildCreation& d) { d.acceptedType.name[0] = 't'; }},
        {"accepted type", [](ChildCreation& d) { d.acceptedType.type = typeB; }},
        {"accepted base type", [](ChildCreation& d) { d.acceptedType.baseType = typeB; }},
        {"type version", [](ChildCreation& d) { d.acceptedType.channelVersion = 7; }},
        {"request link", [](ChildCreation& d) { d.requestLink = -1; }},
        {"auto create", [](ChildCreation& d) { d.autoCreate = true; }},
        {"auto create type", [](ChildCreation& d) { d.autoCreateType = typeB; }},
        {"link option", [](ChildCreation& d) { d.linkOption = 0; }},
        {"bytes after the name", [](ChildCreation& d) { d.linkName[90] = 'z'; }},
    };
    // Keeps the channels alive together, so declarations that nearly match exist at the same time
    // and the second round meets those of the first.
    std::vector<std::unique_ptr<TestChannel>> channels;
    for (int round = 0; round < 2; ++round)
        for (const Variant& v : variants) {
            ChildCreation d = base;
            v.change(d);
            channels.push_back(std::make_unique<TestChannel>(typeOther));
            channels.back()->SetChildCreateType(d, 0);
            const ChildCreation* got = channelInternal.GetChildCreateType(channels.back().get(), 0);
            ASSERT_NE(got, nullptr) << v.name;
            // Compares the whole array, including what follows the terminator.
            EXPECT_EQ(std::memcmp(got->linkName, d.linkName, sizeof d.linkName), 0) << v.name;
            EXPECT_EQ(std::memcmp(&got->acceptedType, &d.acceptedType, sizeof d.acceptedType), 0) << v.name;
            EXPECT_EQ(got->requestLink, d.requestLink) << v.name;
            EXPECT_EQ(got->autoCreate, d.autoCreate) << v.name;
            EXPECT_TRUE(got->autoCreateType == d.autoCreateType) << v.name;
            EXPECT_EQ(got->linkOption, d.linkOption) << v.name;
            EXPECT_EQ(got->reservedLinkFlag, 0) << v.name;
        }
}

// A link position made from texts of any length: each text cut to leave its terminator, every
// byte after it zero, and the type record's versions as a new record has them.
TEST_F(ChannelTest, LinkPositionsFromTextsOfAnyLength) {
    for (size_t length : {0u, 5u, 79u, 80u, 101u, 102u, 300u}) {
        const std::string text(length, 'n');
        const ChildCreation d = MakeLinkPosition(text.c_str(), text.c_str(), typeA, -1, true, typeB, 0);
        // The last byte is kept for the terminator: a text of length 5 stays whole, while one of
        // 300 is cut to the array size less one.
        const size_t typeKept = std::min<size_t>(length, sizeof d.acceptedType.name - 1);
        const size_t linkKept = std::min<size_t>(length, sizeof d.linkName - 1);
        // Built with the array's full length, so the zeros behind the text are compared too and
        // leftover bytes would be found.
        EXPECT_EQ(std::string(d.acceptedType.name, sizeof d.acceptedType.name),
                  text.substr(0, typeKept) + std::string(sizeof d.acceptedType.name - typeKept, '\0'))
            << length;
        EXPECT_EQ(std::string(d.linkName, sizeof d.linkName),
                  text.substr(0, linkKept) + std::string(sizeof d.linkName - linkKept, '\0'))
            << length;
        EXPECT_TRUE(d.acceptedType.type == typeA);
        EXPECT_TRUE(d.acceptedType.baseType == wildcardTypeGuid);
        EXPECT_EQ(d.acceptedType.mainVersion, 1);
        EXPECT_EQ(d.acceptedType.interfaceVersion, 50);
        EXPECT_EQ(d.acceptedType.channelVersion, 1);
        EXPECT_EQ(d.acceptedType.typeFlag, 0);
        EXPECT_EQ(d.acceptedType.reservedFlag, 0);
        EXPECT_EQ(d.requestLink, -1);
        EXPECT_TRUE(d.autoCreate);
        EXPECT_TRUE(d.autoCreateType == typeB);
        EXPECT_EQ(d.linkOption, 0);
        EXPECT_EQ(d.header, nullptr);
        const ChannelType t = MakeChannelType(text.c_str(), typeB, typeA);
        // The direct way of making a type record must cut and zero-fill the name in the same
        // manner.
        EXPECT_EQ(std::memcmp(t.name, d.acceptedType.name, sizeof t.name), 0) << length;
    }
    // Null texts are accepted and give empty names.
    const ChildCreation unnamed = MakeLinkPosition(nullptr, nullptr, typeA, 0);
    EXPECT_EQ(unnamed.linkName[0], 0);
    EXPECT_EQ(unnamed.acceptedType.name[0], 0);
}

// A table declared at once, with the records a first clean declaration kept, ends exactly as the
// same table declared position by position: layout, declarations, headers, messages and the
// links made afterwards. A table that declares with a refusal keeps nothing and reports anew.
TEST_F(ChannelTest, TableDeclaredThroughKeptRecordsEqualsOneDeclaredByPosition) {
    struct Table {
        const char* name;
        std::vector<ChildCreation> positions;
        // Whether declaring the table fills the record slots; a table with a refused position must
        // leave them null.
        bool keeps;
    };
    const std::vector<Table> tables = {
        {"fixed, run, fixed",
         {MakeLinkPosition("First", "A", typeA, 0, false, zeroGuid, 1), MakeLinkPosition("Run", "A", typeA, -1, false, zeroGuid, 0),
          MakeLinkPosition("Last", "B", typeB, 2, true, typeA, 1)},
         true},
        {"two runs first",
         {MakeLinkPosition("R0", "A", typeA, -1, false, zeroGuid, 1), MakeLinkPosition("R1", "A", wildcardTypeGuid, -1, false, zeroGuid, 1),
          MakeLinkPosition("F2", "A", typeA, 2, false, zeroGuid, 1), MakeLinkPosition("F3", "A", typeA, 3, false, zeroGuid, 1),
          MakeLinkPosition("F4", "A", typeA, 4, false, zeroGuid, 1), MakeLinkPosition("R5", "A", typeA, -1, false, zeroGuid, 1)},
         true},
        {"a request link twice",
         {MakeLinkPosition("One", "A", typeA, 0, false, zeroGuid, 1), MakeLinkPosition("Again", "A", typeA, 0, false, zeroGuid, 1),
          MakeLinkPosition("Run", "A", typeA, -1, false, zeroGuid, 1)},
         false},
    };
    // What a channel shows of its declarations and links, read without taking copies first.
    auto state = [](Zor_Channel* c) {
        std::string out = Describe(c) + " |";
        const int n = channelInternal.GetChildCreationCount(c);
        out += " " + Children(c) + " |";
        for (int p = 0; p < n; ++p) {
            // Link answers are read in a loop of their own before declarations are requested
            // below, because requesting one may give the channel its own copy.
            Zor_Channel* first = c->GetChildFromLinkPosition(p, 0);
            out += " " + std::to_string(c->GetChildLinkPositionCount(p)) + (first ? first->GetChannelName() : "-");
        }
        for (int p = 0; p < n; ++p) {
            const ChildCreation* d = channelInternal.GetChildCreateType(c, p);
            if (!d) {
                out += " none";
                continue;
            }
            // A declaration without a header is compared with index -1, which lies outside the
            // list and gives null.
            EXPECT_EQ(d->header, ListEntry(c, d->header ? d->header->listIndex : -1)) << p;
            out += std::string(" ") + d->linkName + ":" + std::to_string(d->requestLink) + ":" +
                   std::to_string(d->linkOption) + (d->autoCreate ? "+" : "") + ":" +
                   std::to_string(d->reservedLinkFlag) + ":" + std::to_string(d->emptySearchStart) + ":" +
                   (d->header ? std::to_string(d->header->listIndex) : "x");
        }
        return out;
    };
    // Covers an append, a link that pads a run, a fixed link and a link by type. Where position 1
    // was refused the first two fail, and their messages are part of the comparison.
    auto link = [&](Zor_Channel* c) {
        c->SetChild(&A, -1, 1);
        c->SetChild(&B, 2, 1);
        c->SetChild(&C, 0, 0);
        c->SetChild(&D, -1, -1);
    };
    for (const Table& t : tables) {
        const int n = (int)t.positions.size();
        // The reference, declared one position at a time; its reports, layout and final state are
        // what the rounds below must repeat.
        TestChannel byPosition(typeOther, zeroGuid, "P");
        byPosition.SetChildCreationCount(n);
        for (int p = 0; p < n; ++p) byPosition.SetChildCreateType(t.positions[(size_t)p], p);
        const std::vector<std::string> reported = messages.Texts();
        // Separates the messages of declaring from those of linking, so each group is compared on
        // its own.
        messages.Clear();
        const std::string declared = Describe(&byPosition) + " " + Children(&byPosition);
        link(&byPosition);
        const std::vector<std::string> linkReports = messages.Texts();
        messages.Clear();
        const std::string expected = state(&byPosition);

        // One slot for each position, null at the start. Round 0 can fill them and rounds 1 and 2
        // declare from what it kept, so the vector must outlive a single round.
        std::vector<std::atomic<ChildCreation*>> kept((size_t)n);
        for (int round = 0; round < 3; ++round) {
            TestChannel c(typeOther, zeroGuid, "T");
            if (round == 2) {
                // Declarations and links from before go, as SetChildCreationCount has them go.
                c.Declare(0, -1, typeA);
                c.Declare(1, 1, typeA);
                c.SetChild(&X, -1, 0);
                c.SetChild(&X, 0, 1);
            }
            c.DeclarePositions(t.positions.data(), n, kept.data());
            // Also compared in the later rounds: a table with a refusal has to report it each
            // time, not just at first.
            EXPECT_EQ(messages.Texts(), reported) << t.name << " round " << round;
            messages.Clear();
            for (int p = 0; p < n; ++p) EXPECT_EQ(kept[(size_t)p].load() != nullptr, t.keeps) << t.name << " " << p;
            // Taken before linking, so a difference in declaring is not mixed with one caused by
            // the links.
            EXPECT_EQ(Describe(&c) + " " + Children(&c), declared) << t.name << " round " << round;
            link(&c);
            EXPECT_EQ(messages.Texts(), linkReports) << t.name << " round " << round;
            messages.Clear();
            EXPECT_EQ(state(&c), expected) << t.name << " round " << round;
        }
    }

    // A public call declares nothing of its own, whatever was kept.
    std::vector<std::atomic<ChildCreation*>> kept(tables[0].positions.size());
    TestChannel first(typeOther);
    // Fills the slots from an ordinary channel, so the public call below is offered ready records
    // and must still end like the one declared by position.
    first.DeclarePositions(tables[0].positions.data(), 3, kept.data());
    TestChannel byPosition(typeOther, zeroGuid, "P"), call(typeOther, zeroGuid, "P");
    // Set before declaring in both channels, because the kind at the time of declaring is what
    // matters here.
    byPosition.SetChannelInterfaceType(KOX_PUBLICCALL);
    call.SetChannelInterfaceType(KOX_PUBLICCALL);
    byPosition.SetChildCreationCount(3);
    for (int p = 0; p < 3; ++p) byPosition.SetChildCreateType(tables[0].positions[(size_t)p], p);
    call.DeclarePositions(tables[0].positions.data(), 3, kept.data());
    EXPECT_EQ(state(&call), state(&byPosition));
}
