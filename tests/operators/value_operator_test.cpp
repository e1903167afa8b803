// The value operator: its table of operations, counters and toggles that continue from the
// current value, text searches, engine look-ups and the chunks that store its state.
#include "OperatorFixture.h"

#include <animation/Kox_ValueOperator.h>
#include <rendering/Kox_DX8_ObjectChannel.h>

#include <tessark_test_support.h>

#include <FilePathFind.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>

using namespace optest;

namespace {

// Operators here carry state from one evaluation to the next: the current value that counters step
// from, the toggle state and what was last seen of the texts. Tests therefore make a new operator
// unless they are following that state, and step it with Evaluate, which raises the tree count
// first so that GetFloat computes.
class ValueOperatorTest : public OperatorTest {
protected:
    Kox_ValueOperator* Op(int operation) {
        auto* op = New<Kox_ValueOperator>(KOX_VALUEOPERATOR_GUID);
        if (op) op->SetOperationType(operation);
        return op;
    }
    float Evaluate(Kox_ValueOperator* op) {
        NextTreeCount();
        return op->GetFloat();
    }
    // Link order is operand order, so {0, 10, 3} is min 0, max 10 and step 3 for a counter.
    void Values(Kox_ValueOperator* op, std::initializer_list<float> values) {
        for (float v : values) Link(op, Value(v));
    }
};

TEST_F(ValueOperatorTest, TypeRecordAndLinkPosition) {
    Kox_ValueOperator* op = Op(0);
    ASSERT_NE(op, nullptr);
    ChannelType t = op->GetChannelType();
    EXPECT_STREQ(t.name, "ValueOperator");
    EXPECT_TRUE(t.type == KOX_VALUEOPERATOR_GUID);
    EXPECT_TRUE(t.baseType == KOX_FLOAT_CHANNEL_GUID);
    EXPECT_STREQ(op->GetChannelName(), "ValueOperator");
    ChildCreation* link = channelInternal.GetChildCreateType(op, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link->linkName, "Different types");
    EXPECT_STREQ(link->acceptedType.name, "All types");
    EXPECT_EQ(link->requestLink, -1);
    EXPECT_EQ(link->linkOption, 1);
    EXPECT_FALSE(op->GetStoreCurrentValue());
    EXPECT_EQ(Evaluate(op), 0.0f);
}

// start is set after linking and just before the evaluation. Counters step from it; in other rows
// a start that differs from expected shows that the old value is overwritten, for example 5
// becoming 0 for a text that isn't found.
struct Case {
    const char* name;
    int operation;
    std::function<void(Kox_ValueOperator*)> link;
    float start;  // the current value before the evaluation
    float expected;
};

TEST_F(ValueOperatorTest, Operations) {
    const auto none = [](Kox_ValueOperator*) {};
    const auto vectors = [&](Kox_ValueOperator* op) {
        Link(op, Vector(1, 2, 3));
        Link(op, Value(100));  // not a vector: skipped
        Link(op, Vector(4, -6, 3));
    };
    const auto texts = [&](const char* a, const char* b) {
        // The pointers are captured by value because the parameters a and b are gone when the row
        // is run; the literals they point to live on.
        return [=, this](Kox_ValueOperator* op) {
            Link(op, Text(a));
            // A null b leaves out the second child, while a null a still links a text channel that
            // has no string, so the rows cover both a missing text and a text without content.
            if (b) Link(op, Text(b));
        };
    };
    // Counters add the step to start. The closed one, 9, keeps max itself: 7 + 3 stays 10, while 9
    // + 3 = 12 loses the range of 10 and gives 2. Steps longer than the range are reduced with
    // their fraction kept: 1 + 12.5 gives 3.5, and 6 - 25 gives 1. The half-open one, 26, turns 7
    // + 3 into 0. An empty range gives 0. For the clamped one, 10, min wins when it lies above
    // max.
    const std::vector<Case> cases = {
        {"number above the table", 27, vectors, 5, 0},
        {"negative number", -1, vectors, 5, 0},
        {"dot product", 0, vectors, 0, 4 - 12 + 9},
        {"dot product of one vector", 0, [&](Kox_ValueOperator* op) { Link(op, Vector(1, 2, 3)); }, 5, 0},
        {"x", 1, vectors, 0, 1},
        {"y", 2, vectors, 0, 2},
        {"z", 3, vectors, 0, 3},
        {"length", 4, [&](Kox_ValueOperator* op) { Link(op, Vector(3, 0, -4)); }, 0, 5},
        {"distance", 5, vectors, 0, 8.5440037f},
        {"squared distance", 6, vectors, 0, 73},
        {"distance of matrices", 8,
         [&](Kox_ValueOperator* op) {
             Link(op, Matrix(Translation(1, 1, 1)));
             Link(op, Matrix(Translation(4, 5, 1)));
         },
         0, 5},
        {"closed counter keeps max", 9, [&](Kox_ValueOperator* op) { Values(op, {0, 10, 3}); }, 7, 10},
        {"closed counter wraps", 9, [&](Kox_ValueOperator* op) { Values(op, {0, 10, 3}); }, 9, 2},
        {"closed counter wraps below", 9, [&](Kox_ValueOperator* op) { Values(op, {0, 10, -3}); }, 1, 8},
        {"closed counter reduces a long step", 9, [&](Kox_ValueOperator* op) { Values(op, {0, 10, 25}); }, 1, 6},
        {"closed counter reduces a long step back", 9, [&](Kox_ValueOperator* op) { Values(op, {0, 10, -25}); },
         6, 1},
        {"closed counter keeps the fraction", 9, [&](Kox_ValueOperator* op) { Values(op, {0, 10, 12.5f}); }, 1,
         3.5f},
        {"counter over an empty range", 9, [&](Kox_ValueOperator* op) { Values(op, {4, 4, 1}); }, 3, 0},
        {"counter over a range below 1", 9, [&](Kox_ValueOperator* op) { Values(op, {0, 0.5f, 1.25f}); }, 0,
         0.25f},
        {"half-open counter never keeps max", 26, [&](Kox_ValueOperator* op) { Values(op, {0, 10, 3}); }, 7, 0},
        {"half-open counter over an empty range", 26, [&](Kox_ValueOperator* op) { Values(op, {4, 4, 1}); }, 3,
         0},
        {"clamped counter", 10, [&](Kox_ValueOperator* op) { Values(op, {0, 10, 3}); }, 9, 10},
        {"clamped counter, min above max", 10, [&](Kox_ValueOperator* op) { Values(op, {5, 3, 1}); }, 0, 5},
        {"clamped counter without a step", 10, [&](Kox_ValueOperator* op) { Values(op, {5, 3}); }, 4, 0},
        {"clamp", 11, [&](Kox_ValueOperator* op) { Values(op, {0, 10, -2}); }, 0, 0},
        {"clamp above", 11, [&](Kox_ValueOperator* op) { Values(op, {0, 10, 12}); }, 0, 10},
        {"text length", 12, texts("hello", nullptr), 0, 5},
        {"text length without a string", 12, texts(nullptr, nullptr), 3, 0},
        {"first position", 13, texts("lo", "hello, hello"), 0, 3},
        {"first position at the start", 13, texts("he", "hello"), 5, 0},
        {"first position not found", 13, texts("x", "hello"), 5, 0},
        {"last position", 14, texts("b", "abababa"), 0, 5},
        {"last position of an empty pattern", 14, texts("", "abcdef"), 0, 6},
        {"last position not found", 14, texts("x", "abcdef"), 3, 0},
        {"integer from text", 15, texts("42.9xyz", nullptr), 0, 42},
        {"number from text", 16, texts("-2.5e1", nullptr), 0, -25},
        {"number without a string", 16, texts(nullptr, nullptr), 3, 0},
        {"equal texts ignore case", 19, texts("Hello", "hELLO"), 0, 1},
        {"different texts", 19, texts("Hello", "Hell"), 1, 0},
        {"two texts without strings", 19, texts(nullptr, nullptr), 0, 1},
        {"one text without a string", 19, texts("a", nullptr), 1, 0},
        {"no texts", 19, none, 0, 1},
        {"overlapping occurrences", 24, texts("aa", "aaaa"), 0, 3},
        {"occurrences in an empty text", 24, texts("a", ""), 3, 0},
        {"occurrences without a text", 24, texts("a", nullptr), 3, 0},
        {"seeding", 23, [&](Kox_ValueOperator* op) { Values(op, {7}); }, 3, 0},
    };
    // A result of 0 can mean two things for the text searches: a pattern at the start and one not
    // found both give it. Occurrences may overlap, so "aa" is in "aaaa" at 0, 1 and 2, three
    // times.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kox_ValueOperator* op = Op(c.operation);
        ASSERT_NE(op, nullptr);
        c.link(op);
        op->SetFloat(c.start);
        EXPECT_NEAR(Evaluate(op), c.expected, 1e-5f);
    }
}

TEST_F(ValueOperatorTest, SeedingRestartsTheRandomSequence) {
    Kox_ValueOperator* op = Op(23);
    // The seed is cut to an integer: 1234.9 seeds with 1234, as the crt_srand call below confirms.
    Values(op, {1234.9f});
    Evaluate(op);
    // Drawn straight after the evaluation, because the generator is shared and another draw in
    // between would move the sequence on.
    const int first = crt_rand();
    crt_srand(1234);
    EXPECT_EQ(crt_rand(), first);
}

TEST_F(ValueOperatorTest, CountersContinueOncePerTreeCount) {
    Kox_ValueOperator* op = Op(9);
    Values(op, {0, 10, 4});
    // 4 and 8 are plain steps and 12 wraps to 2; then come 6 and 10, which is max and is kept, and
    // 14 wraps to 4.
    const float expected[] = {4, 8, 2, 6, 10, 4};
    for (float e : expected) {
        EXPECT_EQ(Evaluate(op), e);
        EXPECT_EQ(op->GetFloat(), e);  // the same tree count computes nothing
    }
}

TEST_F(ValueOperatorTest, TogglesWhileHeldAndOnRisingEdges) {
    Kox_ValueOperator* held = Op(18);
    Kox_ValueOperator* edge = Op(25);
    Kox_FloatChannel* button = Value(0);
    Link(held, button);
    Link(edge, button);
    // The held toggle flips at each evaluation while the input is pressed, so three frames at 1
    // give 1, 0, 1. The edge toggle flips when the input goes from released to pressed, so the
    // same frames leave it at 1. An input of 2 counts as pressed and 0.5 does not: the held toggle
    // stays 0 in the last step.
    const struct {
        float input;
        float held;
        float edge;
    } steps[] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {2, 0, 0}, {0.5f, 0, 0}};
    for (const auto& s : steps) {
        button->SetFloat(s.input);
        NextTreeCount();
        EXPECT_EQ(held->GetFloat(), s.held);
        EXPECT_EQ(edge->GetFloat(), s.edge);
    }
    // CallChannel flips the held toggle without any child.
    Kox_ValueOperator* alone = Op(18);
    alone->CallChannel();
    EXPECT_EQ(Evaluate(alone), 1.0f);
    alone->CallChannel();
    EXPECT_EQ(Evaluate(alone), 0.0f);
    // Without an input the edge toggle just reports its state.
    EXPECT_EQ(Evaluate(Op(25)), 0.0f);
}

// Counting again only when a text's time stamp moved.
TEST_F(ValueOperatorTest, OccurrencesAreCountedWhenATextChanges) {
    Kox_ValueOperator* op = Op(24);
    Kox_TextChannel* pattern = Text("ab");
    Kox_TextChannel* text = Text("abcab");
    Link(op, pattern);
    Link(op, text);
    EXPECT_EQ(Evaluate(op), 2.0f);
    op->SetFloat(7);  // kept while neither text changes
    EXPECT_EQ(Evaluate(op), 7.0f);
    text->SetText("ab ab ab");
    EXPECT_EQ(Evaluate(op), 3.0f);
    pattern->SetText("b a");
    EXPECT_EQ(Evaluate(op), 2.0f);

    // Unlinked for a frame (no count: 0) and linked again unchanged, the text is counted again.
    pattern->SetText("a");
    text->SetText("a b a");
    EXPECT_EQ(Evaluate(op), 2.0f);
    // Takes out the text at position 1; the channel itself stays alive and unchanged, so its time
    // stamp is the one already seen. If the operator compared stamps alone, it would keep the 0
    // after the text is linked again.
    op->RemoveChild(1);
    EXPECT_EQ(Evaluate(op), 0.0f);
    Link(op, text);
    ASSERT_EQ(op->GetChildFromLinkGuid(KOX_TEXT_CHANNEL_GUID, 1), text);
    EXPECT_EQ(Evaluate(op), 2.0f);
}

TEST_F(ValueOperatorTest, SpeedOfSeparationPerSecond) {
    devicetest::Clock clock(1000);
    DWORD now = 1000;
    Kox_ValueOperator* op = Op(7);
    Kox_MatrixChannel* a = Matrix(Translation(0, 0, 0));
    Kox_MatrixChannel* b = Matrix(Translation(3, 0, 0));
    Link(op, a);
    Link(op, b);
    auto frame = [&](DWORD ms) {
        now += ms;
        clock.SetTick(now);
        return Evaluate(op);
    };
    EXPECT_EQ(frame(0), 0.0f);  // first sample; the private clock's first step is 0
    b->SetMatrix(Translation(5, 0, 0));
    EXPECT_NEAR(frame(40), 50.0f, 1e-3f);  // 2 units in 0.04 s
    // Coming closer, from 5 to 4, gives a positive speed too: the size of the change counts, not
    // its sign.
    b->SetMatrix(Translation(4, 0, 0));
    EXPECT_NEAR(frame(80), 12.5f, 1e-4f);  // 1 unit in 0.08 s
    // Alone, the distance is from the origin.
    Kox_ValueOperator* single = Op(7);
    // The distance from the origin is 10, yet the first sample gives 0, as there is no earlier
    // distance to compare with.
    Kox_MatrixChannel* c = Matrix(Translation(0, 6, 8));
    Link(single, c);
    EXPECT_EQ(Evaluate(single), 0.0f);
    EXPECT_EQ(Evaluate(Op(7)), 0.0f);
}

TEST_F(ValueOperatorTest, FileSizeOfAPath) {
    tessark::test::TempDir dir;
    const std::string path = dir.Write("data.bin", std::string(1234, 'x'));
    Kox_ValueOperator* op = Op(20);
    Kox_TextChannel* name = Text(path.c_str());
    Link(op, name);
    EXPECT_EQ(Evaluate(op), 1234.0f);
    name->SetText((path + ".missing").c_str());
    EXPECT_EQ(Evaluate(op), 0.0f);
    name->SetText(nullptr);
    EXPECT_EQ(Evaluate(op), 0.0f);

    // Only regular files have a size here, and nothing else is waited on: a FIFO with no writer
    // and a directory give 0.
    const std::string fifo = dir.File("pipe");
    // Opening a FIFO for reading normally blocks until a writer opens it, and this one has none.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& other : {fifo, dir.Path()}) {
        name->SetText(other.c_str());
        // Evaluated on another thread, so that a blocked open shows up as a timeout and doesn't
        // hang the test. Until get returns, this thread leaves the operator alone.
        std::future<float> size = std::async(std::launch::async, [&] { return Evaluate(op); });
        const bool answered = size.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // Without O_NONBLOCK this open could itself wait for a reader. With it, a waiting reader
        // is released, and if there is none the open fails and close(-1) just returns an error. A
        // reader left blocked would keep get below waiting for good.
        if (!answered) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // let the reader go
        EXPECT_TRUE(answered) << other;
        EXPECT_EQ(size.get(), 0.0f) << other;
    }
}

TEST_F(ValueOperatorTest, DistanceToTheCamera) {
    const D3DXMATRIX view = Translation(0, 0, 10);  // a camera at z = -10
    device_->SetTransform(D3DTS_VIEW, &view);
    Kox_ValueOperator* op = Op(22);
    EXPECT_EQ(Evaluate(op), 0.0f);
    // From the camera at (0, 0, -10) to (0, 3, -6) is (0, 3, 4), of length 5.
    Link(op, Matrix(Translation(0, 3, -6)));
    EXPECT_NEAR(Evaluate(op), 5.0f, 1e-5f);
}

// Visibility of a linked object against the current view, with the device's world transform
// left as it was.
TEST_F(ValueOperatorTest, ObjectVisibility) {
    auto* object = New<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID);
    ASSERT_NE(object, nullptr);
    object->SetUseFullObjectCulling(true);
    Kox_MatrixChannel* place = Matrix(Translation(0, 0, 5));
    ASSERT_EQ(object->SetChild(place, 0, 0), 0);
    dg_->SetProjectionMatrix(0.4f, 4000.0f, 2.0f, 1.0f);
    // A world transform unlike the object's place, so one left behind by the visibility check
    // would be noticed.
    const D3DXMATRIX world = Translation(7, 7, 7);
    device_->SetTransform(D3DTS_WORLD, &world);
    Kox_ValueOperator* op = Op(17);
    EXPECT_EQ(Evaluate(op), 0.0f);
    Link(op, Value(1));
    Link(op, object);
    EXPECT_EQ(Evaluate(op), 1.0f);
    // Moved behind the viewer through the matrix channel, with no new link; the next evaluation
    // has to read the place again.
    place->SetMatrix(Translation(0, 0, -5));
    EXPECT_EQ(Evaluate(op), 0.0f);
    D3DMATRIX after;
    ASSERT_EQ(device_->GetTransform(D3DTS_WORLD, &after), D3D_OK);
    EXPECT_TRUE(Near(after, world));
}

TEST_F(ValueOperatorTest, ValuePublishedUnderAGroupPath) {
    Kox_ValueOperator* op = Op(21);
    EXPECT_EQ(Evaluate(op), 0.0f);
    Link(op, Value(3));  // not a public call
    EXPECT_EQ(Evaluate(op), 0.0f);

    // A public call's group file, completed against the caller's own group file, names the
    // unique value.
    Zor_ChannelGroup* group = engine_->CreateNewGroup("Caller", false, -1);
    ASSERT_NE(group, nullptr);
    group->SetChannelGroupFileName("C:\\project\\main.cgr");
    auto* caller = static_cast<Kox_ValueOperator*>(
        engine_->InitChannelFromType(KOX_VALUEOPERATOR_GUID, nullptr, false));
    ASSERT_NE(caller, nullptr);
    ASSERT_GE(group->AddChannel(caller), 0);
    caller->SetOperationType(21);
    Zor_Channel* call = New<Zor_Channel>(KOX_FLOAT_CHANNEL_GUID);
    call->SetChannelInterfaceType(KOX_PUBLICCALL);
    PublicCallInfo info = channelInternal.GetPublicCallInfo(call);
    std::strcpy(info.groupFile, "levels\\values.cgr");
    ASSERT_TRUE(channelInternal.SetPublicCallInfo(call, info));
    Link(caller, call);
    FilePathFind paths;
    paths.SetSourcePath("C:\\project\\main.cgr");
    // Builds the same complete path as the operator is expected to, since the unique channel is
    // looked up by type and this text; with a differing spelling the operator would not find the
    // 4.5 set below.
    const std::string path = paths.GetCompleteFilePath("levels\\values.cgr");
    auto* published =
        static_cast<Kox_FloatChannel*>(engine_->GetUniqueChannel(KOX_FLOAT_CHANNEL_GUID, path.c_str()));
    ASSERT_NE(published, nullptr);
    published->SetFloat(4.5f);
    EXPECT_EQ(Evaluate(caller), 4.5f);
    engine_->DeleteChannelGroup(group->GetGroupIndex());
}

TEST_F(ValueOperatorTest, StateIsStoredWhenAsked) {
    Kox_ValueOperator* op = Op(9);
    op->SetFloat(6.5f);
    op->CallChannel();
    std::string bytes = Saved(op);
    EXPECT_NE(bytes.find("VEOT"), std::string::npos);
    EXPECT_EQ(bytes.find("VEFF"), std::string::npos);
    EXPECT_EQ(bytes.find("VECF"), std::string::npos);
    auto* plain = Loaded<Kox_ValueOperator>(KOX_VALUEOPERATOR_GUID, bytes);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetOperationType(), 9);
    EXPECT_FALSE(plain->GetStoreCurrentValue());

    Kox_ValueOperator* toggle = Op(18);
    toggle->CallChannel();  // toggle state 1
    // 6.5 differs from the toggle state 1, so the 1 read from the copy below can't be the stored
    // current value.
    toggle->SetFloat(6.5f);
    toggle->SetStoreCurrentValue(true);
    bytes = Saved(toggle);
    auto* copy = Loaded<Kox_ValueOperator>(KOX_VALUEOPERATOR_GUID, bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetStoreCurrentValue());
    EXPECT_EQ(copy->GetOperationType(), 18);
    copy->SetOperationType(25);  // reports the toggle state without an input
    EXPECT_EQ(Evaluate(copy), 1.0f);

    // A counter continues where the stored one was.
    Kox_ValueOperator* counter = Op(26);
    counter->SetFloat(8);
    counter->SetStoreCurrentValue(true);
    auto* resumed = Loaded<Kox_ValueOperator>(KOX_VALUEOPERATOR_GUID, Saved(counter));
    ASSERT_NE(resumed, nullptr);
    // The count goes on from the stored 8: 8 + 3 = 11 wraps to 1 in the range of 10. From 0 it
    // would be 3.
    Values(resumed, {0, 10, 3});
    EXPECT_EQ(Evaluate(resumed), 1.0f);

    // Loading a file without "VEFF" clears the flag.
    resumed->SetStoreCurrentValue(true);
    ZorChunkReader reader(engine_);
    std::string plainBytes = Saved(plain);
    reader.SetBuffer(plainBytes.data(), (int)plainBytes.size(), true);
    // Loading into an operator already in use replaces its settings: the number goes from 26 to 9,
    // and the flag set above is off again.
    EXPECT_TRUE(resumed->LoadChannel(reader, group_));
    EXPECT_FALSE(resumed->GetStoreCurrentValue());
    EXPECT_EQ(resumed->GetOperationType(), 9);
}

}  // namespace
