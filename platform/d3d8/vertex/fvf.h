// Flexible vertex formats: where each element of a vertex lies.
#pragma once

#include <d3d8types.h>

namespace tessark::d3d8 {

struct FvfLayout {
    bool rhw = false;  // pre-transformed positions
    int position = 0, normal = -1, psize = -1, diffuse = -1, specular = -1;  // byte offsets
    int texCount = 0;
    int tex[8] = {}, texDim[8] = {};
    UINT size = 0;  // bytes of one vertex
};

// False for codes the device does not draw (no position, blend weights, reserved bits).
bool DecodeFvf(DWORD fvf, FvfLayout* layout);

}  // namespace tessark::d3d8
