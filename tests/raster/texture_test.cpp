// Texture formats, sampling, addressing, mip selection and DXT decoding.
#include <random>

#include "raster_fixture.h"

namespace rt {
namespace {

// A scene that shows stage 0's texture unmodified over a w x h quad at the half-pixel offset.
struct TexScene : Scene {
    explicit TexScene(int w, int h) : Scene(w, h) {
        state.stageState[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        state.stageState[0][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    }
    void Filter(uint32_t f) {
        state.stageState[0][D3DTSS_MAGFILTER] = f;
        state.stageState[0][D3DTSS_MINFILTER] = f;
    }
    void DrawQuad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
        Draw(Primitive::Triangles, Quad(x0, y0, x1, y1, 0xFFFFFFFF, u0, v0, u1, v1));
    }
};

TEST(TexelFormats, EncodeAndDecodeRoundToTheFormat) {
    struct Case {
        uint32_t format, in, out;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x80402010, 0x80402010}, {D3DFMT_X8R8G8B8, 0x00402010, 0xFF402010},
        {D3DFMT_R8G8B8, 0x12345678, 0xFF345678},   {D3DFMT_R5G6B5, 0xFFFF8000, 0xFFFF8200},
        {D3DFMT_R5G6B5, 0xFF000000, 0xFF000000},   {D3DFMT_X1R5G5B5, 0x00FFFFFF, 0xFFFFFFFF},
        {D3DFMT_A1R5G5B5, 0x7FFF0000, 0x00FF0000}, {D3DFMT_A1R5G5B5, 0x80000000, 0xFF000000},
        {D3DFMT_A4R4G4B4, 0x88442211, 0x88442211}, {D3DFMT_A4R4G4B4, 0x07F80000, 0x00FF0000},
        {D3DFMT_L8, 0xFF808080, 0xFF808080},       {D3DFMT_A8, 0x7F123456, 0x7F000000},
    };
    for (const Case& c : cases) {
        Image img(2, 1, c.format);
        img.Set(1, 0, c.in);
        EXPECT_EQ(img.At(1, 0), c.out) << std::hex << c.format << " " << c.in;
        EXPECT_EQ(img.At(0, 0), tessark::sw::ReadTexelArgb(img.Surface(), 0, 0));
        EXPECT_EQ(img.At(5, 0), 0u);  // outside
    }
    int pitch = 0;
    EXPECT_EQ(tessark::sw::SurfaceByteSize(D3DFMT_DXT1, 5, 5, &pitch), 32u);
    EXPECT_EQ(pitch, 16);
    EXPECT_EQ(tessark::sw::SurfaceByteSize(D3DFMT_DXT5, 4, 4, &pitch), 16u);
    EXPECT_EQ(tessark::sw::SurfaceByteSize(D3DFMT_D24S8, 3, 2, &pitch), 24u);
    EXPECT_EQ(tessark::sw::SurfaceByteSize(0x12345, 3, 2, &pitch), 0u);
    EXPECT_TRUE(tessark::sw::IsBlockFormat(D3DFMT_DXT3));
    EXPECT_EQ(tessark::sw::BytesPerPixel(D3DFMT_DXT3), 0);
}

TEST(TexelFormats, DxtBlocksDecode) {
    auto block = [](std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); };
    auto read = [](uint32_t fmt, std::vector<uint8_t>& bytes, int x, int y) {
        SurfaceData s{fmt, 4, 4, int(bytes.size()), bytes.data()};
        return tessark::sw::ReadTexelArgb(s, x, y);
    };
    // DXT1, four colours: white, black, 2/3 and 1/3 between; indices 0,1,2,3 along row 0, 1 below.
    auto four = block({0xFF, 0xFF, 0x00, 0x00, 0xE4, 0x55, 0x55, 0x55});
    EXPECT_EQ(read(D3DFMT_DXT1, four, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(read(D3DFMT_DXT1, four, 1, 0), 0xFF000000u);
    EXPECT_EQ(read(D3DFMT_DXT1, four, 2, 0), 0xFFAAAAAAu);
    EXPECT_EQ(read(D3DFMT_DXT1, four, 3, 0), 0xFF555555u);
    EXPECT_EQ(read(D3DFMT_DXT1, four, 2, 3), 0xFF000000u);
    // DXT1, three colours and transparent black (c0 <= c1): red and blue endpoints.
    auto three = block({0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00});
    EXPECT_EQ(read(D3DFMT_DXT1, three, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(read(D3DFMT_DXT1, three, 1, 0), 0xFFFF0000u);
    EXPECT_EQ(read(D3DFMT_DXT1, three, 2, 0), 0xFF800080u);
    EXPECT_EQ(read(D3DFMT_DXT1, three, 3, 0), 0x00000000u);
    // DXT3: explicit 4-bit alpha 0x0..0xF across the block, colour green.
    auto explicitAlpha = block({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                0xE0, 0x07, 0xE0, 0x07, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(read(D3DFMT_DXT3, explicitAlpha, 0, 0), 0x0000FF00u);
    EXPECT_EQ(read(D3DFMT_DXT3, explicitAlpha, 1, 0), 0x1100FF00u);
    EXPECT_EQ(read(D3DFMT_DXT3, explicitAlpha, 3, 3), 0xFF00FF00u);
    // DXT5: alpha 255 -> 0 with eight steps (a0 > a1), then six steps plus 0 and 255 (a0 <= a1).
    // Texel i uses alpha index i & 7 (indices 0..7 packed 3 bits each).
    auto eight = block({0xFF, 0x00, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    uint32_t want8[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(read(D3DFMT_DXT5, eight, i % 4, i / 4) >> 24, want8[i]) << i;
    auto six = block({0x00, 0xFF, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    uint32_t want6[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(read(D3DFMT_DXT5, six, i % 4, i / 4) >> 24, want6[i]) << i;
}

TEST(TextureSampling, TexelsMapExactlyToPixelsAtTheHalfPixelOffset) {
    const uint32_t formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R8G8B8, D3DFMT_L8, D3DFMT_A8};
    for (uint32_t fmt : formats) {
        for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
            Image img(4, 4, fmt);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) img.Set(x, y, 0x11u * uint32_t(3 * y + x) << 24 | 0x00FF0000u >> (8 * (x % 3)) | uint32_t(y * 0x40));
            Texture tex({img});
            TexScene s(6, 6);
            s.state.texture[0] = &tex.data;
            s.Filter(filter);
            s.DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(s.At(x, y), img.At(x, y)) << std::hex << fmt << " filter " << filter << " at " << x << "," << y;
            EXPECT_EQ(s.At(4, 0), 0u);
        }
    }
}

TEST(TextureSampling, AddressModes) {
    // A 2-texel texture (A, B) drawn over 8 pixels with u from -1 to 3: two texels per period.
    const uint32_t A = 0xFF102030, B = 0xFF405060, border = 0xFFABCDEF;
    struct Case {
        uint32_t mode;
        uint32_t want[8];
    } cases[] = {
        {D3DTADDRESS_WRAP, {A, B, A, B, A, B, A, B}},
        {D3DTADDRESS_MIRROR, {B, A, A, B, B, A, A, B}},
        {D3DTADDRESS_CLAMP, {A, A, A, B, B, B, B, B}},
        {D3DTADDRESS_BORDER, {border, border, A, B, border, border, border, border}},
    };
    Image img(2, 1);
    img.Set(0, 0, A);
    img.Set(1, 0, B);
    Texture tex({img});
    for (const Case& c : cases) {
        TexScene s(8, 1);
        s.state.texture[0] = &tex.data;
        s.state.stageState[0][D3DTSS_ADDRESSU] = c.mode;
        s.state.stageState[0][D3DTSS_ADDRESSV] = D3DTADDRESS_CLAMP;
        s.state.stageState[0][D3DTSS_BORDERCOLOR] = border;
        s.DrawQuad(-0.5f, -0.5f, 7.5f, 0.5f, -1, 0, 3, 1);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.At(x, 0), c.want[x]) << "mode " << c.mode << " x " << x;
    }
}

TEST(TextureSampling, BilinearFiltersBetweenTexelCentres) {
    Image img(2, 2);
    img.Set(0, 0, 0xFF000000);
    img.Set(1, 0, 0xFFFFFFFF);
    img.Set(0, 1, 0xFF000000);
    img.Set(1, 1, 0xFFFFFFFF);
    Texture tex({img});
    TexScene s(4, 1);
    s.state.texture[0] = &tex.data;
    s.state.stageState[0][D3DTSS_ADDRESSU] = D3DTADDRESS_CLAMP;
    s.Filter(D3DTEXF_LINEAR);
    // Pixel centres at u = 1/8, 3/8, 5/8, 7/8: texel-space 0.25 .. 1.75 minus the half texel.
    s.DrawQuad(-0.5f, -0.5f, 3.5f, 0.5f);
    EXPECT_TRUE(Near(s.At(0, 0), 0xFF000000));
    EXPECT_TRUE(Near(s.At(1, 0), 0xFF404040));
    EXPECT_TRUE(Near(s.At(2, 0), 0xFFBFBFBF));
    EXPECT_TRUE(Near(s.At(3, 0), 0xFFFFFFFF));
}

TEST(TextureSampling, MipLevelFollowsTheScreenFootprint) {
    Image l0(8, 8), l1(4, 4), l2(2, 2), l3(1, 1);
    l0.Fill(0xFFFF0000);
    l1.Fill(0xFF00FF00);
    l2.Fill(0xFF0000FF);
    l3.Fill(0xFFFFFFFF);
    Texture tex({l0, l1, l2, l3});
    struct Case {
        uint32_t mip, maxLevel;
        float bias, size;  // quad size in pixels for the 8-texel texture
        uint32_t want;
        int tol;
    } cases[] = {
        {D3DTEXF_POINT, 0, 0, 8, 0xFFFF0000, 0},   // one texel per pixel
        {D3DTEXF_POINT, 0, 0, 2, 0xFF0000FF, 0},   // four texels per pixel: level 2
        {D3DTEXF_POINT, 0, 0, 1, 0xFFFFFFFF, 0},   // level 3
        {D3DTEXF_NONE, 0, 0, 2, 0xFFFF0000, 0},    // no mipmapping
        {D3DTEXF_POINT, 1, 0, 8, 0xFF00FF00, 0},   // MAXMIPLEVEL clamps to level 1
        {D3DTEXF_POINT, 0, -1, 2, 0xFF00FF00, 0},  // bias one level sharper
        {D3DTEXF_POINT, 0, 1, 4, 0xFF0000FF, 0},   // and one blurrier
        {D3DTEXF_LINEAR, 0, 0.5f, 4, 0xFF008080, 2},  // halfway between levels 1 and 2
    };
    for (const Case& c : cases) {
        TexScene s(8, 8);
        s.state.texture[0] = &tex.data;
        s.state.stageState[0][D3DTSS_MIPFILTER] = c.mip;
        s.state.stageState[0][D3DTSS_MAXMIPLEVEL] = c.maxLevel;
        s.state.stageState[0][D3DTSS_MIPMAPLODBIAS] = F(c.bias);
        s.DrawQuad(-0.5f, -0.5f, c.size - 0.5f, c.size - 0.5f);
        EXPECT_TRUE(Near(s.At(0, 0), c.want, c.tol)) << "mip " << c.mip << " size " << c.size << " bias " << c.bias;
    }
}

TEST(TextureSampling, MissingTextureReadsOpaqueWhite) {
    Scene s(2, 2);
    s.state.stageState[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    s.state.stageState[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s.state.stageState[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    s.state.stageState[0][D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
    s.state.stageState[0][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    s.state.stageState[0][D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
    s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0x80336699));
    EXPECT_EQ(s.At(1, 1), 0x80336699u);
    // A texture whose level cannot be read is treated as missing.
    TextureData broken;
    broken.format = D3DFMT_A8R8G8B8;
    broken.levelCount = 1;
    broken.levels[0] = {D3DFMT_A8R8G8B8, 4, 4, 2, nullptr};
    s.state.texture[0] = &broken;
    s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0x80112233));
    EXPECT_EQ(s.At(0, 0), 0x80112233u);
}

TEST(TextureSampling, ProjectedCoordinatesDivideByTheLastComponent) {
    Image img(4, 1);
    for (int x = 0; x < 4; ++x) img.Set(x, 0, 0xFF000000u | uint32_t(x * 0x40));
    Texture tex({img});
    TexScene s(4, 1);
    s.state.texture[0] = &tex.data;
    s.state.stageState[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT3 | D3DTTFF_PROJECTED;
    s.state.texCoordCount[0] = 3;
    auto q = Quad(-0.5f, -0.5f, 3.5f, 0.5f);
    for (auto& v : q) {
        v.tex[0][2] = 2.0f;
        v.tex[0][0] *= 2.0f;
        v.tex[0][1] *= 2.0f;
    }
    s.Draw(Primitive::Triangles, q);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.At(x, 0), img.At(x, 0)) << x;
}

TEST(TextureSampling, DxtTexturesSample) {
    std::vector<uint8_t> bytes = {0x00, 0xF8, 0x1F, 0x00, 0x44, 0x44, 0x44, 0x44};  // red / blue columns
    TextureData tex;
    tex.format = D3DFMT_DXT1;
    tex.levelCount = 1;
    tex.levels[0] = {D3DFMT_DXT1, 4, 4, 8, bytes.data()};
    TexScene s(4, 4);
    s.state.texture[0] = &tex;
    s.DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f);
    EXPECT_EQ(s.At(0, 2), 0xFFFF0000u);
    EXPECT_EQ(s.At(1, 2), 0xFF0000FFu);
}

TEST(TextureSampling, WrapStateInterpolatesAcrossTheSeam) {
    // Eight distinct texels; u runs from 0.875 to 0.125 across 8 pixels.
    Image img(8, 1);
    for (int x = 0; x < 8; ++x) img.Set(x, 0, 0xFF000000u | uint32_t(x * 0x20) << 8);
    Texture tex({img});
    for (bool wrap : {false, true}) {
        TexScene s(8, 1);
        s.state.texture[0] = &tex.data;
        s.state.renderState[D3DRS_WRAP0] = wrap ? D3DWRAP_U : 0;
        s.DrawQuad(-0.5f, -0.5f, 7.5f, 0.5f, 0.875f, 0, 0.125f, 1);
        // Without wrapping the middle reads the texture's middle; with it, the seam's texels.
        uint32_t mid = s.At(4, 0);
        if (wrap) EXPECT_TRUE(mid == img.At(0, 0) || mid == img.At(7, 0)) << std::hex << mid;
        else EXPECT_TRUE(mid == img.At(3, 0) || mid == img.At(4, 0)) << std::hex << mid;
    }
}

TEST(TextureSampling, IntegerLayerPathMatchesTheGeneralPath) {
    // A bilinear, wrapped, perspective, modulated and blended layer; a second stage passing the
    // colour through sends the second rendering down the general pixel path.
    Image img(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) img.Set(x, y, uint32_t(0x40 + 24 * x) << 24 | uint32_t(x * 32) << 16 | uint32_t(y * 32) << 8 | 0x80);
    Texture tex({img});
    std::vector<uint8_t> images[2];
    for (int general = 0; general < 2; ++general) {
        TexScene s(24, 24);
        s.target.Fill(0xFF204060);
        s.state.texture[0] = &tex.data;
        s.Filter(D3DTEXF_LINEAR);
        s.state.stageState[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
        s.state.stageState[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
        s.state.stageState[0][D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
        s.state.stageState[0][D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
        s.state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
        s.state.renderState[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
        s.state.renderState[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
        s.state.stageState[1][D3DTSS_COLOROP] = general ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s.state.stageState[1][D3DTSS_COLORARG1] = D3DTA_CURRENT;
        RasterVertex a = VT(1.3f, 0.7f, -0.3f, 0.1f, 0xFFFFFFFF), b = VT(23.1f, 2.2f, 2.2f, -0.2f, 0xC0FF8040);
        RasterVertex c = VT(6.4f, 23.5f, 0.4f, 1.9f, 0x804080FF);
        b.rhw = 0.4f;
        for (auto& t : b.tex) { t[0] *= 0.4f; t[1] *= 0.4f; }
        s.Draw(Primitive::Triangles, {a, b, c});
        images[general] = s.target.bytes;
    }
    int differ = 0;
    for (size_t i = 0; i < images[0].size(); ++i) {
        ASSERT_LE(std::abs(int(images[0][i]) - int(images[1][i])), 1) << "byte " << i;
        differ += images[0][i] != images[1][i];
    }
    EXPECT_LT(differ, int(images[0].size() / 10));
}

TEST(TextureSampling, EightPixelLayerPathMatchesTheOnePixelPath) {
    // Each case draws random triangles of every size (spans of 1 to 40 pixels, so groups of
    // eight end anywhere), perspective and flat, once eight pixels a step and once one at a time:
    // target and depth must come out the same to the byte.
    struct Case {
        uint32_t target, depth, texture, filter, address, colorOp, zFunc;
        bool blend, zWrite, flat;
        float texelsPerPixel = 0;  // 0: coordinates at random; else they follow the position
        bool oneColour = false;    // every vertex of a triangle has the same diffuse
        uint32_t colour = 0;       // with oneColour: that diffuse (0: one at random per triangle)
        float largest = 40;        // the triangles' greatest extent in pixels
        int width = 48;            // of the target; not a multiple of four, groups end at its edge
        float from = -4, spread = 56;  // the triangles' centres lie in [from, from + spread)
    };
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE, 0, true, false, false},
        {D3DFMT_A8R8G8B8, 0, D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTOP_SELECTARG1, 0, true, false, true},
        {D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DFMT_A8R8G8B8, D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DTOP_MODULATE,
         D3DCMP_LESSEQUAL, false, true, false},
        {D3DFMT_X8R8G8B8, D3DFMT_D24X8, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE,
         D3DCMP_GREATER, false, true, false},
        {D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTOP_SELECTARG2,
         D3DCMP_NOTEQUAL, true, false, false},
        {D3DFMT_A8R8G8B8, D3DFMT_D24S8, 0, 0, 0, D3DTOP_SELECTARG2, D3DCMP_LESS, false, true, true},
        // Runs of neighbouring texels, at the wrap seam and clamped at the edges.
        {D3DFMT_X8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE, 0, true, false,
         false, 0.9f},
        {D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTOP_MODULATE,
         D3DCMP_LESSEQUAL, true, true, false, 0.5f},
        // A diffuse that does not change over the triangle, with and without perspective.
        {D3DFMT_X8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE, 0, true, false,
         false, 0.9f, true},
        {D3DFMT_A8R8G8B8, D3DFMT_D24S8, 0, 0, 0, D3DTOP_SELECTARG2, D3DCMP_LESS, false, true, false, 0, true},
        // White and nearly white modulated: the first gives the texel back unchanged.
        {D3DFMT_X8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE, 0, true, false,
         false, 0.9f, true, 0xFFFFFFFF},
        {D3DFMT_X8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE, 0, true, false,
         false, 0.9f, true, 0xFFFFFEFF},
        {D3DFMT_A8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DTOP_SELECTARG1, 0, false, false,
         false, 0, true, 0x80FFFFFF},
        // Triangles over whole tiles, perspective or not, depth tested or blended.
        {D3DFMT_X8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE, 0, true, false,
         false, 0.9f, false, 0, 300},
        {D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTOP_MODULATE,
         D3DCMP_LESSEQUAL, false, true, false, 0, true, 0xFFFFFFFF, 300},
        // Triangles a few pixels across, over two rows at a time, up to a ragged right edge.
        {D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE,
         D3DCMP_LESSEQUAL, true, true, false, 0.9f, false, 0, 4, 46},
        {D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DFMT_A8R8G8B8, D3DTEXF_POINT, D3DTADDRESS_CLAMP, D3DTOP_MODULATE,
         D3DCMP_LESS, false, true, true, 0, true, 0, 3, 45},
        {D3DFMT_X8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE, 0, true, false,
         false, 0.9f, true, 0, 4, 47},
        // Tiny triangles piled on the same few pixels, inside a tile and across the corner of four:
        // each pixel must see them one after another, in order.
        {D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3DFMT_A8R8G8B8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE,
         D3DCMP_LESSEQUAL, true, true, false, 0.9f, false, 0, 3, 48, 4, 6},
        {D3DFMT_A8R8G8B8, D3DFMT_D24S8, 0, 0, 0, D3DTOP_SELECTARG2, D3DCMP_GREATER, false, true, false, 0, false, 0,
         3, 48, 29, 6},
        {D3DFMT_A8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DTEXF_POINT, D3DTADDRESS_CLAMP, D3DTOP_MODULATE, 0, true, false,
         true, 0, false, 0, 3, 48, 29, 6},
    };
    Image img(16, 16);
    std::mt19937 texels(7);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) img.Set(x, y, uint32_t(texels()));
    Texture tex({img});
    const bool wide = tessark::sw::SetWidePixelPaths(true);
    if (!wide) GTEST_SKIP() << "no eight-pixel paths on this processor";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        tex.data.format = c.texture;
        std::vector<uint8_t> color[2], depth[2];
        for (int pass = 0; pass < 2; ++pass) {
            tessark::sw::SetWidePixelPaths(pass == 0);
            Scene s(c.width, 40, c.target, c.depth);
            s.target.Fill(0xFF305070);
            if (c.depth) s.Clear(D3DCLEAR_ZBUFFER, 0, 0.5f);
            auto* ts = s.state.stageState[0];
            if (c.texture) {
                s.state.texture[0] = &tex.data;
                ts[D3DTSS_MAGFILTER] = ts[D3DTSS_MINFILTER] = c.filter;
                ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = c.address;
            }
            ts[D3DTSS_COLOROP] = ts[D3DTSS_ALPHAOP] = c.colorOp;
            ts[D3DTSS_COLORARG1] = ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            ts[D3DTSS_COLORARG2] = ts[D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
            if (c.blend) {
                s.state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
                s.state.renderState[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
                s.state.renderState[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
            }
            if (c.depth) {
                s.state.renderState[D3DRS_ZFUNC] = c.zFunc;
                s.state.renderState[D3DRS_ZWRITEENABLE] = c.zWrite;
            }
            s.state.renderState[D3DRS_SHADEMODE] = c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD;
            std::mt19937 rng(11);
            std::uniform_real_distribution<float> px(c.from, c.from + c.spread), any(-1.5f, 2.5f), unit(0.f, 1.f);
            std::vector<RasterVertex> tris;
            for (int i = 0; i < 60; ++i) {
                float cx = px(rng), cy = px(rng), size = 1 + c.largest * unit(rng) * unit(rng);
                const uint32_t colour = !c.oneColour ? 0 : c.colour ? c.colour : uint32_t(rng());
                for (int k = 0; k < 3; ++k) {
                    const float x = cx + size * (unit(rng) - 0.5f), y = cy + size * (unit(rng) - 0.5f);
                    const float scale = c.texelsPerPixel / 16;
                    const uint32_t diffuse = c.oneColour ? colour : uint32_t(rng());
                    RasterVertex v = scale ? VT(x, y, x * scale - 0.7f, y * scale + 0.3f, diffuse)
                                       : VT(x, y, any(rng), any(rng), diffuse);
                    v.z = unit(rng);
                    v.rhw = i % 3 ? 1.0f : 0.2f + unit(rng);
                    for (auto& t : v.tex) t[0] *= v.rhw, t[1] *= v.rhw;
                    tris.push_back(v);
                }
            }
            s.Draw(Primitive::Triangles, tris);
            color[pass] = s.target.bytes;
            depth[pass] = s.depth.bytes;
        }
        EXPECT_EQ(color[0], color[1]) << "case " << i;
        EXPECT_EQ(depth[0], depth[1]) << "case " << i;
    }
    tessark::sw::SetWidePixelPaths(true);
}

TEST(TextureSampling, PointSpritesSpanTheWholeTexture) {
    Image img(2, 2);
    img.Set(0, 0, 0xFFFF0000);
    img.Set(1, 0, 0xFF00FF00);
    img.Set(0, 1, 0xFF0000FF);
    img.Set(1, 1, 0xFFFFFFFF);
    Texture tex({img});
    TexScene s(8, 8);
    s.state.texture[0] = &tex.data;
    s.state.renderState[D3DRS_POINTSPRITEENABLE] = TRUE;
    RasterVertex p = VT(4, 4, 0.9f, 0.9f);
    p.pointSize = 4;  // covers pixels 2..5
    s.Draw(Primitive::Points, {p});
    EXPECT_EQ(s.At(2, 2), 0xFFFF0000u);
    EXPECT_EQ(s.At(5, 2), 0xFF00FF00u);
    EXPECT_EQ(s.At(2, 5), 0xFF0000FFu);
    EXPECT_EQ(s.At(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(s.At(6, 5), 0u);
}

}  // namespace
}  // namespace rt
