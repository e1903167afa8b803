// The ocean's 65 x 65 vertex grid over one period of the wave field: its triangle strip, its
// vertices and bump texels written from a spectrum, and the height under a point.
#pragma once

#include <d3dx8math.h>

#include <cstdint>

class OceanSpectrum;

namespace ocean_grid {

constexpr int kEdge = 65;                      // vertices per row and column
constexpr int kVertexCount = kEdge * kEdge;    // 4225
constexpr int kIndexCount = 64 * 2 * kEdge + 63 * 2;  // 8446: 64 rows of pairs, two joins each
constexpr int kPrimitiveCount = kIndexCount - 2;      // 8444 strip triangles
constexpr int kBumpEdge = 64;
constexpr float kTileSize = 512.0f;            // grid units to tile units along x and z
constexpr float kHeightScale = 8.0f;           // grid heights to tile units

struct Vertex {
    float x, y, z;     // grid units: 0..1 across plus displacement, raw height
    float nx, ny, nz;  // slope normal, not normalised
    float u, v;
};
static_assert(sizeof(Vertex) == 32, "the grid vertex is 32 bytes");
constexpr uint32_t kVertexBytes = kVertexCount * sizeof(Vertex);  // 135200
constexpr uint32_t kIndexBytes = kIndexCount * 2;                 // 16892

// One strip over every row; each row but the last ends with two joining indices.
void WriteStrip(uint16_t* out);
// Grid vertex (column, row) of the current field; columns and rows wrap with the field.
Vertex GridVertex(const OceanSpectrum& spectrum, int column, int row);
void WriteVertices(const OceanSpectrum& spectrum, Vertex* out);
// The field's normals as signed 8-bit U, V, W texels (Q = 0), 64 rows of `pitch` bytes.
void WriteBumpTexels(const OceanSpectrum& spectrum, uint8_t* bits, int pitch);

// The vertical line through (x, z) against the grid triangle of three (column, row) vertices.
bool IntersectCellTriangle(const OceanSpectrum& spectrum, int c0, int r0, int c1, int r1, int c2,
                           int r2, float x, float z, D3DXVECTOR3* out);

// Height and normal of the ocean under `position` for a surface drawn with `world`. False
// (nothing written) when the position lies outside the 2 x 2 tiles or the matrix cannot be
// inverted; otherwise only outPosition->y and *outNormal are written.
bool HeightAt(const OceanSpectrum& spectrum, const D3DXMATRIX& world, const D3DXVECTOR3& position,
              D3DXVECTOR3* outPosition, D3DXVECTOR3* outNormal);

}  // namespace ocean_grid
