// The value, time and manager channels as other plug-ins get them: created by type or fetched as
// unique channels through a real engine from the plug-in files of the build's installation.
#include "ValuesFixture.h"

#include "PluginEngine.h"
#include "channel_test_helpers.h"

#include <ChannelList.h>
#include <DebugMessage.h>
#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <values/Kox_BufferChannel.h>
#include <values/Kox_DX8_MaterialChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_ProjectionParameterChannel.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_VectorChannel.h>
#include <values/Kox_DX8_LightManagerChannel.h>
#include <values/Kox_FrameGateChannel.h>
#include <values/Kox_LightInstanceInterface.h>
#include <values/Kox_TimeStepChannel.h>
#include <values/Kox_TimersChannel.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using tessark::test::FakeClock;
using values_test::Record;
using values_test::Typed;

namespace {

// Checks the channels as a client plug-in would get them, from an engine that has loaded the real
// plug-in files. The rows of kTypes choose which types that engine is asked for and what record
// each created channel must report. One engine, its unique channels and its message list serve the
// whole suite, so a test first sets any shared state it relies on. Values are tested by saving a
// channel to memory and loading the bytes into a fresh one, with its own chunks either whole or of
// the wrong length.
struct Expected {
    const char* name;
    GUID type;
    GUID baseType;
};

// A row added here is both requested from the plug-ins and checked by the record test. The base
// type equals the type except for Projection Parameter.
const Expected kTypes[] = {
    {"Matrix", KOX_MATRIX_CHANNEL_GUID, KOX_MATRIX_CHANNEL_GUID},
    {"Value", KOX_FLOAT_CHANNEL_GUID, KOX_FLOAT_CHANNEL_GUID},
    {"Value Vector", KOX_VECTOR_CHANNEL_GUID, KOX_VECTOR_CHANNEL_GUID},
    {"Text", KOX_TEXT_CHANNEL_GUID, KOX_TEXT_CHANNEL_GUID},
    {"DX8 Material", KOX_MATERIAL_CHANNEL_GUID, KOX_MATERIAL_CHANNEL_GUID},
    {"DX8 ShaderInfo", KOX_SHADERINFO_CHANNEL_GUID, KOX_SHADERINFO_CHANNEL_GUID},
    {"Texture Manager", KOX_TEXTUREMANAGER_CHANNEL_GUID, KOX_TEXTUREMANAGER_CHANNEL_GUID},
    {"Buffer", KOX_BUFFER_CHANNEL_GUID, KOX_BUFFER_CHANNEL_GUID},
    {"DX8 Light Manager", KOX_LIGHTMANAGER_CHANNEL_GUID, KOX_LIGHTMANAGER_CHANNEL_GUID},
    // Stands in for a matrix, so a camera's matrix link accepts it.
    {"Projection Parameter", KOX_PROJECTIONPARAMETER_CHANNEL_GUID, KOX_MATRIX_CHANNEL_GUID},
    {"Time Step", KOX_TIMESTEP_CHANNEL_GUID, KOX_TIMESTEP_CHANNEL_GUID},
    {"Timers", KOX_TIMERS_CHANNEL_GUID, KOX_TIMERS_CHANNEL_GUID},
    {"Frame Gate", KOX_FRAMEGATE_CHANNEL_GUID, KOX_FRAMEGATE_CHANNEL_GUID},
};

using tessark::test::RecordedMessages;

// The members are static because the suite hooks are static and run once, before the first test
// and after the last. Channels a test creates itself must be deleted by that test, while unique
// channels stay with the engine.
class EngineChannels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<GUID> types;
        for (const Expected& e : kTypes) types.push_back(e.type);
        plugins = new tessark::test::PluginEngine(types);
        // Both pointers are borrowed from the PluginEngine object; only `plugins` is ever deleted.
        engine = plugins->engine;
        messages = &plugins->messages;
    }
    static void TearDownTestSuite() {
        delete plugins;
        // `messages` points inside the object just deleted, so the borrowed pointers are cleared
        // together with it.
        plugins = nullptr;
        engine = nullptr;
        messages = nullptr;
    }
    // The time channels take a new clock sample only when the tree count changes, so moving the
    // fake clock is not enough without this call.
    void NextTreeCount() { engine->GetEngineInterfaceExt()->IncreaseTreeCount(); }

    // Saves `source` into memory and loads the bytes into a new channel of `type` in `group`.
    static Zor_Channel* Reload(Zor_Channel* source, const GUID& type, Zor_ChannelGroup* group) {
        // The checks here are EXPECT and not ASSERT, because a gtest ASSERT can only be used in a
        // function returning void. After a failure the function therefore carries on and may
        // return null, which the caller has to test for.
        const std::string bytes = tessark::test::SaveToMemory(engine, source);
        EXPECT_FALSE(bytes.empty());
        Zor_Channel* copy = engine->InitChannelFromType(type, nullptr, false);
        EXPECT_NE(copy, nullptr);
        if (copy) {
            // A failed load still hands the copy back, so the caller deletes it in either case.
            EXPECT_TRUE(tessark::test::LoadFromMemory(engine, copy, bytes, group));
        }
        return copy;
    }

    static tessark::test::PluginEngine* plugins;
    static EngineInterface* engine;
    static RecordedMessages* messages;
};
RecordedMessages* EngineChannels::messages = nullptr;
tessark::test::PluginEngine* EngineChannels::plugins = nullptr;
EngineInterface* EngineChannels::engine = nullptr;

TEST_F(EngineChannels, EveryTypeIsCreatedByItsGuidWithItsRecord) {
    for (const Expected& e : kTypes) {
        SCOPED_TRACE(e.name);
        Zor_Channel* channel = engine->InitChannelFromType(e.type, nullptr, false);
        // A type that cannot be created ends the whole test, so the rows after it are not checked
        // in that run.
        ASSERT_NE(channel, nullptr);
        ChannelType t = channel->GetChannelType();
        // Compares the characters, since the name in the record and the one in the table need not
        // be the same pointer.
        EXPECT_STREQ(t.name, e.name);
        EXPECT_TRUE(t.type == e.type);
        EXPECT_TRUE(t.baseType == e.baseType);
        EXPECT_EQ(t.mainVersion, 1);
        EXPECT_EQ(t.interfaceVersion, 50);
        EXPECT_EQ(t.channelVersion, 1);
        EXPECT_EQ(t.typeFlag, 0);
        EXPECT_EQ(t.reservedFlag, 0);
        delete channel;
    }
}

// Managers fetched as unique channels come back the same, and fetching one creates nothing else
// (the device channel is fetched only when a device is needed).
TEST_F(EngineChannels, UniqueChannelsAreSharedAndCheap) {
    EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
    for (GUID type : {KOX_LIGHTMANAGER_CHANNEL_GUID, KOX_TEXTUREMANAGER_CHANNEL_GUID,
                      KOX_FRAMEGATE_CHANNEL_GUID}) {
        // Taken before the first fetch, as the baseline for what that fetch may add.
        int before = ext->GetUniqueChannelCount();
        Zor_Channel* first = engine->GetUniqueChannel(type, nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(engine->GetUniqueChannel(type, nullptr), first);
        // At most one more, and not exactly one: an earlier test on the shared engine may already
        // have created the channel, and then the count stays as it was. A manager that pulled in a
        // second unique channel would give before + 2 and fail.
        EXPECT_LE(ext->GetUniqueChannelCount(), before + 1);
    }
    // This unique channel is asked for with a name as well as a type, and the same pair must lead
    // back to the same channel. The clock test below uses the same pair.
    Zor_Channel* timers = engine->GetUniqueChannel(KOX_TIMERS_CHANNEL_GUID, "Unique Timers");
    ASSERT_NE(timers, nullptr);
    EXPECT_EQ(engine->GetUniqueChannel(KOX_TIMERS_CHANNEL_GUID, "Unique Timers"), timers);
    EXPECT_STREQ(timers->GetChannelName(), "Unique Timers");
}

// Everything read within one tree count sees one clock sample.
TEST_F(EngineChannels, TimeChannelsSampleTheClockOncePerTreeCount) {
    // Time only moves through clock.Advance, so the values expected below are exact and do not
    // depend on how fast the test runs.
    FakeClock clock(100000);
    auto* timers = static_cast<Kox_TimersChannel*>(
        engine->GetUniqueChannel(KOX_TIMERS_CHANNEL_GUID, "Unique Timers"));
    // Created for this test alone and deleted at its end, unlike the timers and the gate, which
    // are unique channels of the engine.
    auto* step = static_cast<Kox_TimeStepChannel*>(
        engine->InitChannelFromType(KOX_TIMESTEP_CHANNEL_GUID, nullptr, false));
    auto* gate = static_cast<Kox_FrameGateChannel*>(
        engine->GetUniqueChannel(KOX_FRAMEGATE_CHANNEL_GUID, nullptr));
    ASSERT_NE(timers, nullptr);
    ASSERT_NE(step, nullptr);
    ASSERT_NE(gate, nullptr);
    // 1000 ms / 25 = 40 ms between updates.
    gate->SetUpdateRate(25.0f);  // every 40 ms

    // Starts a fresh count, so that the three channels take their first sample at clock value
    // 100000.
    NextTreeCount();
    timers->ResetTimer(3);
    // The result is ignored: the call only fixes the starting point from which the next step is
    // measured.
    step->GetTimeStep();
    EXPECT_EQ(gate->GetIfFrameUpdate(), 1);
    clock.Advance(80);
    // The clock has moved by 80 but the tree count has not, so all three must still answer from
    // the first sample. A channel reading the clock directly would give 2.0 here.
    EXPECT_EQ(timers->GetTimer(3), 0.0f);
    EXPECT_EQ(step->GetTimeStep(), 0.0f);
    EXPECT_EQ(gate->GetIfFrameUpdate(), 1);

    NextTreeCount();
    // The new count samples 100080. Both channels express time in units of 40 ms, so 80 / 40 =
    // 2.0.
    EXPECT_FLOAT_EQ(timers->GetTimer(3), 2.0f);
    EXPECT_FLOAT_EQ(step->GetTimeStep(), 2.0f);
    // A second read in the same count repeats the step; measuring again from the previous call
    // would give 0.
    EXPECT_FLOAT_EQ(step->GetTimeStep(), 2.0f);
    EXPECT_EQ(gate->GetIfFrameUpdate(), 1);
    clock.Advance(20);
    NextTreeCount();
    // The step covers only the time since the last count: 20 / 40 = 0.5.
    EXPECT_FLOAT_EQ(step->GetTimeStep(), 0.5f);
    // Only 20 of the 40 ms have passed since the last update, so the gate stays closed.
    EXPECT_EQ(gate->GetIfFrameUpdate(), 0);
    // The gate outlives this test in the shared engine, so the rate of 25 is not left set on it.
    gate->SetUpdateRate(0.0f);
    delete step;
}

// Fills the matrix row by row with 0.5 to 15.5; for i = 6, element [1][2] becomes 6.5. All values
// differ, so a swapped or transposed element shows, and each is exact in a float, so it can be
// compared with EXPECT_EQ.
D3DXMATRIX Numbered() {
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = 0.5f + (float)i;
    return m;
}

// What a value channel holds comes back from its chunks; each case sets the source and checks
// the reloaded copy.
TEST_F(EngineChannels, ValuesSurviveSavingAndLoading) {
    Zor_ChannelGroup* group = engine->CreateNewGroup("Saved values", false, -1);
    ASSERT_NE(group, nullptr);
    // `set` and `check` are plain function pointers, which the lambdas convert to only because
    // they capture nothing. A case therefore cannot carry state from one to the other except
    // through the channel.
    struct Case {
        const char* name;
        GUID type;
        void (*set)(Zor_Channel*);
        void (*check)(Zor_Channel*);
    };
    const Case cases[] = {
        {"matrix", KOX_MATRIX_CHANNEL_GUID,
         [](Zor_Channel* c) { static_cast<Kox_MatrixChannel*>(c)->SetMatrix(Numbered()); },
         [](Zor_Channel* c) {
             D3DXMATRIX m = static_cast<Kox_MatrixChannel*>(c)->GetMatrix();
             for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i / 4][i % 4], 0.5f + (float)i);
         }},
        {"float", KOX_FLOAT_CHANNEL_GUID,
         [](Zor_Channel* c) {
             auto* f = static_cast<Kox_FloatChannel*>(c);
             f->SetFloat(-3.25f);
             f->SetDefaultFloat(8.0f);
         },
         [](Zor_Channel* c) {
             auto* f = static_cast<Kox_FloatChannel*>(c);
             // The default of 8 is stored beside the current value and must not replace it while
             // the setting is off.
             EXPECT_EQ(f->GetFloat(), -3.25f);
             EXPECT_EQ(f->GetDefaultFloat(), 8.0f);
             EXPECT_FALSE(f->GetDefaultFloatSetting());
         }},
        {"float starting from its default", KOX_FLOAT_CHANNEL_GUID,
         [](Zor_Channel* c) {
             auto* f = static_cast<Kox_FloatChannel*>(c);
             f->SetFloat(-3.25f);
             f->SetDefaultFloat(8.0f);
             // With the setting on, the loaded copy starts from 8.0 although -3.25 was the current
             // value when it was saved.
             f->SetDefaultFloatSetting(true);
         },
         [](Zor_Channel* c) { EXPECT_EQ(static_cast<Kox_FloatChannel*>(c)->GetFloat(), 8.0f); }},
        {"vector", KOX_VECTOR_CHANNEL_GUID,
         [](Zor_Channel* c) { static_cast<Kox_VectorChannel*>(c)->SetVector(D3DXVECTOR3(1, -2, 3)); },
         [](Zor_Channel* c) {
             D3DXVECTOR3 v = static_cast<Kox_VectorChannel*>(c)->GetVector();
             EXPECT_EQ(v.x, 1.0f);
             EXPECT_EQ(v.y, -2.0f);
             EXPECT_EQ(v.z, 3.0f);
         }},
        {"text", KOX_TEXT_CHANNEL_GUID,
         [](Zor_Channel* c) { static_cast<Kox_TextChannel*>(c)->SetText("Hello, world"); },
         [](Zor_Channel* c) { EXPECT_STREQ(static_cast<Kox_TextChannel*>(c)->GetText(), "Hello, world"); }},
        {"text without text", KOX_TEXT_CHANNEL_GUID, [](Zor_Channel*) {},
         [](Zor_Channel* c) { EXPECT_EQ(static_cast<Kox_TextChannel*>(c)->GetText(), nullptr); }},
        {"buffer", KOX_BUFFER_CHANNEL_GUID,
         [](Zor_Channel* c) { static_cast<Kox_BufferChannel*>(c)->SetBuffer("\x01\x00\xff\x7f", 4); },
         [](Zor_Channel* c) {
             auto* b = static_cast<Kox_BufferChannel*>(c);
             // Fatal on purpose: the next line reads four bytes, which a shorter buffer would not
             // have. It leaves only this lambda, so the loop below still deletes both channels.
             ASSERT_EQ(b->GetBufferSize(), 4);
             // The length is passed explicitly because the second byte is zero; a string built
             // without it would end after one byte.
             EXPECT_EQ(std::string((const char*)b->GetBuffer(), 4), std::string("\x01\x00\xff\x7f", 4));
         }},
        {"material", KOX_MATERIAL_CHANNEL_GUID,
         [](Zor_Channel* c) {
             auto* m = static_cast<Kox_DX8_MaterialChannel*>(c);
             // Each number gets its own value, for example 1.0 for number 4, so two that trade
             // places while saving are noticed.
             for (int i = 0; i < Kox_DX8_MaterialChannel::materialValueCount; ++i)
                 m->SetMaterialValue(0.25f * (float)i, i);
         },
         [](Zor_Channel* c) {
             auto* m = static_cast<Kox_DX8_MaterialChannel*>(c);
             for (int i = 0; i < Kox_DX8_MaterialChannel::materialValueCount; ++i) {
                 if (i == 10) continue;  // unused number
                 EXPECT_EQ(m->GetMaterialValue(i), 0.25f * (float)i) << i;
             }
         }},
        {"projection", KOX_PROJECTIONPARAMETER_CHANNEL_GUID,
         [](Zor_Channel* c) {
             auto* p = static_cast<Kox_ProjectionParameterChannel*>(c);
             p->SetNearPlane(1.0f);
             p->SetFarPlane(100.0f);
             p->SetZoomFactor(2.0f);
             p->SetProjectionFactor(3.0f);
         },
         [](Zor_Channel* c) {
             auto* p = static_cast<Kox_ProjectionParameterChannel*>(c);
             EXPECT_EQ(p->GetNearPlane(), 1.0f);
             EXPECT_EQ(p->GetFarPlane(), 100.0f);
             EXPECT_EQ(p->GetZoomFactor(), 2.0f);
             EXPECT_EQ(p->GetProjectionFactor(), 3.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zor_Channel* source = engine->InitChannelFromType(c.type, nullptr, false);
        ASSERT_NE(source, nullptr);
        c.set(source);
        // The source stays untouched; what is checked is a second channel that has seen nothing
        // but the saved bytes.
        Zor_Channel* copy = Reload(source, c.type, group);
        if (copy) {
            c.check(copy);
        }
        delete copy;
        delete source;
    }
    // The group was passed to every load, so it goes last, after the channels loaded with it have
    // been deleted.
    engine->DeleteChannelGroup(group->GetGroupIndex());
}

// A stored block of the wrong size is reported and changes nothing.
TEST_F(EngineChannels, AValueBlockOfTheWrongSizeIsRefused) {
    Zor_ChannelGroup* group = engine->CreateNewGroup("Bad values", false, -1);
    ASSERT_NE(group, nullptr);
    // A bare base channel supplies the ordinary leading part of a saved channel, to which the test
    // can append a chunk of its own. It was not created by the engine, so its engine pointer is
    // set by hand.
    Typed<Zor_Channel> plain(Record("Plain", zeroGuid, zeroGuid));
    plain.engine = engine;
    ZorFileSaver saver(engine);
    saver.OpenMemory();
    ASSERT_TRUE(plain.SaveChannel(saver));
    // Three floats are 12 bytes, while the sixteen of a matrix take 64.
    const float part[3] = {5, 6, 7};
    saver.SaveChunk("MXVA", part, sizeof part);
    saver.CloseMemory();
    std::string bytes(saver.GetBuffer(), saver.GetBufferSize());
    ZorChunkReader reader(engine);
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);

    auto* matrix = static_cast<Kox_MatrixChannel*>(
        engine->InitChannelFromType(KOX_MATRIX_CHANNEL_GUID, nullptr, false));
    ASSERT_NE(matrix, nullptr);
    // The list is shared by the suite, and an older message with the same words would satisfy the
    // check below.
    messages->texts.clear();
    // Loading as a whole still succeeds; the refusal shows only in the message and in the
    // unchanged value.
    EXPECT_TRUE(matrix->LoadChannel(reader, group));
    EXPECT_TRUE(messages->Contains("wrong size"));
    // The matrix must still be the identity it started with. Copying the short block anyway would
    // put 5, 6, 7 into the first row.
    D3DXMATRIX m = matrix->GetMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    delete matrix;
    engine->DeleteChannelGroup(group->GetGroupIndex());
}

// A minimal light that can be handed over to a channel group. It remembers the index the manager
// assigns, and the empty overrides fill the slots this test has no interest in.
class GroupedLight : public Kox_LightInstanceInterface {
public:
    GroupedLight() {
        // The record set up by the base class is freed and replaced by one carrying the light
        // GUID, so that the channel presents itself as a light.
        delete typeCache;
        typeCache = new ChannelType(
            Record("DX8 Light", KOX_LIGHTINSTANCE_CHANNEL_GUID, KOX_LIGHTINSTANCE_CHANNEL_GUID));
    }
    void LightSlot12() override {}
    void LightSlot13() override {}
    void LightSlot14() override {}
    void LightSlot15() override {}
    void LightSlot16() override {}
    void LightSlot17() override {}
    void LightSlot18() override {}
    void LightSlot19() override {}
    void SetLightID(int value) override { id = value; }
    int GetLightID() override { return id; }
    D3DLIGHT8 GetLightInfo() override { return D3DLIGHT8{}; }
    int id = -1;
};

// A light removed from its group while switched on is never called again, and its index is
// given back once the manager sees it is gone.
TEST_F(EngineChannels, LightManagerReclaimsTheIndexOfARemovedLight) {
    auto* manager = static_cast<Kox_DX8_LightManagerChannel*>(
        engine->GetUniqueChannel(KOX_LIGHTMANAGER_CHANNEL_GUID, nullptr));
    ASSERT_NE(manager, nullptr);
    // The manager is shared with the other tests, so it is emptied first; otherwise index 0
    // expected below might be taken.
    manager->DisableAllLights();
    Zor_ChannelGroup* group = engine->CreateNewGroup("Lights", false, -1);
    ASSERT_NE(group, nullptr);
    ASSERT_GE(group->GetGroupIndex(), 0);

    auto* doomed = new GroupedLight;
    // The group owns the light from here on, which is why it is made with new and never deleted by
    // the test.
    int index = group->AddChannel(doomed);
    ASSERT_GE(index, 0);
    manager->EnableLight(doomed);
    EXPECT_EQ(doomed->id, 0);
    EXPECT_EQ(manager->GetEnabledLightCount(), 1);
    // From here `doomed` dangles, and nobody has called DisableLight for it; the manager has to
    // find out by itself.
    ASSERT_TRUE(group->RemoveChannel(index));  // deletes the light

    GroupedLight other;
    manager->EnableLight(&other);
    // Index 0 shows that the entry of the removed light was given back. Had it been kept, this
    // light would get 1 and the count would be 2.
    EXPECT_EQ(other.id, 0);
    EXPECT_EQ(manager->GetEnabledLightCount(), 1);
    // `other` lives on the stack while the manager lives on in the engine, so it is switched off
    // before it goes out of scope.
    manager->DisableLight(&other);
    engine->DeleteChannelGroup(group->GetGroupIndex());
}

}  // namespace
