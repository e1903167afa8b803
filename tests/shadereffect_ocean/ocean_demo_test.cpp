// The ocean demo project as the build makes it, run headless at 256 x 256 in this process and
// by the player: the waves move from frame to frame, and the water's shade, the sky it
// reflects, changes across the grid.
#include "DemoRun.h"
#include "OceanScene.h"

#include <d3dx8.h>

#include <cmath>
#include <cstring>

namespace {

using namespace demorun;
using namespace oceanscene;

// Luminance statistics of the water below the horizon (the lower half of the frame).
struct Shade {
    // Both are in luminance units as Luminance returns them; the deviation is 0 for water of one
    // even shade.
    double mean = 0, deviation = 0;
};
Shade Water(const Frame& f) {
    double sum = 0, squares = 0;
    int n = 0;
    // Begins at five eighths of the height, row 160 of 256, which leaves out the strip just below
    // the middle. The frame must not be empty, as n divides the sums.
    for (int y = f.height * 5 / 8; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const double l = Luminance(f, x, y);
            sum += l;
            squares += l * l;
            ++n;
        }
    Shade s;
    s.mean = sum / n;
    // The variance is the mean of the squares less the square of the mean. For an even shade
    // rounding can push it slightly below zero, and the square root would then be NaN, so it is
    // held at 0.
    s.deviation = std::sqrt(std::max(0.0, squares / n - s.mean * s.mean));
    return s;
}

// Whether a pixel program's v1.a is the specular alpha the vertex program wrote (the ocean
// carries a quarter of its Fresnel term there).
bool SpecularAlphaReachesPixelPrograms() {
    // The answer comes from a trial draw on a device of its own: a vertex program writes c0 to
    // oD1, a pixel program puts v1.a into its result, and the alpha of one pixel is read back. Any
    // failure on the way counts as no.
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) return false;
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = p.BackBufferHeight = 4;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
    p.Windowed = TRUE;
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* target = nullptr;
    IDirect3DSurface8 *surface = nullptr, *back = nullptr;
    DWORD vs = 0, ps = 0;
    bool reaches = false;
    auto assemble = [](const char* text, ID3DXBuffer** code) {
        return SUCCEEDED(D3DXAssembleShader(text, (UINT)strlen(text), 0, nullptr, code, nullptr));
    };
    ID3DXBuffer *vcode = nullptr, *pcode = nullptr;
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    // The chain stops at the first step that fails. Whatever was not made stays null or 0, and the
    // clean-up below tests each one, so a partly built set is released correctly.
    if (SUCCEEDED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device)) &&
        assemble("vs.1.1\nmov oPos, v0\nmov oD1, c0\n", &vcode) &&
        assemble("ps.1.1\nmov r0, v1.a\n", &pcode) &&
        SUCCEEDED(device->CreateVertexShader(declaration, (const DWORD*)vcode->GetBufferPointer(), &vs, 0)) &&
        SUCCEEDED(device->CreatePixelShader((const DWORD*)pcode->GetBufferPointer(), &ps)) &&
        SUCCEEDED(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                        D3DPOOL_DEFAULT, &target)) &&
        SUCCEEDED(target->GetSurfaceLevel(0, &surface)) && SUCCEEDED(device->GetRenderTarget(&back))) {
        const float quarter[4] = {0, 0, 0, 0.25f};
        // One triangle reaching to 3 in x and y covers the whole clip square, so every pixel of
        // the target is drawn.
        const float triangle[3][3] = {{-1, -1, 0.5f}, {-1, 3, 0.5f}, {3, -1, 0.5f}};
        // The target is bound without a depth buffer, so the depth test is switched off next.
        device->SetRenderTarget(surface, nullptr);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetVertexShaderConstant(0, quarter, 1);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->BeginScene();
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]);
        device->EndScene();
        Frame frame;
        if (d3dt::ReadSurface(surface, &frame) && !frame.pixels.empty())
            reaches = std::abs((int)(frame.pixels[5] >> 24) - 64) <= 2;
        // The back buffer is bound again so that the device lets go of the target before it is
        // released.
        device->SetRenderTarget(back, nullptr);
        device->SetPixelShader(0);
    }
    if (vcode) vcode->Release();
    if (pcode) pcode->Release();
    if (back) back->Release();
    if (surface) surface->Release();
    if (target) target->Release();
    // Programs are handles that belong to the device, not objects with their own count, so they
    // are deleted before it goes.
    if (device) {
        if (ps) device->DeletePixelShader(ps);
        if (vs) device->DeleteVertexShader(vs);
        device->Release();
    }
    d3d->Release();
    return reaches;
}

bool DeviceHasCubes() {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DCAPS8 caps = {};
    // The tests run left to right: without a Direct3D object the caps are not asked for, and a
    // failed query counts as no cube textures.
    const bool cubes = d3d && SUCCEEDED(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps)) &&
                       (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP);
    if (d3d) d3d->Release();
    return cubes;
}

TEST(OceanDemoTest, TheWavesMoveAndThePlayerDrawsTheSame) {
    if (!HaveDemo("ocean")) GTEST_SKIP() << "the ocean demo project is not built";
    Installation install("ocean");
    // Frames 1 and 13: half a second of wave time apart.
    const DemoFrame first = RunHere(install, 1), later = RunHere(install, 13);
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(later.ok);
    // It is enough for the largest difference to pass 30, since the background stays the same in
    // both frames.
    EXPECT_GT(MaxDifference(first.frame, later.frame), 30);
    // The sky above the horizon is the cleared background.
    EXPECT_LT(Luminance(later.frame, kSize / 2, 8), 10);

    Frame shot;
    std::string output;
    ASSERT_TRUE(RunPlayer(install, 13, &shot, &output)) << output;
    // The player is a separate run of the same frame, so it may differ by rounding but not by wave
    // time.
    EXPECT_LE(MaxDifference(shot, later.frame), 2);
}

TEST(OceanDemoTest, TheWaterReflectsTheSky) {
    if (!HaveDemo("ocean")) GTEST_SKIP() << "the ocean demo project is not built";
    if (!DeviceHasCubes()) GTEST_SKIP() << "the device has no cube textures to reflect";
    // Without the specular alpha the Fresnel share is lost to the pixel program, so the shade
    // limits below would test the device, not the ocean.
    if (!SpecularAlphaReachesPixelPrograms())
        GTEST_SKIP() << "the device gives pixel programs no specular alpha from vertex programs";
    Installation install("ocean");
    const DemoFrame run = RunHere(install, 13);
    ASSERT_TRUE(run.ok);
    const Shade water = Water(run.frame);
    // A flat colour would have a deviation of 0. The limits on the mean also rule out water that
    // is nearly black or washed out to white.
    EXPECT_GT(water.deviation, 8.0) << "the shade changes across the grid";
    EXPECT_GT(water.mean, 40.0) << "the sky shows in the water";
    EXPECT_LT(water.mean, 250.0);
}

}  // namespace
