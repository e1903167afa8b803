// The link to the pixel back end; without it (while it is being built) draws and clears only
// run the vertex stage.
#include "raster_glue.h"

namespace tessark::d3d8 {

#ifdef TESSARK_HAVE_RASTER
sw::Rasterizer* NewRasterizer() { return new sw::Rasterizer(0); }
void DeleteRasterizer(sw::Rasterizer* r) { delete r; }
void RasterDraw(sw::Rasterizer* r, const sw::PixelState& state, sw::Primitive type,
                const sw::RasterVertex* vertices, size_t vertexCount, const uint32_t* indices,
                size_t primitiveCount) {
    if (r) r->Draw(state, type, vertices, vertexCount, indices, primitiveCount);
}
void RasterClear(sw::Rasterizer* r, const sw::PixelState& state, const sw::Rasterizer::Rect* rects,
                 size_t rectCount, uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    if (r) r->Clear(state, rects, rectCount, flags, color, z, stencil);
}
void RasterSetThreads(sw::Rasterizer* r, int threads) {
    if (r) r->SetThreadCount(threads);
}
bool HaveRasterizer() { return true; }
#else
sw::Rasterizer* NewRasterizer() { return nullptr; }
void DeleteRasterizer(sw::Rasterizer*) {}
void RasterDraw(sw::Rasterizer*, const sw::PixelState&, sw::Primitive, const sw::RasterVertex*,
                size_t, const uint32_t*, size_t) {}
void RasterClear(sw::Rasterizer*, const sw::PixelState&, const sw::Rasterizer::Rect*, size_t,
                 uint32_t, uint32_t, float, uint32_t) {}
void RasterSetThreads(sw::Rasterizer*, int) {}
bool HaveRasterizer() { return false; }
#endif

}  // namespace tessark::d3d8
