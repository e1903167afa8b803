// Frame costs through the whole device at 640x480: four full-screen bilinear-textured,
// alpha-blended layers, 100,000 lit textured triangles, and the same triangles through a
// vertex and a pixel program; each at 1..8 rasteriser threads.
#include <benchmark/benchmark.h>
#include <d3d8.h>
#include <d3d8_test.h>
#include <d3dx8.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr UINT kWidth = 640, kHeight = 480;

struct Scene {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;

    explicit Scene(int threads) {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = kWidth;
        p.BackBufferHeight = kHeight;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                          &p, &device);
        tessark::d3d8test::SetThreadCount(device, threads);
        device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
        D3DLOCKED_RECT lr;
        texture->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 256; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
            for (int x = 0; x < 256; ++x)
                row[x] = D3DCOLOR_ARGB(0x80 + (x ^ y) / 4, x, y, (x * y) & 0xFF);
        }
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    }
    ~Scene() {
        device->SetTexture(0, nullptr);
        texture->Release();
        device->Release();
        d3d->Release();
    }
};

void FourBlendedLayers(benchmark::State& state) {
    Scene scene((int)state.range(0));
    IDirect3DDevice8* d = scene.device;
    struct V {
        float x, y, z, rhw;
        D3DCOLOR diffuse;
        float u, v;
    };
    const float w = kWidth, h = kHeight;
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    for (auto _ : state) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1.f, 0);
        d->BeginScene();
        for (int layer = 0; layer < 4; ++layer) {
            float o = layer * 0.125f;
            V quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, o, o},
                         {w - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 2.5f + o, o},
                         {-0.5f, h - 0.5f, 0.5f, 1, 0xFFFFFFFF, o, 1.875f + o},
                         {w - 0.5f, h - 0.5f, 0.5f, 1, 0xFFFFFFFF, 2.5f + o, 1.875f + o}};
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["Mpixels/s"] = benchmark::Counter(
        (double)state.iterations() * 4 * w * h / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(FourBlendedLayers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

DWORD AssembleAndCreate(IDirect3DDevice8* d, const char* text, const DWORD* declaration) {
    LPD3DXBUFFER code = nullptr;
    if (FAILED(D3DXAssembleShader(text, (UINT)std::strlen(text), 0, nullptr, &code, nullptr)))
        return 0;
    DWORD h = 0;
    const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    if (declaration) d->CreateVertexShader(declaration, tokens, &h, 0);
    else d->CreatePixelShader(tokens, &h);
    code->Release();
    return h;
}

void Triangles(benchmark::State& state, bool programs) {
    Scene scene((int)state.range(0));
    IDirect3DDevice8* d = scene.device;
    const int cols = 250, rows = 200;  // 100,000 triangles over the screen
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    const UINT vertexCount = (cols + 1) * (rows + 1);
    d->CreateVertexBuffer(vertexCount * sizeof(V), D3DUSAGE_WRITEONLY,
                          D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb);
    d->CreateIndexBuffer(cols * rows * 6 * 4, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib);
    BYTE* data;
    vb->Lock(0, 0, &data, 0);
    V* v = reinterpret_cast<V*>(data);
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= cols; ++x) {
            float fx = -1 + 2.f * x / cols, fy = -1 + 2.f * y / rows;
            float bump = 0.05f * std::sin(fx * 9) * std::cos(fy * 7);
            *v++ = {fx * 1.3f, fy, 2.f + bump, bump, 0.3f, -1.f, fx, fy};
        }
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    uint32_t* idx = reinterpret_cast<uint32_t*>(data);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            uint32_t a = y * (cols + 1) + x, b = a + 1, c = a + cols + 1, e = c + 1;
            *idx++ = a; *idx++ = c; *idx++ = b;
            *idx++ = b; *idx++ = c; *idx++ = e;
        }
    ib->Unlock();
    D3DMATRIX proj = {};
    proj._11 = 1.2f;
    proj._22 = 1.6f;
    proj._33 = 1.01f;
    proj._34 = 1;
    proj._43 = -0.101f;
    d->SetTransform(D3DTS_PROJECTION, &proj);
    D3DMATERIAL8 m = {};
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {0.2f, 0.2f, 0.2f, 1};
    d->SetMaterial(&m);
    D3DLIGHT8 l = {};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 0.9f, 0.8f, 1};
    l.Direction = {0.3f, -0.4f, 1};
    d->SetLight(0, &l);
    d->LightEnable(0, TRUE);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    DWORD vs = 0, ps = 0;
    if (programs) {
        // The same transform and light as constants: one directional light and ambient.
        const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                              D3DVSD_REG(3, D3DVSDT_FLOAT3), D3DVSD_REG(7, D3DVSDT_FLOAT2),
                              D3DVSD_END()};
        vs = AssembleAndCreate(d,
                               "vs.1.1\n"
                               "m4x4 oPos, v0, c0\n"
                               "dp3 r0.x, v3, v3\n"
                               "rsq r0.x, r0.x\n"
                               "mul r1, v3, r0.x\n"
                               "dp3 r2.x, r1, c4\n"
                               "max r2.x, r2.x, c6.x\n"
                               "mad oD0, r2.x, c5, c7\n"
                               "mov oT0.xy, v7\n",
                               decl);
        ps = AssembleAndCreate(d, "ps.1.1\ntex t0\nmul r0, t0, v0\n", nullptr);
        const float c[8][4] = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0},   {0, 0, 1.01f, -0.101f},
                               {0, 0, 1, 0},    {-0.3f, 0.4f, -1, 0}, {1, 0.9f, 0.8f, 1},
                               {0, 0, 0, 0},    {0.25f, 0.25f, 0.25f, 1}};
        d->SetVertexShaderConstant(0, c, 8);
        d->SetVertexShader(vs);
        d->SetPixelShader(ps);
    }
    d->SetStreamSource(0, vb, sizeof(V));
    d->SetIndices(ib, 0);
    for (auto _ : state) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        d->BeginScene();
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, cols * rows * 2);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["Mtriangles/s"] = benchmark::Counter(
        (double)state.iterations() * cols * rows * 2 / 1e6, benchmark::Counter::kIsRate);
    d->SetStreamSource(0, nullptr, 0);
    d->SetIndices(nullptr, 0);
    if (programs) {
        d->SetPixelShader(0);
        d->SetVertexShader(D3DFVF_XYZ);
        d->DeleteVertexShader(vs);
        d->DeletePixelShader(ps);
    }
    vb->Release();
    ib->Release();
}

void LitTexturedTriangles(benchmark::State& state) { Triangles(state, false); }
void ProgrammedTriangles(benchmark::State& state) { Triangles(state, true); }
BENCHMARK(ProgrammedTriangles)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LitTexturedTriangles)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
