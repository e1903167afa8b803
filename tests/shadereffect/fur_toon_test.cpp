// The fur and toon effects on a moved and turned sphere: the shells fur draws and the constants
// and states each one sees, the toon colour, its filter states and what its programs write, and
// skinned meshes through both.
#include "EffectDrawFixture.h"

#include <values/Kox_DX8_IndexedMatrixChannel.h>
#include <values/Kox_DX8_SkinnedMeshChannel.h>

#include <algorithm>
#include <limits>

using namespace shadertest;

namespace {

// The effect numbers that SphereSurface takes.
constexpr int kFur = 2, kToon = 4, kDot3 = 6, kFastSkinning = 14;

// Widens a vector to a four-float shader constant with w = 0, for comparing with the captured
// registers.
D3DXVECTOR4 Xyz0(const D3DXVECTOR3& v) { return D3DXVECTOR4(v.x, v.y, v.z, 0.0f); }

// Adds two bone matrices and the skinned triangle that uses them to the drawing fixture. The tests
// draw through DrawCaptured and compare the constants, states and vertices of each draw with
// values worked out here on the processor.
class FurToonTest : public EffectDrawTest {
protected:
    // The device's state at the moment of the call, so after a draw it shows what the effect left
    // behind. CapturedDraw has a method of the same name that tells the state during that draw.
    DWORD RenderState(D3DRENDERSTATETYPE state) {
        DWORD value = 0;
        device_->GetRenderState(state, &value);
        return value;
    }
    // Two bones under a triangle; every vertex 1/4 on bone 0 and 3/4 on bone 1.
    template <class Skin>
    Skin* TwoBoneTriangle(const GUID& type) {
        // One weight is given, 0.25 for the first bone; the second takes the rest, 1 - 0.25 =
        // 0.75. The bone numbers are packed a byte each from the low end, so 0x0100 means bone 0
        // first, then bone 1.
        Skin* skin = SkinOf<Skin>(type, Triangle(), 2, {{0.25f, 0.0f, 0.0f}, 0x0100u}, 2);
        kox::Input<Kox_MatrixChannel>(*skin, 0)->SetMatrix(bone0_);
        kox::Input<Kox_MatrixChannel>(*skin, 1)->SetMatrix(bone1_);
        return skin;
    }
    void SetUp() override {
        EffectDrawTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be looked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        D3DXMATRIX turn;
        D3DXMatrixTranslation(&bone0_, 0.3f, 0.1f, 0.0f);
        D3DXMatrixRotationZ(&turn, 0.5f);
        D3DXMatrixTranslation(&bone1_, -0.2f, 0.4f, 0.2f);
        // D3DX works with row vectors, so the left matrix applies first: the bone turns about the
        // origin and is then moved. The other order would swing the offset round as well.
        bone1_ = turn * bone1_;
    }
    D3DXMATRIX bone0_, bone1_;
};

// ---------------------------------------------------------------- fur

TEST_F(FurToonTest, FurDrawsItsShellsAsTheShaderInfoAsks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const D3DXVECTOR3 none(0, 0, 0);
    // Each row gives the surface's values and the draws expected from them. Values left out fall
    // back to 8 shells, a spacing of 0.005 and a visible base layer.
    struct Row {
        const char* name;
        bool info;
        std::vector<float> values;  // Value 0 shell count, 1 spacing, 2 base layer
        D3DXVECTOR3 hair;           // Value Vector 1 (with the default light before it)
        bool base;
        // The count after conversion and limits: 2.9 becomes 2, -3 and NaN become 0, 25 and 1e9
        // become 20.
        int shells;
        float spacing;
    } rows[] = {
        {"no shader info", false, {}, none, true, 8, 0.005f},
        {"no shells", true, {0.0f}, none, true, 0, 0.005f},
        {"negative count", true, {-3.0f}, none, true, 0, 0.005f},
        {"count truncated", true, {2.9f}, none, true, 2, 0.005f},
        {"base layer below 1", true, {3.0f, 0.02f, 0.99f}, none, false, 3, 0.02f},
        {"hair direction", true, {4.0f, 0.01f}, {0.0f, -1.0f, 0.0f}, true, 4, 0.01f},
        {"count above the label", true, {25.0f}, none, true, 20, 0.005f},
        {"huge count", true, {1e9f}, none, true, 20, 0.005f},
        {"NaN count", true, {nan}, none, true, 0, 0.005f},
    };
    D3DXVECTOR4 light(0.0f, 0.0f, -1.0f, 0.0f);
    D3DXVec4Normalize(&light, &light);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(kFur);
        if (row.info) {
            std::vector<D3DXVECTOR3> vectors;
            if (row.hair != none) vectors = {D3DXVECTOR3(0.0f, 0.0f, -1.0f), row.hair};
            Parameters(surface, row.values, vectors);
        }
        const Captured captured = DrawCaptured(surface);
        // The base layer counts as a draw of its own: the hair row gives 1 + 4 = 5 draws, the row
        // without a base 3, and a shell count of 0 still leaves 1.
        ASSERT_EQ(captured.draws.size(), (size_t)(row.base ? 1 : 0) + (size_t)row.shells);
        EXPECT_EQ(RenderState(D3DRS_LIGHTING), (DWORD)TRUE);
        for (size_t d = 0; d < captured.draws.size(); ++d) {
            SCOPED_TRACE(d);
            const CapturedDraw& draw = captured.draws[d];
            // Shells are numbered from 1. Without a base layer the first draw is already shell 1,
            // so the index moves up by one.
            const int shell = (int)d + (row.base ? 0 : 1);  // 0: the base layer
            D3DXVECTOR4 c15(0, 0, 0, 0), c16(0, 0, 0, 0);
            if (shell > 0) {
                // x is the distance along the normal, y the alpha. With 8 shells and spacing
                // 0.005, x runs from 0.005 to 0.04 and the alpha falls from 0.9 by 0.1 a shell to
                // 0.2.
                c15 = D3DXVECTOR4(shell * row.spacing, 0.9f - (shell - 1) * (0.8f / row.shells), 0, 0);
                // The shift starts at zero and never reaches the full hair vector: with 4 shells
                // it is 0, 1/4, 1/2 and 3/4 of it.
                c16 = Xyz0(row.hair * ((float)(shell - 1) / (float)row.shells));
            }
            ExpectNear(draw.constants[15], c15, 1e-6f);
            ExpectNear(draw.constants[16], c16, 1e-6f);
            ExpectNear(draw.constants[4], light, 1e-6f);
            // The base layer is drawn opaque and the shells are blended over it, so it has to come
            // first.
            EXPECT_EQ(draw.RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)(shell > 0));
            if (shell > 0) {
                EXPECT_EQ(draw.RenderState(D3DRS_SRCBLEND), (DWORD)D3DBLEND_SRCALPHA);
                EXPECT_EQ(draw.RenderState(D3DRS_DESTBLEND), (DWORD)D3DBLEND_INVSRCALPHA);
            }
            // Each vertex pushed out along its normal and shifted in the object's space, lit by
            // N . L, with the shell's alpha.
            const int n = sphere_->GetVertexCount();
            ASSERT_GE(draw.vertices.size(), (size_t)n);
            for (int i = 0; i < n; ++i) {
                // For the base layer c15 and c16 are zero, and this is simply the mesh's own
                // position.
                const D3DXVECTOR3 local = sphere_->GetVertexPosition((DWORD)i) +
                                          sphere_->GetVertexNormals((DWORD)i) * c15.x +
                                          D3DXVECTOR3(c16.x, c16.y, c16.z);
                D3DXVECTOR3 p, normal;
                WorldVertex(i, &p, &normal);
                // Replaces the position WorldVertex gave with that of the displaced point. The
                // normal is kept, so all shells are lit like the base surface.
                D3DXVec3TransformCoord(&p, &local, &world_);
                const D3DXVECTOR2 at = Screen(p);
                const tessark::sw::RasterVertex& v = draw.vertices[i];
                ASSERT_NEAR(v.x, at.x, 1e-2f) << i;
                ASSERT_NEAR(v.y, at.y, 1e-2f) << i;
                // Unclamped: the pixel stage clamps the interpolated colour.
                const float lit = D3DXVec3Dot(&normal, (const D3DXVECTOR3*)&light);
                ASSERT_NEAR(v.diffuse[0], lit, 1e-4f) << i;
                ASSERT_NEAR(v.diffuse[3], c15.y, 1e-6f) << i;
            }
        }
    }
}

// More bones than the registers hold: the buffers are built with a word about it, nothing is
// drawn, fur turns lighting back on and dot3 its pixel program off.
TEST_F(FurToonTest, TooManyBonesDrawNothing) {
    for (int number : {kFur, kDot3, kFastSkinning}) {
        SCOPED_TRACE(number);
        session_->Messages().clear();
        // 26 bones, one more than the 25 that fit.
        auto* skin = SkinOf<Kox_DX8_SkinnedMeshChannel>(KOX_SKINNEDMESH_CHANNEL_GUID, Triangle(), 26,
                                                        {{1.0f, 0.0f, 0.0f}, 0}, 1);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(number, skin);
        device_->SetRenderState(D3DRS_LIGHTING, TRUE);
        const Captured captured = DrawCaptured(surface);
        EXPECT_TRUE(surface->GetCurrentShaderClass()->GetBuffersValid());
        EXPECT_EQ(captured.draws.size(), 0u);
        EXPECT_EQ(RenderState(D3DRS_LIGHTING), (DWORD)TRUE);
        // Starts at 1, so that 0 below has to come from the device and not from a call that left
        // the variable alone.
        DWORD pixelProgram = 1;
        device_->GetPixelShader(&pixelProgram);
        EXPECT_EQ(pixelProgram, 0u);
        EXPECT_TRUE(session_->HasMessage("Error more then 25 skinning matrixes in object"));
    }
}

// ---------------------------------------------------------------- toon

TEST_F(FurToonTest, ToonColourBecomesTheTextureFactor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // `factor` packs the colour as red, green, blue from bit 16 down, with a zero top byte. Each
    // part is scaled by 254 and cut to an integer: 1.0 gives 0xFE and 0.5 gives 0x7F. Larger
    // values keep their low eight bits, so 1.5 gives 381, or 0x7D, while negative values and NaN
    // give 0.
    struct Row {
        const char* name;
        bool colour;
        D3DXVECTOR3 value;
        DWORD factor;
    } rows[] = {
        {"default", false, {0, 0, 0}, 0x00969696},
        {"in range", true, {1.0f, 0.5f, 0.0f}, 0x00FE7F00},
        {"negative", true, {-0.2f, 0.0f, 0.0f}, 0x00000000},
        {"low eight bits", true, {1.5f, 0.0f, 0.0f}, 0x007D0000},  // 381
        {"beyond int", true, {9000001.0f, 0.0f, 0.0f}, 0x007E0000},  // 2286000254
        {"huge", true, {1e10f, 0.0f, 1e30f}, 0x00000000},
        {"NaN", true, {nan, 0.5f, nan}, 0x00007F00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(kToon);
        // The colour is the second vector, so a light has to be passed ahead of it.
        if (row.colour) Parameters(surface, {}, {D3DXVECTOR3(1.0f, 0.0f, -1.0f), row.value});
        const Captured captured = DrawCaptured(surface);
        ASSERT_EQ(captured.draws.size(), 1u);
        EXPECT_EQ(captured.draws[0].RenderState(D3DRS_TEXTUREFACTOR), row.factor);
    }
}

// N . L into the ramp's u and N . E into the edge image's u, in world space.
TEST_F(FurToonTest, ToonWritesTheLightAndFacingTermsOfTheMovedSphere) {
    for (bool given : {false, true}) {
        SCOPED_TRACE(given ? "light given" : "default light");
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(kToon);
        D3DXVECTOR4 light(1.0f, 0.0f, -1.0f, 0.0f);
        if (given) {
            light = D3DXVECTOR4(-0.3f, 0.8f, -0.5f, 0.0f);
            Parameters(surface, {}, {D3DXVECTOR3(light.x, light.y, light.z)});
        }
        // The register must hold the unit vector whether the light is given or not; the default
        // becomes about (0.707, 0, -0.707).
        D3DXVec4Normalize(&light, &light);
        const Captured captured = DrawCaptured(surface);
        ASSERT_EQ(captured.draws.size(), 1u);
        ExpectNear(captured.draws[0].constants[4], light, 1e-6f);
        const int n = sphere_->GetVertexCount();
        ASSERT_GE(captured.draws[0].vertices.size(), (size_t)n);
        for (int i = 0; i < n; ++i) {
            D3DXVECTOR3 p, normal;
            WorldVertex(i, &p, &normal);
            const tessark::sw::RasterVertex& v = captured.draws[0].vertices[i];
            const D3DXVECTOR2 at = Screen(p);
            ASSERT_NEAR(v.x, at.x, 1e-2f) << i;
            ASSERT_NEAR(v.y, at.y, 1e-2f) << i;
            // Compared without clamping: the term is negative on the side turned away from the
            // light, and the clamped u addressing deals with that when the ramp is sampled.
            EXPECT_NEAR(v.tex[0][0], D3DXVec3Dot(&normal, (const D3DXVECTOR3*)&light), 1e-4f) << i;
            EXPECT_NEAR(v.tex[1][0], FacingRatio(p, normal), 1e-4f) << i;
        }
    }
}

// Point sampling and clamped u while drawing, linear filtering again after, in this order; also
// when the bones do not fit and nothing is drawn.
TEST_F(FurToonTest, ToonSetsItsFilterStatesInOrderAndRestoresThem) {
    for (int bones : {2, 26}) {
        SCOPED_TRACE(bones);
        auto* skin = SkinOf<Kox_DX8_IndexedMatrixChannel>(KOX_INDEXEDMATRIX_CHANNEL_GUID, Triangle(), bones,
                                                          {{1.0f, 0.0f, 0.0f}, 0}, 1);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(kToon, skin);
        // States the effect's values all differ from, so that every one reaches the device.
        for (DWORD stage = 0; stage < 2; ++stage) {
            dg_->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
            dg_->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
            dg_->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            // The two stages start differently because the effect sets different mip filters: none
            // on stage 0, linear on stage 1. Starting stage 1 at linear would give no change to
            // see.
            dg_->SetTextureStageState(stage, D3DTSS_MIPFILTER, stage == 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        }
        // Zero differs from the default toon colour, so the effect's write of the factor shows up
        // in the trace, where it marks the start of the part being compared.
        dg_->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
        d3dt::EnableCallTrace(true);
        d3dt::TakeCallTrace();
        Draw(surface);
        const std::vector<std::string> trace = d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(false);
        std::vector<std::string> seen;
        bool afterFactor = false;
        for (const std::string& line : trace) {
            // Render state 60 is D3DRS_TEXTUREFACTOR. Texture states set before it, while the
            // surface prepares the draw, are left out of the comparison.
            if (line.rfind("SetRenderState(60,", 0) == 0) afterFactor = true;
            if (!afterFactor) continue;
            if (line.rfind("DrawIndexedPrimitive", 0) == 0) seen.push_back("draw");
            // The types are address u, mag, min and mip filter. The commas on both sides make the
            // text match the middle argument; the value is followed by a bracket and so can't be
            // taken for a type.
            for (const char* type : {", 13, ", ", 16, ", ", 17, ", ", 18, "})
                if (line.rfind("SetTextureStageState(", 0) == 0 && line.find(type) != std::string::npos)
                    seen.push_back(line);
        }
        std::vector<std::string> expected = {
            "SetTextureStageState(0, 13, 3)", "SetTextureStageState(0, 17, 1)", "SetTextureStageState(0, 16, 1)",
            "SetTextureStageState(0, 18, 0)", "SetTextureStageState(1, 13, 3)", "SetTextureStageState(1, 17, 1)",
            "SetTextureStageState(1, 16, 1)", "SetTextureStageState(1, 18, 2)"};
        // With 26 bones the draw alone is missing: the states are still set and put back in the
        // same order.
        if (bones <= 25) expected.push_back("draw");
        // Address u is not among the states put back, and stage 1's mip filter needs no call
        // because it is linear already.
        for (const char* restore : {"SetTextureStageState(0, 17, 2)", "SetTextureStageState(0, 16, 2)",
                                    "SetTextureStageState(0, 18, 2)", "SetTextureStageState(1, 17, 2)",
                                    "SetTextureStageState(1, 16, 2)"})
            expected.push_back(restore);
        EXPECT_EQ(seen, expected);
    }
}

// ---------------------------------------------------------------- skinned meshes

// A vertex on two bones lands where the processor's blend of the two puts it (fast skinning:
// where its stronger bone alone puts it), with World out of the clip transform.
TEST_F(FurToonTest, SkinnedVertexLandsWhereItsBonesPutIt) {
    LookAtOrigin(eye_, world_);
    struct Row {
        int effect;
        bool indexed;
        // True where the vertex follows one bone completely. With weights 1/4 and 3/4 that is bone
        // 1.
        bool rigid;
    } rows[] = {{kFur, false, false}, {kFur, true, false}, {kToon, false, false}, {kToon, true, false},
                {kFastSkinning, false, true}, {kFastSkinning, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.effect);
        SCOPED_TRACE(row.indexed ? "indexed matrix" : "skinned mesh");
        // The two branches give unrelated pointer types, so both are cast to the common base to
        // make one expression of them.
        Zor_Channel* skin = row.indexed
                                ? (Zor_Channel*)TwoBoneTriangle<Kox_DX8_IndexedMatrixChannel>(KOX_INDEXEDMATRIX_CHANNEL_GUID)
                                : (Zor_Channel*)TwoBoneTriangle<Kox_DX8_SkinnedMeshChannel>(KOX_SKINNEDMESH_CHANNEL_GUID);
        // The triangle under the skin, whose positions and normals are still those before the
        // bones act.
        Kox_DX8_ObjectDataChannel* mesh = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(skin->GetChild(0));
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(row.effect, skin);
        const Captured captured = DrawCaptured(surface);
        ASSERT_GE(captured.draws.size(), 1u);
        const std::vector<tessark::sw::RasterVertex>& vertices = captured.draws[0].vertices;  // fur: the base layer
        ASSERT_GE(vertices.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const D3DXVECTOR3 p = mesh->GetVertexPosition((DWORD)i);
            D3DXVECTOR3 on0, on1;
            D3DXVec3TransformCoord(&on0, &p, &bone0_);
            D3DXVec3TransformCoord(&on1, &p, &bone1_);
            const D3DXVECTOR3 blended = row.rigid ? on1 : on0 * 0.25f + on1 * 0.75f;
            // The blended point goes to the screen without `world_`, unlike the sphere's vertices
            // above, which are moved by it first.
            const D3DXVECTOR2 at = Screen(blended);
            EXPECT_NEAR(vertices[i].x, at.x, 1e-2f) << i;
            EXPECT_NEAR(vertices[i].y, at.y, 1e-2f) << i;
            if (row.effect != kToon) continue;
            // The toon terms take World to the blended vertex as well.
            const D3DXVECTOR3 n = mesh->GetVertexNormals((DWORD)i);
            D3DXVECTOR3 n0, n1, normal, inWorld;
            D3DXVec3TransformNormal(&n0, &n, &bone0_);
            D3DXVec3TransformNormal(&n1, &n, &bone1_);
            const D3DXVECTOR3 blendedNormal = n0 * 0.25f + n1 * 0.75f;
            D3DXVec3TransformNormal(&normal, &blendedNormal, &world_);
            // Normalised once, at the end: a blend of two unit normals turned apart is shorter
            // than 1, and the facing term would come out too small.
            D3DXVec3Normalize(&normal, &normal);
            D3DXVec3TransformCoord(&inWorld, &blended, &world_);
            EXPECT_NEAR(vertices[i].tex[1][0], FacingRatio(inWorld, normal), 1e-4f) << i;
        }
    }
}

}  // namespace
