// The program texts of the water simulation and the reflection effects: the reflections' vertex
// texts take their effects' declaration, and the simulation's and the reflections' pixel programs
// compute what the passes rely on.
#include "EffectProgramFixture.h"

#include "../../plugins/shadereffect/ReflectionCommon.h"

namespace {

using namespace effecttests;

// The simulation's full-target quad.
const DWORD kQuadDecl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                           D3DVSD_END()};

class ProgramTextTest : public EffectProgramTest {
protected:
    // An 8 x 8 texture of one grey level (alpha 255).
    IDirect3DTexture8* Grey(int level) {
        return Texture(kSize, kSize, D3DFMT_A8R8G8B8,
                       std::vector<DWORD>(kSize * kSize, 0xFF000000u | DWORD(level) * 0x010101u));
    }
};

// The reflection effects' vertex texts with the declaration the effects give them (every carried
// text is also created with one made from the registers it reads).
TEST_F(ProgramTextTest, ReflectionVertexTextsTakeTheEffectsDeclaration) {
    for (const char* name : {"BUMPEFFECT.TXT", "BLINREFLECT2.TXT"})
        EXPECT_NE(VertexProgram(name, reflection::kBasisDeclaration), 0u) << name;
}

// The signed variant differs from BUMPPIXEL.TXT only by expanding the bump sample.
TEST_F(ProgramTextTest, SignedVariantExpandsTheBumpSample) {
    const std::vector<DWORD> signedCode = AssembleText(ReadEffectText("BLINREFLCTP.TXT"), D3DXASM_SKIPVALIDATION);
    ASSERT_FALSE(signedCode.empty());
    bool expanded = false;
    for (DWORD token : signedCode)
        if ((token & 0x80000000u) && (token & D3DSP_SRCMOD_MASK) == D3DSPSM_SIGN) expanded = true;
    EXPECT_TRUE(expanded);
}

// Each simulation pass draws the quad through TEXCOORDOFFSET.TXT with one grey level per stage;
// the result is read at a pixel centre.
TEST_F(ProgramTextTest, SimulationPassesComputeTheirFormula) {
    struct Case {
        const char* program;
        int stages[4];  // grey levels, -1: none
        float c0, c2, c4, c5, c6;
        int r, g, b;
    } cases[] = {
        // (force - 0.5) * c0 + old velocity
        {"APPLYFORCESHADER2.VXP", {128, 192, -1, -1}, 0.5f, 0, 0, 0, 0, 160, 160, 160},
        // (velocity - 0.5) * c0 + old height
        {"APPLYVELOCITYSHADER2.VXP", {100, 64, -1, -1}, 0.25f, 0, 0, 0, 0, 84, 84, 84},
        // three neighbours minus the centre, the pull to rest, + 0.5
        {"NEIGHBORFORCECALC2.VXP", {128, 140, 120, 150}, 0, 0.5f, 0.5f, 0, 0, 153, 153, 153},
        {"NEIGHBORFORCECALC2.VXP", {100, 100, 100, 100}, 0, 0.5f, 0.5f, 0, 0, 141, 141, 141},
        // last neighbour minus the centre, added to the partial force
        {"VXFORCECALC22.VXP", {128, 160, 100, -1}, 0, 0, 0, 0, 0, 132, 132, 132},
        // the mean of four
        {"EQUALWEIGHTCOMBINE_POSTMULT2.VXP", {100, 120, 140, 200}, 0, 0, 0, 0, 0, 140, 140, 140},
        // slopes left - right and upper - lower, scaled 4 x 0.8, blue 1 - s^2 - t^2
        {"NORMALMAPCREATE2_SCALE2.VXP", {141, 120, 128, 139}, 0, 0, 0, 0.8f, 0.8f, 195, 163, 232},
        {"NORMALMAPCREATE2_SCALE2.VXP", {90, 90, 90, 90}, 0, 0, 0, 0.8f, 0.8f, 128, 128, 255},
    };

    struct QuadVertex {
        float x, y, z, u, v;
    };
    const QuadVertex quad[4] = {{-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {1, 1, 0, 1, 0}, {-1, 1, 0, 0, 0}};
    const DWORD vs = VertexProgram("TEXCOORDOFFSET.TXT", kQuadDecl);
    ASSERT_NE(vs, 0u);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device_->SetVertexShaderConstant(2, identity, 4);
    const float zero[4 * 20] = {};
    device_->SetVertexShaderConstant(8, zero, 20);
    VertexConstant(30, 0, 0.5f, 1, 2);
    VertexConstant(50, 0, 0, 0, 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const DWORD ps = PixelProgram(c.program);
        ASSERT_NE(ps, 0u);
        for (DWORD s = 0; s < 4; ++s) device_->SetTexture(s, c.stages[s] < 0 ? nullptr : Grey(c.stages[s]));
        device_->SetVertexShader(vs);
        device_->SetPixelShader(ps);
        PixelConstant(0, c.c0, c.c0, c.c0, 1);
        PixelConstant(2, c.c2, c.c2, c.c2, 1);
        PixelConstant(4, c.c4, c.c4, c.c4, 1);
        PixelConstant(5, c.c5, 0, 0, 0);
        PixelConstant(6, 0, c.c6, 0, 0);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(QuadVertex)), D3D_OK);
        device_->EndScene();
        EXPECT_TRUE(NearArgb(TargetPixel(2, 1) & 0xFFFFFF, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b), 1));
        device_->SetPixelShader(0);
    }
    device_->SetVertexShader(D3DFVF_XYZ);
}

// The two bumped reflections on one pixel: a bump texel (0.25, 0.5, 1), the texture matrix the
// identity and the eye (0, 0, 1). Read as stored the normal (0.25, 0.5, 1) reflects the eye to
// +Y; expanded to (-0.5, 0, 1) it reflects it to -X.
TEST_F(ProgramTextTest, BumpedReflectionReadsTheBumpAsStoredOrExpanded) {
    const DWORD faces[6] = {0xFFC04040, 0xFF40C0C0, 0xFF40C040, 0xFFC040C0, 0xFF4040C0, 0xFFC0C040};
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    for (int f = 0; f < 6; ++f) {
        D3DLOCKED_RECT r;
        ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)f, 0, &r, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) static_cast<DWORD*>(r.pBits)[y * (r.Pitch / 4) + x] = faces[f];
        cube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
    }
    device_->SetTexture(0, Texture(1, 1, D3DFMT_A8R8G8B8, {0xFF4080FF}));
    device_->SetTexture(3, cube);

    struct Vertex {
        float x, y, z, rhw;
        float t0[2];
        float t1[4], t2[4], t3[4];
    };
    const float s = float(kSize);
    Vertex quad[4] = {};
    const float corners[4][2] = {{0, 0}, {s, 0}, {s, s}, {0, s}};
    for (int i = 0; i < 4; ++i) {
        quad[i] = Vertex{corners[i][0], corners[i][1], 0.5f, 1.0f, {0.5f, 0.5f}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}};
    }
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_TEX4 | D3DFVF_TEXCOORDSIZE2(0) | D3DFVF_TEXCOORDSIZE4(1) |
                      D3DFVF_TEXCOORDSIZE4(2) | D3DFVF_TEXCOORDSIZE4(3);
    struct {
        const char* program;
        DWORD face;
    } cases[] = {{"BUMPPIXEL.TXT", faces[2]}, {"BLINREFLCTP.TXT", faces[1]}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const DWORD ps = PixelProgram(c.program);
        ASSERT_NE(ps, 0u);
        PixelConstant(7, 0.5f, 0.5f, 0.5f, 1.0f);
        device_->SetVertexShader(fvf);
        device_->SetPixelShader(ps);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
        device_->EndScene();
        EXPECT_TRUE(NearArgb(TargetPixel(3, 4), c.face, 1));
        device_->SetPixelShader(0);
    }
    device_->SetTexture(3, nullptr);
    cube->Release();
}

}  // namespace
