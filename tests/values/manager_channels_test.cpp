// Texture manager, shader info and light manager, created in-process.
#include "ValuesFixture.h"

#include <values/Kox_DX8_LightManagerChannel.h>
#include <values/Kox_DX8_ShaderInfoChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_LightInstanceInterface.h>
#include <values/Kox_TextureManagerChannel.h>
#include <values/Kox_VectorChannel.h>

#include <d3d8.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using values_test::Record;
using values_test::Typed;

namespace {

// Tests the managers as plain local objects, with small channels whose type records are chosen by
// the test. The texture manager and shader info report positions through SetChild, while the light
// manager reports an index by calling SetLightID on the light. FakeLight keeps that index and
// counts how often its data is read, which makes the manager's work visible without a device. The
// last fixture attaches a Direct3D 8 device and reads the resulting light state back from it.
const GUID kRenderTextureType = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04}};

// A bare base channel with a texture record; that is enough for the manager to accept it as a
// texture.
std::unique_ptr<Zor_Channel> Texture() {
    return std::make_unique<Typed<Zor_Channel>>(
        Record("DX8 Texture", KOX_TEXTURE_CHANNEL_GUID, KOX_TEXTURE_CHANNEL_GUID));
}

// Textures keep the index the manager gave them for their whole life.
TEST(TextureManagerChannel, IndicesStayStableAcrossRemovals) {
    Kox_TextureManagerChannel manager;
    std::vector<std::unique_ptr<Zor_Channel>> textures;
    // Four are made but only three added at first; the last one is kept to fill the gap later.
    for (int i = 0; i < 4; ++i) textures.push_back(Texture());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(manager.SetChild(textures[i].get(), -1, -1), i);

    // Entry 1 becomes empty instead of the later ones moving down, so texture 2 is still found at
    // index 2.
    manager.RemoveChild(1);
    EXPECT_EQ(manager.GetTexture(0), textures[0].get());
    EXPECT_EQ(manager.GetTexture(1), nullptr);
    EXPECT_EQ(manager.GetTexture(2), textures[2].get());
    // Counts the textures present and not the entries: indices 0 and 2 are in use, which makes 2.
    EXPECT_EQ(manager.GetTextureCount(), 2);

    // A new texture fills the empty entry; the others do not move.
    EXPECT_EQ(manager.SetChild(textures[3].get(), -1, -1), 1);
    EXPECT_EQ(manager.GetTexture(2), textures[2].get());
    // Indices past the end and below zero give null, just like an empty entry.
    EXPECT_EQ(manager.GetTexture(3), nullptr);
    EXPECT_EQ(manager.GetTexture(-1), nullptr);
}

TEST(TextureManagerChannel, AcceptsTexturesAndTheirDerivedTypesOnly) {
    Kox_TextureManagerChannel manager;
    // Has a type GUID of its own and is a texture only through its base type, which is what must
    // get it accepted.
    Typed<Zor_Channel> renderTexture(
        Record("DX8 RenderTexture", kRenderTextureType, KOX_TEXTURE_CHANNEL_GUID));
    Typed<Kox_FloatChannel> value(Record("Value", KOX_FLOAT_CHANNEL_GUID, KOX_FLOAT_CHANNEL_GUID));
    EXPECT_EQ(manager.SetChild(&value, -1, -1), -1);
    // Index 0 also shows that the refused float channel did not use up an entry.
    EXPECT_EQ(manager.SetChild(&renderTexture, -1, -1), 0);
}

TEST(ShaderInfoChannel, HoldsAnyNumberOfChildrenOfAnyType) {
    Kox_DX8_ShaderInfoChannel info;
    Typed<Kox_FloatChannel> a(Record("Value", KOX_FLOAT_CHANNEL_GUID, KOX_FLOAT_CHANNEL_GUID));
    Typed<Kox_VectorChannel> v(Record("Value Vector", KOX_VECTOR_CHANNEL_GUID, KOX_VECTOR_CHANNEL_GUID));
    Typed<Kox_FloatChannel> b(Record("Value", KOX_FLOAT_CHANNEL_GUID, KOX_FLOAT_CHANNEL_GUID));
    // The last argument is 0 here and -1 for the vector, yet each child is simply appended: 0, 1,
    // 2.
    EXPECT_EQ(info.SetChild(&a, -1, 0), 0);
    EXPECT_EQ(info.SetChild(&v, -1, -1), 1);
    EXPECT_EQ(info.SetChild(&b, -1, 0), 2);
    EXPECT_EQ(info.GetChild(0), &a);
    // The number counts only children of the requested type. The floats sit at positions 0 and 2,
    // so float number 1 is `b`.
    EXPECT_EQ(info.GetChildFromLinkGuid(KOX_FLOAT_CHANNEL_GUID, 1), &b);
    EXPECT_EQ(info.GetChildFromLinkGuid(KOX_VECTOR_CHANNEL_GUID, 0), &v);
    EXPECT_EQ(info.GetChildLinkPositionCount(0), 3);
}

// A light as the manager sees it: counts the calls it receives.
class FakeLight : public Kox_LightInstanceInterface {
public:
    FakeLight() {
        // The base class has already allocated a record; it is freed before the light record takes
        // its place.
        delete typeCache;
        typeCache = new ChannelType(
            Record("DX8 Light", KOX_LIGHTINSTANCE_CHANNEL_GUID, KOX_LIGHTINSTANCE_CHANNEL_GUID));
        light = {};
        // A zeroed record has no valid light type, so a point light is chosen as the default;
        // tests change `light` before switching it on.
        light.Type = D3DLIGHT_POINT;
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
    D3DLIGHT8 GetLightInfo() override {
        ++infoCalls;
        return light;
    }

    // Neither an index nor the -1 given on switching off, so a light whose ID was never set can be
    // told apart.
    int id = -7;
    int infoCalls = 0;
    D3DLIGHT8 light;
};

TEST(LightManagerChannel, GivesEachSwitchedOnLightItsOwnIndex) {
    Kox_DX8_LightManagerChannel manager;
    FakeLight a, b, c;
    manager.EnableLight(&a);
    manager.EnableLight(&b);
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(a.infoCalls, 1);
    EXPECT_EQ(manager.GetEnabledLightCount(), 2);

    manager.EnableLight(&a);  // again: same index, record read again
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(a.infoCalls, 2);
    EXPECT_EQ(manager.GetEnabledLightCount(), 2);

    // Frees index 0 while `b` keeps 1, leaving a gap for the next light.
    manager.DisableLight(&a);
    EXPECT_EQ(a.id, -1);
    manager.EnableLight(&c);
    EXPECT_EQ(c.id, 0);  // the freed index is reused
    // Index 0 now belongs to `c`, so a second switch-off of `a` must not release it; `b` and `c`
    // remain on.
    manager.DisableLight(&a);  // already off: nothing
    EXPECT_EQ(manager.GetEnabledLightCount(), 2);
    manager.DisableAllLights();
    EXPECT_EQ(manager.GetEnabledLightCount(), 0);
}

TEST(LightManagerChannel, RefusesChannelsThatAreNotLights) {
    Kox_DX8_LightManagerChannel manager;
    Typed<Kox_FloatChannel> value(Record("Value", KOX_FLOAT_CHANNEL_GUID, KOX_FLOAT_CHANNEL_GUID));
    // Neither a channel with a different type record nor a null pointer may take an index, and
    // null must be accepted by both calls.
    manager.EnableLight(&value);
    manager.EnableLight(nullptr);
    manager.DisableLight(nullptr);
    EXPECT_EQ(manager.GetEnabledLightCount(), 0);
}

// Under AddressSanitizer this also shows that a destroyed light is never called again.
TEST(LightManagerChannel, NeverTouchesALightDestroyedWhileOn) {
    Kox_DX8_LightManagerChannel manager;
    auto doomed = std::make_unique<FakeLight>();
    manager.EnableLight(doomed.get());
    // Destroyed without DisableLight, so the manager gets no call from the test about it. The
    // calls that follow make it work through its entries again.
    doomed.reset();
    FakeLight other;
    manager.EnableLight(&other);
    manager.DisableLight(&other);
    manager.DisableAllLights();
    EXPECT_EQ(manager.GetEnabledLightCount(), 0);
}

TEST(LightManagerChannel, StopsAtItsIndexLimit) {
    Kox_DX8_LightManagerChannel manager;
    std::vector<std::unique_ptr<FakeLight>> lights;
    // The <= is deliberate: it makes one light more than the limit, and the last must be turned
    // away.
    for (int i = 0; i <= Kox_DX8_LightManagerChannel::maxLights; ++i) {
        lights.push_back(std::make_unique<FakeLight>());
        manager.EnableLight(lights.back().get());
    }
    EXPECT_EQ(manager.GetEnabledLightCount(), Kox_DX8_LightManagerChannel::maxLights);
    EXPECT_EQ(lights.back()->id, -7);  // not switched on
    manager.DisableLight(lights[0].get());
    // The refusal is not permanent: once light 0 gives up its index, the same light is accepted
    // and gets 0.
    manager.EnableLight(lights.back().get());
    EXPECT_EQ(lights.back()->id, 0);
}

// The manager drives the device's light table itself.
class LightManagerOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        // When an ASSERT fails in SetUp, gtest skips the test body but still runs TearDown, which
        // is why the pointers start as null and are tested there.
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 16;
        p.BackBufferHeight = 16;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        // The test creates no window; the handle is merely a number to pass on.
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
        p.hDeviceWindow = window;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &p, &device),
                  D3D_OK);
        // Connects the manager to the device, so that switching a light also updates the device's
        // table.
        manager.UseDevice(device);
    }
    void TearDown() override {
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
    // A failed query counts as off, so an index the device does not know gives false.
    bool Enabled(DWORD index) {
        BOOL on = FALSE;
        return device->GetLightEnable(index, &on) == D3D_OK && on;
    }

    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    Kox_DX8_LightManagerChannel manager;
};

TEST_F(LightManagerOnDevice, SetsAndSwitchesTheDeviceLights) {
    FakeLight a, b;
    a.light.Range = 10.0f;
    b.light.Type = D3DLIGHT_DIRECTIONAL;
    // Direct3D needs a direction other than zero for a directional light; the refused light
    // further down leaves it out.
    b.light.Direction = D3DVECTOR{0, 0, 1};
    manager.EnableLight(&a);
    manager.EnableLight(&b);
    D3DLIGHT8 stored = {};
    // The device index is the one the manager assigned, so 0 holds `a` and 1 holds `b`.
    ASSERT_EQ(device->GetLight(0, &stored), D3D_OK);
    EXPECT_EQ(stored.Type, D3DLIGHT_POINT);
    EXPECT_EQ(stored.Range, 10.0f);
    ASSERT_EQ(device->GetLight(1, &stored), D3D_OK);
    EXPECT_EQ(stored.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_TRUE(Enabled(0));
    EXPECT_TRUE(Enabled(1));

    manager.DisableLight(&a);
    EXPECT_FALSE(Enabled(0));
    EXPECT_TRUE(Enabled(1));

    // A record the device refuses is not switched on.
    FakeLight broken;
    broken.light.Type = D3DLIGHT_DIRECTIONAL;  // without a direction
    manager.EnableLight(&broken);
    // The light still receives the index `a` gave up; the refusal shows in the device, where light
    // 0 stays off.
    EXPECT_EQ(broken.id, 0);
    EXPECT_FALSE(Enabled(0));
    manager.DisableAllLights();
    EXPECT_FALSE(Enabled(1));
}

}  // namespace
