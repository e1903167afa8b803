// Records the skinned-mesh channels hand to the shader effects.
#pragma once

#include <windows.h>

// One vertex's skinning: three blend weights (the fourth is 1 minus their sum) and four bone
// indices packed one per byte, the first in the lowest byte.
struct SkinVertexRecord {
    float weights[3];
    DWORD boneIndices;
};
static_assert(sizeof(SkinVertexRecord) == 16, "SkinVertexRecord is 16 bytes");
