// Frame costs through the whole device at 640x480 beside OpenGL ES on Mesa's llvmpipe drawing the
// same scenes in the same run: four full-screen bilinear-textured alpha-blended layers, and
// 100,000 lit textured depth-tested triangles with and without back faces culled; also the
// triangles through a vertex and a pixel program (device only). At the end a table gives the
// device's frame rate over llvmpipe's for every scene at 1 and 8 threads.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>
#include <d3d8.h>
#include <d3d8_test.h>
#include <d3dx8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "llvmpipe_reference.h"
#include "scenes.h"

namespace {

constexpr UINT kWidth = scenes::kWidth, kHeight = scenes::kHeight;
// Used both to register the benchmarks and to build the ratio table, so a count added here appears
// in both.
const int kThreadCounts[] = {1, 8};

// Owns the device and the one texture the scenes share. Every benchmark function builds its own
// before its timed loop, so set-up is not measured and no render state carries over from one
// benchmark to the next.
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
        // A made-up handle value; no window is created here.
        p.hDeviceWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                          &p, &device);
        // The benchmark's argument is the thread count, set before anything is drawn.
        tessark::d3d8test::SetThreadCount(device, threads);
        device->CreateTexture(scenes::kTextureSize, scenes::kTextureSize, 1, 0, D3DFMT_A8R8G8B8,
                              D3DPOOL_MANAGED, &texture);
        D3DLOCKED_RECT lr;
        texture->LockRect(0, &lr, nullptr, 0);
        std::vector<uint32_t> texels = scenes::Texels();
        // Copied row by row because the locked pitch may be larger than the packed row of
        // kTextureSize * 4 bytes.
        for (int y = 0; y < scenes::kTextureSize; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[size_t(y) * scenes::kTextureSize],
                        size_t(scenes::kTextureSize) * 4);
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    }
    ~Scene() {
        // The device holds a reference to a bound texture, so it is unbound first. The objects
        // then go in the reverse order of their creation.
        device->SetTexture(0, nullptr);
        texture->Release();
        device->Release();
        d3d->Release();
    }
};

// A kIsRate counter is divided by the elapsed time, so both values come out per second. With four
// layers of 640x480 a frame has 1,228,800 pixels; 100 frames in one second give 100 frames/s and
// 122.88 Mpixels/s.
void FrameCounters(benchmark::State& state, double pixelsOrTriangles, const char* what) {
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters[what] =
        benchmark::Counter((double)state.iterations() * pixelsOrTriangles / 1e6, benchmark::Counter::kIsRate);
}

void FourBlendedLayers(benchmark::State& state) {
    Scene scene((int)state.range(0));
    IDirect3DDevice8* d = scene.device;
    // The member order must follow the vertex format set below: position with rhw (16 bytes),
    // diffuse (4), one pair of texture coordinates (8), 28 bytes in all.
    struct V {
        float x, y, z, rhw;
        D3DCOLOR diffuse;
        float u, v;
    };
    const float w = kWidth, h = kHeight;
    // XYZRHW marks the vertices as already transformed: they are in pixels and skip the matrices
    // and lighting.
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The diffuse colour is opaque white, so modulating leaves the texel's colour and alpha
    // unchanged. The reference's fill shader can therefore output the bare texel and still draw
    // the same scene.
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    for (auto _ : state) {
        // The same grey as the reference clears to in FillFrame. Depth is not cleared because the
        // depth test is off here.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1.f, 0);
        d->BeginScene();
        for (int layer = 0; layer < scenes::kLayers; ++layer) {
            float u0, v0, u1, v1;
            scenes::LayerCoords(layer, &u0, &v0, &u1, &v1);
            // Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift makes
            // the quad cover pixels 0 to 639 exactly and lines the texels up as in OpenGL. The
            // corners go top left, top right, bottom left, bottom right, as a strip of two
            // triangles needs.
            V quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, u0, v0},
                         {w - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, u1, v0},
                         {-0.5f, h - 0.5f, 0.5f, 1, 0xFFFFFFFF, u0, v1},
                         {w - 0.5f, h - 0.5f, 0.5f, 1, 0xFFFFFFFF, u1, v1}};
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    FrameCounters(state, double(scenes::kLayers) * w * h, "Mpixels/s");
}

// Assembles shader text and creates a shader from the tokens. A declaration selects a vertex
// shader and null a pixel shader. Returns 0 when the text does not assemble.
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

// Lit and LitCulled use the fixed-function pipeline and differ in the cull mode alone. Programs
// draws both sides, like Lit, but through a vertex and a pixel shader.
enum class Mesh { Lit, LitCulled, Programs };

void Triangles(benchmark::State& state, Mesh mesh) {
    Scene scene((int)state.range(0));
    IDirect3DDevice8* d = scene.device;
    using V = scenes::MeshVertex;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    const std::vector<V> verts = scenes::MeshVertices();
    const std::vector<uint32_t> indices = scenes::MeshIndices();
    const UINT vertexCount = (UINT)verts.size();
    // The format flags must describe MeshVertex as laid out in memory: position, normal, then
    // texture coordinates.
    d->CreateVertexBuffer(vertexCount * sizeof(V), D3DUSAGE_WRITEONLY,
                          D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb);
    d->CreateIndexBuffer((UINT)indices.size() * 4, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib);
    BYTE* data;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, verts.data(), verts.size() * sizeof(V));
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices.data(), indices.size() * 4);
    ib->Unlock();
    // Row-vector convention: x and y are scaled, z becomes z * _33 + _43, and _34 = 1 copies the
    // view-space z into w for the perspective divide. World and view are not set and stay
    // identity, so the mesh is given in view space.
    D3DMATRIX proj = {};
    proj._11 = scenes::kProjX;
    proj._22 = scenes::kProjY;
    proj._33 = scenes::kProjZ;
    proj._34 = 1;
    proj._43 = scenes::kProjZ0;
    d->SetTransform(D3DTS_PROJECTION, &proj);
    D3DMATERIAL8 m = {};
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {scenes::kMaterialAmbient, scenes::kMaterialAmbient, scenes::kMaterialAmbient, 1};
    d->SetMaterial(&m);
    D3DLIGHT8 l = {};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {scenes::kLightColor[0], scenes::kLightColor[1], scenes::kLightColor[2], 1};
    l.Direction = {scenes::kLightDir[0], scenes::kLightDir[1], scenes::kLightDir[2]};
    d->SetLight(0, &l);
    d->LightEnable(0, TRUE);
    // Lighting and the depth test are not switched on here because Direct3D 8 enables both by
    // default, the latter since the device was created with an automatic depth buffer.
    d->SetRenderState(D3DRS_AMBIENT, scenes::kGlobalAmbient);
    d->SetRenderState(D3DRS_CULLMODE, mesh == Mesh::LitCulled ? D3DCULL_CCW : D3DCULL_NONE);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    DWORD vs = 0, ps = 0;
    if (mesh == Mesh::Programs) {
        // The same transform and light as constants: one directional light and ambient.
        const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                              D3DVSD_REG(3, D3DVSDT_FLOAT3), D3DVSD_REG(7, D3DVSDT_FLOAT2),
                              D3DVSD_END()};
        // The declaration reads position into v0, the normal into v3 and texture coordinates into
        // v7, packed in that order in stream 0. The program scales the normal to unit length with
        // dp3, rsq and mul, takes its dot product with c4, clamps that at c6.x = 0, then
        // multiplies by the light colour c5 and adds the ambient c7.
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
        // The texel times the interpolated light colour from oD0. The null declaration makes this
        // a pixel shader.
        ps = AssembleAndCreate(d, "ps.1.1\ntex t0\nmul r0, t0, v0\n", nullptr);
        // c0 to c3 are the projection's columns, because m4x4 takes one dot product per output
        // component. The third gives z * 1.01 - 0.101 and the fourth gives w = z: at z = 0.1 the
        // depth is 0, at z = 10.1 it is 10.1 / 10.1 = 1. These are literals, so a change to the
        // projection or light constants in scenes has to be repeated here.
        const float c[8][4] = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0},   {0, 0, 1.01f, -0.101f},
                               {0, 0, 1, 0},    {-0.3f, 0.4f, -1, 0}, {1, 0.9f, 0.8f, 1},
                               {0, 0, 0, 0},    {0.25f, 0.25f, 0.25f, 1}};
        d->SetVertexShaderConstant(0, c, 8);
        d->SetVertexShader(vs);
        d->SetPixelShader(ps);
    }
    // Bound once before the loop; a timed frame consists of the clear, one draw call and the
    // present.
    d->SetStreamSource(0, vb, sizeof(V));
    d->SetIndices(ib, 0);
    for (auto _ : state) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        d->BeginScene();
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, scenes::kTriangles);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    FrameCounters(state, scenes::kTriangles, "Mtriangles/s");
    // Unbound before the release below, so the device keeps no reference to either buffer.
    d->SetStreamSource(0, nullptr, 0);
    d->SetIndices(nullptr, 0);
    if (mesh == Mesh::Programs) {
        // Both shaders are replaced as the current ones before their handles are deleted.
        d->SetPixelShader(0);
        d->SetVertexShader(D3DFVF_XYZ);
        d->DeleteVertexShader(vs);
        d->DeletePixelShader(ps);
    }
    vb->Release();
    ib->Release();
}

// ---------------------------------------------------------------- the llvmpipe reference

int ThreadsInProcess() {
    // Linux shows one entry per thread in this directory, beside "." and "..", which the test on
    // the first character leaves out. The result is 0 if the directory cannot be opened.
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// One llvmpipe display at a time; a new thread count opens a new one.
llvmpipe::Renderer* Llvmpipe(benchmark::State& state) {
    // These outlive a single call, so benchmarks with the same thread count share one renderer. A
    // failure is remembered as well: later benchmarks with that count are skipped with the same
    // reason and do not try to open it again.
    static std::unique_ptr<llvmpipe::Renderer> renderer;
    static int threads = -1;
    static std::string failure;
    const int want = (int)state.range(0);
    if (threads != want) {
        // The old renderer must be gone before the new one opens, as its destructor ends the
        // display that holds the old thread count. Assigning the result of Open alone would
        // destroy it too late.
        renderer.reset();
        failure.clear();
        renderer = llvmpipe::Renderer::Open(want, &failure);
        threads = want;
        if (renderer) {
            renderer->FillFrame();  // llvmpipe starts its threads with the first frame
            std::printf("reference: %s, %d threads in the process\n", renderer->Description().c_str(),
                        ThreadsInProcess());
            // The layers cover the clear colour everywhere.
            if (renderer->Pixel(kWidth / 2, kHeight / 2) == 0xFF202020u) {
                // The centre pixel still has the clear colour, so the layers were not drawn and
                // the timings would mean nothing. Dropping the renderer makes this count be
                // skipped like a failed open.
                renderer.reset();
                failure = "the fill scene left the frame clear";
            }
        }
    }
    // This marks the run as failed but does not leave the benchmark function, so callers must test
    // for null and return before their loop.
    if (!renderer) state.SkipWithError(("no llvmpipe: " + failure).c_str());
    return renderer.get();
}

void LlvmpipeFourBlendedLayers(benchmark::State& state) {
    llvmpipe::Renderer* r = Llvmpipe(state);
    if (!r) return;
    // FillFrame waits until the drawing is finished, so each pass times a whole frame.
    for (auto _ : state) r->FillFrame();
    FrameCounters(state, double(scenes::kLayers) * kWidth * kHeight, "Mpixels/s");
}

void LlvmpipeTriangles(benchmark::State& state, bool cull) {
    llvmpipe::Renderer* r = Llvmpipe(state);
    if (!r) return;
    for (auto _ : state) r->TriangleFrame(cull);
    FrameCounters(state, scenes::kTriangles, "Mtriangles/s");
}

// ---------------------------------------------------------------- registration and the ratios

struct Pair {
    // The part of the name that both sides share. Name puts "Device" or "Llvmpipe" in front, and
    // PrintRatios finds the two results again by the same rule.
    const char* scene;
    void (*device)(benchmark::State&);
    void (*reference)(benchmark::State&);
};
// Scenes drawn by both renderers, which are the rows of the ratio table. The programmed triangles
// have no reference and are registered separately. The lambdas capture nothing, so they convert to
// plain function pointers.
const Pair kPairs[] = {
    {"FourBlendedLayers", FourBlendedLayers, LlvmpipeFourBlendedLayers},
    {"LitTexturedTriangles", [](benchmark::State& s) { Triangles(s, Mesh::Lit); },
     [](benchmark::State& s) { LlvmpipeTriangles(s, false); }},
    {"LitTexturedTrianglesCulled", [](benchmark::State& s) { Triangles(s, Mesh::LitCulled); },
     [](benchmark::State& s) { LlvmpipeTriangles(s, true); }},
};

std::string Name(const char* who, const char* scene) { return std::string(who) + "/" + scene; }

void Register() {
    auto add = [](const std::string& name, void (*fn)(benchmark::State&), int threads) {
        // Wall-clock time is what counts here: rendering is spread over worker threads, whose work
        // the main thread's CPU time would not show.
        benchmark::RegisterBenchmark(name.c_str(), fn)->Arg(threads)->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    for (int t : kThreadCounts)
        for (const Pair& p : kPairs) add(Name("Device", p.scene), p.device, t);
    for (int t : kThreadCounts) add(Name("Device", "ProgrammedTriangles"), [](benchmark::State& s) {
            Triangles(s, Mesh::Programs);
        }, t);
    // Grouped by thread count: each count opens its own llvmpipe display.
    for (int t : kThreadCounts)
        for (const Pair& p : kPairs) add(Name("Llvmpipe", p.scene), p.reference, t);
}

// Keeps the console output and remembers every run's time per frame.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the library also reports aggregates such as the mean; these and failed
        // runs are left out. The key has the form "Device/FourBlendedLayers/8", and the time is
        // per iteration, in the registered unit of milliseconds.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.run_name.function_name + "/" + r.run_name.args].push_back(r.GetAdjustedRealTime());
    }

    void PrintRatios() const {
        std::printf("\nFrame rate of the device over llvmpipe's (median of the runs):\n");
        std::printf("%-28s %8s %14s %14s %8s\n", "scene", "threads", "device ms", "llvmpipe ms", "ratio");
        for (const Pair& p : kPairs)
            for (int t : kThreadCounts) {
                const std::string arg = "/" + std::to_string(t);
                double dev = Median(Name("Device", p.scene) + arg), ref = Median(Name("Llvmpipe", p.scene) + arg);
                // Median gives 0 for a name with no results, for example one filtered out on the
                // command line or skipped, and the row is then left out. Frame rate is the inverse
                // of time, so the ratio is reference over device: 5 ms against 10 ms prints 2.00x.
                if (dev <= 0 || ref <= 0) continue;
                std::printf("%-28s %8d %14.3f %14.3f %7.2fx\n", p.scene, t, dev, ref, ref / dev);
            }
    }

private:
    double Median(const std::string& name) const {
        auto it = times_.find(name);
        if (it == times_.end()) return 0;
        // Sorted as a copy, since the method is const. For an even count the upper of the two
        // middle values is taken: 3, 5, 8, 9 gives index 2, so 8. The list has at least one entry,
        // because a key is created together with its first time.
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

// Registration has to come before the run. Initialize takes the library's own flags out of argv,
// and whatever it does not know ends the program with 1. The ratios are printed last, once the
// reporter has seen every run.
int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
