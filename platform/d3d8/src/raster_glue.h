/*
 * Declares the free functions that create, drive and destroy a sw::Rasterizer through a plain
 * pointer: NewRasterizer comes first, draws, clears and thread changes follow, and
 * DeleteRasterizer ends its life.
 */
#pragma once

#include "raster/raster.h"

namespace tessark::d3d8 {
sw::Rasterizer* NewRasterizer();
void DeleteRasterizer(sw::Rasterizer* r);
void RasterDraw(sw::Rasterizer* r, const sw::PixelState& state, sw::Primitive type,
                const sw::RasterVertex* vertices, size_t vertexCount, const uint32_t* indices,
                size_t primitiveCount);
void RasterClear(sw::Rasterizer* r, const sw::PixelState& state, const sw::Rasterizer::Rect* rects,
                 size_t rectCount, uint32_t flags, uint32_t color, float z, uint32_t stencil);
void RasterSetThreads(sw::Rasterizer* r, int threads);
}  // namespace tessark::d3d8
