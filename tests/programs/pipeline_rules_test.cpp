// Direct3D 8's pipeline rules on the software device: fog, vertex processing, the pixel stage,
// viewport and clear, and lighting, seen on read-back frames and through the draw hook.
#include <cmath>
#include <cstdio>

#include "program_fixture.h"
#include "src/test_hooks.h"

using namespace programtests;
namespace t = tessark::d3d8test;
namespace sw = tessark::sw;

namespace {

// Float render states travel through a DWORD parameter, so the bits are copied unchanged. A plain
// cast would convert the value and turn 0.5f into 0.
DWORD F2DW(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Drawn straight from memory, so the members must stay in the order that XYZRHW, DIFFUSE and
// SPECULAR prescribe.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
};
// Read in two ways: through the flexible vertex format in ClipQuad, and through kPositionColour by
// the vertex programs. A change of layout has to be made in both.
struct Vertex {
    float x, y, z;
    D3DCOLOR diffuse, specular;
};
// Carries no colour, so lighting takes its colours from the material that WhiteLightAlongZ sets.
struct PosNormal {
    float x, y, z, nx, ny, nz;
};

// Shift 16 gives red, 8 green, 0 blue and 24 alpha of an A8R8G8B8 value.
int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// Gives the tests two views of a draw: the frame, read back through Pixel, and the vertices handed
// to the rasterizer, which the draw hook copies into vertices_. The second view lets a test check
// fog factors, point sizes and unclamped colours as floats, without the rounding of an 8-bit
// frame.
class PipelineRulesTest : public ProgramTest {
protected:
    void SetUp() override {
        // The base class goes first because the hook needs device_. Passing this lets the static
        // Capture find the running test.
        ProgramTest::SetUp();
        t::SetDrawHook(device_, &Capture, this);
    }
    void TearDown() override {
        // Both program slots are switched away from created handles before those are deleted, and
        // the base class comes last because the deletions still need device_.
        device_->SetPixelShader(0);
        device_->SetVertexShader(D3DFVF_XYZ);
        for (DWORD h : vertexPrograms_) device_->DeleteVertexShader(h);
        for (DWORD h : pixelPrograms_) device_->DeletePixelShader(h);
        ProgramTest::TearDown();
    }
    static void Capture(void* user, sw::Primitive, const sw::RasterVertex* v, size_t n, const uint32_t*,
                        size_t prims) {
        auto* self = static_cast<PipelineRulesTest*>(user);
        // assign replaces the earlier contents, so after several draws only the last one can be
        // inspected. The copy stays readable after the draw has returned.
        self->vertices_.assign(v, v + n);
        self->primitives_ = prims;
    }
    DWORD PixelProgram(const std::string& text) {
        std::vector<DWORD> code = Assemble(text);
        DWORD h = 0;
        // EXPECT is used because ASSERT macros cannot return from a function that yields a value.
        // The handle is recorded for TearDown, so callers do not delete it.
        EXPECT_EQ(device_->CreatePixelShader(code.data(), &h), D3D_OK) << text;
        pixelPrograms_.push_back(h);
        return h;
    }
    DWORD VertexProgram(const DWORD* declaration, const std::string& text) {
        DWORD h = CreateVertexProgram(declaration, text);
        vertexPrograms_.push_back(h);
        return h;
    }
    // The whole 64 x 64 frame as a pre-transformed strip.
    void ScreenQuad(D3DCOLOR diffuse, D3DCOLOR specular = 0, float z = 0.5f) {
        // Strip order is top left, top right, bottom left, bottom right. With rhw 1 the
        // coordinates are pixels and z is the depth itself.
        ScreenVertex q[4] = {{0, 0, z, 1, diffuse, specular},
                             {64, 0, z, 1, diffuse, specular},
                             {0, 64, z, 1, diffuse, specular},
                             {64, 64, z, 1, diffuse, specular}};
        // A failing ASSERT leaves this helper only; the calling test carries on.
        ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR), D3D_OK);
        Draw(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0]));
    }
    // The whole frame as untransformed vertices (identity transforms: x and y from -1 to 1).
    void ClipQuad(D3DCOLOR diffuse, D3DCOLOR specular = 0, float z = 0.5f) {
        // The same corner order as ScreenQuad. Clip space has y pointing up, so y = 1 is the top
        // row of the frame.
        Vertex q[4] = {{-1, 1, z, diffuse, specular},
                       {1, 1, z, diffuse, specular},
                       {-1, -1, z, diffuse, specular},
                       {1, -1, z, diffuse, specular}};
        ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR), D3D_OK);
        Draw(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0]));
    }
    void Draw(D3DPRIMITIVETYPE type, UINT count, const void* v, UINT stride) {
        // Each draw gets a scene of its own, so a test can read the frame back between two draws.
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(type, count, v, stride), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }
    void Fog(DWORD vertexMode, DWORD tableMode, float start, float end) {
        // Against red fog a white surface keeps red at 255, while green and blue fall with the fog
        // factor: 1 leaves white, 0 gives 0xFFFF0000, and 0.25 gives a green of about 64. Linear
        // modes compute (end - depth) / (end - start); with both modes NONE the two distances play
        // no part.
        device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
        device_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
        device_->SetRenderState(D3DRS_FOGVERTEXMODE, vertexMode);
        device_->SetRenderState(D3DRS_FOGTABLEMODE, tableMode);
        device_->SetRenderState(D3DRS_FOGSTART, F2DW(start));
        device_->SetRenderState(D3DRS_FOGEND, F2DW(end));
    }
    // Lighting by one white directional light shining along +z on a white material (specular
    // power 1), no ambient.
    void WhiteLightAlongZ() {
        device_->SetRenderState(D3DRS_LIGHTING, TRUE);
        device_->SetRenderState(D3DRS_AMBIENT, 0);
        // Zeroing the structure leaves ambient and emissive black, so nothing but the directional
        // light contributes.
        D3DMATERIAL8 m = {};
        m.Diffuse = m.Specular = {1, 1, 1, 1};
        m.Power = 1;
        device_->SetMaterial(&m);
        D3DLIGHT8 l = {};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = l.Specular = {1, 1, 1, 1};
        // The diffuse result is -n.z, limited to 0 and up: a normal of (0, 0, -1) faces the light
        // and gets 1.
        l.Direction = {0, 0, 1};
        device_->SetLight(0, &l);
        device_->LightEnable(0, TRUE);
    }
    // Shows the pixels' alpha as grey: white blended by source alpha over black.
    void AlphaAsGrey() {
        // The black target matters: the blend adds the old pixel times (1 - alpha), so anything
        // left from an earlier draw would brighten the result. Tests that draw more than once
        // clear again each time.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }

    // The vertices as they reach the rasterizer, after transform, lighting and clipping.
    std::vector<sw::RasterVertex> vertices_;
    // Counted after clipping, so one submitted triangle can show up as several.
    size_t primitives_ = 0;
    std::vector<DWORD> vertexPrograms_, pixelPrograms_;
};

// Position goes to v0 and diffuse to v5. The skip of one DWORD steps over the specular colour of
// Vertex, which the programs therefore never see.
const DWORD kPositionColour[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                                 D3DVSD_SKIP(1), D3DVSD_END()};

}  // namespace

// ---------------------------------------------------------------- fog

TEST_F(PipelineRulesTest, VertexProgramWithoutFogOutputIsFullyFogged) {
    Fog(D3DFOG_NONE, D3DFOG_NONE, 0, 1);
    // The two programs differ only in the oFog write. Without it the factor is 0 and the white
    // quad turns into pure fog colour; with it the factor is c0.y = 1 and the quad stays white.
    struct Case {
        const char* text;
        uint32_t want;
    } cases[] = {
        {"vs.1.1\nmov oPos, v0\nmov oD0, v5\n", 0xFFFF0000},
        {"vs.1.1\nmov oPos, v0\nmov oD0, v5\nmov oFog, c0.y\n", 0xFFFFFFFF},
    };
    // Only y is 1, so taking the factor from another component would show as full fog.
    SetConstant(0, 0, 1, 0, 0);
    for (const Case& c : cases) {
        ASSERT_EQ(device_->SetVertexShader(VertexProgram(kPositionColour, c.text)), D3D_OK);
        Vertex q[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0}, {1, 1, 0.5f, 0xFFFFFFFF, 0},
                       {-1, -1, 0.5f, 0xFFFFFFFF, 0}, {1, -1, 0.5f, 0xFFFFFFFF, 0}};
        Draw(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0]));
        EXPECT_EQ(Pixel(32, 32), c.want) << c.text;
    }
}

TEST_F(PipelineRulesTest, EqualFogStartAndEndFogFully) {
    // With start equal to end the linear formula divides by zero. Vertex fog is tried with
    // untransformed vertices alone, since pre-transformed ones skip vertex processing; table fog
    // is tried with both kinds.
    struct Case {
        DWORD vertexMode, tableMode;
        bool screen;
    } cases[] = {
        {D3DFOG_LINEAR, D3DFOG_NONE, false},  // vertex fog
        {D3DFOG_NONE, D3DFOG_LINEAR, true},   // table fog
        {D3DFOG_NONE, D3DFOG_LINEAR, false},
    };
    for (const Case& c : cases) {
        // Depth 0.25 lies before both ends.
        Fog(c.vertexMode, c.tableMode, 0.5f, 0.5f);
        if (c.screen) ScreenQuad(0xFFFFFFFF, 0, 0.25f);
        else ClipQuad(0xFFFFFFFF, 0, 0.25f);
        EXPECT_EQ(Pixel(32, 32), 0xFFFF0000u) << c.vertexMode << " " << c.tableMode << " " << c.screen;
    }
}

TEST_F(PipelineRulesTest, WithoutAFogModeTheSpecularAlphaIsTheFogFactor) {
    Fog(D3DFOG_NONE, D3DFOG_NONE, 0, 1);
    // An alpha of 0x40 is 64 of 255, a factor of about 0.25, and 0xFF means no fog. The lit case
    // guards against lighting replacing the vertex's specular alpha before fog has read it.
    struct Case {
        bool screen, lit;
        D3DCOLOR specular;
        float fog;
    } cases[] = {
        {true, false, 0x40000000, 64 / 255.f},
        {false, false, 0x40000000, 64 / 255.f},
        {false, true, 0x40000000, 64 / 255.f},  // lighting does not take it
        {false, false, 0xFF000000, 1.f},
    };
    for (const Case& c : cases) {
        device_->SetRenderState(D3DRS_LIGHTING, c.lit);
        if (c.screen) ScreenQuad(0xFFFFFFFF, c.specular);
        else ClipQuad(0xFFFFFFFF, c.specular);
        // Stops here if the draw never reached the hook, since indexing an empty vector is
        // undefined.
        ASSERT_FALSE(vertices_.empty());
        EXPECT_NEAR(vertices_[0].fog, c.fog, 1e-6f) << c.screen << c.lit;
    }
    // Untransformed vertices without a specular colour are not fogged.
    float bare[3][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}};
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetVertexShader(D3DFVF_XYZ);
    Draw(D3DPT_TRIANGLELIST, 1, bare, 12);
    EXPECT_EQ(vertices_.at(0).fog, 1.f);
    // On the frame: a quarter of white over the red fog.
    ClipQuad(0xFFFFFFFF, 0x40000000);
    uint32_t p = Pixel(32, 32);
    // A factor of 64/255 leaves a quarter of the white and adds three quarters of red: red stays
    // 255 and green is 64.
    EXPECT_EQ(Channel(p, 16), 255);
    EXPECT_NEAR(Channel(p, 8), 64, 1);
}

TEST_F(PipelineRulesTest, VertexFogReadsTheAbsoluteEyeDepth) {
    // A view that looks down -z: the vertex lies at eye depth -3.
    Fog(D3DFOG_LINEAR, D3DFOG_NONE, 1, 5);
    D3DMATRIX view = {}, proj = {};
    view._11 = view._22 = view._33 = view._44 = 1;
    // The vertex at z 0.5 moves to 0.5 - 3.5 = -3.
    view._43 = -3.5f;
    proj._11 = proj._22 = proj._44 = 1;
    proj._33 = -0.1f;  // keeps z inside the clip volume
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    float p[3] = {0, 0, 0.5f};
    device_->SetVertexShader(D3DFVF_XYZ);
    Draw(D3DPT_POINTLIST, 1, p, 12);
    ASSERT_EQ(vertices_.size(), 1u);
    // The distance is 3, so the factor is (5 - 3) / (5 - 1) = 0.5. With the signed depth it would
    // be 8 / 4, clamped to 1, and no fog would show.
    EXPECT_NEAR(vertices_[0].fog, 0.5f, 1e-6f);
}

// ---------------------------------------------------------------- vertex processing

TEST_F(PipelineRulesTest, FlatStripTrianglesTakeTheirFirstVertexInStripOrder) {
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    ScreenVertex v[5] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0},
                         {64, 0, 0.5f, 1, 0xFF00FF00, 0},
                         {0, 32, 0.5f, 1, 0xFF0000FF, 0},
                         {64, 32, 0.5f, 1, 0xFFFFFFFF, 0},
                         {0, 64, 0.5f, 1, 0xFF808080, 0}};
    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    Draw(D3DPT_TRIANGLESTRIP, 3, v, sizeof(v[0]));
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);    // triangle 0: vertices 0, 1, 2
    // Odd strip triangles have reversed winding. If that were handled by swapping their first two
    // vertices, the colour would come from vertex 2 and be blue.
    EXPECT_EQ(Pixel(58, 26), 0xFF00FF00u);  // triangle 1 (odd): vertex 1
    EXPECT_EQ(Pixel(5, 40), 0xFF0000FFu);   // triangle 2: vertex 2
    // A triangle cut by the near plane keeps its first vertex's colour in every piece.
    Vertex c[3] = {{-0.5f, 0.5f, -0.5f, 0xFF00FF00, 0}, {0.5f, 0.5f, 0.5f, 0xFFFF0000, 0},
                   {-0.5f, -0.5f, 0.5f, 0xFF0000FF, 0}};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    Draw(D3DPT_TRIANGLELIST, 1, c, sizeof(c[0]));
    // Vertex 0 lies at z -0.5, in front of the near plane at 0. Cutting its corner off leaves four
    // corners, so at least two triangles are drawn although one was submitted. The vertex that
    // supplies the flat colour is itself gone by then.
    EXPECT_GT(primitives_, 1u);
    EXPECT_EQ(Pixel(28, 28), 0xFF00FF00u);
    EXPECT_EQ(Pixel(40, 18), 0xFF00FF00u);
}

TEST_F(PipelineRulesTest, VertexProgramColoursAreClampedAfterInterpolation) {
    // oD0 runs from 2 on the left to 0 on the right: halfway it is 1, not 0.5.
    ASSERT_EQ(device_->SetVertexShader(VertexProgram(kPositionColour, "vs.1.1\nmov oPos, v0\nmul oD0, v5, c0\n")),
              D3D_OK);
    // Doubles v5, so the white left edge leaves the program as 2 and the black right edge as 0.
    SetConstant(0, 2, 2, 2, 1);
    Vertex q[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0}, {1, 1, 0.5f, 0xFF000000, 0},
                   {-1, -1, 0.5f, 0xFFFFFFFF, 0}, {1, -1, 0.5f, 0xFF000000, 0}};
    Draw(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0]));
    EXPECT_EQ(Pixel(8, 32), 0xFFFFFFFFu);
    // Interpolation gives about 1.02 here, which clamps to 255. Clamping at the vertices first
    // would give about 0.5, or 128. At x = 48 the value is already below 1, about 0.48, and shows
    // unclamped.
    EXPECT_NEAR(Channel(Pixel(31, 32), 0), 255, 9);
    EXPECT_NEAR(Channel(Pixel(48, 32), 0), 128, 9);
    // The hook sees the output before any clamp.
    EXPECT_FLOAT_EQ(vertices_.at(0).diffuse[0], 2.f);
}

TEST_F(PipelineRulesTest, PointSizeLimitsHoldForTheRenderState) {
    // The result is the size held between minimum and maximum: 10 falls to 4, 0.5 rises to 2, and
    // 3 passes unchanged. The last two cases repeat this with a vertex program that writes no
    // point size, so the render state has to supply it.
    struct Case {
        float size, minimum, maximum, want;
        bool program;
    } cases[] = {
        {10, 0, 4, 4, false}, {0.5f, 2, 64, 2, false}, {3, 1, 64, 3, false},
        {10, 0, 4, 4, true},  {0.5f, 2, 64, 2, true},
    };
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD program = VertexProgram(decl, "vs.1.1\nmov oPos, v0\n");
    for (const Case& c : cases) {
        device_->SetRenderState(D3DRS_POINTSIZE, F2DW(c.size));
        device_->SetRenderState(D3DRS_POINTSIZE_MIN, F2DW(c.minimum));
        device_->SetRenderState(D3DRS_POINTSIZE_MAX, F2DW(c.maximum));
        // SetVertexShader takes either a vertex format or a program handle, so one call serves
        // both paths.
        ASSERT_EQ(device_->SetVertexShader(c.program ? program : D3DFVF_XYZ), D3D_OK);
        float p[3] = {0, 0, 0.5f};
        Draw(D3DPT_POINTLIST, 1, p, 12);
        ASSERT_EQ(vertices_.size(), 1u);
        EXPECT_FLOAT_EQ(vertices_[0].pointSize, c.want) << c.size << " " << c.program;
    }
}

TEST_F(PipelineRulesTest, NormalsOfANonAffineWorldGoThroughTheWholeInverseTranspose) {
    WhiteLightAlongZ();
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    world._33 = 0.5f;
    world._34 = 0.25f;  // a projective world matrix, with a translation
    world._43 = 0.2f;
    device_->SetTransform(D3DTS_WORLD, &world);
    // Not of unit length, and chosen so that the lit value stays below 1, where clamping cannot
    // hide a difference.
    const D3DXVECTOR3 normal(0, 0.6f, -0.4f);
    PosNormal v = {0, 0, 0.5f, normal.x, normal.y, normal.z};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    Draw(D3DPT_POINTLIST, 1, &v, sizeof(v));
    ASSERT_EQ(vertices_.size(), 1u);
    D3DXMATRIX inverse, inverseTranspose;
    ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &world), nullptr);
    D3DXMatrixTranspose(&inverseTranspose, &inverse);
    D3DXVECTOR3 n;
    D3DXVec3TransformNormal(&n, &normal, &inverseTranspose);
    // The z and w part of the matrix is (0.5, 0.25; 0.2, 1) with determinant 0.45, so the inverse
    // holds 1 / 0.45 = 2.22 at _33. That gives n.z = -0.4 * 2.22 and a result of about 0.889.
    const float want = -n.z;  // the light shines along +z
    EXPECT_NEAR(vertices_[0].diffuse[0], want, 1e-5f);
    // The inverse transpose of the upper 3x3 alone would give 0.8.
    EXPECT_GT(std::fabs(want - 0.8f), 0.05f);
    // At 1 or above the vertex colour could be clamped, and the comparison would prove nothing.
    EXPECT_LT(want, 1.f);
}

// ---------------------------------------------------------------- pixel stage

TEST_F(PipelineRulesTest, BumpStageLeavesAlphaAlone) {
    AlphaAsGrey();
    // Stage 0 bumps and asks for a transparent alpha; stage 1 passes current alpha on.
    for (DWORD op : {D3DTOP_BUMPENVMAP, D3DTOP_BUMPENVMAPLUMINANCE}) {
        // The factor's alpha is 0, so if stage 0 carried out its alpha operation the quad would
        // vanish into the black target.
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00FFFFFF);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, op);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        // White diffuse as the colour leaves alpha as the only thing that shapes the grey.
        device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
        ScreenQuad(0xC0FFFFFF);
        // The diffuse alpha 0xC0 has come through stage 0 untouched.
        EXPECT_NEAR(Channel(Pixel(32, 32), 0), 0xC0, 1) << op;
    }
}

TEST_F(PipelineRulesTest, CoissuedCndWritingAlphaMatchesCndAlone) {
    AlphaAsGrey();
    // cnd picks its second operand when r0.a is above 0.5, otherwise the third. The first two
    // programs test 0.75 and take c1; the last tests 0.25 and takes c1 from the third place. The
    // selected alpha is 0.25 each time, while a wrong choice gives 1.
    const char* texts[] = {
        "ps.1.1\ndef c0, 0, 0, 0, 0.75\ndef c1, 0, 0, 0, 0.25\ndef c2, 0, 0, 0, 1\ndef c3, 1, 1, 1, 1\n"
        "mov r0, c0\nmov r0.rgb, c3\ncnd r0.a, r0.a, c1, c2\n",
        "ps.1.1\ndef c0, 0, 0, 0, 0.75\ndef c1, 0, 0, 0, 0.25\ndef c2, 0, 0, 0, 1\ndef c3, 1, 1, 1, 1\n"
        "mov r0, c0\nmov r0.rgb, c3\n+cnd r0.a, r0.a, c1, c2\n",
        "ps.1.1\ndef c0, 0, 0, 0, 0.25\ndef c1, 0, 0, 0, 0.25\ndef c2, 0, 0, 0, 1\ndef c3, 1, 1, 1, 1\n"
        "mov r0, c0\nmov r0.rgb, c3\n+cnd r0.a, r0.a, c2, c1\n",
    };
    for (const char* text : texts) {
        ASSERT_EQ(device_->SetPixelShader(PixelProgram(text)), D3D_OK);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
        ScreenQuad(0xFFFFFFFF);
        EXPECT_NEAR(Channel(Pixel(32, 32), 0), 0x40, 1) << text;
    }
}

// ---------------------------------------------------------------- viewport and clear

TEST_F(PipelineRulesTest, ViewportDepthRangeAndDepthWithoutClipping) {
    // A MaxZ above 1 is accepted and must come back from GetViewport as it was set, not clamped.
    D3DVIEWPORT8 vp = {0, 0, 64, 64, 0, 2};
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    D3DVIEWPORT8 got = {};
    ASSERT_EQ(device_->GetViewport(&got), D3D_OK);
    EXPECT_EQ(got.MaxZ, 2.f);
    // The refused ranges are a NaN end, a minimum above the maximum, and a negative minimum. NaN
    // needs care because every ordered comparison with it is false, so a test written as "reject
    // if greater" lets it through.
    D3DVIEWPORT8 bad[] = {{0, 0, 64, 64, 0, NAN}, {0, 0, 64, 64, 0.5f, 0.25f}, {0, 0, 64, 64, -0.1f, 1}};
    for (const D3DVIEWPORT8& b : bad) EXPECT_EQ(device_->SetViewport(&b), D3DERR_INVALIDCALL);
    // Back to the ordinary range for the draw below.
    vp.MaxZ = 1;
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    // Without clipping a pre-transformed depth of 1.5 is drawn at 1: half fogged between 0 and 2.
    device_->SetRenderState(D3DRS_CLIPPING, FALSE);
    Fog(D3DFOG_NONE, D3DFOG_LINEAR, 0, 2);
    ScreenQuad(0xFFFFFFFF, 0, 1.5f);
    ASSERT_EQ(vertices_.size(), 4u);
    EXPECT_EQ(vertices_[0].z, 1.f);
    // Fog sees the clamped depth: (2 - 1) / 2 = 0.5 gives 128. The submitted 1.5 would give 0.25,
    // or 64.
    EXPECT_NEAR(Channel(Pixel(32, 32), 8), 128, 1);
}

TEST_F(PipelineRulesTest, ClearWithRectanglesButNoCountClearsNothing) {
    // A known green background, so an unwanted clear would show at (2, 2), inside the rectangle
    // passed next.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.f, 0), D3D_OK);
    D3DRECT r = {0, 0, 8, 8};
    EXPECT_EQ(device_->Clear(0, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0), D3D_OK);
    EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
    // A count without rectangles clears the whole target.
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.f, 0), D3D_OK);
    EXPECT_EQ(Pixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(Pixel(63, 63), 0xFF0000FFu);
}

// ---------------------------------------------------------------- lighting

TEST_F(PipelineRulesTest, LitSpecularHasNoAlphaAndUnlitSpecularReachesPrograms) {
    // The pixel program shows specular: colour, and its alpha as green.
    ASSERT_EQ(device_->SetPixelShader(PixelProgram("ps.1.1\nmov r0, v1\n")), D3D_OK);
    // The state controls the fixed addition of specular, not what a program reads from v1.
    device_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    ScreenQuad(0xFFFFFFFF, 0x800000FF);
    EXPECT_EQ(Pixel(32, 32) & 0xFFFFFF, 0x0000FFu);
    ClipQuad(0xFFFFFFFF, 0x800000FF);
    EXPECT_EQ(Pixel(32, 32) & 0xFFFFFF, 0x0000FFu);
    // Lit: the highlight has alpha 0, whether specular is on or not.
    WhiteLightAlongZ();
    for (BOOL specular : {FALSE, TRUE}) {
        device_->SetRenderState(D3DRS_SPECULARENABLE, specular);
        // The normal faces the light, and the eye at the origin looks along the same axis, so the
        // highlight is at its full value of 1.
        PosNormal v = {0, 0, 0.5f, 0, 0, -1};
        device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
        Draw(D3DPT_POINTLIST, 1, &v, sizeof(v));
        ASSERT_EQ(vertices_.size(), 1u);
        EXPECT_EQ(vertices_[0].specular[3], 0.f) << specular;
        EXPECT_EQ(vertices_[0].specular[0], specular ? 1.f : 0.f);
        // This vertex format has no specular colour, so there is no alpha that could act as a fog
        // factor.
        EXPECT_EQ(vertices_[0].fog, 1.f);
    }
    // Without highlights a lit vertex's own specular colour passes on.
    struct {
        float x, y, z, nx, ny, nz;
        D3DCOLOR specular;
    } own = {0, 0, 0.5f, 0, 0, -1, 0x40FF8000};
    device_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_SPECULAR);
    // The colour 0x40FF8000 splits up: red 1 and green 128/255 pass on as specular, while the
    // alpha 0x40 becomes the fog factor 64/255 and leaves 0 in its old place.
    Draw(D3DPT_POINTLIST, 1, &own, sizeof(own));
    ASSERT_EQ(vertices_.size(), 1u);
    EXPECT_EQ(vertices_[0].specular[0], 1.f);
    EXPECT_NEAR(vertices_[0].specular[1], 128 / 255.f, 1e-6f);
    EXPECT_EQ(vertices_[0].specular[3], 0.f);
    EXPECT_NEAR(vertices_[0].fog, 64 / 255.f, 1e-6f);
}
