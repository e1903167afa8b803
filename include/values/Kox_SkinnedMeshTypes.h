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

// The four blend weights of a record: w3 completes the sum to 1, then the influence count
// corrects them (1: all on bone 0; 2 and 3: the last one used completes the sum; w3 then 0).
inline void SkinWeights(const SkinVertexRecord& record, int influences, float w[4]) {
    w[0] = record.weights[0];
    w[1] = record.weights[1];
    w[2] = record.weights[2];
    w[3] = 1.0f - (w[0] + w[1] + w[2]);
    switch (influences) {
    case 1: w[0] = 1.0f, w[3] = 0.0f; break;
    case 2: w[1] = 1.0f - w[0], w[3] = 0.0f; break;
    case 3: w[2] = 1.0f - w[0] - w[1], w[3] = 0.0f; break;
    default: break;
    }
}

// Bone k of a record (byte k of its packed indices).
inline int SkinBone(const SkinVertexRecord& record, int k) { return (int)((record.boneIndices >> (8 * k)) & 0xFF); }
