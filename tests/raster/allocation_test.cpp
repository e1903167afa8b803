// Drawing allocates nothing once a draw of the same size has been seen.
#include <atomic>
#include <cstdlib>
#include <new>

#include "raster_fixture.h"

namespace {
std::atomic<long> gAllocations{0};
}

// Replaces the global operator new for the whole test program, not just this test. The default
// array and nothrow forms forward to it, so they are counted too; direct malloc calls and
// over-aligned requests are not.
void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would read as out of memory here, while new must return a
    // non-null pointer even for size 0.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory now comes from malloc, so the plain and the sized delete must both hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace rt {
namespace {

TEST(Allocation, SteadyStateDrawsDoNotAllocate) {
    Scene s(200, 150, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
    s.raster.SetThreadCount(4);
    Image img(16, 16);
    img.Fill(0x80FFFFFF);
    Texture tex({img});
    s.state.texture[0] = &tex.data;
    s.state.stageState[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    s.state.stageState[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s.state.stageState[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    std::vector<RasterVertex> tris;
    for (int i = 0; i < 5000; ++i) {
        float x = float(i % 190), y = float((i * 7) % 140);
        tris.push_back(VT(x, y, 0, 0));
        tris.push_back(VT(x + 9, y + 1, 1, 0));
        tris.push_back(VT(x + 2, y + 8, 0, 1));
    }
    // 200 vertices give 100 lines, and the same list serves as 200 points.
    std::vector<RasterVertex> lines(tris.begin(), tris.begin() + 200);
    // A second, smaller render target drawn in turn (render to texture, then the back buffer).
    Scene small(64, 32);
    auto frame = [&] {
        s.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0);
        s.Draw(Primitive::Triangles, tris);
        s.Draw(Primitive::Lines, lines);
        s.Draw(Primitive::Points, lines);
        s.raster.Draw(small.state, Primitive::Triangles, tris.data(), tris.size(), nullptr, tris.size() / 3);
    };
    frame();
    // The first frame may allocate, so the count is read after it; the next three frames must
    // leave it unchanged.
    long before = gAllocations.load();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(gAllocations.load() - before, 0);
}

}  // namespace
}  // namespace rt
