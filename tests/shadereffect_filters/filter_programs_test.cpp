// The image filters' program texts on the software device: the offset vertex program, each
// filter's pixel program with its clamping order, and the two radial blur programs.
#include "EffectProgramFixture.h"

#include <cmath>

namespace {

using effecttests::Argb;
using effecttests::EffectProgramTest;
using effecttests::NearArgb;

struct QuadVertex {
    float x, y, z, u, v;
};

const DWORD kQuadDecl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                           D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};

// Gray texel of byte value g (0..255): the luminance weights sum to one, so its luminance is
// g / 255.
DWORD Gray(int g) { return 0xFF000000u | DWORD(g) << 16 | DWORD(g) << 8 | DWORD(g); }
uint32_t GrayResult(float colour, float alpha) { return Argb(alpha, colour, colour, colour); }

class FilterProgramTest : public EffectProgramTest {
protected:
    // The quad over the whole target through a vertex program whose c0..c3 pass positions on.
    void DrawQuad(DWORD vertexProgram, DWORD pixelProgram) {
        for (DWORD r = 0; r < 4; ++r)
            VertexConstant(r, r == 0 ? 1.f : 0.f, r == 1 ? 1.f : 0.f, r == 2 ? 1.f : 0.f,
                           r == 3 ? 1.f : 0.f);
        const QuadVertex quad[4] = {
            {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {1, 1, 0, 1, 0}, {-1, 1, 0, 0, 0}};
        ASSERT_EQ(device_->SetVertexShader(vertexProgram), D3D_OK);
        ASSERT_EQ(device_->SetPixelShader(pixelProgram), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof quad[0]), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }
    // One uniform texel per stage, so every offset samples the same colour.
    void BindStages(const DWORD (&texels)[4]) {
        for (DWORD s = 0; s < 4; ++s)
            ASSERT_EQ(device_->SetTexture(s, Texture(1, 1, D3DFMT_A8R8G8B8, {texels[s]})), D3D_OK);
    }
};

TEST_F(FilterProgramTest, PixelProgramsCombineTheirFourSamples) {
    struct Case {
        const char* program;
        DWORD texels[4];
        uint32_t expected;
    };
    // Expected values worked out by hand from the texel bytes (n / 255).
    const Case cases[] = {
        {"BLURBLIT.VXP",
         {Argb(1, 1, 0, 0), Argb(1, 0, 1, 0), Argb(0, 0, 0, 1), Argb(0, 1, 1, 1)},
         Argb(0.5f, 0.5f, 0.5f, 0.5f)},
        // A uniform texture sharpens to itself.
        {"SHARPENBLIT.VXP",
         {Argb(1, 0.2f, 0.6f, 0.8f), Argb(1, 0.2f, 0.6f, 0.8f), Argb(1, 0.2f, 0.6f, 0.8f),
          Argb(1, 0.2f, 0.6f, 0.8f)},
         Argb(1, 0.2f, 0.6f, 0.8f)},
        // Each step is clamped: 0.8 - 0 + 0.8 stops at 1, so 4 t0 - t1 - t2 - t3 gives 0.6,
        // not 1.
        {"SHARPENBLIT.VXP", {Gray(204), Gray(0), Gray(255), Gray(255)}, GrayResult(0.6f, 1)},
        // 0.3 + 0.59 x 0.6 in every channel, alpha too.
        {"LUMINANCEBLIT.VXP", {Argb(0.2f, 1, 0.6f, 0), Gray(0), Gray(0), Gray(0)},
         GrayResult(0.654f, 0.654f)},
        // No edge: white, alpha 0.
        {"LUMINANCEDIAGEDGEBLIT.VXP", {Gray(128), Gray(128), Gray(128), Gray(128)},
         GrayResult(1, 0)},
        // Only along the 0-2 diagonal: B = 4 x 25/255, B' = 4 B^2 = 0.615148.
        {"LUMINANCEDIAGEDGEBLIT.VXP", {Gray(153), Gray(77), Gray(128), Gray(77)},
         GrayResult(0.384852f, 0.615148f)},
        // A strong edge saturates to black.
        {"LUMINANCEDIAGEDGEBLIT.VXP", {Gray(128), Gray(255), Gray(128), Gray(0)},
         GrayResult(0, 0)},
        // A = B = 4 x 26/255, A' = B' = 2 A^2 = 0.332673: colour and alpha 0.334655, then
        // twice the luminance of stages 3 and 2 (0.4).
        {"LUMINANCESENSITIVEDIAGEDGEBLIT.VXP", {Gray(128), Gray(128), Gray(102), Gray(102)},
         GrayResult(0.267724f, 0.267724f)},
        {"LUMINANCESENSITIVEDIAGEDGEBLIT.VXP", {Gray(128), Gray(153), Gray(128), Gray(153)},
         GrayResult(1, 1)},
        // A' = 0.307574, B' = 0.070865: colour 0.621561, alpha 1 - 2 B' = 0.858270, each times
        // twice 128/255.
        {"LUMINANCESENSITIVEDIAGEDGEBLIT.VXP", {Gray(140), Gray(153), Gray(128), Gray(128)},
         GrayResult(0.624f, 0.861636f)},
    };
    const DWORD blit = VertexProgram("FILTERBLIT.VXV", kQuadDecl);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        SCOPED_TRACE(&c - cases);
        BindStages(c.texels);
        VertexConstant(4, 0, 0, 0, 0);
        DrawQuad(blit, PixelProgram(c.program));
        EXPECT_TRUE(NearArgb(TargetPixel(3, 4), c.expected));
    }
}

struct Captured {
    std::vector<tessark::sw::RasterVertex> vertices;
};

void Capture(void* user, tessark::sw::Primitive, const tessark::sw::RasterVertex* vertices, size_t count,
             const uint32_t*, size_t) {
    static_cast<Captured*>(user)->vertices.assign(vertices, vertices + count);
}

TEST_F(FilterProgramTest, BlitOffsetsEachStageByTheChosenSet) {
    // c[8 + 5 s + k] = (s + k / 10, -(s + 1) - k / 10): unique per stage and set.
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 5; ++k)
            VertexConstant(DWORD(8 + 5 * s + k), s + k / 10.f, -(s + 1) - k / 10.f, 0, 0);
    const DWORD blit = VertexProgram("FILTERBLIT.VXV", kQuadDecl);
    Captured captured;
    for (float set : {0.0f, 1.0f, 2.7f, 4.0f}) {
        SCOPED_TRACE(set);
        VertexConstant(4, set, 0, 0, 0);
        tessark::d3d8test::SetDrawHook(device_, Capture, &captured);
        DrawQuad(blit, 0);
        tessark::d3d8test::SetDrawHook(device_, nullptr, nullptr);
        ASSERT_FALSE(captured.vertices.empty());
        const int k = int(set);  // the address register takes the whole part
        for (const tessark::sw::RasterVertex& v : captured.vertices) {
            // Stage 0's coordinate less its offset is the quad's own (u, v) in 0..1.
            const float u = v.tex[0][0] - k / 10.f, w = v.tex[0][1] + 1 + k / 10.f;
            EXPECT_TRUE(std::fabs(u) < 1e-5f || std::fabs(u - 1) < 1e-5f) << u;
            EXPECT_TRUE(std::fabs(w) < 1e-5f || std::fabs(w - 1) < 1e-5f) << w;
            for (int s = 1; s < 4; ++s) {
                EXPECT_NEAR(v.tex[s][0], u + s + k / 10.f, 1e-5f) << "stage " << s;
                EXPECT_NEAR(v.tex[s][1], w - (s + 1) - k / 10.f, 1e-5f) << "stage " << s;
            }
        }
    }
}

TEST_F(FilterProgramTest, RadialBlurScalesAboutTheCentreAndWeightsByThePassColour) {
    const DWORD radial = VertexProgram("RADIALBLUR.TXT", kQuadDecl);
    const DWORD pixel = PixelProgram("RADIALPIXEL.TXT");
    VertexConstant(4, 0.5f, 0.25f, 0.75f, 2.0f);  // scale 0.5 about (0.25, 0.75)
    Captured captured;
    tessark::d3d8test::SetDrawHook(device_, Capture, &captured);
    DrawQuad(radial, 0);
    tessark::d3d8test::SetDrawHook(device_, nullptr, nullptr);
    ASSERT_EQ(captured.vertices.size(), 4u);
    const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(captured.vertices[i].tex[0][0], (corners[i][0] - 0.25f) * 0.5f + 0.25f, 1e-6);
        EXPECT_NEAR(captured.vertices[i].tex[0][1], (corners[i][1] - 0.75f) * 0.5f + 0.75f, 1e-6);
    }

    ASSERT_EQ(device_->SetTexture(0, Texture(1, 1, D3DFMT_A8R8G8B8, {Argb(1, 0.8f, 0.4f, 1)})),
              D3D_OK);
    PixelConstant(0, 0.5f, 1.0f, 0.25f, 0.125f);
    DrawQuad(radial, pixel);
    EXPECT_TRUE(NearArgb(TargetPixel(4, 4), Argb(0.125f, 0.4f, 0.4f, 0.25f)));
}

}  // namespace
