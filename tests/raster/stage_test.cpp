// The texture-stage cascade: every colour and alpha operation, argument modifiers, TEMP and
// RESULTARG, multi-stage chains and bump mapping.
#include <functional>

#include "raster_fixture.h"

namespace rt {
namespace {

// One pixel with diffuse D, texture T (1x1), specular S and texture factor F.
constexpr uint32_t D = 0xCC336699, T = 0x80FF8000, F = 0x40C08080;

// Draws one pixel through the stages and returns its ARGB value. The defaults suit most cases, and
// setup runs after them, so it can override any state. Alpha passes through from the diffuse
// unless a test changes it.
uint32_t Shade(const std::function<void(PixelState&)>& setup, uint32_t tfactor = F) {
    static Image texel = [] {
        Image i(1, 1);
        i.Set(0, 0, T);
        return i;
    }();
    // Both statics are built once, on the first call, and shared by all later ones. The state
    // keeps a pointer to tex.data, so setup must not alter the texture through it.
    static Texture tex({texel});
    Scene s(1, 1);
    s.state.texture[0] = &tex.data;
    s.state.renderState[D3DRS_TEXTUREFACTOR] = tfactor;
    s.state.stageState[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s.state.stageState[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    s.state.stageState[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    s.state.stageState[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
    setup(s.state);
    // Pixel centres lie on whole coordinates, so a quad from -0.5 to 0.5 covers exactly pixel (0,
    // 0).
    auto q = Quad(-0.5f, -0.5f, 0.5f, 0.5f, D);
    for (auto& v : q) {
        // These reach the SPECULAR argument as 0x1A, 0x33 and 0x4D: 0.1 * 255 = 25.5, for
        // instance, rounds to 26.
        v.specular[0] = 0.1f;
        v.specular[1] = 0.2f;
        v.specular[2] = 0.3f;
    }
    s.Draw(Primitive::Triangles, q);
    return s.At(0, 0);
}

TEST(TextureStages, ColourOperations) {
    // The expected values follow from arg1 = T (1, 0.502, 0) and arg2 = D (0.2, 0.4, 0.6).
    // ADDSIGNED in red is 1 + 0.2 - 0.5 = 0.7, or 0xB3. SUBTRACT in blue is 0 - 0.6, which clamps
    // to 0. LERP in green is 0.502 * 0.502 + 0.498 * 0.4 = 0.451, or 0x73.
    struct Case {
        uint32_t op;
        uint32_t want;  // rgb; alpha stays the diffuse alpha
    } cases[] = {
        {D3DTOP_SELECTARG1, 0xFF8000},
        {D3DTOP_SELECTARG2, 0x336699},
        {D3DTOP_MODULATE, 0x333300},
        {D3DTOP_MODULATE2X, 0x666600},
        {D3DTOP_MODULATE4X, 0xCCCD00},
        {D3DTOP_ADD, 0xFFE699},
        {D3DTOP_ADDSIGNED, 0xB3661A},
        {D3DTOP_ADDSIGNED2X, 0xFFCD33},
        {D3DTOP_SUBTRACT, 0xCC1A00},
        {D3DTOP_ADDSMOOTH, 0xFFB399},
        {D3DTOP_BLENDDIFFUSEALPHA, 0xD67B1F},
        {D3DTOP_BLENDTEXTUREALPHA, 0x99734C},
        {D3DTOP_BLENDFACTORALPHA, 0x666C73},
        {D3DTOP_BLENDTEXTUREALPHAPM, 0xFFB34C},
        {D3DTOP_BLENDCURRENTALPHA, 0xD67B1F},
        {D3DTOP_MODULATEALPHA_ADDCOLOR, 0xFFB34D},
        {D3DTOP_MODULATECOLOR_ADDALPHA, 0xB3B380},
        {D3DTOP_MODULATEINVALPHA_ADDCOLOR, 0xFFB34C},
        {D3DTOP_MODULATEINVCOLOR_ADDALPHA, 0x80B3FF},
        {D3DTOP_MULTIPLYADD, 0xF3B380},  // arg0 = TFACTOR
        {D3DTOP_LERP, 0xCD734C},         // arg0 = TFACTOR
    };
    for (const Case& c : cases) {
        // Both factors have alpha 0x40, but this one has black colour channels, so the expected
        // result can come only from the factor's alpha.
        uint32_t tf = c.op == D3DTOP_BLENDFACTORALPHA ? 0x40000000 : F;
        uint32_t got = Shade([&](PixelState& st) {
            st.stageState[0][D3DTSS_COLOROP] = c.op;
            st.stageState[0][D3DTSS_COLORARG0] = D3DTA_TFACTOR;
        }, tf);
        EXPECT_TRUE(Near(got, 0xCC000000 | c.want)) << "op " << c.op;
    }
}

TEST(TextureStages, DotProductReplicatesIntoAlpha) {
    // Each channel is taken as signed around 0.5 and the sum of products is multiplied by 4: 4 *
    // (0.5 * 0.253 + 0.002 * 0.002 - 0.5 * 0.002) is about 0.502, or 0x80. Alpha must be 0x80 as
    // well, although the stage's own alpha operation selects the diffuse 0xCC.
    uint32_t got = Shade([](PixelState& st) {
        st.stageState[0][D3DTSS_COLOROP] = D3DTOP_DOTPRODUCT3;
        st.stageState[0][D3DTSS_COLORARG2] = D3DTA_TFACTOR;
    });
    EXPECT_TRUE(Near(got, 0x80808080)) << std::hex << got;
}

TEST(TextureStages, AlphaOperations) {
    struct Case {
        uint32_t op;
        uint32_t want;  // alpha of arg1 = DIFFUSE (0xCC) with arg2 = TEXTURE (0x80)
    } cases[] = {
        {D3DTOP_SELECTARG1, 0xCC}, {D3DTOP_SELECTARG2, 0x80}, {D3DTOP_MODULATE, 0x66},
        {D3DTOP_ADD, 0xFF},        {D3DTOP_SUBTRACT, 0x4C},   {D3DTOP_ADDSIGNED, 0xCD},
        {D3DTOP_MODULATE2X, 0xCD}, {D3DTOP_LERP, 0x93},       // 0.251 * 0.8 + 0.749 * 0.502
        {D3DTOP_DISABLE, 0xCC},                               // current alpha: the diffuse
    };
    for (const Case& c : cases) {
        uint32_t got = Shade([&](PixelState& st) {
            // Colour is fixed to the diffuse, so the check also shows that no alpha operation
            // disturbs the rgb channels.
            st.stageState[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG2;
            st.stageState[0][D3DTSS_ALPHAOP] = c.op;
            st.stageState[0][D3DTSS_ALPHAARG0] = D3DTA_TFACTOR;
            st.stageState[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
            st.stageState[0][D3DTSS_ALPHAARG2] = D3DTA_TEXTURE;
        }, c.op == D3DTOP_LERP ? 0x40FFFFFF : F);
        EXPECT_TRUE(Near(got, c.want << 24 | 0x336699)) << "op " << c.op << std::hex << " got " << got;
    }
}

TEST(TextureStages, ArgumentsAndModifiers) {
    // The modifiers combine. COMPLEMENT turns 0x33 into 0xFF - 0x33 = 0xCC, and ALPHAREPLICATE
    // copies alpha 0xCC into rgb, so both together give 0xFF - 0xCC = 0x33. TEMP reads as zero
    // because no stage has written to it.
    struct Case {
        uint32_t arg;
        uint32_t want;
    } cases[] = {
        {D3DTA_DIFFUSE, 0x336699},
        {D3DTA_CURRENT, 0x336699},  // stage 0: the diffuse colour
        {D3DTA_TEXTURE, 0xFF8000},
        {D3DTA_TFACTOR, 0xC08080},
        {D3DTA_SPECULAR, 0x1A334D},
        {D3DTA_TEMP, 0x000000},
        {D3DTA_DIFFUSE | D3DTA_COMPLEMENT, 0xCC9966},
        {D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, 0xCCCCCC},
        {D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT, 0x333333},
    };
    for (const Case& c : cases) {
        uint32_t got = Shade([&](PixelState& st) {
            st.stageState[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
            st.stageState[0][D3DTSS_COLORARG1] = c.arg;
        });
        EXPECT_TRUE(Near(got, 0xCC000000 | c.want)) << "arg " << c.arg << std::hex << " got " << got;
    }
}

TEST(TextureStages, ChainsUseCurrentTempAndStopAtTheFirstDisabledStage) {
    // Stage 0 stores the factor in TEMP, stage 1 modulates texture and current (still diffuse),
    // stage 2 adds TEMP, stage 3 is disabled so stage 4 never runs.
    uint32_t got = Shade([](PixelState& st) {
        auto* ts = st.stageState;
        ts[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
        ts[0][D3DTSS_COLORARG1] = D3DTA_TFACTOR;
        // Sending the result to TEMP leaves CURRENT at the diffuse colour, which stage 1 depends
        // on.
        ts[0][D3DTSS_RESULTARG] = D3DTA_TEMP;
        ts[1][D3DTSS_COLOROP] = D3DTOP_MODULATE;
        ts[1][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
        // Replicating the alpha of CURRENT turns the modulate into a scale by 0.8, so the diffuse
        // (0.2, 0.4, 0.6) becomes (0.16, 0.32, 0.48).
        ts[1][D3DTSS_COLORARG2] = D3DTA_CURRENT | D3DTA_ALPHAREPLICATE;
        ts[1][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        ts[1][D3DTSS_ALPHAARG1] = D3DTA_TFACTOR;
        ts[2][D3DTSS_COLOROP] = D3DTOP_ADD;
        ts[2][D3DTSS_COLORARG1] = D3DTA_CURRENT;
        ts[2][D3DTSS_COLORARG2] = D3DTA_TEMP;
        // A disabled alpha operation lets the current alpha through, so the 0x40 that stage 1 took
        // from the factor survives.
        ts[2][D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
        // If the cascade went on past stage 3, this would replace the result with the factor
        // colour 0xC08080 and the check would fail.
        ts[4][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
        ts[4][D3DTSS_COLORARG1] = D3DTA_TFACTOR;
    });
    // 0.2*0.8 + 0.753, 0.4*0.8 + 0.502, 0.6*0.8 + 0.502; alpha from stage 1.
    EXPECT_TRUE(Near(got, 0x40E9D2FA)) << std::hex << got;
    // Stage 0 disabled: the diffuse colour straight through.
    EXPECT_EQ(Shade([](PixelState& st) { st.stageState[0][D3DTSS_COLOROP] = D3DTOP_DISABLE; }), D);
}

TEST(TextureStages, BumpMappingOffsetsTheNextStage) {
    Image bump(4, 1, D3DFMT_X8L8V8U8);
    for (int x = 0; x < 4; ++x) {
        // The bytes of a texel are U, V, L and an unused one. U and V are signed, so 127 is the
        // largest positive offset.
        uint8_t* p = bump.bytes.data() + x * 4;
        p[0] = 127;  // du = 1
        p[1] = 0;    // dv = 0
        p[2] = 128;  // luminance ~0.5
    }
    Image env(4, 1);
    // Red rises by 0x40 per texel (0x3F, 0x7F, 0xBF, 0xFF), so each texel can be told apart and a
    // wrong offset shows.
    for (int x = 0; x < 4; ++x) env.Set(x, 0, 0xFF000000u | uint32_t(0x40 * (x + 1) - 1) << 16);
    Texture bt({bump}), et({env});
    for (uint32_t op : {D3DTOP_BUMPENVMAP, D3DTOP_BUMPENVMAPLUMINANCE}) {
        Scene s(4, 1);
        s.state.texture[0] = &bt.data;
        s.state.texture[1] = &et.data;
        auto* ts = s.state.stageState;
        ts[0][D3DTSS_COLOROP] = op;
        ts[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        // The rt:: prefix is needed because the constant F in this unnamed namespace hides the
        // function F. Pixel 0 samples at u = 0.125, and adding 1 * 0.25 gives 0.375, the centre of
        // texel 1.
        ts[0][D3DTSS_BUMPENVMAT00] = rt::F(0.25f);  // one texel of the 4-wide environment map
        ts[0][D3DTSS_BUMPENVLSCALE] = rt::F(1.0f);
        ts[0][D3DTSS_BUMPENVLOFFSET] = rt::F(0.0f);
        ts[1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
        ts[1][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s.Draw(Primitive::Triangles, Quad(-0.5f, -0.5f, 3.5f, 0.5f));
        for (int x = 0; x < 4; ++x) {
            // The last pixel runs past the right edge and must wrap round to texel 0.
            uint32_t want = env.At((x + 1) % 4, 0);
            // Luminance scales red by 128 / 255, and adding 127 rounds to the nearest value: 0x7F
            // gives (127 * 128 + 127) / 255 = 64.
            if (op == D3DTOP_BUMPENVMAPLUMINANCE) want = 0xFF000000u | ((((want >> 16) & 0xFF) * 128 + 127) / 255) << 16;
            EXPECT_TRUE(Near(s.At(x, 0), want)) << "op " << op << " x " << x << std::hex << " got " << s.At(x, 0);
        }
    }
}

}  // namespace
}  // namespace rt
