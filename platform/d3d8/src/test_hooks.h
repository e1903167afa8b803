// Test hooks that see the device's stages (tests and benchmarks only).
#pragma once

#include <d3d8.h>

#include "raster/raster.h"

namespace tessark::d3d8test {

// The vertex stage's output: called for every draw with what goes to the rasteriser (after
// transform, lighting, texgen, clipping and viewport mapping); the draw still rasterises.
typedef void (*DrawHook)(void* user, sw::Primitive type, const sw::RasterVertex* vertices,
                         size_t vertexCount, const uint32_t* indices, size_t primitiveCount);
PLATFORM_API void SetDrawHook(IDirect3DDevice8* device, DrawHook hook, void* user);

}  // namespace tessark::d3d8test
