// The program texts of the water simulation and the reflection effects: each assembles and is
// accepted by the device, and the simulation's pixel programs compute what the passes rely on.
#include <d3d8.h>
#include <d3d8_test.h>
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace d3dt = tessark::d3d8test;

std::string ReadText(const std::string& name) {
    std::ifstream in(std::string(TESSARK_EFFECTS_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<DWORD> Assemble(const std::string& text, std::string* errors) {
    LPD3DXBUFFER code = nullptr, messages = nullptr;
    std::vector<DWORD> out;
    if (SUCCEEDED(D3DXAssembleShader(text.data(), UINT(text.size()), 0, nullptr, &code, &messages)) && code) {
        const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
        out.assign(p, p + code->GetBufferSize() / 4);
    }
    if (messages) {
        *errors = static_cast<const char*>(messages->GetBufferPointer());
        messages->Release();
    }
    if (code) code->Release();
    return out;
}

// Position, normal, a zero float3, texture coordinates, S, T and S x T, as the reflection
// effects lay out their 80-byte vertices.
const DWORD kBasisDecl[] = {D3DVSD_STREAM(0),
                            D3DVSD_REG(0, D3DVSDT_FLOAT3),
                            D3DVSD_REG(1, D3DVSDT_FLOAT3),
                            D3DVSD_REG(2, D3DVSDT_FLOAT3),
                            D3DVSD_REG(3, D3DVSDT_FLOAT2),
                            D3DVSD_REG(5, D3DVSDT_FLOAT3),
                            D3DVSD_REG(6, D3DVSDT_FLOAT3),
                            D3DVSD_REG(4, D3DVSDT_FLOAT3),
                            D3DVSD_END()};
// The simulation's full-target quad.
const DWORD kQuadDecl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                           D3DVSD_END()};

class ProgramTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3dt::ResetTestState();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 16;
        p.BackBufferHeight = 16;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = reinterpret_cast<HWND>(uintptr_t(0x1000));
        p.Windowed = TRUE;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                     &device_),
                  D3D_OK);
    }
    void TearDown() override {
        for (IDirect3DTexture8* t : textures_) t->Release();
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_) d3d_->Release();
        d3dt::ResetTestState();
    }

    DWORD VertexProgram(const char* name, const DWORD* decl) {
        std::string errors;
        std::vector<DWORD> code = Assemble(ReadText(name), &errors);
        EXPECT_FALSE(code.empty()) << name << ": " << errors;
        DWORD handle = 0;
        if (!code.empty()) {
            EXPECT_EQ(device_->CreateVertexShader(decl, code.data(), &handle, 0), D3D_OK) << name;
        }
        return handle;
    }
    DWORD PixelProgram(const char* name) {
        std::string errors;
        std::vector<DWORD> code = Assemble(ReadText(name), &errors);
        EXPECT_FALSE(code.empty()) << name << ": " << errors;
        DWORD handle = 0;
        if (!code.empty()) {
            EXPECT_EQ(device_->CreatePixelShader(code.data(), &handle), D3D_OK) << name;
        }
        return handle;
    }

    // A 4 x 4 texture of one grey level (alpha 255).
    IDirect3DTexture8* Grey(int level) {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        if (!t) return nullptr;
        D3DLOCKED_RECT r;
        EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
        const DWORD c = 0xFF000000u | DWORD(level) * 0x010101u;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) static_cast<DWORD*>(r.pBits)[y * (r.Pitch / 4) + x] = c;
        t->UnlockRect(0);
        textures_.push_back(t);
        return t;
    }

    void PixelConstant(DWORD reg, float x, float y, float z, float w) {
        const float c[4] = {x, y, z, w};
        ASSERT_EQ(device_->SetPixelShaderConstant(reg, c, 1), D3D_OK);
    }

    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    std::vector<IDirect3DTexture8*> textures_;
};

TEST_F(ProgramTextTest, TextsAreCrLfAndCreateOnTheDevice) {
    struct {
        const char* name;
        const DWORD* decl;  // NULL: a pixel program
    } texts[] = {
        {"BUMPEFFECT.TXT", kBasisDecl},
        {"BLINREFLECT2.TXT", kBasisDecl},
        {"TEXCOORDOFFSET.TXT", kQuadDecl},
        {"BUMPPIXEL.TXT", nullptr},
        {"APPLYFORCESHADER2.VXP", nullptr},
        {"APPLYVELOCITYSHADER2.VXP", nullptr},
        {"EQUALWEIGHTCOMBINE_POSTMULT2.VXP", nullptr},
        {"NEIGHBORFORCECALC2.VXP", nullptr},
        {"NORMALMAPCREATE2_SCALE2.VXP", nullptr},
        {"VXFORCECALC22.VXP", nullptr},
    };
    for (const auto& t : texts) {
        const std::string text = ReadText(t.name);
        ASSERT_FALSE(text.empty()) << t.name;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') {
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << t.name << " byte " << i;
            }
        if (t.decl) {
            const DWORD h = VertexProgram(t.name, t.decl);
            EXPECT_NE(h, 0u) << t.name;
            if (h) device_->DeleteVertexShader(h);
        } else {
            const DWORD h = PixelProgram(t.name);
            EXPECT_NE(h, 0u) << t.name;
            if (h) device_->DeletePixelShader(h);
        }
    }
    // The signed variant differs from BUMPPIXEL.TXT only by expanding the bump sample.
    std::string errors;
    const std::vector<DWORD> signedCode = Assemble(ReadText("BLINREFLCTP.TXT"), &errors);
    ASSERT_FALSE(signedCode.empty()) << errors;
    bool expanded = false;
    for (DWORD token : signedCode)
        if ((token & 0x80000000u) && (token & D3DSP_SRCMOD_MASK) == D3DSPSM_SIGN) expanded = true;
    EXPECT_TRUE(expanded);
}

// Each simulation pass draws the quad through TEXCOORDOFFSET.TXT over a 4 x 4 target with one
// grey level per stage; the result is read at a pixel centre.
TEST_F(ProgramTextTest, SimulationPassesComputeTheirFormula) {
    struct Case {
        const char* program;
        int stages[4];  // grey levels, -1: none
        float c0, c2, c4, c5, c6;
        int r, g, b;
    } cases[] = {
        // (force - 0.5) * c0 + old velocity
        {"APPLYFORCESHADER2.VXP", {128, 192, -1, -1}, 0.5f, 0, 0, 0, 0, 160, 160, 160},
        // (velocity - 0.5) * c0 + old height
        {"APPLYVELOCITYSHADER2.VXP", {100, 64, -1, -1}, 0.25f, 0, 0, 0, 0, 84, 84, 84},
        // three neighbours minus the centre, the pull to rest, + 0.5
        {"NEIGHBORFORCECALC2.VXP", {128, 140, 120, 150}, 0, 0.5f, 0.5f, 0, 0, 153, 153, 153},
        {"NEIGHBORFORCECALC2.VXP", {100, 100, 100, 100}, 0, 0.5f, 0.5f, 0, 0, 141, 141, 141},
        // last neighbour minus the centre, added to the partial force
        {"VXFORCECALC22.VXP", {128, 160, 100, -1}, 0, 0, 0, 0, 0, 132, 132, 132},
        // the mean of four
        {"EQUALWEIGHTCOMBINE_POSTMULT2.VXP", {100, 120, 140, 200}, 0, 0, 0, 0, 0, 140, 140, 140},
        // slopes left - right and upper - lower, scaled 4 x 0.8, blue 1 - s^2 - t^2
        {"NORMALMAPCREATE2_SCALE2.VXP", {141, 120, 128, 139}, 0, 0, 0, 0.8f, 0.8f, 195, 163, 232},
        {"NORMALMAPCREATE2_SCALE2.VXP", {90, 90, 90, 90}, 0, 0, 0, 0.8f, 0.8f, 128, 128, 255},
    };

    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(surface, nullptr), D3D_OK);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    struct QuadVertex {
        float x, y, z, u, v;
    };
    const QuadVertex quad[4] = {{-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {1, 1, 0, 1, 0}, {-1, 1, 0, 0, 0}};
    const DWORD vs = VertexProgram("TEXCOORDOFFSET.TXT", kQuadDecl);
    ASSERT_NE(vs, 0u);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device_->SetVertexShaderConstant(2, identity, 4);
    const float zero[4 * 20] = {};
    device_->SetVertexShaderConstant(8, zero, 20);
    const float c30[4] = {0, 0.5f, 1, 2}, c50[4] = {0, 0, 0, 0};
    device_->SetVertexShaderConstant(30, c30, 1);
    device_->SetVertexShaderConstant(50, c50, 1);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const DWORD ps = PixelProgram(c.program);
        ASSERT_NE(ps, 0u);
        for (DWORD s = 0; s < 4; ++s) device_->SetTexture(s, c.stages[s] < 0 ? nullptr : Grey(c.stages[s]));
        device_->SetVertexShader(vs);
        device_->SetPixelShader(ps);
        PixelConstant(0, c.c0, c.c0, c.c0, 1);
        PixelConstant(2, c.c2, c.c2, c.c2, 1);
        PixelConstant(4, c.c4, c.c4, c.c4, 1);
        PixelConstant(5, c.c5, 0, 0, 0);
        PixelConstant(6, 0, c.c6, 0, 0);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(QuadVertex)), D3D_OK);
        device_->EndScene();
        tessark::platform::Frame f;
        ASSERT_TRUE(d3dt::ReadSurface(surface, &f));
        const uint32_t p = f.pixels[1 * f.width + 2];
        EXPECT_NEAR(int((p >> 16) & 0xFF), c.r, 1);
        EXPECT_NEAR(int((p >> 8) & 0xFF), c.g, 1);
        EXPECT_NEAR(int(p & 0xFF), c.b, 1);
        device_->SetPixelShader(0);
        device_->DeletePixelShader(ps);
    }
    for (DWORD s = 0; s < 4; ++s) device_->SetTexture(s, nullptr);
    device_->SetVertexShader(D3DFVF_XYZ);
    device_->DeleteVertexShader(vs);
    IDirect3DSurface8* back = nullptr;
    device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    device_->SetRenderTarget(back, nullptr);
    back->Release();
    surface->Release();
    target->Release();
}

}  // namespace
