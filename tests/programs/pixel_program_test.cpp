// Pixel programs drawn on a small frame: texture reads, arithmetic with its modifiers, texkill,
// dependent reads, and malformed programs.
#include <cstdio>
#include <cstring>

#include "program_fixture.h"

using namespace programtests;
namespace t = tessark::d3d8test;

namespace {

// Member order must match kTexFvf, whose single texture set has the default two coordinates.
struct TexVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD kTexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Tests build textures with MakeTexture, create programs from assembler text, draw a quad over the
// whole frame and compare single pixels. The fixture keeps the textures until TearDown, while
// program handles belong to the test that made them.
class PixelProgramTest : public ProgramTest {
protected:
    void TearDown() override {
        // Releases what MakeTexture handed out, so tests must not release those textures
        // themselves. This runs before the base class tears down.
        for (IDirect3DTexture8* tex : textures_) tex->Release();
        ProgramTest::TearDown();
    }
    // A texture of w x h texels given row by row (A8R8G8B8 or V8U8 as 16-bit values).
    IDirect3DTexture8* MakeTexture(int w, int h, D3DFORMAT format, const std::vector<DWORD>& texels) {
        IDirect3DTexture8* tex = nullptr;
        EXPECT_EQ(device_->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &tex), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are found through Pitch because the driver may pad them beyond the width of
                // the texels.
                uint8_t* row = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch;
                // The list is read row by row from the top, so it needs at least w * h entries.
                DWORD v = texels[size_t(y * w + x)];
                // Copies the low two bytes, on a little-endian machine u first and then v: 0x0040
                // sets u to 0x40 and v to 0.
                if (format == D3DFMT_V8U8) std::memcpy(row + 2 * x, &v, 2);
                else std::memcpy(row + 4 * x, &v, 4);
            }
        tex->UnlockRect(0);
        textures_.push_back(tex);
        return tex;
    }
    DWORD CreatePixelProgram(const std::string& text) {
        std::vector<DWORD> code = Assemble(text);
        DWORD h = 0;
        // The caller deletes the returned handle. EXPECT is used since ASSERT cannot return a
        // value from here.
        EXPECT_EQ(device_->CreatePixelShader(code.data(), &h), D3D_OK) << text;
        return h;
    }
    // The whole frame, coordinates u from u0 to u1 across and v from 0 to 1 down.
    void DrawQuad(DWORD program, D3DCOLOR diffuse = 0xFFFFFFFF, D3DCOLOR specular = 0,
                  float u0 = 0, float u1 = 1) {
        // One coordinate pair per corner, so at the middle of the frame u is halfway between u0
        // and u1 and v is 0.5.
        TexVertex q[4] = {{0, 0, 0.5f, 1, diffuse, specular, u0, 0},
                          {64, 0, 0.5f, 1, diffuse, specular, u1, 0},
                          {0, 64, 0.5f, 1, diffuse, specular, u0, 1},
                          {64, 64, 0.5f, 1, diffuse, specular, u1, 1}};
        ASSERT_EQ(device_->SetVertexShader(kTexFvf), D3D_OK);
        // Handle 0 unbinds any pixel program and brings back the texture stage cascade.
        ASSERT_EQ(device_->SetPixelShader(program), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }
    void SetPsConstant(DWORD reg, float r, float g, float b, float a) {
        const float c[4] = {r, g, b, a};
        ASSERT_EQ(device_->SetPixelShaderConstant(reg, c, 1), D3D_OK);
    }
    std::vector<IDirect3DTexture8*> textures_;
};

// Channels within one step of each other.
::testing::AssertionResult Near(uint32_t got, uint32_t want) {
    // Walks all four bytes, alpha included, so callers mask with 0xFFFFFF when alpha does not
    // matter. One step of slack absorbs rounding: 0.5 * 255 may end up as 0x7F or 0x80.
    for (int s = 0; s < 32; s += 8) {
        int a = int((got >> s) & 0xFF), b = int((want >> s) & 0xFF);
        if (std::abs(a - b) > 1) {
            char text[40];
            std::snprintf(text, sizeof text, "0x%06x != 0x%06x", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(PixelProgramTest, TextureModulatedByDiffuseAndConstant) {
    // The texels are red and green above, blue and white below, so each quarter of the frame shows
    // one of them.
    device_->SetTexture(0, MakeTexture(2, 2, D3DFMT_A8R8G8B8,
                                       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
    DWORD h = CreatePixelProgram("ps.1.1\ntex t0\nmul r0, t0, v0\nmul r0, r0, c2\n");
    // Only blue is scaled. The blue texel times the grey diffuse gives 0x80, and c2 halves that to
    // 0x40.
    SetPsConstant(2, 1, 1, 0.5f, 1);
    DrawQuad(h, 0xFF808080);
    EXPECT_TRUE(Near(Pixel(16, 16) & 0xFFFFFF, 0x800000));
    EXPECT_TRUE(Near(Pixel(48, 16) & 0xFFFFFF, 0x008000));
    EXPECT_TRUE(Near(Pixel(16, 48) & 0xFFFFFF, 0x000040));
    EXPECT_TRUE(Near(Pixel(48, 48) & 0xFFFFFF, 0x808040));
    // Back to the stage cascade: the texture modulates diffuse (the default stage 0).
    DrawQuad(0, 0xFF808080);
    // The constant no longer takes part, so blue is 0x80 and not 0x40.
    EXPECT_TRUE(Near(Pixel(16, 48) & 0xFFFFFF, 0x000080));
    EXPECT_EQ(device_->DeletePixelShader(h), D3D_OK);
    // A deleted handle is dead for deletion and for binding alike.
    EXPECT_EQ(device_->DeletePixelShader(h), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetPixelShader(h), D3DERR_INVALIDCALL);
}

// Runs `body` over a full-frame quad on `dev` and returns the centre pixel's colour.
uint32_t RunProgram(IDirect3DDevice8* dev, const std::string& text) {
    // Works on the device it is given, so it also serves the second device with other
    // capabilities. Its vertices are black in both colours, which leaves constants and coordinates
    // as the inputs.
    std::vector<DWORD> code = Assemble(text);
    DWORD h = 0;
    EXPECT_EQ(dev->CreatePixelShader(code.data(), &h), D3D_OK) << text;
    TexVertex q[4] = {{0, 0, 0.5f, 1, 0, 0, 0, 0},
                      {64, 0, 0.5f, 1, 0, 0, 1, 0},
                      {0, 64, 0.5f, 1, 0, 0, 0, 1},
                      {64, 64, 0.5f, 1, 0, 0, 1, 1}};
    dev->SetVertexShader(kTexFvf);
    dev->SetPixelShader(h);
    dev->BeginScene();
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
    dev->EndScene();
    // Unbound before deletion, so the device is not left with a deleted program as the current
    // one.
    dev->SetPixelShader(0);
    dev->DeletePixelShader(h);
    tessark::platform::Frame f;
    EXPECT_TRUE(t::ReadBackBuffer(dev, &f));
    // Row 32, column 32 of the frame, with alpha masked off.
    return f.pixels[size_t(32) * f.width + 32] & 0xFFFFFF;
}

// The body leaves out the version line, which the loop puts in front.
struct ArithCase {
    const char* body;
    uint32_t rgb;
};

void SetConstants(IDirect3DDevice8* dev) {
    // The values are picked for their signs and for the 0.5 threshold: c3 has a negative, a zero
    // and a positive component for cmp, and the alphas 0.25 of c1 and 0.75 of c2 fall on either
    // side of the cnd test.
    const float c[4][4] = {{0.5f, 0.25f, 1.0f, 1.0f},
                           {0.25f, 0.5f, 0.0f, 0.25f},
                           {1.0f, 0.0f, 0.5f, 0.75f},
                           {-0.5f, 0.0f, 0.5f, 0.0f}};
    ASSERT_EQ(dev->SetPixelShaderConstant(0, c, 4), D3D_OK);
}

TEST_F(PixelProgramTest, ArithmeticAndModifiers) {
    SetConstants(device_);
    // Expected colours are worked out from the constants. For mad, red is 0.5 * 0.25 + 0.25 =
    // 0.375, or 0x60. For lrp, red is 0.5 * 0.25 + 0.5 * 1 = 0.625, or 0x9F. In the range case
    // blue 1 + 1 is cut to 1 before the halved product gives 0x80; uncut it would be 0xFF. In the
    // co-issue case, reading the new blue would make alpha 1 and the result white.
    const ArithCase cases[] = {
        {"add r0, c0, c1", 0xBFBFFF},
        {"sub r0, c0, c1", 0x4000FF},
        {"mul r0, c0, c1", 0x202000},
        {"mad r0, c0, c1, c1", 0x609F00},
        {"lrp r0, c0, c1, c2", 0x9F2000},
        {"dp3 r0, c0, c1", 0x404040},
        {"mov r0, c1.a", 0x404040},
        {"mul_x2 r0, c0, c1", 0x404000},
        {"mul_x4 r0, c0, c1", 0x808000},
        {"add_d2 r0, c0, c1", 0x606080},
        {"mov r0, 1-c1", 0xBF80FF},
        {"add r0, c0, -c1", 0x4000FF},
        {"mov r1, c1\nadd r0, c0, r1_bias", 0x404080},
        {"mov r1, c0\nadd r0, c1, r1_bx2", 0x4000FF},
        // Results stay within [-1, 1] between instructions.
        {"add r0, c0, c0\nmul_d2 r0, r0, c0", 0x401080},
        {"add_sat r0, c0, c0\nsub r0, r0, c0", 0x804000},
        {"mov r0, c1\ncnd r0, r0.a, c0, c2", 0xFF0080},
        {"mov r0, c2\ncnd r0, r0.a, c0, c1", 0x8040FF},
        // A co-issued pair reads before either writes: r0.a takes the old blue, 0.
        {"mov r0, c1\nmov r0.rgb, c0\n+mov r0.a, r0.b\nadd r0, r0.a, c1", 0x408000},
        {"def c5, 0.25, 0.75, 0.5, 1\nmov r0, c5", 0x40BF80},
        // Arithmetic may use t registers as temporaries, also over a texture instruction's result.
        {"mov t2, c0\nadd r0, t2, c1", 0xBFBFFF},
        {"mov t1.rgb, c1\n+mov t1.a, c2.a\nmul r0, t1, c0", 0x202000},
        {"texcoord t0\nmov t0, c2\nmov r0, t0", 0xFF0080},
    };
    for (const ArithCase& c : cases) {
        uint32_t got = RunProgram(device_, std::string("ps.1.1\n") + c.body + "\n");
        // The body is printed on failure, since the cases share this one line.
        EXPECT_TRUE(Near(got, c.rgb)) << c.body;
    }
    // def constants belong to the program.
    float c5[4] = {9, 9, 9, 9};
    device_->GetPixelShaderConstant(5, c5, 1);
    // The 9s would remain if the call wrote nothing. Reading 0 shows that the def of c5 in an
    // earlier case did not reach the device's own registers.
    EXPECT_EQ(c5[0], 0.f);

    // A device reporting ps.1.3 runs its instructions; the default one refuses them.
    std::vector<DWORD> cmp = Assemble("ps.1.3\ncmp r0, c3, c0, c1\n");
    DWORD h = 0;
    EXPECT_EQ(device_->CreatePixelShader(cmp.data(), &h), D3DERR_INVALIDCALL);
    t::CapabilityProfile profile;
    profile.pixelShaderVersion = D3DPS_VERSION(1, 3);
    // Set before CreateDevice, so that the new device reports version 1.3.
    t::SetCapabilityProfile(profile);
    IDirect3DDevice8* dev = nullptr;
    D3DPRESENT_PARAMETERS pp = Params();
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &pp, &dev),
              D3D_OK);
    // RunProgram never clears, so with the depth test off the result does not hang on what the
    // depth buffer holds.
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Constants belong to a device, so the new one needs its own copy.
    SetConstants(dev);
    // cmp takes c0 where c3 is at least 0, otherwise c1. Red is negative and takes 0.25 from c1;
    // green is exactly 0 and must take 0.25 from c0, where c1 would give 0x80; blue takes 1 from
    // c0.
    EXPECT_TRUE(Near(RunProgram(dev, "ps.1.3\ncmp r0, c3, c0, c1\n"), 0x4040FF));
    // The alphas take part: 0.25 from the three colours plus 1 * 0.25 makes 0.5 in every channel.
    EXPECT_TRUE(Near(RunProgram(dev, "ps.1.2\ndp4 r0, c0, c1\n"), 0x808080));
    // A count of 0 shows that neither the draws nor the programs left a reference to the device
    // behind.
    EXPECT_EQ(dev->Release(), 0u);
}

TEST_F(PixelProgramTest, CoordinatesColoursAndTexkill) {
    DWORD h = CreatePixelProgram("ps.1.1\ntexcoord t0\nmov r0, t0\n");
    DrawQuad(h);
    // texcoord puts u into red and v into green. Here u is about 0.25 and v about 0.75, and the
    // third coordinate is 0.
    EXPECT_TRUE(Near(Pixel(16, 48) & 0xFFFFFF, 0x40C000));
    DWORD colours = CreatePixelProgram("ps.1.1\nadd r0, v0, v1\n");
    // The sum needs both colours: red comes from diffuse, blue from specular, and green is 0x20
    // from diffuse plus 0x20 from specular.
    DrawQuad(colours, 0xFF402000, 0xFF002040);
    EXPECT_TRUE(Near(Pixel(32, 32) & 0xFFFFFF, 0x404040));
    // u runs from -1 to 1: the left half is killed and keeps the cleared colour, and writes no
    // depth either.
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.f, 0);
    DWORD kill = CreatePixelProgram("ps.1.1\ntexkill t0\nmov r0, v0\n");
    // texkill drops a pixel when one of its coordinates is negative. At x = 8 u is about -0.73, at
    // x = 56 about 0.77, and v never goes below 0.
    DrawQuad(kill, 0xFFFFFFFF, 0, -1, 1);
    EXPECT_EQ(Pixel(8, 32) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Pixel(56, 32) & 0xFFFFFF, 0xFFFFFFu);
    DrawQuad(colours, 0xFF00FF00, 0);
    EXPECT_EQ(Pixel(8, 32) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(56, 32) & 0xFFFFFF, 0x00FF00u);  // same depth passes LESSEQUAL
    for (DWORD p : {h, colours, kill}) EXPECT_EQ(device_->DeletePixelShader(p), D3D_OK);
}

TEST_F(PixelProgramTest, DependentReads) {
    // Stage 1 holds four colours; stage 0 a bump map whose one texel moves the lookup.
    IDirect3DTexture8* colours =
        MakeTexture(2, 2, D3DFMT_A8R8G8B8, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    IDirect3DTexture8* bump = MakeTexture(1, 1, D3DFMT_V8U8, {0x0040});  // du 0.5, dv 0
    device_->SetTexture(0, bump);
    device_->SetTexture(1, colours);
    // The vertices carry a single coordinate set, so stage 1 has to be pointed at set 0.
    device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    // Ones on the diagonal, with the other two entries at their default 0, pass du and dv on
    // unchanged.
    device_->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, d3d8tests::F2DW(1.f));
    device_->SetTextureStageState(1, D3DTSS_BUMPENVMAT11, d3d8tests::F2DW(1.f));
    device_->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    DWORD bem = CreatePixelProgram("ps.1.1\ntex t0\ntexbem t1, t0\nmov r0, t1\n");
    DrawQuad(bem);
    // u + 0.5 wraps: the left column reads the right one and back.
    EXPECT_TRUE(Near(Pixel(16, 16) & 0xFFFFFF, 0x00FF00));
    // Here u is about 0.75 + 0.5 = 1.25 and wraps to 0.25, with v at 0.75: the blue texel at the
    // bottom left.
    EXPECT_TRUE(Near(Pixel(48, 48) & 0xFFFFFF, 0x0000FF));

    // texreg2ar reads (alpha, red) of t0 as coordinates; texm3x2 takes two dot products.
    IDirect3DTexture8* pick = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {0xC0C00000});  // a, r = 0.75
    // Takes the place of the bump map at stage 0, while the four colours stay bound at stage 1.
    device_->SetTexture(0, pick);
    DWORD ar = CreatePixelProgram("ps.1.1\ntex t0\ntexreg2ar t1, t0\nmov r0, t1\n");
    DrawQuad(ar);
    // Both coordinates are 0.75 whatever the pixel, which is the white texel at the bottom right,
    // although (16, 16) lies in the red quarter.
    EXPECT_TRUE(Near(Pixel(16, 16) & 0xFFFFFF, 0xFFFFFF));
    // t0 = (0.75, 0, 0): dots with the coordinates of sets 1 and 2 (u, v, 0) give (0.75 u, 0.75 u).
    device_->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0);
    device_->SetTexture(2, colours);
    DWORD m32 = CreatePixelProgram("ps.1.1\ntex t0\ntexm3x2pad t1, t0\ntexm3x2tex t2, t0\nmov r0, t2\n");
    // The pad at t1 supplies the first lookup coordinate and texm3x2tex at t2 the second and the
    // read, so the colours must be bound at stage 2. Both coordinates depend on u alone, so the
    // lookup runs along the texture's diagonal and meets just red and white.
    DrawQuad(m32);
    EXPECT_TRUE(Near(Pixel(8, 56) & 0xFFFFFF, 0xFF0000));   // (0.09, 0.09)
    EXPECT_TRUE(Near(Pixel(60, 4) & 0xFFFFFF, 0xFFFFFF));   // (0.7, 0.7)
    for (DWORD p : {bem, ar, m32}) EXPECT_EQ(device_->DeletePixelShader(p), D3D_OK);
    // Takes the textures off the device before TearDown releases them.
    for (int s = 0; s < 3; ++s) device_->SetTexture(s, nullptr);
}

// _bx2 on the source of texm3x2: t0 = (0.875, 0.625) expands to (0.75, 0.25), the lookup
// coordinates when sets 1 and 2 hold the unit rows (1, 0, 0) and (0, 1, 0).
TEST_F(PixelProgramTest, SignedExpansionOnTextureAddressSources) {
    IDirect3DTexture8* colours =
        MakeTexture(2, 2, D3DFMT_A8R8G8B8, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    device_->SetTexture(0, MakeTexture(1, 1, D3DFMT_A8R8G8B8, {0xFFDF9F00}));  // r 223, g 159
    device_->SetTexture(2, colours);
    // Sets 1 and 2 need three components each to hold a matrix row, so the vertex format in the
    // lambda must name the same sizes.
    struct RowVertex {
        float x, y, z, rhw;
        float t0[2], t1[3], t2[3];
    };
    auto quad = [&](DWORD program) {
        RowVertex q[4];
        // Only the positions differ between corners. The rows are the same at each one, so
        // interpolation leaves them constant and the whole frame shows one texel.
        const float corners[4][2] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
        for (int i = 0; i < 4; ++i)
            q[i] = {corners[i][0], corners[i][1], 0.5f, 1, {0.5f, 0.5f}, {1, 0, 0}, {0, 1, 0}};
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE2(0) |
                                 D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE3(2));
        device_->SetPixelShader(program);
        device_->BeginScene();
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
        device_->EndScene();
        return Pixel(32, 32) & 0xFFFFFF;
    };
    DWORD expanded = CreatePixelProgram(
        "ps.1.1\ntex t0\ntexm3x2pad t1, t0_bx2\ntexm3x2tex t2, t0_bx2\nmov r0, t2\n");
    DWORD plain = CreatePixelProgram("ps.1.1\ntex t0\ntexm3x2pad t1, t0\ntexm3x2tex t2, t0\nmov r0, t2\n");
    // The two lookups differ only in the second coordinate, 0.25 against 0.62, which decides
    // between the top and the bottom row.
    EXPECT_TRUE(Near(quad(expanded), 0x00FF00));  // (0.75, 0.25): top right
    EXPECT_TRUE(Near(quad(plain), 0xFFFFFF));     // (0.87, 0.62): bottom right
    // Only the matrix and dot-product lookups take it.
    for (const char* text : {"ps.1.1\ntex t0\ntexbem t1, t0_bx2\nmov r0, t1\n",
                             "ps.1.1\ntex t0\ntexreg2ar t1, t0_bx2\nmov r0, t1\n",
                             "ps.1.1\ntex t0\ntexm3x2pad t1, t0_bias\ntexm3x2tex t2, t0\nmov r0, t2\n"}) {
        // The first two programs put _bx2 on lookups that refuse it; the third puts _bias on a
        // matrix lookup, which accepts _bx2 but not this modifier.
        std::vector<DWORD> code = Assemble(text);
        DWORD h = 0;
        EXPECT_EQ(device_->CreatePixelShader(code.data(), &h), D3DERR_INVALIDCALL) << text;
    }
    for (DWORD p : {expanded, plain}) EXPECT_EQ(device_->DeletePixelShader(p), D3D_OK);
    for (int s = 0; s < 3; ++s) device_->SetTexture(s, nullptr);
}

// The texm3x3 lookups read a cube texture along the vector they compute: with the identity rows
// in sets 1 to 3 texm3x3tex reads along the normal from t0 (signed by _bx2), texm3x3vspec along
// the eye vector (the sets' fourth components) reflected about it.
TEST_F(PixelProgramTest, CubeLookupsPickTheFaceTheVectorPointsTo) {
    // One texel per face and one level, so the colour read tells nothing but the face. MakeTexture
    // does not track this texture, so the test releases it itself.
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    // Indexed in the order of D3DCUBEMAP_FACES: +x, -x, +y, -y, +z, -z. The face numbers in the
    // cases below use the same order.
    const DWORD faceColour[6] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000, 0xFF500000, 0xFF600000};
    for (int f = 0; f < 6; ++f) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0), D3D_OK);
        std::memcpy(lr.pBits, &faceColour[f], 4);
        cube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
    }
    // Stage 3, because the last instruction of each matrix program writes t3.
    device_->SetTexture(3, cube);
    // In sets 1 to 3 the first three components are a matrix row and the fourth is one component
    // of the eye vector.
    struct MatrixVertex {
        float x, y, z, rhw;
        float t0[2], t1[4], t2[4], t3[4];
    };
    auto draw = [&](DWORD program, const float* n, const float* eye) {
        // The normal as a texel: 128 + 127 n per channel, so that _bx2 gives n back.
        auto byte = [](float v) { return DWORD(128.f + 127.f * v + 0.5f); };
        // A component of 1 becomes 255, -1 becomes 1 and 0 becomes 128, which expands to about
        // 0.004 and not exactly 0. That is far too small to change the face, which goes by the
        // largest component. Each call makes a new texture, kept until TearDown.
        IDirect3DTexture8* normal = MakeTexture(1, 1, D3DFMT_A8R8G8B8,
                                                {0xFF000000 | byte(n[0]) << 16 | byte(n[1]) << 8 | byte(n[2])});
        device_->SetTexture(0, normal);
        MatrixVertex q[4];
        const float corners[4][2] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
        for (int i = 0; i < 4; ++i)
            q[i] = {corners[i][0], corners[i][1], 0.5f, 1, {0.5f, 0.5f},
                    {1, 0, 0, eye[0]}, {0, 1, 0, eye[1]}, {0, 0, 1, eye[2]}};
        // The coordinate sizes have to match MatrixVertex, or the rows would be read from the
        // wrong offsets.
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX4 | D3DFVF_TEXCOORDSIZE2(0) |
                                 D3DFVF_TEXCOORDSIZE4(1) | D3DFVF_TEXCOORDSIZE4(2) | D3DFVF_TEXCOORDSIZE4(3));
        device_->SetPixelShader(program);
        device_->BeginScene();
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
        device_->EndScene();
        return Pixel(32, 32) & 0xFFFFFF;
    };
    DWORD tex = CreatePixelProgram(
        "ps.1.1\ntex t0\ntexm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\ntexm3x3tex t3, t0_bx2\nmov r0, t3\n");
    DWORD vspec = CreatePixelProgram(
        "ps.1.1\ntex t0\ntexm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\ntexm3x3vspec t3, t0_bx2\nmov r0, t3\n");
    struct Case {
        float n[3], eye[3];
        int face;
    };
    // The eye equals the normal in each case, and a vector reflected about itself stays as it is,
    // so both programs must land on the same face.
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, 0}, {{-1, 0, 0}, {-1, 0, 0}, 1}, {{0, 1, 0}, {0, 1, 0}, 2},
        {{0, -1, 0}, {0, -1, 0}, 3}, {{0, 0, 1}, {0, 0, 1}, 4}, {{0, 0, -1}, {0, 0, -1}, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw(tex, c.n, c.eye), faceColour[c.face] & 0xFFFFFF) << "texm3x3tex face " << c.face;
        EXPECT_EQ(draw(vspec, c.n, c.eye), faceColour[c.face] & 0xFFFFFF) << "texm3x3vspec face " << c.face;
    }
    // Reflected: the eye (2, 0, 1) about +z gives (-2, 0, 1), the -x face.
    const float up[3] = {0, 0, 1}, eye[3] = {2, 0, 1};
    // The reflection is 2 (n.e) n - e with n.e = 1, so (0, 0, 2) - (2, 0, 1) = (-2, 0, 1), and x
    // is largest in size. The plain lookup on the next line ignores the eye and stays on +z.
    EXPECT_EQ(draw(vspec, up, eye), faceColour[1] & 0xFFFFFF);
    EXPECT_EQ(draw(tex, up, eye), faceColour[4] & 0xFFFFFF);
    for (DWORD p : {tex, vspec}) EXPECT_EQ(device_->DeletePixelShader(p), D3D_OK);
    // The device holds a reference to a bound texture, so the cube has to be unbound for its last
    // Release to return 0.
    device_->SetTexture(0, nullptr);
    device_->SetTexture(3, nullptr);
    EXPECT_EQ(cube->Release(), 0u);
}

TEST_F(PixelProgramTest, MalformedProgramsAreRefused) {
    // Builds a parameter token: bit 31 marks it as a parameter, the register type starts at bit
    // 28, and the number sits in the low bits. The extra bits are a write mask for a destination
    // or a swizzle for a source.
    auto reg = [](DWORD type, DWORD num, DWORD extra) { return 0x80000000u | (type << 28) | num | extra; };
    const DWORD r0 = reg(D3DSPR_TEMP, 0, D3DSP_WRITEMASK_ALL);
    const DWORD c0 = reg(D3DSPR_CONST, 0, D3DSP_NOSWIZZLE);
    const DWORD t0 = reg(D3DSPR_TEXTURE, 0, D3DSP_WRITEMASK_ALL);
    const DWORD v = D3DPS_VERSION(1, 1);
    // Streams end with the 0xFFFF token. Those without a note of their own cover, in order, a
    // version of 1.4, a vertex shader version, an unknown opcode, r2 where ps.1.1 has r0 and r1,
    // c8 where the last constant is c7, a texm3x2tex without its pad, and a co-issue with no
    // instruction to pair with.
    std::vector<std::vector<DWORD>> bad = {
        {D3DPS_VERSION(1, 4), D3DSIO_MOV, r0, c0, 0xFFFF},
        {D3DVS_VERSION(1, 1), D3DSIO_MOV, r0, c0, 0xFFFF},
        {v, 0x1234, r0, c0, 0xFFFF},
        {v, D3DSIO_MOV, reg(D3DSPR_TEMP, 2, D3DSP_WRITEMASK_ALL), c0, 0xFFFF},
        {v, D3DSIO_MOV, r0, reg(D3DSPR_CONST, 8, D3DSP_NOSWIZZLE), 0xFFFF},
        {v, D3DSIO_RCP, r0, c0, 0xFFFF},  // vertex-only
        {v, D3DSIO_MOV, r0, c0, D3DSIO_TEX, t0, 0xFFFF},  // texture after arithmetic
        {v, D3DSIO_TEXM3x2TEX, reg(D3DSPR_TEXTURE, 1, D3DSP_WRITEMASK_ALL), t0, 0xFFFF},
        {v, D3DSIO_TEX, t0, D3DSIO_TEX, t0, 0xFFFF},  // t0 twice
        {v, D3DSIO_CMP, r0, c0, c0, c0, 0xFFFF},      // needs ps.1.2
        {v, D3DSIO_MOV | D3DSI_COISSUE, r0, c0, 0xFFFF},
        {v, D3DSIO_MOV, r0 | (3u << 24), c0, 0xFFFF},  // no _x8
    };
    std::vector<DWORD> tooLong = {v};
    // ps.1.1 allows eight arithmetic instructions, so nine are one too many. The moves themselves
    // are valid, which leaves the length as the reason for refusal.
    for (int i = 0; i < 9; ++i) tooLong.insert(tooLong.end(), {D3DSIO_MOV, r0, c0});
    tooLong.push_back(0xFFFF);
    bad.push_back(tooLong);
    for (size_t i = 0; i < bad.size(); ++i) {
        // Starts at a value other than 0, so the check below proves that a failed create resets
        // the handle.
        DWORD h = 7;
        EXPECT_EQ(device_->CreatePixelShader(bad[i].data(), &h), D3DERR_INVALIDCALL) << i;
        EXPECT_EQ(h, 0u);
    }
    DWORD h = 0;
    EXPECT_EQ(device_->CreatePixelShader(nullptr, &h), D3DERR_INVALIDCALL);
    // The counterpart to the list: the same tokens in a well-formed program are accepted.
    std::vector<DWORD> ok = {v, D3DSIO_MOV, r0, c0, 0xFFFF};
    ASSERT_EQ(device_->CreatePixelShader(ok.data(), &h), D3D_OK);
    DWORD size = 0;
    // A null buffer asks for the size alone, given in bytes: five DWORDs with the version and end
    // tokens make 20.
    EXPECT_EQ(device_->GetPixelShaderFunction(h, nullptr, &size), D3D_OK);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(device_->DeletePixelShader(h), D3D_OK);
    // A profile without pixel programs refuses them.
    t::CapabilityProfile profile;
    // The new device is created after this is set and must refuse even the program that the
    // default device has just accepted.
    profile.pixelShaderVersion = 0;
    t::SetCapabilityProfile(profile);
    IDirect3DDevice8* plain = nullptr;
    D3DPRESENT_PARAMETERS pp = Params();
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &pp, &plain),
              D3D_OK);
    EXPECT_EQ(plain->CreatePixelShader(ok.data(), &h), D3DERR_INVALIDCALL);
    EXPECT_EQ(plain->Release(), 0u);
}

}  // namespace
