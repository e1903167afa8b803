// The per-pixel back end: blending, alpha test, depth, stencil, fog, specular, colour write,
// render-target formats and clears.
#include "raster_fixture.h"

namespace rt {
namespace {

// A second stage passing the colour through sends a draw down the general pixel path instead
// of the integer one.
void ForceGeneral(PixelState& st, bool on) {
    // Stage 1 returns the result of stage 0 unchanged, so both settings must produce the same
    // picture. Tests run the same expectations with it on and off to hold the two paths together.
    // With DISABLE the argument set below has no effect.
    st.stageState[1][D3DTSS_COLOROP] = on ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st.stageState[1][D3DTSS_COLORARG1] = D3DTA_CURRENT;
}

// Draws one pixel of colour src over dst.
uint32_t BlendPixel(uint32_t srcBlend, uint32_t dstBlend, uint32_t op, bool forceGeneral) {
    Scene s(1, 1);
    // As fractions the destination is alpha 0.502, red 0.2, green 0.4, blue 0.6, and the source
    // drawn below is alpha 0.6, red 0.8, green 0.4, blue 0.2. The expected values of the blend
    // table follow from these.
    s.target.Set(0, 0, 0x80336699);
    s.state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
    s.state.renderState[D3DRS_SRCBLEND] = srcBlend;
    s.state.renderState[D3DRS_DESTBLEND] = dstBlend;
    s.state.renderState[D3DRS_BLENDOP] = op;
    ForceGeneral(s.state, forceGeneral);
    // The quad reaches half a pixel to each side of the centre at (0, 0), so it covers the single
    // pixel without touching a tie rule.
    s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0x99CC6633));
    return s.At(0, 0);
}

TEST(PixelBlend, EveryBlendFactorAndOperation) {
    // Worked for red with SRCALPHA and INVSRCALPHA: 0.8 * 0.6 + 0.2 * 0.4 = 0.56, or 0x8F.
    // SRCALPHASAT scales colour by the smaller of source alpha and 1 - destination alpha, here
    // 0.498, but alpha by 1, so alpha saturates to 0xFF. The BOTH factors replace the destination
    // factor as well. SUBTRACT is source minus destination and stops at 0, as blue 0.2 - 0.6
    // shows; MIN and MAX take the smaller or larger value of each channel.
    struct Case {
        uint32_t src, dst, op, want;
    } cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x99CC6633},
        {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x80336699},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x8F8F665C},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFFFFCCCC},
        {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x5CA3290A},
        {D3DBLEND_INVSRCCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x3D293D29},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0x4D29291F},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD, 0x330A3D7A},
        {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x4D66331A},
        {D3DBLEND_INVDESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x4C663319},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x4D29291F},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x4CA33D14},
        {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF9999B2},
        {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x8F8F665C},  // destination ignored
        {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x8A706670},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x19990000},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x00000066},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0x80336633},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0x99CC6699},
    };
    for (const Case& c : cases)
        for (bool general : {false, true}) {
            // Every row runs through both paths against one expected value, so a mismatch between
            // the paths fails on at least one side beyond the tolerance of the comparison.
            uint32_t got = BlendPixel(c.src, c.dst, c.op, general);
            EXPECT_TRUE(Near(got, c.want)) << "src " << c.src << " dst " << c.dst << " op " << c.op
                                           << (general ? " general" : " fast") << std::hex << " got " << got;
        }
}

TEST(PixelTests, AlphaTestComparesWithTheReference) {
    struct Case {
        uint32_t func;
        // The pixel alpha is the left operand: LESS draws when 0x80 is below the reference, which
        // is true only for 0x81, the third column.
        bool less, equal, greater;  // drawn for ref below, at and above the pixel alpha 0x80
    } cases[] = {
        {D3DCMP_NEVER, false, false, false},       {D3DCMP_LESS, false, false, true},
        {D3DCMP_EQUAL, false, true, false},        {D3DCMP_LESSEQUAL, false, true, true},
        {D3DCMP_GREATER, true, false, false},      {D3DCMP_NOTEQUAL, true, false, true},
        {D3DCMP_GREATEREQUAL, true, true, false},  {D3DCMP_ALWAYS, true, true, true},
    };
    for (const Case& c : cases) {
        bool want[3] = {c.less, c.equal, c.greater};
        uint32_t refs[3] = {0x7F, 0x80, 0x81};
        // i % 3 picks the reference, and i of 3 or more picks the general path, so the six rounds
        // are three references on two paths.
        for (int i = 0; i < 6; ++i) {
            Scene s(1, 1, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
            // Depth starts at its maximum, 0xFFFFFF in the upper 24 bits, so a depth write is
            // visible as any other value.
            s.Clear(D3DCLEAR_ZBUFFER, 0, 1.0f);
            ForceGeneral(s.state, i >= 3);
            s.state.renderState[D3DRS_ALPHATESTENABLE] = TRUE;
            s.state.renderState[D3DRS_ALPHAFUNC] = c.func;
            s.state.renderState[D3DRS_ALPHAREF] = refs[i % 3];
            s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0x80FFFFFF));
            EXPECT_EQ(s.At(0, 0) != 0, want[i % 3]) << "func " << c.func << " ref " << refs[i % 3];
            // A rejected pixel leaves depth alone too.
            EXPECT_EQ(s.depth.Raw32(0, 0) >> 8 != 0xFFFFFF, want[i % 3]);
        }
    }
}

TEST(PixelTests, DepthCompareAndWrite) {
    struct Case {
        uint32_t func;
        // The pixel's z is the left operand and the stored depth the right one, so LESS draws only
        // the nearer quad.
        bool nearer, same, farther;  // drawn at z 0.25, 0.5, 0.75 over a buffer cleared to 0.5
    } cases[] = {
        {D3DCMP_NEVER, false, false, false},       {D3DCMP_LESS, true, false, false},
        {D3DCMP_EQUAL, false, true, false},        {D3DCMP_LESSEQUAL, true, true, false},
        {D3DCMP_GREATER, false, false, true},      {D3DCMP_NOTEQUAL, true, false, true},
        {D3DCMP_GREATEREQUAL, false, true, true},  {D3DCMP_ALWAYS, true, true, true},
    };
    for (uint32_t fmt : {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32}) {
        for (const Case& c : cases) {
            bool want[3] = {c.nearer, c.same, c.farther};
            float zs[3] = {0.25f, 0.5f, 0.75f};
            for (int i = 0; i < 3; ++i) {
                Scene s(1, 1, D3DFMT_A8R8G8B8, fmt);
                // The clear and the rasterizer each convert 0.5 to the stored format, and both
                // must arrive at the same value; otherwise the EQUAL row and the middle column
                // fail.
                s.Clear(D3DCLEAR_ZBUFFER, 0, 0.5f);
                s.state.renderState[D3DRS_ZFUNC] = c.func;
                auto q = Quad(-0.5f, -0.5f, 0.5f, 0.5f);
                for (auto& v : q) v.z = zs[i];
                s.Draw(Primitive::Triangles, q);
                EXPECT_EQ(s.At(0, 0) != 0, want[i]) << "format " << fmt << " func " << c.func << " z " << zs[i];
                // The depth written is then what LESSEQUAL against the same z passes and LESS fails.
                s.target.Fill(0);
                // Drawing again at the same z with EQUAL shows what the buffer holds. It passes if
                // the first draw wrote its depth, or if z is 0.5, which the clear had already
                // stored. With LESS, z = 0.25 was written and passes, while z = 0.75 was rejected,
                // left 0.5 behind and fails.
                s.state.renderState[D3DRS_ZFUNC] = D3DCMP_EQUAL;
                s.Draw(Primitive::Triangles, q);
                EXPECT_EQ(s.At(0, 0) != 0, want[i] || i == 1) << "written depth, format " << fmt;
            }
        }
    }
}

TEST(PixelTests, DepthWriteAndEnableSwitches) {
    Scene s(1, 1, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
    s.Clear(D3DCLEAR_ZBUFFER, 0, 1.0f);
    auto q = Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFF0000FF);
    for (auto& v : q) v.z = 0.5f;
    // With writes off the depth test still runs and the colour is drawn, but the stored depth
    // keeps its cleared 0xFFFFFF.
    s.state.renderState[D3DRS_ZWRITEENABLE] = FALSE;
    s.Draw(Primitive::Triangles, q);
    EXPECT_EQ(s.At(0, 0), 0xFF0000FFu);
    EXPECT_EQ(s.depth.Raw32(0, 0) >> 8, 0xFFFFFFu);
    // Test off: drawn whatever the depth, and nothing written.
    s.state.renderState[D3DRS_ZWRITEENABLE] = TRUE;
    // Depth writes were just switched on again, so the stored 0 that remains shows that turning
    // the test off also turns off writing.
    s.state.renderState[D3DRS_ZENABLE] = D3DZB_FALSE;
    s.Clear(D3DCLEAR_ZBUFFER, 0, 0.0f);
    s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFF00FF00));
    EXPECT_EQ(s.At(0, 0), 0xFF00FF00u);
    EXPECT_EQ(s.depth.Raw32(0, 0) >> 8, 0u);
    // ZBIAS pulls a coplanar primitive forwards past LESS.
    s.state.renderState[D3DRS_ZENABLE] = D3DZB_TRUE;
    s.state.renderState[D3DRS_ZFUNC] = D3DCMP_LESS;
    s.Clear(D3DCLEAR_ZBUFFER, 0, 1.0f);
    // This draw passes 0.5 against 1.0 and stores 0.5. The next one, at the same z, fails LESS,
    // and only the bias of 1 lets the third through. The colour is reset after the first draw,
    // since its pixel would otherwise hide that the second was rejected.
    s.Draw(Primitive::Triangles, q);
    s.target.Fill(0);
    s.Draw(Primitive::Triangles, q);
    EXPECT_EQ(s.At(0, 0), 0u);
    s.state.renderState[D3DRS_ZBIAS] = 1;
    s.Draw(Primitive::Triangles, q);
    EXPECT_EQ(s.At(0, 0), 0xFF0000FFu);
}

TEST(PixelTests, StencilOperations) {
    // The stencil value before and after one operation with reference 7. The SAT forms stop at 0
    // and 255, while INCR and DECR wrap around: 255 becomes 0 and 0 becomes 255. INVERT flips all
    // eight bits, so 5 becomes 0xFA.
    struct Case {
        uint32_t op;
        uint32_t from, to;
    } cases[] = {
        {D3DSTENCILOP_KEEP, 5, 5},      {D3DSTENCILOP_ZERO, 5, 0},      {D3DSTENCILOP_REPLACE, 5, 7},
        {D3DSTENCILOP_INCRSAT, 5, 6},   {D3DSTENCILOP_INCRSAT, 255, 255}, {D3DSTENCILOP_DECRSAT, 5, 4},
        {D3DSTENCILOP_DECRSAT, 0, 0},   {D3DSTENCILOP_INVERT, 5, 0xFA}, {D3DSTENCILOP_INCR, 255, 0},
        {D3DSTENCILOP_DECR, 0, 255},    {D3DSTENCILOP_DECR, 5, 4},
    };
    // Each op applied on stencil fail, on depth fail and on pass; the other two KEEP.
    for (int which = 0; which < 3; ++which) {
        for (const Case& c : cases) {
            Scene s(1, 1, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
            s.Clear(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, c.from);
            auto& rs = s.state.renderState;
            rs[D3DRS_STENCILENABLE] = TRUE;
            rs[D3DRS_STENCILREF] = 7;
            // NEVER forces the stencil failure of case 0. That is decided before depth, so the
            // STENCILFAIL operation applies although the quad's z would pass.
            rs[D3DRS_STENCILFUNC] = which == 0 ? D3DCMP_NEVER : D3DCMP_ALWAYS;
            rs[D3DRS_STENCILFAIL] = which == 0 ? c.op : D3DSTENCILOP_KEEP;
            rs[D3DRS_STENCILZFAIL] = which == 1 ? c.op : D3DSTENCILOP_KEEP;
            rs[D3DRS_STENCILPASS] = which == 2 ? c.op : D3DSTENCILOP_KEEP;
            auto q = Quad(-0.5f, -0.5f, 0.5f, 0.5f);
            // Against the cleared 0.5, z = 0.75 fails the depth test and 0.25 passes. In 24 bits
            // 0.25 rounds to 0x400000 and 0.5 to 0x800000, the two depths expected below.
            for (auto& v : q) v.z = which == 1 ? 0.75f : 0.25f;
            s.Draw(Primitive::Triangles, q);
            EXPECT_EQ(s.depth.Raw32(0, 0) & 0xFF, c.to) << "op " << c.op << " case " << which;
            // Only the last case may draw colour; the other two reject the pixel but still update
            // the stencil.
            EXPECT_EQ(s.At(0, 0) != 0, which == 2);
            // The depth bits stay unless the pixel passed.
            EXPECT_EQ(s.depth.Raw32(0, 0) >> 8, which == 2 ? 0x400000u : 0x800000u) << which;
        }
    }
}

TEST(PixelTests, StencilReferenceMasks) {
    Scene s(1, 1, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
    s.Clear(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0x35);
    auto& rs = s.state.renderState;
    rs[D3DRS_STENCILENABLE] = TRUE;
    rs[D3DRS_STENCILFUNC] = D3DCMP_EQUAL;
    rs[D3DRS_STENCILREF] = 0x05;
    // The mask applies to both sides: 0x35 & 0x0F and 0x05 & 0x0F are both 5, so the pixel passes
    // although the full values differ.
    rs[D3DRS_STENCILMASK] = 0x0F;  // compares 5 with 5
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_REPLACE;
    // The lower nibble 5 of the stored 0x35 is kept, and the upper one is taken from the reference
    // 0x05, which gives 0x05.
    rs[D3DRS_STENCILWRITEMASK] = 0xF0;  // REPLACE writes only the upper nibble: 0x05 -> 0x0_
    s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 0.5f, 0.5f));
    EXPECT_NE(s.At(0, 0), 0u);
    EXPECT_EQ(s.depth.Raw32(0, 0) & 0xFF, 0x05u);
    rs[D3DRS_STENCILMASK] = 0xFF;  // now 0x05 against 0x05 passes, 0x15 would not
    // Under the earlier mask 0x0F this reference would still match the stored 0x05, so the
    // rejection shows that the compare mask has changed.
    rs[D3DRS_STENCILREF] = 0x15;
    s.target.Fill(0);
    s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 0.5f, 0.5f));
    EXPECT_EQ(s.At(0, 0), 0u);
}

TEST(PixelTests, SpecularAndFog) {
  for (bool general : {false, true}) {
    // Draws one pixel in a fresh scene, so no setting carries over between calls. setup runs after
    // the defaults and can override them; the vertices always carry specular and fog values, which
    // must have no effect until a state enables them.
    auto run = [general](auto setup, float fogFactor = 1.0f, float z = 0.5f, float rhw = 1.0f) {
        Scene s(1, 1);
        ForceGeneral(s.state, general);
        // The fog colour is pure blue, so fog lowers red and green and raises blue. With vertex
        // fog 0.25, red is 0.2 * 0.25 = 0.05 and blue is 0.6 * 0.25 + 0.75 = 0.9.
        s.state.renderState[D3DRS_FOGCOLOR] = 0xFF0000FF;
        setup(s.state);
        auto q = Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFF336699);
        for (auto& v : q) {
            v.specular[0] = 0.1f;
            v.specular[1] = 0.2f;
            v.specular[2] = 0.3f;
            v.fog = fogFactor;
            v.z = z;
            v.rhw = rhw;
        }
        s.Draw(Primitive::Triangles, q);
        return s.At(0, 0);
    };
    EXPECT_EQ(run([](PixelState&) {}), 0xFF336699u);
    // Specular is added to the colour: 0.2 + 0.1, 0.4 + 0.2 and 0.6 + 0.3 give 0x4D, 0x99 and
    // 0xE6.
    EXPECT_TRUE(Near(run([](PixelState& st) { st.renderState[D3DRS_SPECULARENABLE] = TRUE; }), 0xFF4D99E6));
    // Vertex fog: 0.25 of the colour, 0.75 of the fog colour.
    EXPECT_TRUE(Near(run([](PixelState& st) { st.renderState[D3DRS_FOGENABLE] = TRUE; }, 0.25f), 0xFF0D1AE6));
    // f is the share of the pixel's own colour that remains. Linear fog is (end - d) / (end -
    // start), so z = 0.4 between 0.2 and 0.6 gives 0.5, and z = 0.9 lies past the end and is
    // clamped to 0. With density 2 at 0.25 the product is 0.5: EXP gives e^-0.5 = 0.60653 and EXP2
    // gives e^-0.25 = 0.77880.
    struct Case {
        uint32_t mode;
        float start, end, density, z, rhw;
        // Selects w = 1 / rhw as the fog distance instead of z. In the last row w = 2 gives (3 -
        // 2) / 2 = 0.5, while z = 0.9 would lie before the start and give no fog.
        bool fromW;
        float f;
    } cases[] = {
        {D3DFOG_LINEAR, 0.2f, 0.6f, 0, 0.4f, 1, false, 0.5f},
        {D3DFOG_LINEAR, 0.2f, 0.6f, 0, 0.9f, 1, false, 0.0f},
        {D3DFOG_EXP, 0, 0, 2.0f, 0.25f, 1, false, 0.60653f},
        {D3DFOG_EXP2, 0, 0, 2.0f, 0.25f, 1, false, 0.77880f},
        {D3DFOG_LINEAR, 1.0f, 3.0f, 0, 0.9f, 0.5f, true, 0.5f},  // eye depth w = 2
    };
    for (const Case& c : cases) {
        // The vertex fog factor passed with this setup is 1, which alone would leave the colour
        // unfogged, so the expected mix can only come from the table mode.
        uint32_t got = run([&](PixelState& st) {
            st.renderState[D3DRS_FOGENABLE] = TRUE;
            st.renderState[D3DRS_FOGTABLEMODE] = c.mode;
            st.renderState[D3DRS_FOGSTART] = F(c.start);
            st.renderState[D3DRS_FOGEND] = F(c.end);
            st.renderState[D3DRS_FOGDENSITY] = F(c.density);
            st.tableFogUsesW = c.fromW;
        }, 1.0f, c.z, c.rhw);
        // The same blend in floating point, rounded to the nearest byte. With f = 0.5 blue is 0.6
        // * 0.5 + 1 * 0.5 = 0.8, or 204.
        auto mix = [&](float col, float fog) { return uint32_t((col * c.f + fog * (1 - c.f)) * 255 + 0.5f); };
        uint32_t want = 0xFF000000u | mix(0.2f, 0) << 16 | mix(0.4f, 0) << 8 | mix(0.6f, 1);
        EXPECT_TRUE(Near(got, want)) << "mode " << c.mode << std::hex << " got " << got << " want " << want
                                     << (general ? " general" : " fast");
    }
  }
}

TEST(PixelTests, ColourWriteMask) {
    Scene s(1, 1);
    s.target.Set(0, 0, 0x11223344);
    // Alpha and red come from the white quad, while green 0x33 and blue 0x44 stay as they were in
    // the target.
    s.state.renderState[D3DRS_COLORWRITEENABLE] = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA;
    s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF));
    EXPECT_EQ(s.At(0, 0), 0xFFFF3344u);
}

TEST(PixelTests, RenderTargetFormats) {
    for (uint32_t fmt : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                         D3DFMT_A4R4G4B4}) {
        for (bool blend : {false, true}) {
            Scene s(2, 1, fmt);
            // A one-pixel image of the same format takes the colour through Set and At, so the
            // expected value already has the precision loss of that format, such as 5 bits for red
            // in R5G6B5.
            Image ref(1, 1, fmt);
            ref.Set(0, 0, 0x80FF8040);
            // Black with full alpha: adding onto it leaves the colour as drawn, so blending should
            // change at most the alpha.
            s.target.Set(0, 0, 0xFF000000);
            s.state.renderState[D3DRS_ALPHABLENDENABLE] = blend;
            s.state.renderState[D3DRS_SRCBLEND] = D3DBLEND_ONE;
            s.state.renderState[D3DRS_DESTBLEND] = D3DBLEND_ONE;  // adds onto black
            s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0x80FF8040));
            uint32_t want = ref.At(0, 0);
            // Only the three formats that store alpha can show the saturated sum; for the others
            // the reference value stands as it is.
            if (blend && (fmt == D3DFMT_A8R8G8B8 || fmt == D3DFMT_A4R4G4B4 || fmt == D3DFMT_A1R5G5B5))
                want |= 0xFF000000u;  // alpha 0x80 + 0xFF saturates
            EXPECT_EQ(s.At(0, 0), want) << std::hex << fmt << " blend " << blend;
            // The neighbour's centre at x = 1 lies outside the quad, which ends at 0.5. Its colour
            // must stay black, which catches a write wider than one pixel.
            EXPECT_EQ(s.At(1, 0) & 0xFFFFFF, 0u);
        }
    }
}

TEST(PixelTests, ClearsRectsInsideTheViewport) {
    Scene s(8, 8, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
    s.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 3);
    s.state.viewportX = 2;
    s.state.viewportY = 2;
    s.state.viewportWidth = 4;
    s.state.viewportHeight = 4;
    // Right and bottom are exclusive, and the viewport holds columns and rows 2 to 5. The first
    // rectangle is cut to the 2 x 2 block at (2, 2), the second to the single pixel (5, 5), and
    // the third has its left past its right and clears nothing, so 5 pixels change.
    Rasterizer::Rect rects[] = {{0, 0, 4, 4}, {5, 5, 20, 20}, {7, 0, 3, 2}};
    s.raster.Clear(s.state, rects, 3, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 0.0f, 0);
    int red = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool in = (x >= 2 && x < 4 && y >= 2 && y < 4) || (x == 5 && y == 5);
            red += s.At(x, y) == 0xFFFF0000u;
            EXPECT_EQ(s.At(x, y), in ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
            // The stencil flag is not set in the second clear, so the 3 from the first one remains
            // in the low byte on both sides of the rectangles.
            EXPECT_EQ(s.depth.Raw32(x, y), in ? 0x00000003u : 0xFFFFFF03u) << x << "," << y;
        }
    EXPECT_EQ(red, 5);
    // Stencil alone leaves depth; no rects means the whole viewport.
    s.raster.Clear(s.state, nullptr, 0, D3DCLEAR_STENCIL, 0, 0.5f, 0x1FF);
    // Only the low 8 bits of 0x1FF fit the stencil, giving 0xFF. Pixel (3, 3) keeps depth 0
    // because the 0.5 passed along has no depth flag, and (1, 1) lies outside the viewport and is
    // unchanged.
    EXPECT_EQ(s.depth.Raw32(3, 3), 0x000000FFu);
    EXPECT_EQ(s.depth.Raw32(1, 1), 0xFFFFFF03u);
}

// Clearing depth or stencil alone rewrites only that part of each word, in every layout with
// both, at row lengths that end both inside and at a whole number of wide steps.
TEST(PixelTests, ClearingDepthOrStencilAloneKeepsTheOtherBits) {
    struct Layout {
        uint32_t format;
        int bytes;
        uint32_t depthBits, stencilBits;  // the bits each part occupies
        // Position and largest value of the depth part. For D15S1, 0.25 * 0x7FFF rounds to 0x2000
        // and is shifted by 1 to 0x4000; the 24-bit layouts give 0x400000 shifted by 8.
        int depthShift;
        uint32_t zMax;
    } layouts[] = {
        {D3DFMT_D24S8, 4, 0xFFFFFF00u, 0x000000FFu, 8, 0xFFFFFFu},
        {D3DFMT_D24X4S4, 4, 0xFFFFFF00u, 0x0000000Fu, 8, 0xFFFFFFu},
        {D3DFMT_D15S1, 2, 0xFFFEu, 0x0001u, 1, 0x7FFFu},
    };
    const uint32_t flagSets[] = {D3DCLEAR_ZBUFFER, D3DCLEAR_STENCIL, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL};
    for (const Layout& l : layouts)
        for (int width : {3, 8, 13, 16, 37})
            for (uint32_t flags : flagSets) {
                Scene s(width, 3, D3DFMT_A8R8G8B8, l.format);
                // Fills the buffer with a repeatable pseudo-random pattern. Over zeros, a clear
                // that wipes the other part of the word could go unnoticed.
                uint32_t seed = 0x9E3779B9u;
                for (uint8_t& b : s.depth.bytes) {
                    seed = seed * 1664525u + 1013904223u;
                    b = uint8_t(seed >> 24);
                }
                const std::vector<uint8_t> before = s.depth.bytes;
                const float z = 0.25f;
                const uint32_t stencil = 0x5B;
                s.Clear(flags, 0, z, stencil);
                const uint32_t zWord = uint32_t(double(z) * l.zMax + 0.5) << l.depthShift;
                // The stencil value is cut to the bits the layout has: 0x5B stays whole in D24S8,
                // becomes 0x0B in D24X4S4 and 1 in D15S1.
                const uint32_t sWord = stencil & l.stencilBits;
                // mask gathers the bits that the flags allow to change and set their new values;
                // the expected word is the old one outside mask and set inside it.
                uint32_t mask = 0, set = 0;
                if (flags & D3DCLEAR_ZBUFFER) {
                    mask |= l.depthBits;
                    set |= zWord & l.depthBits;
                }
                if (flags & D3DCLEAR_STENCIL) {
                    mask |= l.stencilBits;
                    set |= sWord;
                }
                // Clearing both may rewrite the unused bits too.
                const uint32_t checked = flags == flagSets[2] ? l.depthBits | l.stencilBits : ~0u;
                // Treats the buffer as one run of words without regard to rows, so the rule is
                // checked on every word that the surface holds.
                for (size_t i = 0; i < before.size() / size_t(l.bytes); ++i) {
                    // Two-byte layouts fill only half of each variable, so both must start at 0
                    // for the unread half to compare equal.
                    uint32_t was = 0, now = 0;
                    std::memcpy(&was, before.data() + i * size_t(l.bytes), size_t(l.bytes));
                    std::memcpy(&now, s.depth.bytes.data() + i * size_t(l.bytes), size_t(l.bytes));
                    ASSERT_EQ(now & checked, ((was & ~mask) | set) & checked)
                        << "format " << l.format << " width " << width << " flags " << flags << " word " << i;
                }
            }
}

TEST(PixelTests, LargeClearsSplitAcrossThreads) {
    Scene s(301, 257, D3DFMT_R5G6B5, D3DFMT_D24S8);
    s.raster.SetThreadCount(4);
    s.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFFFFFFF, 0.0f, 9);
    // Leaves a border of one column on the left and right, two rows at the top and one at the
    // bottom, so a thread's share that runs over an edge is noticed.
    Rasterizer::Rect rect{1, 2, 300, 256};
    s.raster.Clear(s.state, &rect, 1, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    int inside = 0;
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 301; ++x) {
            bool in = x >= 1 && x < 300 && y >= 2 && y < 256;
            inside += in;
            // White and pure blue use only the lowest and highest channel values, which R5G6B5
            // holds without loss, so exact comparison works.
            ASSERT_EQ(s.At(x, y), in ? 0xFF0000FFu : 0xFFFFFFFFu) << x << "," << y;
            // Inside, depth becomes 1.0 while the stencil 9 of the full clear stays, because the
            // second clear does not include stencil.
            ASSERT_EQ(s.depth.Raw32(x, y), in ? 0xFFFFFF09u : 0x00000009u) << x << "," << y;
        }
    EXPECT_EQ(inside, 299 * 254);
}

}  // namespace
}  // namespace rt
