// The fixed-function vertex stage, observed through the draw hook and on read-back frames.
#include "fixture.h"
#include "src/test_hooks.h"
#include "vertex/vertex_stage.h"

#include <cmath>
#include <vector>

using namespace d3d8tests;
namespace t = tessark::d3d8test;
namespace sw = tessark::sw;

namespace {

// Draws small primitives through a Direct3D 8 device and checks what the vertex stage hands on for
// rasterising. The fixture's SetUp installs Capture as the draw hook, and Capture copies a draw's
// vertices, indices and primitive count into the shared cap_, where the tests read them. The next
// hooked draw replaces that copy, so results must be read or copied out before drawing again. A
// draw whose primitives are all dropped does not reach the hook and leaves the earlier contents
// standing. Many expected values are worked out by hand from the transform, lighting, fog and
// clipping formulas.
struct Captured {
    sw::Primitive type;
    std::vector<sw::RasterVertex> vertices;
    std::vector<uint32_t> indices;
    size_t primitives = 0;
    int draws = 0;
};

// Copies the arrays into the Captured behind the user pointer instead of keeping the pointers, so
// a test can look at them after the draw call has returned.
void Capture(void* user, sw::Primitive type, const sw::RasterVertex* v, size_t n,
             const uint32_t* idx, size_t prims) {
    Captured* c = static_cast<Captured*>(user);
    c->type = type;
    c->vertices.assign(v, v + n);
    size_t per = type == sw::Primitive::Points ? 1 : type == sw::Primitive::Lines ? 2 : 3;
    c->indices.assign(idx, idx + prims * per);
    c->primitives = prims;
    // Counts hook calls and is not reset by a draw. An unchanged count is how a test tells that a
    // draw was dropped, since the old vertices are still there.
    ++c->draws;
}

// Field order and the 24-byte size must match D3DFVF_XYZ | D3DFVF_NORMAL, because draws pass
// sizeof as the stride.
struct PosNormal {
    float x, y, z, nx, ny, nz;
};
// Laid out for D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1: the colour sits between the position and
// the one two-component coordinate set.
struct PosColorTex {
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};
// Laid out for D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR. The position is already in pixels
// and rhw stands for 1 / w.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
};

D3DMATRIX Identity() {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// Holds the scene open around each test body and owns the capture that the hook writes to.
class VertexStageTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The hook keeps the address of cap_, so this must come after the base SetUp has made the
        // device, and cap_ must live as long as draws can happen. As a fixture member it does.
        t::SetDrawHook(device_, &Capture, &cap_);
        // Direct3D expects draws between BeginScene and EndScene; opening the scene here spares
        // each test from doing so.
        device_->BeginScene();
    }
    void TearDown() override {
        // The scene is closed while the device still exists, in the reverse order of SetUp.
        device_->EndScene();
        DeviceTest::TearDown();
    }
    // Lights one vertex at the origin (camera space = world space) with normal n.
    const sw::RasterVertex& LightOne(float nx, float ny, float nz, float px = 0, float py = 0,
                                     float pz = 0.5f) {
        PosNormal v = {px, py, pz, nx, ny, nz};
        device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
        // EXPECT is used because ASSERT needs a function returning void. If nothing was captured,
        // at(0) below throws instead of reading past the end.
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v)), D3D_OK);
        EXPECT_EQ(cap_.vertices.size(), 1u);
        // The reference points into cap_.vertices, which the next draw assigns anew. Callers must
        // finish with one result before they call LightOne again.
        return cap_.vertices.at(0);
    }
    Captured cap_;
};

}  // namespace

TEST_F(VertexStageTest, TransformAndViewportMapping) {
    D3DMATRIX world = Identity();
    world._41 = 0.5f;  // translation in the fourth row: row vectors
    device_->SetTransform(D3DTS_WORLD, &world);
    // Position (8, 8), size 32 x 16, depth 0.25 to 0.5. Screen x is 8 + (1 + x) * 16, y is 8 + (1
    // - y) * 8 with y turned over, and z is 0.25 + z * 0.25.
    D3DVIEWPORT8 vp = {8, 8, 32, 16, 0.25f, 0.5f};
    device_->SetViewport(&vp);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The world matrix adds 0.5 to x, so these land on x = 1, -1 and 1, exactly on the viewport's
    // edges. The first vertex gives 8 + 2 * 16 = 40 across and 0.25 + 0.5 * 0.25 = 0.375 in depth.
    PosColorTex v[3] = {{0.5f, 1, 0.5f, 0, 0, 0}, {-1.5f, -1, 0, 0, 0, 0}, {0.5f, -1, 1, 0, 0, 0}};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(v[0])), D3D_OK);
    ASSERT_EQ(cap_.primitives, 1u);
    // Going through the index array finds the first corner of the triangle wherever the stage has
    // stored that vertex.
    const sw::RasterVertex& a = cap_.vertices[cap_.indices[0]];
    EXPECT_FLOAT_EQ(a.x, 40.f);  // right edge of the viewport
    EXPECT_FLOAT_EQ(a.y, 8.f);   // top edge
    EXPECT_FLOAT_EQ(a.z, 0.375f);
    EXPECT_FLOAT_EQ(a.rhw, 1.f);
    const sw::RasterVertex& b = cap_.vertices[cap_.indices[1]];
    EXPECT_FLOAT_EQ(b.x, 8.f);
    EXPECT_FLOAT_EQ(b.y, 24.f);
    EXPECT_FLOAT_EQ(b.z, 0.25f);

    // A perspective projection divides by w = z.
    D3DMATRIX proj = {};
    // With row vectors this gives clip z = z - 1 and w = z. The vertex (2, 2, 4) becomes (2, 2, 3,
    // 4), which after the division is (0.5, 0.5, 0.75) with rhw 1/4.
    proj._11 = proj._22 = 1;
    proj._33 = 1;
    proj._34 = 1;
    proj._43 = -1;
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    // The earlier translation has to go, or x would be 2.5 / 4 instead of 2 / 4.
    D3DMATRIX id = Identity();
    device_->SetTransform(D3DTS_WORLD, &id);
    // The other two vertices have w = 2 and clip z = 1, so the whole triangle lies inside the clip
    // volume and its corners come through uncut.
    PosColorTex p[3] = {{2, 2, 4, 0, 0, 0}, {0, 0, 2, 0, 0, 0}, {-2, 0, 2, 0, 0, 0}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, p, sizeof(p[0])), D3D_OK);
    const sw::RasterVertex& q = cap_.vertices[cap_.indices[0]];
    EXPECT_FLOAT_EQ(q.rhw, 0.25f);
    EXPECT_FLOAT_EQ(q.x, 8 + 16 + 0.5f * 16);
    EXPECT_FLOAT_EQ(q.z, 0.25f + 0.75f * 0.25f);
}

TEST_F(VertexStageTest, DirectionalAmbientEmissiveAndSpecular) {
    D3DMATERIAL8 m = {};
    m.Diffuse = {0.8f, 0.6f, 0.4f, 0.5f};
    m.Ambient = {1, 1, 1, 1};
    m.Emissive = {0.1f, 0, 0, 0};
    m.Specular = {1, 1, 1, 1};
    m.Power = 8;
    device_->SetMaterial(&m);
    // 0x33 is 51, and 51 / 255 = 0.2: the ambient share in the sums below, as the ambient material
    // is 1.
    device_->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(0x33, 0x33, 0x33));
    D3DLIGHT8 l = {};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Specular = {0.5f, 0.5f, 0.5f, 1};
    l.Direction = {0, 0, 1};  // shines along +z, onto surfaces facing -z
    device_->SetLight(0, &l);
    device_->LightEnable(0, TRUE);

    // The vector to the light is the negated direction, (0, 0, -1), so N.L is 1 and the whole
    // diffuse material counts. Green is below 1 and shows the sum that red loses to the clamp.
    const sw::RasterVertex& facing = LightOne(0, 0, -1);
    EXPECT_FLOAT_EQ(facing.diffuse[0], 1.f);  // 0.1 + 0.2 + 0.8, clamped
    EXPECT_NEAR(facing.diffuse[1], 0.2f + 0.6f, 1e-5f);
    EXPECT_NEAR(facing.diffuse[2], 0.2f + 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(facing.diffuse[3], 0.5f);  // alpha from the diffuse material
    EXPECT_FLOAT_EQ(facing.specular[0], 0.f);  // SPECULARENABLE is off

    // 60 degrees away: half the diffuse light.
    const sw::RasterVertex& tilted = LightOne(0, std::sqrt(3.f) / 2, -0.5f);
    // The normal (0, 0.866, -0.5) has unit length and N.L = 0.5, which leaves 0.6 * 0.5 = 0.3 of
    // the green.
    EXPECT_NEAR(tilted.diffuse[1], 0.2f + 0.3f, 1e-5f);
    const sw::RasterVertex& away = LightOne(0, 0, 1);
    // N.L is -1 here and must be cut off at 0. Without that the light would take 0.6 away from the
    // ambient 0.2.
    EXPECT_NEAR(away.diffuse[1], 0.2f, 1e-5f);

    device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // Without a local viewer the direction to the eye is the same for all vertices, (0, 0, -1).
    // The half vector then equals the normal, N.H to the 8th power is 1, and the light's specular
    // 0.5 comes out unchanged.
    device_->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    const sw::RasterVertex& shiny = LightOne(0, 0, -1);
    EXPECT_NEAR(shiny.specular[0], 0.5f, 1e-5f);
    // Normals are used as given unless NORMALIZENORMALS is set.
    const sw::RasterVertex& longNormal = LightOne(0, 0, -0.5f);
    // A normal of length 0.5 halves N.L and with it the diffuse part; once normalised, the same
    // normal gives the full 0.6 again.
    EXPECT_NEAR(longNormal.diffuse[1], 0.2f + 0.3f, 1e-5f);
    device_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    const sw::RasterVertex& normalized = LightOne(0, 0, -0.5f);
    EXPECT_NEAR(normalized.diffuse[1], 0.2f + 0.6f, 1e-5f);
}

TEST_F(VertexStageTest, PointAndSpotLightsAttenuateAndCut) {
    D3DMATERIAL8 m = {};
    // Ambient and emissive stay zero, so the colour read back is the light's contribution alone.
    m.Diffuse = {1, 1, 1, 1};
    device_->SetMaterial(&m);
    D3DLIGHT8 l = {};
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0, -1.5f};  // 2 units in front of the vertex at z = 0.5
    l.Range = 10;
    // The other two factors are zero, so attenuation is 1 / distance: 1 / 2 = 0.5 at 2 units.
    l.Attenuation1 = 1;
    device_->SetLight(3, &l);
    device_->LightEnable(3, TRUE);
    EXPECT_NEAR(LightOne(0, 0, -1).diffuse[0], 0.5f, 1e-5f);
    // The vertex is 2 units away, beyond this range, and gets no light at all however mild the
    // attenuation. Setting the light again leaves it enabled.
    l.Range = 1.5f;
    device_->SetLight(3, &l);
    EXPECT_FLOAT_EQ(LightOne(0, 0, -1).diffuse[0], 0.f);

    // A spot light straight down the z axis; the vertex is moved across its cone.
    l.Type = D3DLIGHT_SPOT;
    l.Range = 100;
    // Constant attenuation of 1 takes distance out of the result, leaving the cone factor and N.L.
    l.Attenuation0 = 1;
    l.Attenuation1 = 0;
    l.Position = {0, 0, -1.5f};
    l.Direction = {0, 0, 1};
    // Theta and Phi are full cone angles, so the inner cone ends 0.25 from the axis and the outer
    // one 0.5.
    l.Theta = 0.5f;
    l.Phi = 1.0f;
    l.Falloff = 1;
    device_->SetLight(3, &l);
    // The light is 2 units from the vertex plane, so an offset of 2 * tan(angle) puts the vertex
    // at that angle from the axis. The normal is parallel to the axis, which makes N.L the cosine
    // of the same angle.
    auto at = [&](float angle) {
        float x = 2 * std::tan(angle);
        return LightOne(0, 0, -1, x, 0, 0.5f).diffuse[0];
    };
    float inside = at(0.1f);
    float cosToLight = std::cos(0.1f);  // N.L for the offset vertex
    EXPECT_NEAR(inside, cosToLight, 1e-4f);
    EXPECT_FLOAT_EQ(at(0.6f), 0.f);  // outside phi / 2
    // Halfway between 0.25 and 0.5. With a falloff of 1 the cone factor is linear in the cosine:
    // (0.9305 - 0.8776) / (0.9689 - 0.8776) is about 0.58, and N.L brings it to about 0.54.
    float mid = 0.375f;
    float expected = (std::cos(mid) - std::cos(0.5f)) / (std::cos(0.25f) - std::cos(0.5f));
    EXPECT_NEAR(at(mid), expected * std::cos(mid), 1e-4f);
}

TEST_F(VertexStageTest, MaterialSourcesAndUnlitColours) {
    D3DMATERIAL8 m = {};
    m.Diffuse = {1, 1, 1, 1};
    device_->SetMaterial(&m);
    // No light is enabled in this test, so ambient is the only thing that can give the lit
    // vertices colour.
    device_->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    struct V {
        float x, y, z;
        D3DCOLOR diffuse;
    } v = {0, 0, 0.5f, D3DCOLOR_ARGB(0x80, 0xFF, 0x00, 0x00)};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // COLOR1 takes the vertex diffuse as the diffuse material; ambient stays the material's (0).
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v));
    EXPECT_FLOAT_EQ(cap_.vertices[0].diffuse[0], 0.f);
    // Alpha comes from the diffuse source, here the vertex colour's 0x80, even though no light
    // contributes.
    EXPECT_NEAR(cap_.vertices[0].diffuse[3], 128 / 255.f, 1e-6f);
    device_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v));
    // The white ambient light now multiplies the vertex's red, so red is 1 and green 0.
    EXPECT_FLOAT_EQ(cap_.vertices[0].diffuse[0], 1.f);
    EXPECT_FLOAT_EQ(cap_.vertices[0].diffuse[1], 0.f);
    device_->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v));
    // With COLORVERTEX off the material sources are ignored, and alpha returns to the material's
    // 1.
    EXPECT_FLOAT_EQ(cap_.vertices[0].diffuse[3], 1.f);
    // Lighting off: the vertex colours as given, white without a diffuse colour.
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v));
    EXPECT_FLOAT_EQ(cap_.vertices[0].diffuse[0], 1.f);
    // COLORVERTEX is still off, yet the vertex colour is used: that switch acts on lit vertices.
    // Green 0 tells the vertex's red from white.
    EXPECT_FLOAT_EQ(cap_.vertices[0].diffuse[1], 0.f);
    float bare[3] = {0, 0, 0.5f};
    device_->SetVertexShader(D3DFVF_XYZ);
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, bare, 12);
    EXPECT_FLOAT_EQ(cap_.vertices[0].diffuse[1], 1.f);
    EXPECT_FLOAT_EQ(cap_.vertices[0].fog, 1.f);  // no fog
}

TEST_F(VertexStageTest, TexgenAndTextureTransforms) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DMATRIX view = Identity();
    view._43 = 2;  // camera space z = z + 2
    device_->SetTransform(D3DTS_VIEW, &view);
    D3DMATRIX proj = Identity();
    proj._33 = 0.1f;  // keep z inside the clip volume
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    D3DMATRIX tt = Identity();
    tt._31 = 0.25f;  // 2D coordinates take their translation from the third row
    // For (0.125, 0.75) the third row gives 0.125 + 0.25 = 0.375 and 0.75 + 0.5 = 1.25. The 100 in
    // the fourth row would show up at once if that row were used.
    tt._32 = 0.5f;
    tt._41 = 100;
    device_->SetTransform(D3DTS_TEXTURE0, &tt);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // Stage 1 ignores the vertex's own coordinates and takes the position after the view
    // transform, (1, -1, 0.5 + 2).
    device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 0);
    // Stage 2 reads the same set as stage 0 but has a matrix of its own, so a transform leaking
    // from one stage to another would show.
    device_->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0);
    D3DMATRIX scale = Identity();
    scale._33 = 0.5f;
    scale._44 = 2;
    device_->SetTransform(D3DTS_TEXTURE2, &scale);
    device_->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS,
                                  D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
    PosColorTex v = {1, -1, 0.5f, 0, 0.125f, 0.75f};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v)), D3D_OK);
    ASSERT_EQ(cap_.vertices.size(), 1u);
    const sw::RasterVertex& r = cap_.vertices[0];
    EXPECT_FLOAT_EQ(r.tex[0][0], 0.375f);
    EXPECT_FLOAT_EQ(r.tex[0][1], 1.25f);
    EXPECT_FLOAT_EQ(r.tex[1][0], 1.f);
    EXPECT_FLOAT_EQ(r.tex[1][1], -1.f);
    EXPECT_FLOAT_EQ(r.tex[1][2], 2.5f);
    // (u, v, 1, 0) through the scale: w = 0 stays, the third component is halved.
    EXPECT_FLOAT_EQ(r.tex[2][2], 0.5f);
    EXPECT_FLOAT_EQ(r.tex[2][3], 0.f);

    // The camera-space normal and the reflection vector of a surface facing the eye.
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX,
                                  D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    device_->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    PosNormal n = {0, 0, 0.5f, 0, 0, -2};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &n, sizeof(n)), D3D_OK);
    // The normal keeps its length unless NORMALIZENORMALS is on.
    EXPECT_FLOAT_EQ(cap_.vertices[0].tex[0][2], -2.f);
    // The reflection is 2 (N.E) N - E with E = (0, 0, -1). A unit normal gives -1, while the
    // normal of length 2 used as it stands would give -7, so the reflection has to be made with a
    // unit normal in either setting.
    EXPECT_FLOAT_EQ(cap_.vertices[0].tex[1][2], -1.f);
    device_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &n, sizeof(n)), D3D_OK);
    EXPECT_FLOAT_EQ(cap_.vertices[0].tex[0][2], -1.f);
    EXPECT_FLOAT_EQ(cap_.vertices[0].tex[1][2], -1.f);
}

TEST_F(VertexStageTest, VertexFogFactor) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // Render states are DWORDs; float-valued ones carry the bits of the float, not its value
    // converted to an integer.
    device_->SetRenderState(D3DRS_FOGSTART, F2DW(1.f));
    device_->SetRenderState(D3DRS_FOGEND, F2DW(5.f));
    float p[3] = {0.3f, 0.4f, 0.6f};
    D3DMATRIX view = Identity();
    view._43 = 2.4f;  // camera z = 3, distance sqrt(0.09 + 0.16 + 9)
    device_->SetTransform(D3DTS_VIEW, &view);
    D3DMATRIX proj = Identity();
    proj._33 = 0.1f;  // keep z inside the clip volume
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    device_->SetVertexShader(D3DFVF_XYZ);
    // Draws the same point under the states set so far and returns a copy of its fog factor, so
    // successive calls do not disturb each other's results.
    auto fog = [&]() {
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, p, 12), D3D_OK);
        return cap_.vertices.at(0).fog;
    };
    // Linear fog is (end - depth) / (end - start): (5 - 3) / 4 = 0.5.
    EXPECT_NEAR(fog(), 0.5f, 1e-5f);
    device_->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    // Range fog measures the distance to the eye, about 3.041 instead of the depth 3, which gives
    // about 0.49.
    EXPECT_NEAR(fog(), (5 - std::sqrt(9.25f)) / 4, 1e-5f);
    // Back to plain depth, so that the exponents below are density * 3 = 1.5 and, squared, 2.25.
    device_->SetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    device_->SetRenderState(D3DRS_FOGDENSITY, F2DW(0.5f));
    EXPECT_NEAR(fog(), std::exp(-1.5f), 1e-5f);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
    EXPECT_NEAR(fog(), std::exp(-2.25f), 1e-5f);
    // Table fog takes over: no vertex factor.
    device_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // A factor of 1 means no fog from the vertex stage, even though FOGVERTEXMODE is still set.
    EXPECT_FLOAT_EQ(fog(), 1.f);
}

TEST_F(VertexStageTest, ClippingAgainstNearAndFarAndTheGuardBand) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetVertexShader(D3DFVF_XYZ);
    // One vertex in front of the near plane: the triangle becomes a quad (two triangles).
    float tri[9] = {-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0, 0.5f, -0.5f};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    ASSERT_EQ(cap_.primitives, 2u);
    // Walking the indices checks the vertices the triangles use, and no others that may be stored
    // beside them.
    for (uint32_t i : cap_.indices) {
        EXPECT_GE(cap_.vertices[i].z, 0.f);
        EXPECT_LE(cap_.vertices[i].z, 1.f);
    }
    // Beyond the far plane on both ends of a line: cut to the part inside.
    float line[6] = {0, 0, 0.5f, 0, 0, 1.5f};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, 12), D3D_OK);
    ASSERT_EQ(cap_.primitives, 1u);
    // The line runs from z = 0.5 to 1.5 and meets the far plane halfway; its second end moves to
    // exactly 1.
    EXPECT_FLOAT_EQ(cap_.vertices[cap_.indices[1]].z, 1.f);
    // Past the viewport but inside the guard band: passed whole; far outside: dropped.
    float wide[9] = {-3, -1, 0.5f, 3, -1, 0.5f, 0, 1, 0.5f};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, wide, 12), D3D_OK);
    EXPECT_EQ(cap_.primitives, 1u);
    // Three vertices show that the triangle was not cut at x = -1 and x = 1, where clipping would
    // have added corners.
    EXPECT_EQ(cap_.vertices.size(), 3u);
    float gone[9] = {500, 0, 0.5f, 600, 0, 0.5f, 550, 1, 0.5f};
    // Remembered because the dropped draw still returns D3D_OK; only the missing hook call shows
    // that nothing was passed on.
    int draws = cap_.draws;
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, gone, 12), D3D_OK);
    EXPECT_EQ(cap_.draws, draws);
}

TEST_F(VertexStageTest, StripsAndFansBecomeListsWithTheirWinding) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetVertexShader(D3DFVF_XYZ);
    float quad[12] = {-0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
    // The second strip triangle is written 2, 1, 3 and not 1, 2, 3. Odd strip triangles run the
    // other way round, and without the swap culling would treat neighbours differently.
    EXPECT_EQ(cap_.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 12), D3D_OK);
    // Fan triangles share vertex 0 and keep their direction, so no swap is needed.
    EXPECT_EQ(cap_.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_LINESTRIP, 3, quad, 12), D3D_OK);
    EXPECT_EQ(cap_.indices, (std::vector<uint32_t>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(cap_.type, sw::Primitive::Lines);

    // Indexed from buffers: the index buffer refers to vertices after the base index.
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    // Room for 6 vertices of 12 bytes: two of padding and the four of the quad.
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof(quad) + 24, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* data;
    vb->Lock(0, 0, &data, 0);
    std::memset(data, 0, 24);
    std::memcpy(data + 24, quad, sizeof(quad));  // two padding vertices first
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    const uint16_t idx[6] = {3, 2, 1, 1, 2, 9};
    std::memcpy(data, idx, sizeof(idx));
    ib->Unlock();
    device_->SetStreamSource(0, vb, 12);
    // The base index of 2 skips the padding: index 1 refers to buffer vertex 3, which is quad
    // vertex 1.
    device_->SetIndices(ib, 2);
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 3, 0, 1), D3D_OK);
    // The draw declares vertices 1 to 3. Captured indices count from the start of that range, so
    // 3, 2, 1 become 2, 1, 0.
    EXPECT_EQ(cap_.indices, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_FLOAT_EQ(cap_.vertices[0].x, 48.f);  // quad vertex 1 at x = 0.5
    // An index outside the declared vertex range is refused, not read.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 3, 3, 1), D3DERR_INVALIDCALL);
    // Three indices from position 4 would run past the six in the buffer, and the 9 among them is
    // outside the declared range 0 to 3 as well.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 4, 1), D3DERR_INVALIDCALL);
    // The device holds references to bound buffers, so they are unbound before the test gives up
    // its own.
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

TEST_F(VertexStageTest, LargeDrawsAssembleAsTheirHalvesDo) {
    // Draws of many triangles are assembled a range at a time on the device's threads; the
    // halves of the same draws go the one-at-a-time way. Some triangles lie wholly beyond the
    // guard band and are dropped.
    t::SetThreadCount(device_, 4);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device_->SetVertexShader(D3DFVF_XYZ);
    const UINT count = 20000;
    uint32_t seed = 5;
    // A fixed seed repeats the same vertices in each run. The top 24 bits divided by 2^24 fit a
    // float exactly and give values from 0 up to, but not including, 1.
    auto next = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
    for (D3DPRIMITIVETYPE type : {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP}) {
        // In the list every 97th triangle lies far to the right; a strip shares its vertices.
        const bool list = type == D3DPT_TRIANGLELIST;
        // Vertices to step over per triangle: three in a list, one in a strip. It turns a triangle
        // number into the first vertex of a half.
        const UINT perTriangle = list ? 3 : 1;
        std::vector<float> v;
        for (UINT i = 0; i < count * 3; ++i) {
            const bool away = list && i / 3 % 97 == 0;
            v.insert(v.end(), {away ? 500 + next() : 2 * next() - 1, 2 * next() - 1, 0.5f});
        }
        ASSERT_EQ(device_->DrawPrimitiveUP(type, count, v.data(), 12), D3D_OK);
        // A copy, because the draws of the halves overwrite cap_.
        const std::vector<uint32_t> whole = cap_.indices;
        std::vector<uint32_t> halves;
        for (UINT half = 0; half < 2; ++half) {
            const UINT first = half * count / 2 * perTriangle;  // even, so strips keep their parity
            // A vertex is three floats, hence the factor 3. The second half of the strip starts at
            // vertex 10000 and reads two vertices beyond its 10000 triangles, all present in the
            // array.
            ASSERT_EQ(device_->DrawPrimitiveUP(type, count / 2, v.data() + size_t(first) * 3, 12), D3D_OK);
            // Each half numbers its vertices from 0, so its start is added back before comparing
            // with the whole draw.
            for (uint32_t i : cap_.indices) halves.push_back(i + first);
        }
        EXPECT_TRUE(whole == halves) << type;
        // Triangles 0, 97, 194 and so on are dropped: (20000 + 96) / 97 = 207 of them, which
        // leaves 19793 in the list. The strip has none far away and keeps all 20000.
        EXPECT_EQ(whole.size(), size_t(list ? count - (count + 96) / 97 : count) * 3) << type;
    }
}

TEST_F(VertexStageTest, PreTransformedVerticesAreDrawnAsGiven) {
    ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFF00FF00, 0x40000000},
                         {64, 0, 0.5f, 1, 0xFF00FF00, 0x40000000},
                         {0, 64, 0.5f, 1, 0xFF00FF00, 0x40000000},
                         {64, 64, 0.5f, 1, 0xFF00FF00, 0x40000000}};
    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    // With culling and depth testing off, neither the winding nor the depth buffer can hide the
    // quad. A pixel it missed would keep the red of the clear.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(v[0])), D3D_OK);
    // Still 64, so neither the matrices nor the viewport mapping touched the position.
    EXPECT_FLOAT_EQ(cap_.vertices[3].x, 64.f);
    // Without fog states set, the factor is the specular colour's alpha, 0x40 = 64.
    EXPECT_NEAR(cap_.vertices[3].fog, 64 / 255.f, 1e-6f);  // the fog factor
    EXPECT_EQ(Pixel(10, 20), 0xFF00FF00u);
    // The last pixel of the square, with its centre at 63.5, is still covered by edges at 64.
    EXPECT_EQ(Pixel(63, 63), 0xFF00FF00u);
    // Refused layouts: no position, or a normal on transformed vertices.
    EXPECT_EQ(device_->SetVertexShader(D3DFVF_DIFFUSE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_NORMAL), D3DERR_INVALIDCALL);
}

// Highlights seen from a local viewer and scaled points read the vertex's eye position even
// where nothing else in the draw does.
TEST_F(VertexStageTest, LocalViewerHighlightsAndPointScaleReadTheEyePosition) {
    D3DMATERIAL8 m = {};
    m.Specular = {1, 1, 1, 1};
    // A power of 1 makes the highlight equal to N.H, so the half vector can be checked directly.
    m.Power = 1;
    device_->SetMaterial(&m);
    D3DLIGHT8 l = {};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Specular = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    device_->SetLight(0, &l);
    device_->LightEnable(0, TRUE);
    device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device_->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
    // Off the axis the half vector leans toward the eye: N.H = (1 + 0.5 / |e|) / |h|.
    const float e = std::sqrt(1.25f);
    // The half vector is the direction to the light, (0, 0, -1), plus the unit vector from (1, 0,
    // 0.5) to the eye at the origin. It comes to about (-0.894, 0, -1.447), and normalised its N.H
    // is about 0.851. On the axis both vectors agree and N.H is 1.
    const float hx = -1 / e, hz = -1 - 0.5f / e;
    const float expected = -hz / std::sqrt(hx * hx + hz * hz);
    EXPECT_NEAR(LightOne(0, 0, -1, 1, 0, 0.5f).specular[0], expected, 1e-5f);
    EXPECT_NEAR(LightOne(0, 0, -1, 0, 0, 0.5f).specular[0], 1.f, 1e-5f);

    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_POINTSIZE, F2DW(2.f));
    // Raised so that the size limit does not decide the result.
    device_->SetRenderState(D3DRS_POINTSIZE_MAX, F2DW(1000.f));
    device_->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device_->SetRenderState(D3DRS_POINTSCALE_A, F2DW(0.f));
    device_->SetRenderState(D3DRS_POINTSCALE_B, F2DW(0.f));
    // With A and B zero the scale is sqrt(1 / d^2), so the size is viewport height * 2 / d, where
    // d = sqrt(0.09 + 0.16 + 9).
    device_->SetRenderState(D3DRS_POINTSCALE_C, F2DW(1.f));
    D3DMATRIX view = Identity();
    view._43 = 2.4f;  // camera position (0.3, 0.4, 3)
    device_->SetTransform(D3DTS_VIEW, &view);
    D3DMATRIX proj = Identity();
    proj._33 = 0.1f;
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    D3DVIEWPORT8 vp;
    ASSERT_EQ(device_->GetViewport(&vp), D3D_OK);
    float p[3] = {0.3f, 0.4f, 0.6f};
    device_->SetVertexShader(D3DFVF_XYZ);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, p, 12), D3D_OK);
    EXPECT_NEAR(cap_.vertices.at(0).pointSize, vp.Height * 2 / std::sqrt(9.25f), 1e-3f);
}

// The fixed-function stage's shortcut for the common draws against its general loop, bit for bit:
// lit by directional lights (or not lit), colours from the material or the vertex, coordinates
// of every width, stages reading sets the layout lacks.
TEST_F(VertexStageTest, TheShortcutGivesTheGeneralLoopsVertices) {
    // One combination of layout, lighting and material sources; the loop below sets every one of
    // these states for each case, so nothing carries over from the case before.
    struct Case {
        const char* name;
        DWORD fvf;
        bool lighting, normalize, colorVertex;
        int lights;
        DWORD diffuseSource, ambientSource, emissiveSource;
        DWORD stage1Set;  // TEXCOORDINDEX of stage 1
    };
    const DWORD tex2 = D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1);
    const Case cases[] = {
        {"one light, material", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, true, false, false, 1,
         D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_MATERIAL, 1},
        {"two lights, normalised, vertex colours",
         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | tex2, true, true, true, 2,
         D3DMCS_COLOR1, D3DMCS_COLOR2, D3DMCS_COLOR1, 1},
        {"two lights, normalised, material", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, true, true, true, 2,
         D3DMCS_COLOR1, D3DMCS_COLOR2, D3DMCS_MATERIAL, 1},
        {"no lights, emissive from specular", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_SPECULAR, true, false, true, 0,
         D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR2, 0},
        {"lit without normals", D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), true, true,
         true, 1, D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, 5},
        {"unlit, four and two components",
         D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE4(0), false, false,
         false, 1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_MATERIAL, 1},
    };
    // A rotation mixed with uneven scaling, so normals and positions change length and a shortcut
    // that assumed a plain rotation would differ.
    D3DMATRIX world = Identity();
    world._11 = 0.8f, world._12 = 0.6f, world._21 = -0.9f, world._22 = 1.2f, world._33 = 1.7f;
    world._41 = 0.1f, world._42 = -0.2f, world._43 = 2.5f;
    device_->SetTransform(D3DTS_WORLD, &world);
    D3DMATRIX proj = {};
    proj._11 = 1.3f, proj._22 = 1.7f, proj._33 = 1.01f, proj._34 = 1, proj._43 = -0.101f;
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    D3DMATERIAL8 m = {};
    m.Diffuse = {0.9f, 0.7f, 0.3f, 0.6f};
    m.Ambient = {0.4f, 0.5f, 0.6f, 1};
    m.Emissive = {0.05f, 0.1f, 0, 0};
    device_->SetMaterial(&m);
    device_->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(0x30, 0x20, 0x10));
    for (int i = 0; i < 2; ++i) {
        D3DLIGHT8 l = {};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {0.7f + 0.2f * i, 0.8f, 0.6f - 0.3f * i, 1};
        l.Ambient = {0.1f * i, 0.05f, 0.02f, 0};
        l.Direction = {0.3f - i, -0.5f, 0.8f};
        device_->SetLight(DWORD(i), &l);
    }
    // Stage 1 is off by default; giving it an operation makes its coordinates part of the result.
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);

    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    auto unit = [&] { return float(next() >> 8) / float(1 << 24) * 2.f - 1.f; };  // [-1, 1)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_->SetRenderState(D3DRS_LIGHTING, c.lighting);
        device_->SetRenderState(D3DRS_NORMALIZENORMALS, c.normalize);
        device_->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
        device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource);
        device_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, c.ambientSource);
        device_->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, c.emissiveSource);
        device_->LightEnable(0, c.lights >= 1);
        device_->LightEnable(1, c.lights >= 2);
        // A set number the layout does not have, such as 5 with a single set, is meant to be here:
        // both paths must agree on what such a stage gets.
        device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, c.stage1Set);
        device_->SetVertexShader(c.fvf);
        // Vertices of the layout: positions in front of the eye, normals of every length (one
        // of them zero), any colours and coordinates.
        // Position, normal, diffuse, specular, then the sets' components.
        const int normal = c.fvf & D3DFVF_NORMAL ? 12 : -1;
        const int diffuse = c.fvf & D3DFVF_DIFFUSE ? (normal >= 0 ? 24 : 12) : -1;
        // With normal and diffuse present this is 12 + 12 + 4 = 28; each absent part moves it
        // forward.
        const int specular = c.fvf & D3DFVF_SPECULAR ? 12 + (normal >= 0) * 12 + (diffuse >= 0) * 4 : -1;
        UINT stride = 12 + (normal >= 0) * 12 + (diffuse >= 0) * 4 + (specular >= 0) * 4;
        const int sets = int((c.fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
        for (int set = 0; set < sets; ++set) {
            // Each set has a two-bit size code from bit 16 upward. The code for two components is
            // 0, so a set without an explicit size adds 8 bytes. The layout with all parts and
            // tex2 has a stride of 32 + 8 + 12 = 52.
            const DWORD format = (c.fvf >> (16 + 2 * set)) & 3;  // D3DFVF_TEXTUREFORMATn
            stride += format == D3DFVF_TEXTUREFORMAT1 ? 4 : format == D3DFVF_TEXTUREFORMAT3 ? 12
                      : format == D3DFVF_TEXTUREFORMAT4 ? 16 : 8;
        }
        constexpr int kVertices = 23;  // groups of four and some left over
        std::vector<uint8_t> data(size_t(stride) * kVertices);
        // Fills the whole buffer with floats first; depth, the zero normal and the colours are
        // then written over them, so this loop has to run before the next.
        for (size_t i = 0; i < data.size() / 4; ++i) {
            const float f = unit();
            std::memcpy(&data[i * 4], &f, 4);
        }
        for (int v = 0; v < kVertices; ++v) {
            uint8_t* at = &data[size_t(v) * stride];
            // Depth from 0.1 to 0.9 becomes 2.67 to 4.03 after the world matrix, which keeps w
            // positive and the points between the near and far planes. A dropped point would break
            // the count checks below.
            const float z = 0.5f + 0.4f * unit();
            std::memcpy(at + 8, &z, 4);
            if (normal >= 0 && v == 3) std::memset(at + normal, 0, 12);
            for (int offset : {diffuse, specular}) {
                // Drawn from the generator even where the layout lacks the colour, so each vertex
                // uses up the same two numbers.
                const uint32_t colour = next();
                if (offset >= 0) std::memcpy(at + offset, &colour, 4);
            }
        }
        std::vector<sw::RasterVertex> got[2];
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 runs with the shortcut and pass 1 through the general loop, on the same data
            // and states.
            tessark::d3d8::SetVertexShortcuts(pass == 0);
            ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, kVertices, data.data(), stride), D3D_OK);
            got[pass] = cap_.vertices;
        }
        // The switch takes no device, so it is put back on for the draws that follow.
        tessark::d3d8::SetVertexShortcuts(true);
        ASSERT_EQ(got[0].size(), size_t(kVertices));
        ASSERT_EQ(got[1].size(), size_t(kVertices));
        // Bytes are compared instead of floats, so even +0 against -0 counts as a difference.
        for (int v = 0; v < kVertices; ++v)
            EXPECT_EQ(std::memcmp(&got[0][size_t(v)], &got[1][size_t(v)], sizeof(sw::RasterVertex)), 0)
                << "vertex " << v;
    }
}
