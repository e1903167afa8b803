// The light instance: its record from children and fallback values, its placement, and its
// switching through the light manager onto the device.
#include "SceneFixture.h"

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <values/Kox_DX8_LightManagerChannel.h>
#include <values/Kox_LightInstanceInterface.h>

#include <cstdlib>

using namespace scenetest;

namespace {

class LightTest : public SceneTest {
protected:
    Kox_DX8_LightInstanceChannel* NewLight() {
        return New<Kox_DX8_LightInstanceChannel>(KOX_DX8_LIGHTINSTANCE_GUID);
    }
    const tessark::d3d8test::StateSnapshot::Light* DeviceLight(const tessark::d3d8test::StateSnapshot& s,
                                                                DWORD index) {
        for (const auto& light : s.lights)
            if (light.index == index) return &light;
        return nullptr;
    }
    // The running count at the end of a debug text slot.
    int CountIn(int slot, const char* prefix) {
        const std::string text = engine_->GetEngineInterfaceExt()->GetDebug(slot);
        EXPECT_EQ(text.compare(0, std::strlen(prefix), prefix), 0) << text;
        return std::atoi(text.c_str() + std::strlen(prefix));
    }
};

TEST_F(LightTest, LightWithoutChildrenIsAWhiteDirectionalLightAlongZ) {
    Kox_DX8_LightInstanceChannel* light = NewLight();
    ASSERT_NE(light, nullptr);
    const D3DLIGHT8 l = light->GetLightInfo();
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(l.Position.x, 0.0f);
    EXPECT_EQ(l.Position.z, 0.0f);
    EXPECT_EQ(l.Direction.x, 0.0f);
    EXPECT_EQ(l.Direction.z, 1.0f);
    EXPECT_EQ(l.Range, 10000.0f);
    EXPECT_EQ(l.Falloff, 1.0f);
    EXPECT_EQ(l.Theta, 1.0f);
    EXPECT_EQ(l.Phi, 2.0f);
    EXPECT_EQ(l.Attenuation0, 1.0f);
    EXPECT_EQ(l.Attenuation1, 0.0f);
    EXPECT_EQ(l.Attenuation2, 0.0f);
    EXPECT_EQ(l.Diffuse.r, 1.0f);
    EXPECT_EQ(l.Diffuse.b, 1.0f);
    EXPECT_EQ(l.Diffuse.a, 0.0f);
    EXPECT_EQ(l.Specular.g, 1.0f);
    EXPECT_EQ(l.Ambient.r, 0.0f);
}

TEST_F(LightTest, TypeValueIsTruncatedAndUnknownValuesKeepTheType) {
    Kox_DX8_LightInstanceChannel* light = NewLight();
    ASSERT_NE(light, nullptr);
    light->SetLightType(2);
    EXPECT_EQ(light->GetLightInfo().Type, D3DLIGHT_POINT);
    EXPECT_EQ(light->GetLightType(), 2);

    Kox_FloatChannel* type = NewFloat(1.9f);
    ASSERT_EQ(light->SetChild(type, 0, 7), 7);
    struct Case {
        float value;
        D3DLIGHTTYPE type;
    };
    for (const Case& c : {Case{1.9f, D3DLIGHT_SPOT}, Case{3.0f, D3DLIGHT_SPOT}, Case{0.5f, D3DLIGHT_DIRECTIONAL},
                          Case{-7.0e20f, D3DLIGHT_DIRECTIONAL}, Case{2.0f, D3DLIGHT_POINT}}) {
        NextTreeCount();
        type->SetFloat(c.value);
        EXPECT_EQ(light->GetLightInfo().Type, c.type) << c.value;
    }
}

TEST_F(LightTest, PlacementFromTheLightPosMatrix) {
    Kox_DX8_LightInstanceChannel* light = NewLight();
    ASSERT_NE(light, nullptr);
    D3DXMATRIX scale, m;
    D3DXMatrixScaling(&scale, 1, 1, 2);
    const D3DXMATRIX move = Translation(1, 2, 3);
    D3DXMatrixMultiply(&m, &scale, &move);
    Kox_MatrixChannel* place = NewMatrix(m);
    ASSERT_EQ(light->SetChild(place, 0, 0), 0);

    // Before any calculation the position is the matrix's translation.
    EXPECT_EQ(light->GetPosition(), D3DXVECTOR3(1, 2, 3));
    const D3DLIGHT8 l = light->GetLightInfo();
    EXPECT_FLOAT_EQ(l.Position.y, 2.0f);
    EXPECT_FLOAT_EQ(l.Direction.z, 2.0f);  // not normalised
    EXPECT_EQ(light->GetDeltaMovement(), D3DXVECTOR3(0, 0, 0));

    NextTreeCount();
    place->SetMatrix(Translation(4, 2, 3));
    light->Calculate();
    EXPECT_EQ(light->GetDeltaMovement(), D3DXVECTOR3(3, 0, 0));
    // Computed once per tree count.
    place->SetMatrix(Translation(9, 9, 9));
    light->Calculate();
    EXPECT_EQ(light->GetPosition(), D3DXVECTOR3(4, 2, 3));
}

TEST_F(LightTest, ChildrenAndFallbackValues) {
    Kox_DX8_LightInstanceChannel* light = NewLight();
    ASSERT_NE(light, nullptr);
    Kox_VectorChannel* diffuse = NewVector(D3DXVECTOR3(0, 0, 0));
    ASSERT_EQ(light->SetChild(diffuse, 0, 1), 1);
    light->SetLightColor(0x00FF8000);  // COLORREF: red 0, green 0x80, blue 0xFF
    EXPECT_EQ(diffuse->GetVector(), D3DXVECTOR3(0, 128 / 255.0f, 1));
    EXPECT_EQ(light->GetVectorValue(1, 3), 0.0f);

    // Without children the setters change the fallback values.
    light->SetVectorValue(9, D3DXVECTOR3(0.1f, 0.2f, 0.3f));
    light->SetChannelValue(50.0f, 3);
    light->SetVectorValue(4, D3DXVECTOR3(5, 5, 5));  // no vector position: ignored
    EXPECT_EQ(light->GetVectorValue(4, 0), 0.0f);
    const D3DLIGHT8 l = light->GetLightInfo();
    EXPECT_EQ(l.Ambient.b, 0.3f);
    EXPECT_EQ(l.Range, 50.0f);
    EXPECT_EQ(l.Diffuse.b, 1.0f);

    // OneTimeInitialize: one vector for diffuse and specular, constant attenuation.
    Kox_VectorChannel* attenuation = NewVector(D3DXVECTOR3(0, 0, 9));
    ASSERT_EQ(light->SetChild(attenuation, 0, 2), 2);
    Kox_FloatChannel* range = NewFloat(0);
    ASSERT_EQ(light->SetChild(range, 0, 3), 3);
    light->OneTimeInitialize();
    EXPECT_EQ(light->GetChild(8), diffuse);
    EXPECT_EQ(diffuse->GetVector(), D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(attenuation->GetVector(), D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(range->GetFloat(), 10000.0f);
}

TEST_F(LightTest, SwitchingGoesThroughTheManagerOntoTheDevice) {
    auto* manager = static_cast<Kox_DX8_LightManagerChannel*>(
        engine_->GetUniqueChannel(KOX_LIGHTMANAGER_CHANNEL_GUID, nullptr));
    ASSERT_NE(manager, nullptr);
    Kox_DX8_LightInstanceChannel* light = NewLight();
    ASSERT_NE(light, nullptr);
    Kox_FloatChannel* state = NewFloat(0.5f);
    ASSERT_EQ(light->SetChild(state, 0, 10), 10);
    light->SetLightType(2);

    light->EnableLight();
    EXPECT_TRUE(light->GetIfEnabled());
    EXPECT_EQ(state->GetFloat(), 1.0f);
    EXPECT_EQ(manager->GetEnabledLightCount(), 1);
    const int index = light->GetLightID();
    ASSERT_GE(index, 0);
    auto s = Snapshot();
    const auto* onDevice = DeviceLight(s, (DWORD)index);
    ASSERT_NE(onDevice, nullptr);
    EXPECT_TRUE(onDevice->enabled);
    EXPECT_EQ(onDevice->light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(onDevice->light.Range, 10000.0f);

    // Twice on: switched once, the running count of such events is shown.
    light->EnableLight();
    const int first = CountIn(5, "ERROR LIGHT IS ENABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : ");
    light->EnableLight();
    EXPECT_EQ(CountIn(5, "ERROR LIGHT IS ENABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : "), first + 1);
    EXPECT_EQ(manager->GetEnabledLightCount(), 1);

    // A parent calling the light toggles it.
    light->CallChannel();
    EXPECT_FALSE(light->GetIfEnabled());
    EXPECT_EQ(state->GetFloat(), 0.0f);
    EXPECT_EQ(manager->GetEnabledLightCount(), 0);
    s = Snapshot();
    onDevice = DeviceLight(s, (DWORD)index);
    ASSERT_NE(onDevice, nullptr);
    EXPECT_FALSE(onDevice->enabled);

    light->DisableLight();
    const int off = CountIn(2, "ERROR LIGHT IS DISABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : ");
    light->DisableLight();
    EXPECT_EQ(CountIn(2, "ERROR LIGHT IS DISABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : "), off + 1);
}

}  // namespace

namespace {

// Stored blocks of the wrong size: a long one is cut to the field, a short one fills the rest
// with zeros; nothing beyond the fields is touched.
TEST_F(LightTest, StoredBlocksAreReadWithinTheirFields) {
    Kox_DX8_LightInstanceChannel* source = NewLight();
    ASSERT_NE(source, nullptr);
    ZorFileSaver saver(engine_);
    saver.OpenMemory();
    ASSERT_TRUE(source->Zor_Channel::SaveChannel(saver));
    float values[16];
    for (int i = 0; i < 16; ++i) values[i] = (float)(i + 1);
    unsigned char block[64];
    kox_values::PutFloats(values, 16, block);
    ASSERT_TRUE(saver.SaveChunk("LIVI", block, sizeof block));
    ASSERT_TRUE(saver.SaveChunk("LIVE", block, 8));
    saver.CloseMemory();
    std::string bytes(saver.GetBuffer(), saver.GetBufferSize());

    ZorChunkReader reader(engine_);
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    Kox_DX8_LightInstanceChannel* light = NewLight();
    ASSERT_NE(light, nullptr);
    Zor_ChannelGroup group(engine_);
    ASSERT_TRUE(light->LoadChannel(reader, &group));
    EXPECT_EQ(light->GetChannelValue(3), 4.0f);
    EXPECT_EQ(light->GetChannelValue(7), 8.0f);
    EXPECT_EQ(light->GetVectorValue(1, 0), 1.0f);
    EXPECT_EQ(light->GetVectorValue(1, 1), 2.0f);
    EXPECT_EQ(light->GetVectorValue(1, 2), 0.0f);
    EXPECT_EQ(light->GetVectorValue(9, 2), 0.0f);
}

}  // namespace

namespace {

// The light manager reaches a light through its own header's slots 20 to 22.
TEST_F(LightTest, ManagerSlotsReachTheLightsOperations) {
    Kox_DX8_LightInstanceChannel* light = NewLight();
    ASSERT_NE(light, nullptr);
    light->SetLightType(1);
    auto* seen = static_cast<Kox_LightInstanceInterface*>(static_cast<Zor_Channel*>(light));
    seen->SetLightID(7);
    EXPECT_EQ(light->GetLightID(), 7);
    EXPECT_EQ(seen->GetLightID(), 7);
    EXPECT_EQ(seen->GetLightInfo().Type, D3DLIGHT_SPOT);
}

// Created with its children, a light is white with one vector for diffuse and specular.
TEST_F(LightTest, LightCreatedWithChildrenStartsWhiteWithConstantAttenuation) {
    Zor_ChannelGroup* group = engine_->CreateNewGroup("Lights", false, 0);
    ASSERT_NE(group, nullptr);
    auto* light = static_cast<Kox_DX8_LightInstanceChannel*>(
        engine_->InitChannelFromType(KOX_DX8_LIGHTINSTANCE_GUID, group, true));
    ASSERT_NE(light, nullptr);
    Zor_Channel* diffuse = light->GetChild(1);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(light->GetChild(8), diffuse);
    ASSERT_NE(light->GetChild(3), nullptr);
    EXPECT_EQ(light->GetChild(9), nullptr);
    const D3DLIGHT8 l = light->GetLightInfo();
    EXPECT_EQ(l.Diffuse.g, 1.0f);
    EXPECT_EQ(l.Specular.b, 1.0f);
    EXPECT_EQ(l.Attenuation0, 1.0f);
    EXPECT_EQ(l.Attenuation1, 0.0f);
    EXPECT_EQ(l.Range, 10000.0f);
    EXPECT_EQ(l.Phi, 2.0f);
}

}  // namespace
