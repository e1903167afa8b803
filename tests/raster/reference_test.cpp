// Small scenes compared with stored reference images (tests/raster/ref/*.txt, one ARGB hex
// value per pixel). Set TESSARK_UPDATE_RASTER_REFS=1 to write them anew after a deliberate change.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "raster_fixture.h"

namespace rt {
namespace {

// TESSARK_RASTER_REF_DIR comes from the build as a string literal. The name is used unchanged as
// the file name, so each scene needs its own.
std::string RefPath(const std::string& name) { return std::string(TESSARK_RASTER_REF_DIR) + "/" + name + ".txt"; }

// Either writes the reference or compares with it. The ASSERT macros leave only this function, not
// the calling test, so call it as the last step of a scene.
void CheckReference(const std::string& name, Image& img) {
    std::string path = RefPath(name);
    // Only the first character is looked at. In update mode the function returns after writing, so
    // nothing is compared in that run.
    if (const char* u = std::getenv("TESSARK_UPDATE_RASTER_REFS"); u && *u == '1') {
        std::ofstream out(path);
        out << img.width << " " << img.height << "\n";
        char buf[16];
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                // Eight digits and the terminator take 9 of the 16 bytes. Zero padding keeps the
                // alpha digits even when alpha is 0.
                std::snprintf(buf, sizeof buf, "%08X", img.At(x, y));
                out << (x ? " " : "") << buf;
            }
            out << "\n";
        }
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing reference " << path;
    int w = 0, h = 0;
    in >> w >> h;
    // The sizes must agree before the loops, because w and h then bound the reads from img. They
    // start at 0, so an unreadable header fails here too.
    ASSERT_EQ(w, img.width);
    ASSERT_EQ(h, img.height);
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::string hex;
            in >> hex;
            // stoul throws on an empty token, so a file with too few values ends the test with an
            // exception rather than a mismatch.
            uint32_t want = uint32_t(std::stoul(hex, nullptr, 16));
            if (!Near(img.At(x, y), want, 2)) {
                // Only the first five mismatches are printed, but bad goes on counting, so the
                // final check reports the full total.
                if (++bad <= 5) ADD_FAILURE() << name << " at " << x << "," << y << ": " << Near(img.At(x, y), want, 2).message();
            }
        }
    EXPECT_EQ(bad, 0) << name;
}

// The top left cell gets b, since its cell sum is 0. With cell = 2, x = 2 and y = 0 give 1 + 0,
// which is odd, so that pixel gets a.
Image Checker(int n, int cell, uint32_t a, uint32_t b) {
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) img.Set(x, y, ((x / cell + y / cell) & 1) ? a : b);
    return img;
}

TEST(ReferenceImages, GouraudTrianglesWithDepth) {
    Scene s(24, 24, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
    s.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f);
    s.state.renderState[D3DRS_ZFUNC] = D3DCMP_LESS;
    // The two triangles cross in depth (0.2 to 0.8 against 0.1 to 0.9), so which one shows has to
    // be decided per pixel and not by draw order. The fractional corners put the edges between
    // pixel centres.
    s.Draw(Primitive::Triangles, {V(2.3f, 1.7f, 0xFFFF0000, 0.2f), V(21.6f, 4.2f, 0xFF00FF00, 0.8f),
                                  V(6.1f, 22.4f, 0xFF0000FF, 0.5f)});
    s.Draw(Primitive::Triangles, {V(22.0f, 20.0f, 0xFFFFFF00, 0.1f), V(1.0f, 12.0f, 0xFF00FFFF, 0.9f),
                                  V(16.0f, 1.0f, 0xFFFF00FF, 0.5f)});
    CheckReference("gouraud_depth", s.target);
}

TEST(ReferenceImages, PerspectiveTexturedFloorWithMipmaps) {
    // Halving both the image and the cell size makes level 1 an exact reduction of level 0.
    Image l0 = Checker(16, 2, 0xFFFFFFFF, 0xFF000080), l1 = Checker(8, 1, 0xFFFFFFFF, 0xFF000080);
    Image l2(4, 4), l3(2, 2), l4(1, 1);
    // From here down the checks are finer than a texel, so the levels hold the mean of the two
    // colours: (0xFF + 0x00) / 2 is about 0x80 and (0xFF + 0x80) / 2 about 0xC0.
    l2.Fill(0xFF8080C0);
    l3.Fill(0xFF8080C0);
    l4.Fill(0xFF8080C0);
    Texture tex({l0, l1, l2, l3, l4});
    Scene s(32, 24);
    s.state.texture[0] = &tex.data;
    s.state.stageState[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    s.state.stageState[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s.state.stageState[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    s.state.stageState[0][D3DTSS_MAGFILTER] = D3DTEXF_LINEAR;
    s.state.stageState[0][D3DTSS_MINFILTER] = D3DTEXF_LINEAR;
    s.state.stageState[0][D3DTSS_MIPFILTER] = D3DTEXF_LINEAR;
    // A floor receding from w = 1 at the bottom to w = 8 at the top, texture repeated 4 times.
    auto vert = [](float x, float y, float w, float u, float v, uint32_t c) {
        RasterVertex r = VT(x, y, u, v, c);
        r.rhw = 1.0f / w;
        return r;
    };
    // Screen width times w is equal at both ends, (17.4375 - 13.5625) * 8 = 31 and 31 * 1 = 31,
    // which makes this a true rectangle seen in perspective. Change x and w together.
    RasterVertex a = vert(13.5625f, 2, 8, 0, 0, 0xFFFFFFFF), b = vert(17.4375f, 2, 8, 4, 0, 0xFFFFFFFF);
    RasterVertex c = vert(31, 23, 1, 4, 4, 0xFFFFC080), d = vert(0, 23, 1, 0, 4, 0xFFFFC080);  // a planar rectangle
    s.Draw(Primitive::Triangles, {a, b, c, a, c, d});
    CheckReference("perspective_mip", s.target);
}

TEST(ReferenceImages, BlendedLayersWithFogLinesAndPoints) {
    Scene s(24, 24);
    s.Clear(D3DCLEAR_TARGET, 0xFF003040);
    auto& rs = s.state.renderState;
    rs[D3DRS_ALPHABLENDENABLE] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
    rs[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    // At alpha 0x80 about half of each colour remains: green becomes 0x40 * 0.502 + 0x30 * 0.498,
    // about 0x38.
    s.Draw(Primitive::Triangles, Quad(2.5f, 3.25f, 17.5f, 15.75f, 0x80FF4000));
    rs[D3DRS_FOGENABLE] = TRUE;
    rs[D3DRS_FOGCOLOR] = 0xFFC0C0C0;
    rs[D3DRS_FOGTABLEMODE] = D3DFOG_LINEAR;
    rs[D3DRS_FOGSTART] = F(0.0f);
    rs[D3DRS_FOGEND] = F(1.0f);
    auto q = Quad(8.0f, 8.0f, 22.0f, 21.0f, 0xA000FF80);
    // Indices 1, 2 and 4 are the right-hand corners of Quad and 0, 3 and 5 the left-hand ones.
    // Linear fog from 0 to 1 leaves a factor of 1 - z, so the quad keeps 0.9 of its colour on the
    // left and 0.1 on the right.
    q[1].z = q[2].z = q[4].z = 0.9f;
    q[0].z = q[3].z = q[5].z = 0.1f;
    s.Draw(Primitive::Triangles, q);
    // Fog and blending go off here so that the lines and points show their plain vertex colours.
    rs[D3DRS_FOGENABLE] = FALSE;
    rs[D3DRS_ALPHABLENDENABLE] = FALSE;
    // Three separate lines: one near 45 degrees, one steep and one shallow.
    s.Draw(Primitive::Lines, {V(0.5f, 22.5f, 0xFFFFFFFF), V(23.0f, 0.2f, 0xFF00FFFF), V(1, 1, 0xFFFF00FF),
                              V(3, 20, 0xFFFFFF00), V(4, 2, 0xFFFFFFFF), V(20, 3, 0xFF808080)});
    RasterVertex big = V(18.0f, 18.0f, 0xFFFFFF00);
    big.pointSize = 3.0f;
    s.Draw(Primitive::Points, {V(1, 12, 0xFFFFFFFF), V(2, 13, 0xFFFF0000), big});
    CheckReference("blend_fog_lines_points", s.target);
}

TEST(ReferenceImages, StencilMaskAndTwoStages) {
    Image light(4, 4);
    // The largest sum is 3 + 3 = 6, giving 0xC0 per channel, so the multiplication never carries
    // from one channel into the next.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) light.Set(x, y, 0xFF000000u | uint32_t(0x202020 * (x + y)));
    Image base = Checker(8, 2, 0xFFE0A060, 0xFF6080E0);
    Texture lt({light}), bt({base});
    Scene s(20, 20, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
    s.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    auto& rs = s.state.renderState;
    // Mark a diamond in the stencil buffer without drawing colour.
    rs[D3DRS_STENCILENABLE] = TRUE;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_REPLACE;
    rs[D3DRS_STENCILREF] = 1;
    rs[D3DRS_COLORWRITEENABLE] = 0;
    // Without depth writes the mask leaves the buffer at 1.0, so the textured quad is limited by
    // the stencil alone.
    rs[D3DRS_ZWRITEENABLE] = FALSE;
    s.Draw(Primitive::Triangles, {V(10, 1), V(19, 10), V(10, 19), V(10, 1), V(10, 19), V(1, 10)});
    // Draw base x lightmap * 2 where the stencil is set.
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    // STENCILREF is still 1. Pixels outside the diamond hold the cleared 0, fail the test and stay
    // black.
    rs[D3DRS_STENCILFUNC] = D3DCMP_EQUAL;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    s.state.texture[0] = &bt.data;
    s.state.texture[1] = &lt.data;
    auto* ts = s.state.stageState;
    ts[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    ts[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    // Doubling makes a light value of 0x80 neutral: texels with x + y = 4 leave the base colour as
    // it is, lower sums darken it and higher ones brighten it.
    ts[1][D3DTSS_COLOROP] = D3DTOP_MODULATE2X;
    ts[1][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[1][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[1][D3DTSS_MAGFILTER] = D3DTEXF_LINEAR;
    ts[1][D3DTSS_MINFILTER] = D3DTEXF_LINEAR;
    // Clamping stops the linear filter from blending the dark corner of the light map with the
    // bright texels of the opposite edge.
    ts[1][D3DTSS_ADDRESSU] = D3DTADDRESS_CLAMP;
    ts[1][D3DTSS_ADDRESSV] = D3DTADDRESS_CLAMP;
    s.Draw(Primitive::Triangles, Quad(0, 0, 20, 20));
    CheckReference("stencil_two_stages", s.target);
}

}  // namespace
}  // namespace rt
