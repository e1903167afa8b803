// The hair, displacement and fast-skinning effects, and what the six later effects share: their
// editor texts and drawing nothing without their program texts.
#include "EffectDrawFixture.h"

#include <values/Kox_DX8_SkinnedMeshChannel.h>

#include <limits>

using namespace shadertest;

namespace {

// Numbers given to SetShaderEffect to choose the effect under test. The two shared tests at the
// end go through all six, the others use the last three.
constexpr int kFur = 2, kToon = 4, kDot3 = 6, kHair = 10, kDisplacement = 11, kFastSkinning = 14;

// A surface that writes down the settings an effect gives it.
class TraceSurface : public ProbeSurface {
public:
    // One entry per recorded setter, in call order, such as "SetCoordIndex(1, 1)". The class never
    // empties it, so a test clears it just before the part it wants to watch.
    std::vector<std::string> calls;

    // Each override notes the call and then forwards it to ProbeSurface, so the setting still
    // takes effect and the draw under test is not changed by the recording. A setter with no
    // override here leaves no entry.
    void SetTransparentSurface(bool v) override {
        Note("SetTransparentSurface", v);
        ProbeSurface::SetTransparentSurface(v);
    }
    void SetSourceBlend(DWORD v) override {
        Note("SetSourceBlend", v);
        ProbeSurface::SetSourceBlend(v);
    }
    void SetDestBlend(DWORD v) override {
        Note("SetDestBlend", v);
        ProbeSurface::SetDestBlend(v);
    }
    void SetCoordIndex(DWORD v, int s) override {
        Note("SetCoordIndex", v, s);
        ProbeSurface::SetCoordIndex(v, s);
    }
    void SetTextureWrap(DWORD v, int s) override {
        Note("SetTextureWrap", v, s);
        ProbeSurface::SetTextureWrap(v, s);
    }
    void SetWriteDepthBuffer(bool v) override {
        Note("SetWriteDepthBuffer", v);
        ProbeSurface::SetWriteDepthBuffer(v);
    }
    void SetCheckDepthBuffer(bool v) override {
        Note("SetCheckDepthBuffer", v);
        ProbeSurface::SetCheckDepthBuffer(v);
    }
    void SetTillingMode(DWORD v, int s) override {
        Note("SetTillingMode", v, s);
        ProbeSurface::SetTillingMode(v, s);
    }
    void SetColorArg1(DWORD v, int s) override {
        Note("SetColorArg1", v, s);
        ProbeSurface::SetColorArg1(v, s);
    }
    void SetColorOp(DWORD v, int s) override {
        Note("SetColorOp", v, s);
        ProbeSurface::SetColorOp(v, s);
    }
    void SetColorArg2(DWORD v, int s) override {
        Note("SetColorArg2", v, s);
        ProbeSurface::SetColorArg2(v, s);
    }
    void SetAlphaArg1(DWORD v, int s) override {
        Note("SetAlphaArg1", v, s);
        ProbeSurface::SetAlphaArg1(v, s);
    }
    void SetAplhaOp(DWORD v, int s) override {
        Note("SetAplhaOp", v, s);
        ProbeSurface::SetAplhaOp(v, s);
    }
    void SetZBias(DWORD v) override {
        Note("SetZBias", v);
        ProbeSurface::SetZBias(v);
    }

private:
    // A bool arrives as 1 or 0. The stage is left out when it is negative, the default, while
    // stage 0 is printed: (true) gives "SetTransparentSurface(1)" and (1, 0) gives
    // "SetTillingMode(1, 0)".
    void Note(const char* name, DWORD value, int stage = -1) {
        calls.push_back(std::string(name) + "(" + std::to_string(value) +
                        (stage >= 0 ? ", " + std::to_string(stage) : std::string()) + ")");
    }
};

class MoreEffectsTest : public EffectDrawTest {
protected:
    // Fast skinning draws nothing for a plain mesh, so a test that expects no draw for another
    // reason has to hand it this skinned one.
    Kox_DX8_SkinnedMeshChannel* SkinnedTriangle(int bones = 2) {
        return SkinOf<Kox_DX8_SkinnedMeshChannel>(KOX_SKINNEDMESH_CHANNEL_GUID, Triangle(), bones,
                                                  {{0.5f, 0.5f, 0.0f}, 0x0100u}, 2);
    }
};

// ---------------------------------------------------------------- hair

TEST_F(MoreEffectsTest, HairSwitchesItsSurfaceToBlendedTexturedDrawingOnce) {
    auto* surface = NewProbeSurface<TraceSurface>();
    ASSERT_EQ(surface->SetChild(NewSphere(), 0, 0), 0);
    surface->SetShaderEffect(kHair);
    // Whatever choosing the effect set on the surface is dropped here, so the record holds only
    // what the first draw does.
    surface->calls.clear();
    Draw(surface);
    // The whole list is compared, so a missing, extra or reordered call fails as well as a wrong
    // value.
    EXPECT_EQ(surface->calls, (std::vector<std::string>{
                                  "SetTransparentSurface(1)", "SetSourceBlend(5)", "SetDestBlend(6)",
                                  "SetCoordIndex(0, 0)", "SetCoordIndex(1, 1)", "SetTextureWrap(0, 0)",
                                  "SetTextureWrap(0, 1)", "SetWriteDepthBuffer(1)", "SetCheckDepthBuffer(1)",
                                  "SetTillingMode(1, 0)", "SetTillingMode(1, 1)", "SetColorArg1(2, 0)",
                                  "SetColorOp(4, 0)", "SetColorArg2(0, 0)", "SetAlphaArg1(2, 0)",
                                  "SetAplhaOp(1, 0)", "SetZBias(0)"}));
    surface->calls.clear();
    // The first draw left the surface marked transparent, so the second one goes in through the
    // transparent entry point. An empty record shows that the settings are made on the first draw
    // and not per frame.
    surface->DrawTransparentSurface();
    EXPECT_TRUE(surface->calls.empty()) << "initialised once";
    EXPECT_TRUE(surface->GetTransparentSurface());
}

// ---------------------------------------------------------------- displacement

// (1 - E . N)^2 in the diffuse colour, with E from the untransformed vertex: 0 where the sphere
// faces the camera, 1 along its rim; the reflection of E about N as stage 1's coordinates.
TEST_F(MoreEffectsTest, DisplacementShadesByTheFacingRatioAndReflectsTheEye) {
    // With an identity world the untransformed vertex and the world vertex are the same point, so
    // WorldVertex below gives the very position the program measures E from. The matrix has to be
    // set before LookAtOrigin, which takes it.
    world_ = Identity();
    LookAtOrigin(eye_, world_);
    struct Row {
        const char* name;
        bool info;
        float value;
        D3DXVECTOR3 vector;
    } rows[] = {{"defaults", false, 0.0f, {1.0f, 0.0f, -1.0f}}, {"given", true, 0.7f, {2.0f, 3.0f, 4.0f}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(kDisplacement);
        // Without this call the effect falls back on its own defaults, and the first row expects
        // them in the constants: value 0 and vector (1, 0, -1).
        if (row.info) Parameters(surface, {row.value}, {row.vector});
        const Captured captured = DrawCaptured(surface);
        ASSERT_EQ(captured.draws.size(), 1u);
        const CapturedDraw& draw = captured.draws[0];
        EXPECT_EQ(draw.constants[19], D3DXVECTOR4(row.vector.x, row.vector.y, row.vector.z, 0.0f));
        EXPECT_EQ(draw.constants[20], D3DXVECTOR4(row.value, row.value, row.value, 0.0f));
        EXPECT_EQ(draw.constants[18], D3DXVECTOR4(0.0f, 0.5f, 1.0f, 2.0f));
        ExpectNear(draw.constants[12], D3DXVECTOR4(eye_.x, eye_.y, eye_.z, 0.0f), 1e-4f);
        const int n = sphere_->GetVertexCount();
        ASSERT_GE(draw.vertices.size(), (size_t)n);
        float darkest = 1.0f, rim = 1.0f;
        for (int i = 0; i < n; ++i) {
            D3DXVECTOR3 p, normal;
            WorldVertex(i, &p, &normal);
            D3DXVECTOR3 e = eye_ - p;
            D3DXVec3Normalize(&e, &e);
            const float en = D3DXVec3Dot(&e, &normal);
            // Vertices turned away have a negative E . N and go above 1: at -1 the shade is (1 +
            // 1)^2 = 4. The expected value stays unclamped because the vertex is captured before
            // the pixel stage.
            const float shade = (1.0f - en) * (1.0f - en);  // the pixel stage clamps
            const tessark::sw::RasterVertex& v = draw.vertices[i];
            for (int k = 0; k < 4; ++k) ASSERT_NEAR(v.diffuse[k], shade, 1e-4f) << i;
            // Mirrors E about a unit normal: straight on, E . N = 1 and the result is N itself,
            // which equals E; edge-on, E . N = 0 and it is -E.
            const D3DXVECTOR3 reflected = normal * (2.0f * en) - e;
            for (int k = 0; k < 3; ++k) ASSERT_NEAR(v.tex[1][k], reflected[k], 1e-4f) << i;
            darkest = std::min(darkest, v.diffuse[0]);
            // Within 0.1 of edge-on the shade on the near side is at least (1 - 0.1)^2 = 0.81,
            // which fits the 0.8 bound below.
            if (std::fabs(en) < 0.1f) rim = std::min(rim, v.diffuse[0]);
        }
        EXPECT_LT(darkest, 0.01f);
        EXPECT_GT(rim, 0.8f);
    }
}

// The blue byte of the third texture at the vertex's set-1 coordinates, each wrapped into 0..1,
// from the texture or from an A8R8G8B8 copy of it; 0 for every missing piece.
TEST_F(MoreEffectsTest, VertexFloatSamplesTheThirdTextureAtWrappedCoordinates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint32_t> texels;
    // Blue runs from 5 to 16 * 15 + 5 = 245, a different byte for each texel and never carrying
    // into green. Red and green are constant, so reading the wrong channel gives a wrong number.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.push_back(0x804000u | (uint32_t)(16 * (4 * y + x) + 5));
    auto at = [](int x, int y) { return (float)(16 * (4 * y + x) + 5) / 256.0f; };
    // 1.25 wraps to 0.25 and lands in column 0.25 * 4 = 1; -0.25 wraps to 0.75, row 3. The tiny
    // negative matters because 1 - 1e-9 rounds to 1.0 in float, which would index column 4; the
    // last column, 3, is expected. NaN has to end at texel (0, 0).
    struct Row {
        const char* name;
        bool argb;
        int textures;
        bool mesh;
        D3DXVECTOR2 uv;
        float expected;
    } rows[] = {
        {"wrapped", true, 3, true, {1.25f, -0.25f}, at(1, 3)},
        {"through a copy", false, 3, true, {1.25f, -0.25f}, at(1, 3)},
        {"whole numbers", true, 3, true, {2.0f, -3.0f}, at(0, 0)},
        {"just below zero", true, 3, true, {-1e-9f, 0.5f}, at(3, 2)},
        {"NaN", true, 3, true, {nan, nan}, at(0, 0)},
        {"two textures", true, 2, true, {0.25f, 0.25f}, 0.0f},
        {"no mesh", true, 3, false, {0.25f, 0.25f}, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kox_DX8_ObjectDataChannel* mesh = Triangle();
        // Set 1 of vertex 2, the vertex VertexFloat is asked for below.
        mesh->SetVertexTUCoord(1, row.uv, 2);
        Kox_DX8_PixelShaderSurface* surface = NewSurface();
        if (row.mesh) surface->SetChild(mesh, 0, 0);
        surface->SetShaderEffect(kDisplacement);
        // White fillers put the height map in third place. In the two-texture row they are all
        // there is, and a white texel read by mistake would not give the expected 0.
        for (int k = 0; k < 2 && k < row.textures; ++k) surface->SetChild(NewTexture({0xFFFFFF}), -1, 2);
        if (row.textures > 2) {
            Kox_DX8_Texture* heights = NewTextureFrom(Bmp2D(4, texels), row.argb);
            // Makes sure the row really takes its path: the copy is only exercised when the
            // texture is in some other format.
            EXPECT_EQ(heights->GetTextureDescription(0).Format == D3DFMT_A8R8G8B8, row.argb);
            surface->SetChild(heights, -1, 2);
        }
        // Exact comparison works because the byte is divided by 256, a power of two: texel (1, 3)
        // gives 213 / 256 with no rounding.
        EXPECT_EQ(surface->GetCurrentShaderClass()->VertexFloat(2), row.expected);
    }
}

// ---------------------------------------------------------------- fast skinning

TEST_F(MoreEffectsTest, FastSkinningTakesTheStrongestBoneFirstAmongEquals) {
    struct Row {
        // Equal top weights go to the earlier slot: 0.2, 0.3, 0.3, 0.2 gives slot 1, not 2.
        float weights[4];
        int influence;
    } rows[] = {
        {{0.5f, 0.5f, 0.0f, 0.0f}, 0}, {{0.2f, 0.3f, 0.3f, 0.2f}, 1}, {{0.0f, 0.0f, 0.0f, 1.0f}, 3},
        {{0.4f, 0.1f, 0.4f, 0.1f}, 0}, {{0.1f, 0.2f, 0.3f, 0.4f}, 3},
    };
    Kox_DX8_PixelShaderSurface* surface = SphereSurface(kFastSkinning);
    ShaderEffect* effect = surface->GetCurrentShaderClass();
    EXPECT_EQ(effect->SkinDataSize(), 4);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.influence);
        // Three registers per bone from 20 up: bone 3 starts at 20 + 3 * 3 = 29.
        const float registers[4] = {23.0f, 29.0f, 35.0f, 47.0f};  // bones 1, 3, 5 and 9
        // WriteSkinData takes the four weights first and the four registers after them. The output
        // starts at zero, so a second value written next to the chosen register would show in
        // out[1].
        float eight[8], out[8] = {};
        std::copy(row.weights, row.weights + 4, eight);
        std::copy(registers, registers + 4, eight + 4);
        EXPECT_EQ(effect->WriteSkinData(eight, out), 1);
        EXPECT_EQ(out[0], registers[row.influence]);
        EXPECT_EQ(out[1], 0.0f);
    }
}

TEST_F(MoreEffectsTest, FastSkinningRefusesAPlainMeshWithoutAWord) {
    Kox_DX8_PixelShaderSurface* surface = SphereSurface(kFastSkinning);
    // Two frames, so that a message put off until a repeated failure would also turn up in the
    // session's texts.
    for (int frame = 0; frame < 2; ++frame) {
        const Captured captured = DrawCaptured(surface);
        EXPECT_EQ(captured.draws.size(), 0u);
    }
    EXPECT_FALSE(surface->GetCurrentShaderClass()->GetBuffersValid());
    EXPECT_EQ(session_->Texts(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- shared

// A plug-in whose program texts are missing: every effect stays uninitialised and draws nothing.
TEST_F(MoreEffectsTest, EffectsWithoutTheirProgramTextsDrawNothing) {
    for (int number : {kFur, kToon, kDot3, kHair, kDisplacement, kFastSkinning}) {
        SCOPED_TRACE(number);
        ProbeSurface* surface = NewProbeSurface();
        surface->dllInstance = (HINSTANCE)GetModuleHandleA(nullptr);  // a module carrying no texts
        ASSERT_EQ(surface->SetChild(number == kFastSkinning ? (Zor_Channel*)SkinnedTriangle() : NewSphere(), 0, 0), 0);
        surface->SetShaderEffect(number);
        ShaderEffect* effect = surface->GetCurrentShaderClass();
        // Checks the premise: the text lookup itself must fail, or the missing draw could have
        // some other cause.
        ASSERT_EQ(effect->LoadText("MEMBRANE.TXT"), nullptr);
        const Captured captured = DrawCaptured(surface);
        EXPECT_EQ(captured.draws.size(), 0u);
        EXPECT_FALSE(effect->GetBuffersValid());
        EXPECT_EQ(effect->GetVS(0), 0u);
    }
}

// Texts are compared character for character, line breaks included, on a surface with no mesh:
// choosing the effect is enough to have its description.
TEST_F(MoreEffectsTest, DescriptionsAreTheEditorTexts) {
    const struct {
        int number;
        const char* text;
    } rows[] = {
        {kFur,
         "Children that need to be linked to this channel:\n1) DX8 ObjectData - Object data to use\n2) DX8 Texture - "
         "Used as fur needs alpha channel\n3) Shader Info - Parameters for the shader\n\nChannels that need to be "
         "linked to the Shader Info child:\n1) Value - Fur Levels (0..20)\n2) Value - Fur Length (0..1)\n3) Value - "
         "Draw original surface (1 = yes)\n4) Value Vector - Light direction\n5) Value Vector - Hair direction"},
        {kToon,
         "This shader needs the following children.\n\n1) DX8 3D ObjectData - Mesh for the surface\n2) This effect "
         "does not need a material\n3) DX8 Texture - Shading Texture (Used to shade the surface)\n4) DX8 Texture - "
         "Edge Image (Used to draw edges)\n5) DX8 PixelShaderInfo - parameters for the surface\n\nYou need to link "
         "the following parameters to the Shading Info:\n\n1) Light position\n2) Surface color"},
        {kDot3,
         "Children that need to be linked to this channel:\n1) DX8 ObjectData - Object data to use\n2) DX8 Material "
         "- Material settings for surface\n3) DX8 Texture - Normal texture for object\n4) DX8 Texture - Bumpmap "
         "texture for object\n5) DX8 Texture - Lighting texture (lightmaps on CD-ROM)\n6) Shader Info - Parameters "
         "for the shader\n\nChannels that need to be linked to the Shader Info child:\n1) Value - Bump scale (>0)\n2) "
         "Value Vector - Light position (for direction)"},
        {kHair, "Dynamic Hair (unfinished)"},
        {kDisplacement,
         "The channel itself needs the following channels linked:\n\n1) DX8 ObjectData - Object data to use\n2) DX8 "
         "Material - Material settings\n3) DX8 Texture - Color Map\n4) DX8 Texture - Environment Map\n\nIn this "
         "template the environment map is also used as the color map.\nThis vertex shader does not need the Shader "
         "Info channel."},
        {kFastSkinning,
         "This shader needs the following children.\n\n1) DX8 3D ObjectData - Mesh for the surface\n2) This effect "
         "does not need a material\n3) DX8 Texture - Texture (Used to texture the surface)\n4) DX8 PixelShaderInfo - "
         "parameters for the surface\n\nYou need to link the following parameters to the Shading Info:\n\n1) Light "
         "position"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        Kox_DX8_PixelShaderSurface* surface = NewSurface();
        surface->SetShaderEffect(row.number);
        EXPECT_STREQ(surface->GetShaderDesctiption(), row.text);
    }
}

}  // namespace
