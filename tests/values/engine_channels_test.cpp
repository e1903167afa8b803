// The value, time and manager channels as other plug-ins get them: created by type or fetched as
// unique channels through a real engine from the plug-in files of the build's installation.
#include "values_test_support.h"

#include <tessark_test_support.h>

#include <ChannelList.h>
#include <EngineInterface.h>
#include <Zor_ChannelGroup.h>
#include <values/Kox_DX8_LightManagerChannel.h>
#include <values/Kox_FrameGateChannel.h>
#include <values/Kox_LightInstanceInterface.h>
#include <values/Kox_TimeStepChannel.h>
#include <values/Kox_TimersChannel.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

using tessark::test::FakeClock;
using values_test::Record;

namespace {

struct Expected {
    const char* name;
    GUID type;
    GUID baseType;
};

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

std::string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  (unsigned)g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

class EngineChannels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A private installation: the build's plug-ins and libraries, its own "channel.lst".
        installDir = new tessark::test::TempDir;
        for (const char* part : {"channels", "lib", "3rd"})
            ASSERT_EQ(symlink((std::string(VALUES_INSTALL_DIR) + "/" + part).c_str(),
                              installDir->File(part).c_str()), 0);
        const char* install = installDir->Path().c_str();
        engine = new EngineInterface;
        EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
        ext->SetInstallDir(install);
        ext->InitEngine(nullptr, "Tessark Test");
        // Listed by hand as well, in case the installation has no directory lister.
        for (const Expected& e : kTypes) {
            std::string path = std::string(install) + "\\channels\\" + GuidText(e.type) + ".dll";
            ext->GetChannelList()->AddItemFromFile(path.data());
        }
    }
    static void TearDownTestSuite() {
        engine->GetEngineInterfaceExt()->Release();
        delete engine;
        engine = nullptr;
        delete installDir;
        installDir = nullptr;
    }
    void NextTreeCount() { engine->GetEngineInterfaceExt()->IncreaseTreeCount(); }

    static tessark::test::TempDir* installDir;
    static EngineInterface* engine;
};
tessark::test::TempDir* EngineChannels::installDir = nullptr;
EngineInterface* EngineChannels::engine = nullptr;

TEST_F(EngineChannels, EveryTypeIsCreatedByItsGuidWithItsRecord) {
    for (const Expected& e : kTypes) {
        SCOPED_TRACE(e.name);
        Zor_Channel* channel = engine->InitChannelFromType(e.type, nullptr, false);
        ASSERT_NE(channel, nullptr);
        ChannelType t = channel->GetChannelType();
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
        int before = ext->GetUniqueChannelCount();
        Zor_Channel* first = engine->GetUniqueChannel(type, nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(engine->GetUniqueChannel(type, nullptr), first);
        EXPECT_LE(ext->GetUniqueChannelCount(), before + 1);
    }
    Zor_Channel* timers = engine->GetUniqueChannel(KOX_TIMERS_CHANNEL_GUID, "Unique Timers");
    ASSERT_NE(timers, nullptr);
    EXPECT_EQ(engine->GetUniqueChannel(KOX_TIMERS_CHANNEL_GUID, "Unique Timers"), timers);
    EXPECT_STREQ(timers->GetChannelName(), "Unique Timers");
}

// Everything read within one tree count sees one clock sample.
TEST_F(EngineChannels, TimeChannelsSampleTheClockOncePerTreeCount) {
    FakeClock clock(100000);
    auto* timers = static_cast<Kox_TimersChannel*>(
        engine->GetUniqueChannel(KOX_TIMERS_CHANNEL_GUID, "Unique Timers"));
    auto* step = static_cast<Kox_TimeStepChannel*>(
        engine->InitChannelFromType(KOX_TIMESTEP_CHANNEL_GUID, nullptr, false));
    auto* gate = static_cast<Kox_FrameGateChannel*>(
        engine->GetUniqueChannel(KOX_FRAMEGATE_CHANNEL_GUID, nullptr));
    ASSERT_NE(timers, nullptr);
    ASSERT_NE(step, nullptr);
    ASSERT_NE(gate, nullptr);
    gate->SetUpdateRate(25.0f);  // every 40 ms

    NextTreeCount();
    timers->ResetTimer(3);
    step->GetTimeStep();
    EXPECT_EQ(gate->GetIfFrameUpdate(), 1);
    clock.Advance(80);
    EXPECT_EQ(timers->GetTimer(3), 0.0f);
    EXPECT_EQ(step->GetTimeStep(), 0.0f);
    EXPECT_EQ(gate->GetIfFrameUpdate(), 1);

    NextTreeCount();
    EXPECT_FLOAT_EQ(timers->GetTimer(3), 2.0f);
    EXPECT_FLOAT_EQ(step->GetTimeStep(), 2.0f);
    EXPECT_FLOAT_EQ(step->GetTimeStep(), 2.0f);
    EXPECT_EQ(gate->GetIfFrameUpdate(), 1);
    clock.Advance(20);
    NextTreeCount();
    EXPECT_FLOAT_EQ(step->GetTimeStep(), 0.5f);
    EXPECT_EQ(gate->GetIfFrameUpdate(), 0);
    gate->SetUpdateRate(0.0f);
    delete step;
}

class GroupedLight : public Kox_LightInstanceInterface {
public:
    GroupedLight() {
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
    manager->DisableAllLights();
    Zor_ChannelGroup* group = engine->CreateNewGroup("Lights", false, -1);
    ASSERT_NE(group, nullptr);
    ASSERT_GE(group->GetGroupIndex(), 0);

    auto* doomed = new GroupedLight;
    int index = group->AddChannel(doomed);
    ASSERT_GE(index, 0);
    manager->EnableLight(doomed);
    EXPECT_EQ(doomed->id, 0);
    EXPECT_EQ(manager->GetEnabledLightCount(), 1);
    ASSERT_TRUE(group->RemoveChannel(index));  // deletes the light

    GroupedLight other;
    manager->EnableLight(&other);
    EXPECT_EQ(other.id, 0);
    EXPECT_EQ(manager->GetEnabledLightCount(), 1);
    manager->DisableLight(&other);
    engine->DeleteChannelGroup(group->GetGroupIndex());
}

}  // namespace
