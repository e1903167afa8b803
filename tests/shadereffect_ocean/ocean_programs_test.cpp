// The ocean's program texts on the software device: the grid vertex program against the
// computation it stands for, and the pixel program's blend of reflection and water colours.
#include "EffectProgramFixture.h"

#include <cmath>

namespace {

using effecttests::Argb;
using effecttests::EffectProgramTest;
using effecttests::NearArgb;

// Eight floats without gaps, 32 bytes. The order must fit kGridDecl, as the vertices are passed to
// the device as raw memory.
struct GridVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Position goes to v0, the normal to v1 and the texture coordinates to v2.
const DWORD kGridDecl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                           D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_FLOAT2),
                           D3DVSD_END()};

// Double precision keeps the reference's own rounding far below the tolerances of the comparison.
struct Vec3 {
    double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Needs a vector of non-zero length, as it divides by the length.
Vec3 Normalised(Vec3 a) {
    const double l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// What the grid program computes for one vertex, worked out on the processor.
struct Expected {
    // Set 0 holds the two bump coordinates. Sets 1 to 3 hold the rows of the basis, with one
    // component of the eye vector in each w.
    double tex[4][4];
    double diffuse[4];
    Vec3 clip;
};

constexpr Vec3 kCamera = {100, 300, -200};
// Tile (-1, 0) shifts the grid by -512 in x, so a missing or swapped offset shows in the result.
constexpr float kTileX = -1, kTileZ = 0, kRepeat = 10, kIntensity = 4;

Expected Reference(const GridVertex& g) {
    // The first test vertex (0.25, 0.5, 0.5) becomes (-384, 4, 256).
    Vec3 p = {g.x * 512.0 + kTileX * 512, g.y * 8.0, g.z * 512.0 + kTileZ * 512};
    const Vec3 d = p - kCamera;
    // Lowers the point by its squared horizontal distance from the camera: for the first vertex
    // (484² + 456²) x 0.00001, about 4.4 units. This comes before the eye vector, which must start
    // at the lowered point. The factor is widened from float so that it equals the constant the
    // program receives.
    p.y -= (d.x * d.x + d.z * d.z) * double(0.00001f);
    const Vec3 n = Normalised({g.nx, g.ny, g.nz});
    // Builds a right-angled basis around the normal. An upright normal gives t = (0, 0, -1) and s
    // = (1, 0, 0). A normal along x would leave t without length, which the test vertices avoid.
    const Vec3 t = Normalised(Cross(n, {1, 0, 0}));
    const Vec3 s = Normalised(Cross(t, n));
    const Vec3 eye = kCamera - p;
    Expected e{};
    // The normal is the middle row because the bump texels keep their upward part in the second
    // component.
    const Vec3 rows[3] = {s, n, t};
    const double eyes[3] = {eye.x, eye.y, eye.z};
    for (int i = 0; i < 3; ++i) {
        e.tex[i + 1][0] = rows[i].x;
        e.tex[i + 1][1] = rows[i].y;
        e.tex[i + 1][2] = rows[i].z;
        e.tex[i + 1][3] = eyes[i];
    }
    e.tex[0][0] = g.u * kRepeat;
    e.tex[0][1] = g.v * kRepeat;
    const double en = Dot(Normalised(eye), n);
    // Grows quickly at shallow angles: with intensity 4 and E.N = 0.1 it is about 1.87, with 0.8
    // about 0.04.
    const double fresnel = kIntensity / std::pow(1 + en, 8);
    const double whole = std::floor(fresnel);
    for (int k = 0; k < 3; ++k) e.diffuse[k] = std::clamp(en, 0.0, 1.0);
    // A colour output holds 0 to 1, so alpha carries just the fraction. Of 1.87 that is 0.87, and
    // the whole 1 has to travel separately.
    e.diffuse[3] = fresnel - whole;
    e.clip = {p.x / 2048, p.z / 2048, 0.5};
    return e;
}

struct Captured {
    std::vector<tessark::sw::RasterVertex> vertices;
};

// The user pointer is the Captured given to SetDrawHook. The vertices are copied so that they can
// be read after the draw, and a further draw would replace them.
void Capture(void* user, tessark::sw::Primitive, const tessark::sw::RasterVertex* vertices,
             size_t count, const uint32_t*, size_t) {
    static_cast<Captured*>(user)->vertices.assign(vertices, vertices + count);
}

TEST_F(EffectProgramTest, OceanGridProgramBuildsTheReflectionBasisAndFresnelTerm) {
    const DWORD program = VertexProgram("OCEAN.VXV", kGridDecl);
    // Clip x = world x / 2048, clip y = world z / 2048, depth 0.5.
    VertexConstant(0, 1 / 2048.f, 0, 0, 0);
    VertexConstant(1, 0, 0, 1 / 2048.f, 0);
    // With w = 1 in the position these two rows give a depth of 0.5 and a clip w of 1, so the
    // perspective division changes nothing.
    VertexConstant(2, 0, 0, 0, 0.5f);
    VertexConstant(3, 0, 0, 0, 1);
    VertexConstant(4, float(kCamera.x), float(kCamera.y), float(kCamera.z), 0);
    VertexConstant(5, 0, 0.5f, 1, 2);
    VertexConstant(10, kRepeat, kRepeat, 0, 0);
    VertexConstant(11, 512, 8, 512, 1);
    VertexConstant(12, kTileX * 512, 0, kTileZ * 512, 0);
    VertexConstant(13, 0.00001f, 0, 0, 0);
    VertexConstant(14, 8, 0, 0, 0);
    VertexConstant(15, kIntensity, 0.25f, 0, 0);
    // Steep and shallow views: E.N from about 0.1 to 0.8.
    const GridVertex grid[3] = {{0.25f, 0.5f, 0.5f, 3, 64, -5, 0.25f, 0.5f},
                                {0.9f, -1.0f, 0.95f, -20, 64, 11, 0.9f, 0.05f},
                                {0.1f, 2.0f, 0.9f, 40, 30, 2, 0.1f, 0.1f}};
    ASSERT_EQ(device_->SetVertexShader(program), D3D_OK);
    Captured captured;
    tessark::d3d8test::SetDrawHook(device_, Capture, &captured);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, grid, sizeof grid[0]), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    // The hook holds a pointer to the local variable captured and is removed while that still
    // exists.
    tessark::d3d8test::SetDrawHook(device_, nullptr, nullptr);
    ASSERT_EQ(captured.vertices.size(), 3u);

    // Guards the test data: without a term above 1 the split into whole part and fraction would go
    // untested.
    bool sawWholeFresnel = false;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Expected e = Reference(grid[i]);
        const tessark::sw::RasterVertex& v = captured.vertices[size_t(i)];
        for (int s = 0; s < 4; ++s) {
            for (int k = 0; k < (s == 0 ? 2 : 4); ++k) {
                // The w components are eye distances in the hundreds, where float error grows with
                // size. For 484 the tolerance is about 0.05.
                const double scale = k == 3 ? 1e-4 * std::fabs(e.tex[s][k]) + 1e-3 : 1e-4;
                EXPECT_NEAR(v.tex[s][k], e.tex[s][k], scale) << "set " << s << " component " << k;
            }
        }
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(v.diffuse[k], e.diffuse[k], 1e-4) << k;
        // Clip -1..1 maps to 0..kSize, with y turned over because screen rows run downwards.
        EXPECT_NEAR(v.x, (e.clip.x + 1) * kSize / 2, 1e-3);
        EXPECT_NEAR(v.y, (1 - e.clip.y) * kSize / 2, 1e-3);
        EXPECT_NEAR(v.z, e.clip.z, 1e-6);
        sawWholeFresnel |= kIntensity / std::pow(1 + e.diffuse[0], 8) >= 1;
    }
    EXPECT_TRUE(sawWholeFresnel);  // one vertex carries a Fresnel term above 1
}

// Pre-transformed vertices feed the pixel program directly: diffuse (blend factor in colour,
// Fresnel fraction in alpha), specular alpha (a quarter of the Fresnel whole part) and the
// three rows of the per-pixel transform with the eye vector.
struct ProgramVertex {
    // The order of the fields is fixed by the vertex format below: position, both colours, then
    // the coordinate sets.
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float bump[2];
    float rows[3][4];
};
// Set 0 has two floats and sets 1 to 3 have four each, 80 bytes per vertex in all. A set without a
// stated size would count as two floats.
constexpr DWORD kProgramFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX4 |
                              D3DFVF_TEXCOORDSIZE2(0) | D3DFVF_TEXCOORDSIZE4(1) |
                              D3DFVF_TEXCOORDSIZE4(2) | D3DFVF_TEXCOORDSIZE4(3);

TEST_F(EffectProgramTest, OceanPixelProgramAddsTheWeightedReflectionToTheWaterColour) {
    const DWORD program = PixelProgram("OCEAN.VXP");
    const float surface[3] = {0.2647059f, 0.5f, 0.5470588f}, water[3] = {0.1411765f, 0.3f,
                                                                          0.3647059f};
    PixelConstant(0, surface[0], surface[1], surface[2], 0);
    PixelConstant(1, water[0], water[1], water[2], 0);
    // An upright bump normal and a uniform environment, so every reflected ray sees 0.2 gray.
    IDirect3DTexture8* bump = Texture(1, 1, D3DFMT_Q8W8V8U8, {0x00007F00u});
    IDirect3DTexture8* environment = Texture(1, 1, D3DFMT_A8R8G8B8, {Argb(1, 0.2f, 0.2f, 0.2f)});
    ASSERT_EQ(device_->SetTexture(0, bump), D3D_OK);
    ASSERT_EQ(device_->SetTexture(3, environment), D3D_OK);

    struct Case {
        float blend, fraction, quarterWhole;
    };
    // The first case mixes everything, the second has no reflection, and the third has no water
    // colour and goes beyond 1, where the result saturates.
    const Case cases[] = {{0.4f, 0.5f, 0.25f}, {0.8f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        const D3DCOLOR diffuse = Argb(c.fraction, c.blend, c.blend, c.blend);
        const D3DCOLOR specular = Argb(c.quarterWhole, 0, 0, 0);
        ProgramVertex quad[4];
        // The square covers pixel (4, 4) in its middle, where the result is read.
        const float corners[4][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
        for (int i = 0; i < 4; ++i) {
            // The rows form an identity transform and the eye vector in the w components is (0, 1,
            // 0), so eye and normal both point straight up.
            quad[i] = {corners[i][0], corners[i][1], 0.5f, 1, diffuse, specular, {0, 0},
                       {{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 0}}};
        }
        ASSERT_EQ(device_->SetVertexShader(kProgramFvf), D3D_OK);
        ASSERT_EQ(device_->SetPixelShader(program), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);

        // Reflection 0.2 x (4 x quarter whole) + 0.2 x fraction, each step clamped to 1.
        const float reflection = std::min(0.2f * 4 * c.quarterWhole, 1.0f) + 0.2f * c.fraction;
        // First case: reflection 0.2 x 4 x 0.25 + 0.2 x 0.5 = 0.3, and red is 0.3 + 0.4 x 0.141 +
        // 0.6 x 0.265, about 0.515.
        float rgb[3];
        for (int k = 0; k < 3; ++k)
            rgb[k] = reflection + c.blend * water[k] + (1 - c.blend) * surface[k];
        // Alpha is masked out on both sides, so just the colour is compared, with a tolerance of 3
        // for the rounding in the program.
        const uint32_t got = TargetPixel(4, 4) & 0x00FFFFFFu;
        EXPECT_TRUE(NearArgb(got, Argb(0, rgb[0], rgb[1], rgb[2]) & 0x00FFFFFFu, 3));
    }
}

}  // namespace
