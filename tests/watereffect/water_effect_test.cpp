// The water and reflective bump effects: the constants and states they draw with, the children
// they take them from, and what stands in for missing children.
#include "WaterFixture.h"

#include <values/Kox_DX8_MaterialChannel.h>

#include <algorithm>

using namespace watertest;

namespace {

// 7C0A1E01-5A00-4C00-8000-0000000009E1: a channel that is no material, whose slot 16 takes an
// int and answers a float as a material's would.
constexpr GUID kNotAMaterial = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xE1}};

// The virtual methods must stay in this order, as a slot is found by its position: the four empty
// ones only put Slot16 in its place. Its 0.3 is a marker. If the effect took this channel for a
// material, the opacity would come out as 0.3 and not the 1.0 the test expects.
class NotAMaterial : public Zor_Channel {
public:
    NotAMaterial() { typeCache = new ChannelType(MakeChannelType("Not a material", kNotAMaterial, kNotAMaterial)); }
    virtual void Slot12() {}
    virtual void Slot13() {}
    virtual void Slot14() {}
    virtual void Slot15() {}
    virtual float Slot16(int) { return 0.3f; }
};

// 7C0A1E01-5A00-4C00-8000-0000000009E2: stands in for a material at a link position and hands
// out whatever channel it chooses when asked (a custom get).
constexpr GUID kMaterialSwitch = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xE2}};

// Declared with the material GUID, unlike the channel above, which names only its own. It does not
// own the chosen channel, and chosen stays null until a test sets it.
class MaterialSwitch : public Zor_Channel {
public:
    MaterialSwitch() {
        typeCache = new ChannelType(MakeChannelType("Material switch", kMaterialSwitch, KOX_MATERIAL_CHANNEL_GUID));
    }
    Zor_Channel* GetChannelFromChannel(Zor_Channel*, ChildInfo*) override { return chosen; }
    Zor_Channel* chosen = nullptr;
};

// Direct3D matrices multiply row vectors, while a vertex program takes dot products with
// registers. Transposing puts each column in a register, so expected values can be compared row by
// row.
D3DXMATRIX Transposed(const D3DXMATRIX& m) {
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    return t;
}
D3DXVECTOR4 Row(const D3DXMATRIX& m, int r) { return D3DXVECTOR4(m(r, 0), m(r, 1), m(r, 2), m(r, 3)); }

// The world matrix both turns and moves the mesh, so a constant that is wrongly transposed,
// multiplied in the wrong order or short of its translation differs from the expected one.
class ReflectionTest : public WaterTest {
protected:
    void SetUp() override {
        WaterTest::SetUp();
        // A failed assertion or skip in the base SetUp returns only from that function, so it has
        // to be checked here before the fixture is used.
        if (HasFatalFailure() || IsSkipped()) return;
        D3DXMATRIX rotation, translation;
        D3DXMatrixRotationYawPitchRoll(&rotation, 0.4f, 0.2f, 0.1f);
        D3DXMatrixTranslation(&translation, 0.3f, -0.2f, 0.5f);
        // Row vectors go through the left factor first: the mesh is turned about its own origin,
        // then moved.
        world_ = rotation * translation;
        LookAtOrigin(D3DXVECTOR3(1.0f, 3.0f, -4.0f), world_);
    }
    template <class T>
    T* Made() {
        // The globals are set just for the constructor, and globalEngine is null again before the
        // channel is handed out. The new channel is recorded in owned_.
        globalEngine = engine_;
        globalDllInstance = nullptr;
        auto* c = new T();
        globalEngine = nullptr;
        owned_.push_back(c);
        return c;
    }
    // Child 1 as the surface sees it: a switch at the material's position choosing a channel
    // that is no material.
    void LinkNotAMaterial(Kox_DX8_PixelShaderSurface* surface) {
        auto* choice = Made<MaterialSwitch>();
        choice->chosen = Made<NotAMaterial>();
        // This setting makes the link ask the switch for its channel, so GetChild(1) answers the
        // chosen channel and not the switch. The last assertion confirms that, as the opacity case
        // would prove nothing otherwise.
        choice->SetChannelInterfaceType(KOX_CUSTOMCHANNELGET);
        ASSERT_EQ(surface->SetChild(choice, 1, 1), 1);
        ASSERT_EQ(surface->GetChild(1), choice->chosen);
    }
    // How the Shader Info's first child is made.
    enum class First { None, Value, Vector };
    void FillShaderInfo(Kox_DX8_PixelShaderSurface* surface, First first, float value) {
        // With None the Shader Info is not even asked for. With Vector the same float follows as a
        // second child, so a test can tell whether the effect reads the first child or searches
        // for a value.
        if (first == First::None) return;
        Zor_Channel* info = ShaderInfoOf(surface);
        if (first == First::Vector) info->SetChild(NewVector(D3DXVECTOR3(0.7f, 0.7f, 0.7f)), -1, 0);
        info->SetChild(NewFloat(value), -1, 0);
    }
    // The camera's viewing direction, as the programs take it for their eye.
    D3DXVECTOR4 Eye() {
        D3DXMATRIX inverse;
        const D3DXMATRIX camera = dg_->GetCameraMatrix();
        D3DXMatrixInverse(&inverse, nullptr, &camera);
        // The third row of the inverse is the camera's z axis in world space. It is a direction,
        // not the position held in the fourth row, so it is normalised and gets a w of 0.
        D3DXVECTOR3 e(inverse._31, inverse._32, inverse._33);
        D3DXVec3Normalize(&e, &e);
        return D3DXVECTOR4(e.x, e.y, e.z, 0);
    }
    void ExpectNear(const D3DXVECTOR4& got, const D3DXVECTOR4& want, DWORD reg) {
        // The register number serves only to name the constant in a failure message.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-5f) << "c" << reg << "[" << k << "]";
    }

    D3DXMATRIX world_;
};

TEST_F(ReflectionTest, WaterConstantsOpacityAndBumpScale) {
    // Opacity follows the material and is 1 without one. The bump scale is the Shader Info's value
    // only when that is the first child, and 0.25 otherwise: the second case also holds 0.6, but
    // behind a vector.
    struct Case {
        const char* name;
        enum { NoChild, Material, NotMaterial } child1;
        First first;
        float opacity, scale;
        bool transparent;
    } cases[] = {
        {"material, value first, transparent", Case::Material, First::Value, 0.4f, 0.6f, true},
        {"not a material, vector first", Case::NotMaterial, First::Vector, 1.0f, 0.25f, false},
        {"no child 1, no shader info", Case::NoChild, First::None, 1.0f, 0.25f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kox_DX8_PixelShaderSurface* water = Water(Grid(2), TextureFrom(Still(8, 8)));
        if (c.child1 == Case::Material) {
            auto* material = New<Kox_DX8_MaterialChannel>(KOX_MATERIAL_CHANNEL_GUID);
            // The value stored at index 11 is the one that must arrive in w of pixel constant 7.
            material->SetMaterialValue(0.4f, 11);
            ASSERT_EQ(water->SetChild(material, 1, 1), 1);
        } else if (c.child1 == Case::NotMaterial) {
            LinkNotAMaterial(water);
        }
        FillShaderInfo(water, c.first, 0.6f);
        water->SetTransparentSurface(c.transparent);
        // The blend factors are set in each case, opaque ones too: the effect must pass them on
        // whether or not blending is enabled.
        water->SetSourceBlend(D3DBLEND_SRCALPHA);
        water->SetDestBlend(D3DBLEND_INVSRCALPHA);
        // The first frame does the setting up, and only the second is traced. Taking the trace in
        // between throws away the calls recorded before it.
        Frame(water);
        d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(true);
        Frame(water);
        d3dt::EnableCallTrace(false);
        ASSERT_TRUE(EffectOf(water)->GetBuffersValid());
        const std::vector<std::string> trace = d3dt::TakeCallTrace();
        const std::string bindNormalMap = std::string("SetTexture(0, ") + Hex(SimulationOf(water)->GetNormalMap()) + ")";
        EXPECT_NE(std::find(trace.begin(), trace.end(), bindNormalMap), trace.end());

        // Row vectors pass through world, camera and projection in that order.
        const D3DXMATRIX clip = Transposed(world_ * dg_->GetCameraMatrix() * dg_->GetProjectionMatrix());
        const D3DXMATRIX worldT = Transposed(world_);
        ExpectNear(VertexConstant(0), D3DXVECTOR4(0, 0, 0, 0), 0);
        ExpectNear(VertexConstant(1), D3DXVECTOR4(1, 1, 1, 1), 1);
        for (int r = 0; r < 4; ++r) ExpectNear(VertexConstant(2 + r), Row(clip, r), 2 + r);
        ExpectNear(VertexConstant(6), Eye(), 6);
        ExpectNear(VertexConstant(7), D3DXVECTOR4(0, 0, 0, c.scale), 7);
        // Three registers are enough for an affine matrix, whose transposed fourth row is always
        // (0, 0, 0, 1). They lie above the simulation's offset table, which ends at register 27.
        for (int r = 0; r < 3; ++r) {
            ExpectNear(VertexConstant(32 + r), Row(worldT, r), 32 + r);
            ExpectNear(VertexConstant(37 + r), Row(worldT, r), 37 + r);
        }
        ExpectNear(VertexConstant(51), D3DXVECTOR4(0, 1, 0, 0), 51);
        ExpectNear(PixelConstant(7), D3DXVECTOR4(0.5f, 0.5f, 0.5f, c.opacity), 7);

        // Taken after the frame, so it shows the states the draw leaves behind.
        d3dt::StateSnapshot s;
        ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &s));
        EXPECT_EQ(s.renderState[D3DRS_ALPHABLENDENABLE], c.transparent ? 1u : 0u);
        EXPECT_EQ(s.renderState[D3DRS_SRCBLEND], (DWORD)D3DBLEND_SRCALPHA);
        EXPECT_EQ(s.renderState[D3DRS_DESTBLEND], (DWORD)D3DBLEND_INVSRCALPHA);
        EXPECT_EQ(s.renderState[D3DRS_CULLMODE], (DWORD)D3DCULL_CCW);
        EXPECT_EQ(s.pixelShader, 0u) << "the pixel program is unbound after the draw";
    }
}

TEST_F(ReflectionTest, BumpConstantsAndBumpScale) {
    struct Case {
        const char* name;
        First first;
        float scale;
    } cases[] = {
        {"value first", First::Value, 0.6f},
        {"vector first", First::Vector, 0.25f},
        {"no shader info", First::None, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kox_DX8_PixelShaderSurface* bump = NewSurface();
        ASSERT_EQ(bump->SetChild(Grid(2), 0, 0), 0);
        FillShaderInfo(bump, c.first, 0.6f);
        bump->SetShaderEffect(0);
        // Must come before the calls through the pointer below, which would crash on null.
        ASSERT_NE(bump->GetCurrentShaderClass(), nullptr);
        EXPECT_TRUE(bump->GetCurrentShaderClass()->UsesPS());
        Frame(bump);
        Frame(bump);
        ASSERT_TRUE(bump->GetCurrentShaderClass()->GetBuffersValid());

        const D3DXMATRIX camera = dg_->GetCameraMatrix();
        const D3DXMATRIX clip = Transposed(world_ * camera * dg_->GetProjectionMatrix());
        const D3DXMATRIX basis = Transposed(world_ * camera);
        ExpectNear(VertexConstant(0), D3DXVECTOR4(0, 0, 0, 0), 0);
        ExpectNear(VertexConstant(1), D3DXVECTOR4(1, 1, 1, 1), 1);
        for (int r = 0; r < 4; ++r) ExpectNear(VertexConstant(2 + r), Row(clip, r), 2 + r);
        // Registers 6 to 8 hold the world matrix as it is, not transposed as in the water effect,
        // while 9 to 11 hold world times camera transposed. The turned world matrix makes the two
        // layouts differ, so a swap is noticed.
        for (int r = 0; r < 3; ++r) {
            ExpectNear(VertexConstant(6 + r), Row(world_, r), 6 + r);
            ExpectNear(VertexConstant(9 + r), Row(basis, r), 9 + r);
        }
        ExpectNear(VertexConstant(12), Eye(), 12);
        ExpectNear(VertexConstant(13), D3DXVECTOR4(0, 0, 0, c.scale), 13);
    }
}

}  // namespace
