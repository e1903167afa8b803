// The link to the pixel back end.
#include "src/raster_glue.h"

namespace tessark::d3d8 {

// The caller owns the returned object and must hand it to DeleteRasterizer exactly once.
sw::Rasterizer* NewRasterizer() { return new sw::Rasterizer(0); }
// Passing null is harmless, since delete ignores it.
void DeleteRasterizer(sw::Rasterizer* r) { delete r; }
void RasterDraw(sw::Rasterizer* r, const sw::PixelState& state, sw::Primitive type,
                const sw::RasterVertex* vertices, size_t vertexCount, const uint32_t* indices,
                size_t primitiveCount) {
    // Without a rasterizer the draw is dropped silently, so callers need no null test of their
    // own.
    if (r) r->Draw(state, type, vertices, vertexCount, indices, primitiveCount);
}
void RasterClear(sw::Rasterizer* r, const sw::PixelState& state, const sw::Rasterizer::Rect* rects,
                 size_t rectCount, uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    // As with draws, a null rasterizer makes this a no-op.
    if (r) r->Clear(state, rects, rectCount, flags, color, z, stencil);
}
void RasterSetThreads(sw::Rasterizer* r, int threads) {
    if (r) r->SetThreadCount(threads);
}

}  // namespace tessark::d3d8
