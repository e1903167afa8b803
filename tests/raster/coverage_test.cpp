// Which pixels a primitive covers: Direct3D 8 pixel centres, top-left fill, culling, lines,
// points, fill modes, scissoring and the thread-count independence of the result.
#include <random>

#include "raster_fixture.h"

namespace rt {
namespace {

// Lists the pixels whose value is not 0, so it only works on a background of 0 with a drawn colour
// other than 0. Pixels come row by row from the top, so front() is the first pixel of the top
// covered row and back() the last pixel of the bottom one; several tests rely on that order.
std::vector<std::pair<int, int>> Covered(Scene& s) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < s.target.height; ++y)
        for (int x = 0; x < s.target.width; ++x)
            if (s.At(x, y) != 0) out.push_back({x, y});
    return out;
}

TEST(Coverage, PixelCentresAreAtIntegerCoordinatesAndTopLeftEdgesAreIncluded) {
    Scene s(8, 8);
    // Column 1 lies on the left edge and is drawn, column 3 lies on the right edge and is not;
    // rows 1 and 3 behave the same way for top and bottom.
    s.Draw(Primitive::Triangles, Quad(1, 1, 3, 3));  // centres 1 and 2 in each direction
    std::vector<std::pair<int, int>> want{{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    EXPECT_EQ(Covered(s), want);

    Scene h(8, 8);
    // With edges halfway between centres no tie rule is involved: x from -0.5 to 3.5 holds columns
    // 0 to 3 and y from -0.5 to 1.5 holds rows 0 and 1, which makes 8 pixels.
    h.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 3.5f, 1.5f));
    EXPECT_EQ(Covered(h).size(), 8u);
    EXPECT_NE(h.At(3, 1), 0u);
    EXPECT_EQ(h.At(4, 1), 0u);
    EXPECT_EQ(h.At(0, 2), 0u);
}

TEST(Coverage, SharedEdgesAreCoveredExactlyOnce) {
    // A fan around an off-centre point with additive blending: any pixel drawn twice doubles.
    Scene s(40, 40);
    s.state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
    s.state.renderState[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s.state.renderState[D3DRS_DESTBLEND] = D3DBLEND_ONE;
    // A fractional centre and 13 spokes give shared edges of many slopes that cross the pixel grid
    // at uneven places.
    const float cx = 17.3f, cy = 21.7f;
    std::vector<RasterVertex> fan;
    const int n = 13;
    for (int i = 0; i < n; ++i) {
        float a0 = 6.2831853f * float(i) / n, a1 = 6.2831853f * float(i + 1) / n;
        fan.push_back(V(cx, cy, 0xFF202020));
        fan.push_back(V(cx + 15.1f * std::cos(a0), cy + 14.3f * std::sin(a0), 0xFF202020));
        fan.push_back(V(cx + 15.1f * std::cos(a1), cy + 14.3f * std::sin(a1), 0xFF202020));
    }
    s.Draw(Primitive::Triangles, fan);
    int covered = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t c = s.At(x, y) & 0xFFFFFF;
            // One layer leaves 0x202020 and a second would add up to 0x404040, so overlap shows as
            // a third value.
            ASSERT_TRUE(c == 0 || c == 0x202020) << x << "," << y << " " << std::hex << c;
            covered += c != 0;
        }
    // The loop also accepts black pixels, so it would pass if nothing were drawn. The 13-sided
    // outline has an area of about 652 pixels, which leaves room for 500 as a lower bound.
    EXPECT_GT(covered, 500);
    // A pixel exactly on a horizontal shared edge belongs to the triangle below it.
    Scene e(4, 4);
    e.state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
    e.state.renderState[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    e.state.renderState[D3DRS_DESTBLEND] = D3DBLEND_ONE;
    // The two quads meet at y = 2, exactly on the pixel centres of row 2. That row would read
    // 0x202020 if both quads drew it and 0 if neither did.
    auto top = Quad(0, 0, 4, 2, 0xFF101010), bottom = Quad(0, 2, 4, 4, 0xFF101010);
    top.insert(top.end(), bottom.begin(), bottom.end());
    e.Draw(Primitive::Triangles, top);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(e.At(x, y) & 0xFFFFFF, 0x101010u);
}

TEST(Coverage, CullModesFollowScreenWinding) {
    // Clockwise on screen (y grows downwards), then the same triangle counter-clockwise.
    std::vector<RasterVertex> cw{V(1, 1), V(6, 1), V(1, 6)}, ccw{V(1, 1), V(1, 6), V(6, 1)};
    struct Case {
        uint32_t mode;
        // Whether each winding should survive the mode: D3DCULL_CW drops the clockwise triangle
        // and keeps the other, D3DCULL_CCW does the reverse.
        bool drawCw, drawCcw;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    for (const Case& c : cases) {
        Scene a(8, 8), b(8, 8);
        // Each winding gets its own scene with the same mode, so one triangle's pixels cannot hide
        // that the other was culled.
        a.state.renderState[D3DRS_CULLMODE] = b.state.renderState[D3DRS_CULLMODE] = c.mode;
        a.Draw(Primitive::Triangles, cw);
        b.Draw(Primitive::Triangles, ccw);
        EXPECT_EQ(!Covered(a).empty(), c.drawCw) << c.mode;
        EXPECT_EQ(!Covered(b).empty(), c.drawCcw) << c.mode;
    }
}

// The last pixel is the one at the second vertex, not the rightmost one. The line from x = 4 to x
// = 0 therefore leaves out pixel 0 and keeps 1 to 4, while the line from 0 to 4 keeps 0 to 3.
TEST(Coverage, LinesLeaveOutTheLastPixelUnlessAsked) {
    struct Case {
        float x0, y0, x1, y1;
        bool last;
        std::vector<std::pair<int, int>> want;
    } cases[] = {
        {0, 1, 4, 1, false, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {0, 1, 4, 1, true, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {4, 1, 0, 1, false, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {2, 0, 2, 3, false, {{2, 0}, {2, 1}, {2, 2}}},
        {0, 0, 3, 3, false, {{0, 0}, {1, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        Scene s(6, 6);
        s.state.renderState[D3DRS_LASTPIXEL] = c.last;
        s.Draw(Primitive::Lines, {V(c.x0, c.y0), V(c.x1, c.y1)});
        auto got = Covered(s);
        // Both lists are put in order of row, then column, so the comparison is about which pixels
        // are covered and not about the order in which the table names them.
        std::sort(got.begin(), got.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
        auto want = c.want;
        std::sort(want.begin(), want.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
        EXPECT_EQ(got, want) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST(Coverage, PointsCoverTheirSizeInPixels) {
    Scene s(8, 8);
    s.Draw(Primitive::Points, {V(2, 3)});
    EXPECT_EQ(Covered(s), (std::vector<std::pair<int, int>>{{2, 3}}));
    Scene b(8, 8);
    RasterVertex p = V(4, 4);
    // Size 3 around (4, 4) spans 2.5 to 5.5 in both directions, which holds the centres 3, 4 and 5
    // and so 9 pixels.
    p.pointSize = 3;
    b.Draw(Primitive::Points, {p});
    auto got = Covered(b);
    // This has to stop the test on failure, because front() and back() of an empty vector are
    // undefined.
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got.front(), std::make_pair(3, 3));
    EXPECT_EQ(got.back(), std::make_pair(5, 5));
}

TEST(Coverage, FillModesDrawVerticesEdgesOrInterior) {
    // The right angle is at (1, 1) and the long edge runs along x + y = 15. Pixel (4, 4) is thus
    // well inside, and (7, 8) lies on the long edge.
    std::vector<RasterVertex> tri{V(1, 1), V(14, 1), V(1, 14)};
    Scene solid(16, 16), wire(16, 16), point(16, 16);
    wire.state.renderState[D3DRS_FILLMODE] = D3DFILL_WIREFRAME;
    point.state.renderState[D3DRS_FILLMODE] = D3DFILL_POINT;
    solid.Draw(Primitive::Triangles, tri);
    wire.Draw(Primitive::Triangles, tri);
    point.Draw(Primitive::Triangles, tri);
    EXPECT_NE(solid.At(4, 4), 0u);
    EXPECT_EQ(wire.At(4, 4), 0u);
    EXPECT_NE(wire.At(7, 1), 0u);
    EXPECT_NE(wire.At(1, 7), 0u);
    EXPECT_NE(wire.At(7, 8), 0u);  // on the diagonal edge
    // The order is that of Covered: both vertices in row 1 come before the one in row 14.
    EXPECT_EQ(Covered(point), (std::vector<std::pair<int, int>>{{1, 1}, {14, 1}, {1, 14}}));
    // Culling still applies to wireframe.
    wire.target.Fill(0);
    // The triangle is clockwise on screen, so D3DCULL_CW has to remove its edges too. The target
    // was reset just before, since pixels left from the first wireframe draw would make the check
    // fail.
    wire.state.renderState[D3DRS_CULLMODE] = D3DCULL_CW;
    wire.Draw(Primitive::Triangles, tri);
    EXPECT_TRUE(Covered(wire).empty());
}

TEST(Coverage, PrimitivesAreScissoredToTheViewport) {
    Scene s(16, 16);
    // The viewport holds columns 3 to 6 and rows 5 and 6, which is 8 pixels.
    s.state.viewportX = 3;
    s.state.viewportY = 5;
    s.state.viewportWidth = 4;
    s.state.viewportHeight = 2;
    s.Draw(Primitive::Triangles, Quad(-100, -100, 100, 100));
    RasterVertex big = V(8, 8);
    // At size 64 the point spans -24 to 40 in both directions and reaches past the viewport on all
    // four sides.
    big.pointSize = 64;
    s.Draw(Primitive::Points, {big});
    // The line runs along the top row of the viewport and leaves it on the left and on the right.
    s.Draw(Primitive::Lines, {V(-50, 5, 0xFFFFFFFF), V(50, 5)});
    auto got = Covered(s);
    // The quad alone already fills the viewport, so a point or line that escapes the scissor shows
    // up as a count above 8.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.front(), std::make_pair(3, 5));
    EXPECT_EQ(got.back(), std::make_pair(6, 6));
}

TEST(Coverage, HugeAndInvalidCoordinatesAreHandled) {
    Scene s(16, 16);
    // A triangle far larger than the guard band still covers the screen.
    s.Draw(Primitive::Triangles, {V(-1e7f, -1e7f), V(3e7f, -1e7f), V(-1e7f, 3e7f)});
    EXPECT_EQ(Covered(s).size(), 256u);
    // Clipping keeps the interpolants: red grows by 1/32 per pixel across the screen.
    Scene g(32, 4);
    RasterVertex a = V(-1e5f, -1e5f), b = V(3e5f, -1e5f), c = V(-1e5f, 3e5f);
    // Red is x / 32 at all three vertices, so it is x / 32 everywhere on the plane: pixel 16 gets
    // 0.5, or 128. The vertex values lie far outside 0 to 1 and must not be clamped before
    // interpolation, or the slope across the screen would be lost.
    a.diffuse[0] = c.diffuse[0] = -1e5f / 32.0f;
    b.diffuse[0] = 3e5f / 32.0f;
    g.Draw(Primitive::Triangles, {a, b, c});
    for (int x = 0; x < 32; ++x)
        EXPECT_TRUE(Near(g.At(x, 2), 0xFF00FFFFu | uint32_t(float(x) / 32.0f * 255.0f + 0.5f) << 16)) << x;
    Scene n(16, 16);
    float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Two triangles, one with a NaN corner and one with an infinite corner. Ordered comparisons
    // with NaN are false, so a test of the form "x < minimum" does not reject it by itself. The
    // whole primitive has to vanish, as for the line and the point below.
    n.Draw(Primitive::Triangles, {V(nan, 1), V(5, 1), V(1, 5), V(inf, 1), V(5, 1), V(1, 5)});
    n.Draw(Primitive::Lines, {V(nan, 1), V(5, 1)});
    n.Draw(Primitive::Points, {V(inf, 1)});
    EXPECT_TRUE(Covered(n).empty());
    // Out-of-range indices skip their primitive.
    std::vector<RasterVertex> v{V(1, 1), V(6, 1), V(1, 6)};
    // Index 7 is past the three vertices, so the first triangle is skipped; the second uses 0, 1,
    // 2. The target is still empty at this point, so a covered pixel proves that drawing went on
    // after the bad primitive.
    uint32_t idx[] = {0, 1, 7, 0, 1, 2};
    n.raster.Draw(n.state, Primitive::Triangles, v.data(), v.size(), idx, 2);
    EXPECT_FALSE(Covered(n).empty());
}

TEST(Coverage, ShadingIsFlatFromTheFirstVertexOrGouraud) {
    std::vector<RasterVertex> tri{V(0, 0, 0xFFFF0000), V(16, 0, 0xFF00FF00), V(0, 16, 0xFF0000FF)};
    Scene flat(16, 16), gouraud(16, 16);
    flat.state.renderState[D3DRS_SHADEMODE] = D3DSHADE_FLAT;
    flat.Draw(Primitive::Triangles, tri);
    gouraud.Draw(Primitive::Triangles, tri);
    // Both pixels are inside the triangle, and (1, 10) is nearest to the blue third vertex, yet it
    // must be red like the first.
    EXPECT_EQ(flat.At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(flat.At(1, 10), 0xFFFF0000u);
    // Gouraud at pixel (4, 8): weights 1 - 12/16, 4/16, 8/16.
    EXPECT_TRUE(Near(gouraud.At(4, 8), 0xFF404080));
}

TEST(Coverage, InterpolationIsPerspectiveCorrect) {
    // Left edge at w = 1, right edge at w = 4: screen-space halfway is not texture halfway.
    Scene s(64, 2);
    // The last two arguments are z and 1/w: 1.0 means w = 1 and 0.25 means w = 4.
    RasterVertex a = V(0, 0, 0xFF000000, 0.5f, 1.0f), b = V(64, 0, 0xFFFFFFFF, 0.5f, 0.25f);
    RasterVertex c = V(64, 2, 0xFFFFFFFF, 0.5f, 0.25f), d = V(0, 2, 0xFF000000, 0.5f, 1.0f);
    s.Draw(Primitive::Triangles, {a, b, c, a, c, d});
    for (int x : {0, 16, 32, 48, 63}) {
        float t = float(x) / 64.0f;                    // screen fraction
        float q = (1 - t) * 1.0f + t * 0.25f;          // interpolated 1/w
        // Colour divided by w and 1/w are both linear on screen, and their quotient gives the
        // colour. At x = 32 this is 0.125 / 0.625 = 0.2, or 51, where plain screen interpolation
        // would give about 128.
        float value = (t * 0.25f) / q;                 // colour goes 0 -> 1 from left to right
        uint32_t g = uint32_t(value * 255.0f + 0.5f);
        EXPECT_TRUE(Near(s.At(x, 0), 0xFF000000u | g << 16 | g << 8 | g)) << x;
    }
}

TEST(Coverage, SameImageForAnyThreadCount) {
    // The seed is fixed, and the vertex list is built once before the loop over thread counts, so
    // the runs differ only in the number of threads. The 6000 vertices form 2000 triangles, many
    // reaching past the 133 x 97 target.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-20.0f, 150.0f), col(0.0f, 1.0f), zd(0.0f, 1.0f);
    std::vector<RasterVertex> tris;
    for (int i = 0; i < 6000; ++i) {
        RasterVertex v = V(pos(rng), pos(rng), 0, zd(rng), 0.2f + col(rng));
        for (int k = 0; k < 4; ++k) v.diffuse[k] = col(rng);
        tris.push_back(v);
    }
    std::vector<uint8_t> first;
    for (int threads : {1, 3, 8}) {
        Scene s(133, 97, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
        s.raster.SetThreadCount(threads);
        EXPECT_EQ(s.raster.GetThreadCount(), threads);
        // Alpha blending, the LESS depth test and the stencil count all depend on the order in
        // which triangles reach a pixel. If threads changed that order, the bytes would differ.
        s.state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
        s.state.renderState[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
        s.state.renderState[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
        s.state.renderState[D3DRS_ZFUNC] = D3DCMP_LESS;
        s.state.renderState[D3DRS_STENCILENABLE] = TRUE;
        s.state.renderState[D3DRS_STENCILPASS] = D3DSTENCILOP_INCR;
        s.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000);
        s.Draw(Primitive::Triangles, tris);
        std::vector<uint8_t> img = s.target.bytes;
        // The depth and stencil bytes are appended to the colour bytes, so one comparison covers
        // both surfaces.
        img.insert(img.end(), s.depth.bytes.begin(), s.depth.bytes.end());
        // The single-threaded run comes first and becomes the reference for 3 and 8 threads.
        if (first.empty()) first = img;
        else EXPECT_TRUE(img == first) << threads << " threads";
    }
}

TEST(Coverage, ArbitraryStatesAndVerticesStayInsideTheBuffers) {
    // Random, partly invalid state values, textures of every format and wild vertices: nothing
    // may be read or written outside the surfaces (the sanitizer build checks).
    std::mt19937 rng(11);
    // Takes one value of the list at random from the shared generator; the fixed seed makes a
    // failing iteration repeatable.
    auto pick = [&](std::initializer_list<uint32_t> v) { return *(v.begin() + rng() % v.size()); };
    const uint32_t texFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
                                   D3DFMT_A1R5G5B5, D3DFMT_R8G8B8, D3DFMT_L8, D3DFMT_A8, D3DFMT_V8U8,
                                   D3DFMT_L6V5U5, D3DFMT_X8L8V8U8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5};
    // Owns the texel bytes that the texture levels point to. Growing the outer vector moves the
    // inner ones but not their heap blocks, so data() pointers taken earlier stay valid until the
    // clear at the end of the iteration.
    std::vector<std::vector<uint8_t>> store;
    for (int iter = 0; iter < 100; ++iter) {
        uint32_t tf = pick({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                            D3DFMT_A4R4G4B4});
        uint32_t zf = pick({0u, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D24X4S4, D3DFMT_D15S1});
        Scene s(37, 23, tf, zf);
        s.raster.SetThreadCount(1 + int(rng() % 4));
        // Writes 40 random states with index 7 to 171 and value 0 to 11, many of them not valid
        // for the state they land in.
        for (int k = 0; k < 40; ++k) s.state.renderState[7 + rng() % 165] = rng() % 12;
        // The start lies between -0.5 and 1.48 and the end between 0 and 1.98, so the end can
        // equal the start or come before it.
        s.state.renderState[D3DRS_FOGSTART] = F(float(rng() % 100) / 50.0f - 0.5f);
        s.state.renderState[D3DRS_FOGEND] = F(float(rng() % 100) / 50.0f);
        // On the 37 x 23 target the viewport can start at a negative position, lie wholly outside,
        // reach past the far edges or have no area.
        s.state.viewportX = int(rng() % 50) - 10;
        s.state.viewportY = int(rng() % 30) - 5;
        s.state.viewportWidth = int(rng() % 60);
        s.state.viewportHeight = int(rng() % 40);
        TextureData tex[8];
        for (int i = 0; i < 8; ++i) {
            for (int k = 0; k < 6; ++k) s.state.stageState[i][1 + rng() % 28] = rng() % 30;
            s.state.stageState[i][D3DTSS_COLORARG1] = rng() % 64;
            s.state.stageState[i][D3DTSS_MIPMAPLODBIAS] = F(float(int(rng() % 9) - 4));
            // About half of the stages stay without a texture, although their random state may
            // still ask for one.
            if (rng() % 2) continue;
            uint32_t f = texFormats[rng() % std::size(texFormats)];
            tex[i].format = f;
            tex[i].levelCount = 1 + int(rng() % 4);
            int w = 1 + int(rng() % 9), h = 1 + int(rng() % 9);
            for (int l = 0; l < tex[i].levelCount; ++l) {
                int pitch = 0;
                // The buffer gets just the size reported for the level, so a read past the last
                // row or block leaves the allocation. Sizes of 1 to 9 include block-compressed
                // levels that are not a multiple of 4.
                size_t size = tessark::sw::SurfaceByteSize(f, w, h, &pitch);
                store.emplace_back(size);
                for (auto& b : store.back()) b = uint8_t(rng());
                tex[i].levels[l] = {f, w, h, pitch, store.back().data()};
                // Each level is half the one before but at least 1, for example 9, 4, 2, 1.
                w = std::max(1, w / 2);
                h = std::max(1, h / 2);
            }
            s.state.texture[i] = &tex[i];
            s.state.texCoordCount[i] = int(rng() % 5);
        }
        std::uniform_real_distribution<float> pos(-60.0f, 100.0f), any(-3.0f, 3.0f);
        std::vector<RasterVertex> v(30);
        for (auto& x : v) {
            // One vertex in five may get a negative 1/w; the others use the absolute value. Depth
            // runs from -3 to 3, far outside the usual 0 to 1.
            x = V(pos(rng), pos(rng), rng(), any(rng), rng() % 5 ? std::fabs(any(rng)) : any(rng));
            for (auto& t : x.tex)
                for (float& c : t) c = any(rng) * float(1 + rng() % 100);
            for (int k = 0; k < 4; ++k) x.diffuse[k] = any(rng);
            x.pointSize = any(rng) * 5;
        }
        auto type = pick({0u, 1u, 2u});
        s.Draw(type == 0 ? Primitive::Points : type == 1 ? Primitive::Lines : Primitive::Triangles, v);
        // The clear gets the same treatment: depth outside 0 to 1 and a stencil value wider than
        // the stencil bits.
        s.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, rng(), any(rng), rng());
        // The texels may go only now, after the last draw that could sample them.
        store.clear();
    }
}

}  // namespace
}  // namespace rt
