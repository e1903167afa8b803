#include "core_test_support.h"
#include "fake_chunk_reader.h"

#include "SmallBlocks.h"
#include "ZorChunkReader.h"
#include "Zor_ChannelGroup.h"
#include "Zor_String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace coretest;

namespace {
const GUID typeA = TestGuid(0x601), typeP = TestGuid(0x602);

// A channel class with its positions declared as a constructor would.
class Holder : public TestChannel {
public:
    explicit Holder(const char* name = nullptr) : TestChannel(typeP, zeroGuid, name) {
        Declare(0, 0, typeA);
        Declare(1, -1, wildcardTypeGuid);
    }
};

std::string Save(Zor_Channel& c, EngineInterface* engine) {
    FakeFileSaver* fake = new FakeFileSaver;
    ZorFileSaver saver(engine, fake);
    EXPECT_TRUE(c.SaveChannel(saver));
    return fake->out;
}

std::string Layout(Zor_Channel* c) {
    std::string out;
    for (int i = 0; i < c->GetChildCount(); ++i) {
        ChildInfo* e = channelInternal.GetChildInfo(c, i);
        out += e->isHeader ? "|" : (e->channel ? e->channel->GetChannelName() : "-");
    }
    return out;
}

struct LinkRecord {
    int32_t target, position, run;
};

// A channel block named P holding only these link records.
std::string LinkBlock(const std::vector<LinkRecord>& records) {
    auto i32 = [](int32_t v) {
        std::string b(4, '\0');
        records::PutU32((unsigned char*)b.data(), (uint32_t)v);
        return b;
    };
    std::string block = Chunk("CHNA", std::string("P\0", 2)) + Chunk("CHLC", i32((int32_t)records.size()));
    for (const LinkRecord& r : records)
        block += Chunk("CHLI", i32(r.target)) + Chunk("CHUL", i32(r.position)) + Chunk("CHRP", i32(r.run));
    return block;
}

class CommonBlockTest : public ::testing::Test {
protected:
    EngineScope scope;
    MessageRecorder messages;
};
}  // namespace

TEST_F(CommonBlockTest, LinksComeBackIncludingGapsAndLaterChannels) {
    Zor_ChannelGroup written(scope.engine);
    Holder* p = new Holder("P");
    TestChannel* a = new TestChannel(typeA, zeroGuid, "A");
    TestChannel* b = new TestChannel(typeA, zeroGuid, "B");
    written.AddChannel(p);
    written.AddChannel(a);
    written.AddChannel(b);
    p->SetChild(a, 0, 0);
    p->SetChild(a, -1, 1);
    p->SetChild(b, 2, 1);  // [A, empty, B]
    channelInternal.SetIgnoreTreeCount(p, true);
    ASSERT_EQ(Layout(p), "|A-B|");
    std::string block = Save(*p, scope.engine);

    // Read back into a group where B (index 2) arrives only after the block was read.
    Zor_ChannelGroup read(scope.engine);
    Holder* q = new Holder;
    read.SetChannel(q, 0);
    read.SetChannel(new TestChannel(typeA, zeroGuid, "A"), 1);
    ZorChunkReader reader(scope.engine, new FakeChunkReader(block));
    ASSERT_TRUE(q->LoadChannel(reader, &read));
    EXPECT_STREQ(q->GetChannelName(), "P");
    EXPECT_TRUE(channelInternal.GetIgnoreTreeCount(q));
    EXPECT_EQ(Layout(q), "|A|");  // the gap comes back when B arrives at run index 2
    read.SetChannel(new TestChannel(typeA, zeroGuid, "B"), 2);
    read.CheckRequestListForIndex(2);
    EXPECT_EQ(Layout(q), "|A-B|");
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(CommonBlockTest, AnOlderLinkRecordAtAnyPositionIsReadSafely) {
    Zor_ChannelGroup group(scope.engine);
    Holder* p = new Holder("P");
    TestChannel* a = new TestChannel(typeA, zeroGuid, "A");
    group.AddChannel(p);
    group.AddChannel(a);
    p->SetChild(a, -1, 1);
    const std::string block = Save(*p, scope.engine);
    const size_t run = block.find("CHRP"), position = block.rfind("CHUL", run);  // A's record
    ASSERT_NE(run, std::string::npos);
    ASSERT_NE(position, std::string::npos);
    // Written without a run index, as older files are; the run index then follows from the
    // position, whatever number a file holds there.
    for (int32_t stored : {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX}) {
        std::string older = block;
        older.erase(run, 12);  // tag, size and the int32
        records::PutU32((unsigned char*)older.data() + position + 8, (uint32_t)stored);
        Zor_ChannelGroup read(scope.engine);
        Holder* q = new Holder;
        read.SetChannel(q, 0);
        read.SetChannel(new TestChannel(typeA, zeroGuid, "A"), 1);
        ZorChunkReader reader(scope.engine, new FakeChunkReader(older));
        EXPECT_TRUE(q->LoadChannel(reader, &read)) << stored;
        EXPECT_EQ(Layout(q), "||") << stored;  // no such position: nothing is linked
    }
}

// A saved block holds a record for each entry of a run, so a run index from a file is below the
// block's record count. Larger ones (up to the padding cap, one after another) once padded the run
// an empty entry at a time, each insertion renumbering the whole list.
TEST_F(CommonBlockTest, LinkRunIndicesBeyondTheBlockAreRefused) {
    const int cap = ChannelInternal::maxRunPadding;
    const std::string block = LinkBlock({
        {1, 0, 0},        // A at the fixed position
        {1, 1, 2},        // pads two entries: within the block's five records
        {1, 1, cap},      // each would pad the run by up to the cap
        {1, 1, 2 * cap},
        {2, 1, 3 * cap},  // B, not read yet: no request is kept either
    });

    Zor_ChannelGroup group(scope.engine);
    Holder* p = new Holder;
    group.SetChannel(p, 0);
    group.SetChannel(new TestChannel(typeA, zeroGuid, "A"), 1);
    ZorChunkReader reader(scope.engine, new FakeChunkReader(block));
    ASSERT_TRUE(p->LoadChannel(reader, &group));
    group.SetChannel(new TestChannel(typeA, zeroGuid, "B"), 2);
    group.CheckRequestListForIndex(2);
    EXPECT_EQ(Layout(p), "|--A|");
    EXPECT_EQ(messages.Texts(), std::vector<std::string>(3, "Zor_Channel::LoadChannel link run index out of range"));
}

// Links to channels read later wait until those arrive, in any order, and end where they would
// have been linked at once; a channel waiting for a few links and one waiting for many alike.
TEST_F(CommonBlockTest, LinksToLaterChannelsEndAsIfTheChannelsWereThere) {
    struct Case {
        const char* what;
        std::vector<LinkRecord> records;
        std::vector<int> arrival;
    };
    const Case cases[] = {
        {"two", {{1, 0, 0}, {2, 1, 0}}, {1, 2}},
        {"four pairs", {{1, 1, 0}, {2, 1, 1}, {3, 1, 2}, {4, 1, 3}}, {2, 4, 1, 3}},
        {"few, one pair twice", {{3, 1, 0}, {3, 1, 0}, {2, 1, 1}, {4, 1, 2}}, {2, 3, 4}},
        {"past four", {{1, 0, 0}, {2, 1, 0}, {3, 1, 1}, {4, 1, 2}, {5, 1, 3}, {6, 1, 4}, {7, 1, 5}}, {7, 1, 5, 3, 2, 6, 4}},
        {"one pair twice", {{2, 1, 0}, {2, 1, 0}, {3, 1, 1}, {3, 1, 1}, {4, 1, 2}, {5, 1, 3}, {6, 1, 4}}, {3, 2, 6, 5, 4}},
        {"one target in two runs", {{2, 1, 0}, {2, 1, 2}, {3, 1, 1}, {4, 1, 3}, {5, 1, 4}, {2, 1, 5}}, {2, 5, 4, 3}},
    };
    const char* names[] = {"", "1", "2", "3", "4", "5", "6", "7"};
    // The group finds a target's requests by index below its slot count and through a table
    // beyond it: both ways give the same links.
    for (const bool slotsAhead : {false, true})
    for (const Case& c : cases) {
        const std::string block = LinkBlock(c.records);
        Zor_ChannelGroup present(scope.engine), later(scope.engine);
        Holder* at = new Holder;
        Holder* waiting = new Holder;
        present.SetChannel(at, 0);
        later.SetChannel(waiting, 0);
        if (slotsAhead) later.SetChannel(new TestChannel(typeA, zeroGuid, "after"), 9);
        for (int t = 1; t <= 7; ++t) present.SetChannel(new TestChannel(typeA, zeroGuid, names[t]), t);
        ZorChunkReader atOnce(scope.engine, new FakeChunkReader(block)), deferred(scope.engine, new FakeChunkReader(block));
        ASSERT_TRUE(at->LoadChannel(atOnce, &present)) << c.what;
        ASSERT_TRUE(waiting->LoadChannel(deferred, &later)) << c.what;
        for (int t : c.arrival) {
            later.SetChannel(new TestChannel(typeA, zeroGuid, names[t]), t);
            later.CheckRequestListForIndex(t);
        }
        EXPECT_EQ(Layout(waiting), Layout(at)) << c.what;
        // Nothing waits any more.
        const LinkRecord& first = c.records[0];
        EXPECT_FALSE(channelInternal.CheckChannelRequest(waiting, first.target, first.run, at, -1)) << c.what;
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(CommonBlockTest, RecordsOfEachInterfaceType) {
    Zor_ChannelGroup group(scope.engine);
    TestChannel unnamed(typeA);
    unnamed.SetChannelInterfaceType(KOX_PARAMETER);
    channelInternal.SetParameterInfo(&unnamed, 4);
    std::string block = Save(unnamed, scope.engine);
    TestChannel back(typeA);
    ZorChunkReader reader(scope.engine, new FakeChunkReader(block));
    ASSERT_TRUE(back.LoadChannel(reader, &group));
    EXPECT_STREQ(back.GetChannelName(), " ");
    EXPECT_EQ(back.GetChannelInterfaceType(), KOX_PARAMETER);
    ASSERT_NE(channelInternal.GetParameterInfo(&back), nullptr);
    EXPECT_EQ(channelInternal.GetParameterInfo(&back)->parameterIndex, 4);

    TestChannel call(typeA, zeroGuid, "Call");
    call.SetChannelInterfaceType(KOX_PUBLICCALL);
    PublicCallInfo info = channelInternal.GetPublicCallInfo(&call);
    std::strcpy(info.poolName, "Menu");
    info.requestedPublicChannelNr = 2;
    channelInternal.SetPublicCallInfo(&call, info);
    channelInternal.SetTreeCountMode(&call, 2);
    block = Save(call, scope.engine);
    TestChannel callBack(typeA);
    callBack.Declare(0, 0, typeA);  // a class's own positions give way to the call's
    ZorChunkReader callReader(scope.engine, new FakeChunkReader(block));
    ASSERT_TRUE(callBack.LoadChannel(callReader, &group));
    EXPECT_EQ(callBack.GetChannelInterfaceType(), KOX_PUBLICCALL);
    PublicCallInfo loaded = channelInternal.GetPublicCallInfo(&callBack);
    EXPECT_STREQ(loaded.poolName, "Menu");
    EXPECT_EQ(loaded.requestedPublicChannelNr, 2);
    EXPECT_EQ(channelInternal.GetTreeCountMode(&callBack), 2);
    EXPECT_EQ(callBack.GetChildCount(), 0);
}

TEST_F(CommonBlockTest, MissingRequiredChunksFailWithTheirMessages) {
    Zor_ChannelGroup group(scope.engine);
    std::string four(4, '\0');
    std::string two = four;
    records::PutU32((unsigned char*)two.data(), 2);
    std::string minusOne = four;
    records::PutU32((unsigned char*)minusOne.data(), 0xFFFFFFFFu);
    struct Case {
        std::string content;
        bool withGroup;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {Chunk("CHNA", "x"), false, {"Group is NULL"}},
        {Chunk("CHIC", "\1"), true, {"Couldn't find channel name header"}},
        {Chunk("CHNA", "x") + Chunk("CHIT", four), true, {"Couldn't find channel linkcount header"}},
        {Chunk("CHNA", "x") + Chunk("CHLC", two) + Chunk("CHLI", minusOne), true,
         {"Couldn't find channel links header", "2.", "x"}},
    };
    for (const Case& c : cases) {
        messages.Clear();
        TestChannel ch(typeA);
        ZorChunkReader reader(scope.engine, new FakeChunkReader(c.content));
        EXPECT_FALSE(ch.LoadChannel(reader, c.withGroup ? &group : nullptr));
        EXPECT_EQ(messages.Texts(), c.messages);
    }
    // A minimal block: name and an empty link list; optional chunks absent.
    TestChannel ch(typeA);
    ZorChunkReader reader(scope.engine, new FakeChunkReader(Chunk("CHNA", std::string("long name\0junk", 14)) +
                                                            Chunk("CHLC", four)));
    EXPECT_TRUE(ch.LoadChannel(reader, &group));
    EXPECT_STREQ(ch.GetChannelName(), "long name");
}

// Names of every length, given by a load or set by hand and replaced either way, hold their
// text, and every one of their blocks goes back when the channels go.
TEST_F(CommonBlockTest, NamesKeepTheirTextAndGiveBackTheirMemory) {
    Zor_ChannelGroup group(scope.engine);
    const size_t before = tessark::core::CountSmallBlocks().liveBlocks;
    const std::string lengths[] = {"", "a", std::string(15, 'b'), std::string(16, 'c'), std::string(17, 'd'),
                                   std::string(300, 'e'), std::string(500, 'f'), std::string(501, 'g')};
    std::string four(4, '\0');
    for (const std::string& loaded : lengths) {
        for (const std::string& set : lengths) {
            TestChannel* ch = new TestChannel(typeA);
            ch->SetChannelName(set.c_str());
            ZorChunkReader reader(scope.engine, new FakeChunkReader(Chunk("CHNA", loaded + std::string(1, '\0')) +
                                                                    Chunk("CHLC", four)));
            ASSERT_TRUE(ch->LoadChannel(reader, &group));
            // An empty name in the file leaves the name there was.
            const std::string expected =
                loaded.empty() ? set.substr(0, Zor_Channel::maxNameLength) : loaded.substr(0, Zor_String::maxLength);
            EXPECT_EQ(std::string(ch->GetChannelName()), expected) << loaded.size() << " over " << set.size();
            ch->SetChannelName(loaded.c_str());
            EXPECT_EQ(std::string(ch->GetChannelName()), loaded.substr(0, Zor_Channel::maxNameLength));
            delete ch;
        }
    }
    EXPECT_EQ(tessark::core::CountSmallBlocks().liveBlocks, before);
}

// A derived class may write its name's text: shortened in place, short or long enough for the
// heap, the name still gives back the block it was made in.
TEST_F(CommonBlockTest, ANameShortenedInPlaceGivesBackItsOwnBlock) {
    struct Renaming : TestChannel {
        Renaming() : TestChannel(typeA) {}
        void Shorten(size_t length) { channelName[length] = 0; }
    };
    Zor_ChannelGroup group(scope.engine);
    const size_t before = tessark::core::CountSmallBlocks().liveBlocks;
    std::string four(4, '\0');
    for (size_t length : {20, 300, 4200, 9000}) {
        auto* ch = new Renaming;
        ZorChunkReader reader(scope.engine, new FakeChunkReader(Chunk("CHNA", std::string(length, 'n') + std::string(1, '\0')) +
                                                                Chunk("CHLC", four)));
        ASSERT_TRUE(ch->LoadChannel(reader, &group));
        ASSERT_EQ(std::strlen(ch->GetChannelName()), length);
        ch->Shorten(3);
        EXPECT_STREQ(ch->GetChannelName(), "nnn");
        delete ch;
    }
    EXPECT_EQ(tessark::core::CountSmallBlocks().liveBlocks, before);
}

// A name set from a text inside the name itself, of a length its block holds or not, comes out
// whole, with every block given back.
TEST_F(CommonBlockTest, ANameSetFromItsOwnTextKeepsThatText) {
    const size_t before = tessark::core::CountSmallBlocks().liveBlocks;
    const struct {
        std::string name;
        size_t from;
    } cases[] = {{"abcdefghijklmnop", 0}, {"abcdefghijklmnop", 1}, {"abcdefghijklmnop", 9},
                 {std::string(40, 'x') + "tail", 38}};
    for (const auto& c : cases) {
        auto* ch = new TestChannel(typeA);
        ch->SetChannelName(c.name.c_str());
        ch->SetChannelName(ch->GetChannelName() + c.from);
        EXPECT_EQ(std::string(ch->GetChannelName()), c.name.substr(c.from));
        delete ch;
    }
    EXPECT_EQ(tessark::core::CountSmallBlocks().liveBlocks, before);
}
