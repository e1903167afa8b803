// Rasteriser throughput: full-screen blended texture layers (fill rate) and many small
// lit-style triangles (triangle rate), each for 1 to 8 threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <d3d8types.h>

#include "raster/raster.h"

namespace {

using namespace tessark::sw;

// The viewport, the surfaces, the quad corners and the Mpixels counters all use this size, so the
// counters stay in step with the area that is drawn.
constexpr int kWidth = 640, kHeight = 480;

// The pixel state holds raw pointers into this object's own vectors and to its texture member. A
// copied Frame would still draw into the buffers of the one it was copied from, so each benchmark
// keeps one local Frame and works on it in place.
struct Frame {
    std::vector<uint32_t> color = std::vector<uint32_t>(kWidth * kHeight);
    std::vector<uint32_t> depth = std::vector<uint32_t>(kWidth * kHeight);
    std::vector<uint32_t> texels = std::vector<uint32_t>(256 * 256);
    TextureData texture;
    PixelState state;

    // The defaults go in first because the lines below override some of them. Each pitch is in
    // bytes: 640 pixels of 4 bytes give 2560.
    Frame() {
        SetDefaultPixelStates(state);
        state.target = {D3DFMT_A8R8G8B8, kWidth, kHeight, kWidth * 4, reinterpret_cast<uint8_t*>(color.data())};
        state.depth = {D3DFMT_D24S8, kWidth, kHeight, kWidth * 4, reinterpret_cast<uint8_t*>(depth.data())};
        state.viewportWidth = kWidth;
        state.viewportHeight = kHeight;
        // A fixed seed gives the same texels in each run, so timings can be compared. The OR sets
        // the top alpha bit, which keeps alpha between 128 and 255 and no texel fully transparent.
        std::mt19937 rng(1);
        for (auto& t : texels) t = rng() | 0x80000000u;
        texture.format = D3DFMT_A8R8G8B8;
        // Level 0 is the one level filled in below, so the count has to stay 1.
        texture.levelCount = 1;
        texture.levels[0] = {D3DFMT_A8R8G8B8, 256, 256, 256 * 4, reinterpret_cast<uint8_t*>(texels.data())};
        state.texture[0] = &texture;
        state.stageState[0][D3DTSS_MAGFILTER] = D3DTEXF_LINEAR;
        state.stageState[0][D3DTSS_MINFILTER] = D3DTEXF_LINEAR;
        state.stageState[0][D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
        state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
    }
};

RasterVertex Vertex(float x, float y, float z, float u, float v, float shade) {
    RasterVertex r{};
    r.x = x;
    r.y = y;
    r.z = z;
    // A larger z gives a smaller rhw: z = 0 gives 1, z = 0.5 about 0.667 and z = 1 gives 0.5.
    // Quads with differing z therefore need perspective correction, while those at z = 0 do not.
    r.rhw = 1.0f / (1.0f + z);
    r.diffuse[0] = shade;
    r.diffuse[1] = 0.8f;
    r.diffuse[2] = 1.0f - shade;
    r.diffuse[3] = 0.75f;
    r.fog = 1.0f;
    r.tex[0][0] = u;
    r.tex[0][1] = v;
    r.pointSize = 1.0f;
    return r;
}

// Four full-screen quads of bilinear-textured, alpha-blended layers per frame.
void BM_FillFourLayers(benchmark::State& st) {
    Frame f;
    // The benchmark's argument is the thread count handed to the rasteriser.
    Rasterizer raster(int(st.range(0)));
    // With the depth test off, no layer can hide another, so each of the four is blended over the
    // full screen.
    f.state.renderState[D3DRS_ZENABLE] = D3DZB_FALSE;
    f.state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
    f.state.renderState[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
    f.state.renderState[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    std::vector<RasterVertex> quads[4];
    for (int l = 0; l < 4; ++l) {
        // Each layer shifts its coordinates by 0.1. A span of 1.7 over a 256-texel side is about
        // 435 texels across 640 pixels, so the texture is slightly magnified.
        float o = 0.1f * float(l);
        // Direct3D 8 puts pixel centres at whole coordinates, so edges at -0.5 and 639.5 cover
        // columns 0 to 639 exactly.
        RasterVertex a = Vertex(-0.5f, -0.5f, 0, o, o, 0.2f), b = Vertex(kWidth - 0.5f, -0.5f, 0, o + 1.7f, o, 0.5f);
        RasterVertex c = Vertex(kWidth - 0.5f, kHeight - 0.5f, 0, o + 1.7f, o + 1.3f, 0.8f),
                     d = Vertex(-0.5f, kHeight - 0.5f, 0, o, o + 1.3f, 0.4f);
        for (RasterVertex* v : {&a, &b, &c, &d}) v->rhw = 1.0f;
        quads[l] = {a, b, c, a, c, d};
    }
    for (auto _ : st) {
        for (auto& q : quads) raster.Draw(f.state, Primitive::Triangles, q.data(), q.size(), nullptr, 2);
        // Makes the compiler treat the written pixels as observed, so the drawing cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    st.counters["frames/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    // One iteration counts 4 * 640 * 480 pixels, or 1.2288 Mpixels, and kIsRate divides the total
    // by the elapsed time.
    st.counters["Mpixels/s"] =
        benchmark::Counter(double(st.iterations()) * 4.0 * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}
// Real time is used because the processor time of the calling thread would leave out work done on
// other threads.
BENCHMARK(BM_FillFourLayers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// Full-screen layers through the general pixel path: two textures (base and a modulate-2x light
// map, both bilinear), table fog and alpha test.
void BM_FillGeneralTwoStages(benchmark::State& st) {
    Frame f;
    Rasterizer raster(int(st.range(0)));
    // Both stages sample the same texture object; they differ in their coordinates and operations.
    f.state.texture[1] = &f.texture;
    auto* ts = f.state.stageState;
    ts[1][D3DTSS_COLOROP] = D3DTOP_MODULATE2X;
    ts[1][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[1][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[1][D3DTSS_MAGFILTER] = D3DTEXF_LINEAR;
    ts[1][D3DTSS_MINFILTER] = D3DTEXF_LINEAR;
    f.state.renderState[D3DRS_ZENABLE] = D3DZB_FALSE;
    f.state.renderState[D3DRS_ALPHATESTENABLE] = TRUE;
    f.state.renderState[D3DRS_ALPHAFUNC] = D3DCMP_GREATER;
    f.state.renderState[D3DRS_FOGENABLE] = TRUE;
    f.state.renderState[D3DRS_FOGTABLEMODE] = D3DFOG_LINEAR;
    // Depth runs from 0 at the top left to 1 at the bottom right, and rhw keeps the value Vertex
    // derived from it, so perspective varies over the quad.
    RasterVertex a = Vertex(-0.5f, -0.5f, 0, 0, 0, 0.2f), b = Vertex(kWidth - 0.5f, -0.5f, 0.5f, 1.7f, 0, 0.5f);
    RasterVertex c = Vertex(kWidth - 0.5f, kHeight - 0.5f, 1, 1.7f, 1.3f, 0.8f), d = Vertex(-0.5f, kHeight - 0.5f, 0.5f, 0, 1.3f, 0.4f);
    // The second stage uses a quarter of the first one's coordinates: u runs to 0.425 instead of
    // 1.7, so its texels appear four times larger.
    for (RasterVertex* v : {&a, &b, &c, &d})
        for (int k = 0; k < 2; ++k) v->tex[1][k] = v->tex[0][k] * 0.25f;
    std::vector<RasterVertex> quad{a, b, c, a, c, d};
    for (auto _ : st) {
        raster.Draw(f.state, Primitive::Triangles, quad.data(), quad.size(), nullptr, 2);
        benchmark::ClobberMemory();
    }
    st.counters["Mpixels/s"] =
        benchmark::Counter(double(st.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillGeneralTwoStages)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// Many small draw calls (text and sprites): 2,000 textured 8x8 quads, one draw each.
void BM_SmallDraws(benchmark::State& st) {
    Frame f;
    Rasterizer raster(int(st.range(0)));
    f.state.renderState[D3DRS_ZENABLE] = D3DZB_FALSE;
    f.state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
    f.state.renderState[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
    f.state.renderState[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    const int count = 2000;
    std::vector<RasterVertex> quads;
    for (int i = 0; i < count; ++i) {
        // The remainders scatter the quads but keep them on screen: i = 20 gives x = 740 % 632 -
        // 0.5 = 107.5 and y = 219.5, covering columns 108 to 115.
        float x = float((i * 37) % (kWidth - 8)) - 0.5f, y = float((i * 11) % (kHeight - 8)) - 0.5f;
        RasterVertex a = Vertex(x, y, 0, 0, 0, 1), b = Vertex(x + 8, y, 0, 1, 0, 1);
        RasterVertex c = Vertex(x + 8, y + 8, 0, 1, 1, 1), d = Vertex(x, y + 8, 0, 0, 1, 1);
        for (RasterVertex* v : {&a, &b, &c, &d}) v->rhw = 1.0f;
        for (RasterVertex v : {a, b, c, a, c, d}) quads.push_back(v);
    }
    for (auto _ : st) {
        // Each quad owns six consecutive vertices, so quad i starts at 6 * i. With 64 pixels per
        // draw, the fixed cost of a call weighs heavily.
        for (int i = 0; i < count; ++i) raster.Draw(f.state, Primitive::Triangles, quads.data() + 6 * i, 6, nullptr, 2);
        benchmark::ClobberMemory();
    }
    st.counters["draws/s"] = benchmark::Counter(double(st.iterations()) * count, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallDraws)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// 100,000 small Gouraud-shaded, textured, depth-tested triangles per frame.
void BM_SmallTriangles(benchmark::State& st) {
    Frame f;
    Rasterizer raster(int(st.range(0)));
    f.state.renderState[D3DRS_ZENABLE] = D3DZB_TRUE;
    f.state.renderState[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    std::mt19937 rng(2);
    // The margin of 6 keeps triangles inside the screen, since their corners reach at most 5
    // pixels right of and below the start point.
    std::uniform_real_distribution<float> px(0.0f, float(kWidth - 6)), py(0.0f, float(kHeight - 6)), u(0.0f, 1.0f);
    const int count = 100000;
    std::vector<RasterVertex> tris;
    tris.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        float x = px(rng), y = py(rng), z = u(rng);
        tris.push_back(Vertex(x, y, z, u(rng), u(rng), u(rng)));
        tris.push_back(Vertex(x + 5.0f, y + 0.5f, z, u(rng), u(rng), u(rng)));
        tris.push_back(Vertex(x + 1.0f, y + 5.0f, z, u(rng), u(rng), u(rng)));
    }
    // A copy of the state for Clear; it still points to the buffers in f, so both calls work on
    // the same surfaces.
    PixelState clear = f.state;
    for (auto _ : st) {
        // Without this clear, the depth values of the previous frame would reject most hidden
        // pixels at once, and later iterations would do less work than the first.
        raster.Clear(clear, nullptr, 0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        raster.Draw(f.state, Primitive::Triangles, tris.data(), tris.size(), nullptr, count);
        benchmark::ClobberMemory();
    }
    st.counters["frames/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    st.counters["Mtriangles/s"] =
        benchmark::Counter(double(st.iterations()) * count / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallTriangles)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
