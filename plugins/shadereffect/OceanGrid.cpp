/*
 * Turns the periodic wave field into mesh and texture data and answers height queries on it.
 * Nothing is stored here: vertices, texels and heights are read from the spectrum at the time of
 * the call, so they match each other only if no Update runs in between. HeightAt takes a world
 * position into the surface's space and tests nearby triangles, built from the same GridVertex
 * positions that the mesh uses.
 */
#include "OceanGrid.h"

#include "OceanSpectrum.h"

#include <cmath>

namespace ocean_grid {

// Writes kIndexCount indices, so the buffer must hold that many. Row 0 starts 0, 65, 1, 66 and
// ends 64, 129; the joins 129, 65 follow, and row 1 starts 65, 130. The largest index, 4224, fits
// 16 bits.
void WriteStrip(uint16_t* out) {
    for (int r = 0; r < 64; ++r) {
        const int row = kEdge * r;
        for (int c = 0; c < kEdge; ++c) {
            *out++ = uint16_t(row + c);
            *out++ = uint16_t(row + c + kEdge);
        }
        if (r < 63) {
            // Repeat the row's last vertex and the next row's first: degenerate triangles
            // carry the strip to the next row.
            *out++ = uint16_t(row + 64 + kEdge);
            *out++ = uint16_t(row + kEdge);
        }
    }
}

Vertex GridVertex(const OceanSpectrum& spectrum, int column, int row) {
    Vertex v;
    // Column 64 reads field entry 0 again but is placed at 1.0, one tile further on, so adjoining
    // tiles meet without a gap. Rows do the same in z.
    v.x = spectrum.GetDisplacementX(column, row) + float(column) / 64.0f;
    v.y = spectrum.GetHeight(column, row);
    v.z = spectrum.GetDisplacementZ(column, row) + float(row) / 64.0f;
    // The slopes already carry the minus sign a normal needs, so they go in unchanged. Flat water
    // gives (0, 64, 0), straight up.
    v.nx = spectrum.GetSlopeX(column, row);
    v.ny = 64.0f;
    v.nz = spectrum.GetSlopeZ(column, row);
    v.u = float(column) / 64.0f;
    v.v = 1.0f - float(row) / 64.0f;
    return v;
}

void WriteVertices(const OceanSpectrum& spectrum, Vertex* out) {
    for (int r = 0; r < kEdge; ++r)
        for (int c = 0; c < kEdge; ++c) *out++ = GridVertex(spectrum, c, r);
}

void WriteBumpTexels(const OceanSpectrum& spectrum, uint8_t* bits, int pitch) {
    for (int r = 0; r < kBumpEdge; ++r) {
        uint8_t* texel = bits + ptrdiff_t(r) * pitch;
        for (int c = 0; c < kBumpEdge; ++c, texel += 4) {
            D3DXVECTOR3 n(spectrum.GetSlopeX(c, r), 64.0f, spectrum.GetSlopeZ(c, r));
            D3DXVec3Normalize(&n, &n);
            // The value is cut to an integer and masked so that negatives keep their two's
            // complement byte: -0.5 gives -63.75, then -63, stored as 0xC1.
            texel[0] = uint8_t(int(n.x * 127.5f) & 0xFF);
            texel[1] = uint8_t(int(n.y * 127.5f) & 0xFF);
            texel[2] = uint8_t(int(n.z * 127.5f) & 0xFF);
            texel[3] = 0;
        }
    }
}

namespace {

D3DXVECTOR3 Position(const OceanSpectrum& spectrum, int column, int row) {
    const Vertex v = GridVertex(spectrum, column, row);
    return D3DXVECTOR3(v.x, v.y, v.z);
}

}  // namespace

bool IntersectCellTriangle(const OceanSpectrum& spectrum, int c0, int r0, int c1, int r1, int c2,
                           int r2, float x, float z, D3DXVECTOR3* out) {
    const D3DXVECTOR3 v0 = Position(spectrum, c0, r0), v1 = Position(spectrum, c1, r1),
                      v2 = Position(spectrum, c2, r2);
    const D3DXVECTOR3 e1 = v1 - v0, e2 = v2 - v0;
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXPLANE plane;
    D3DXPlaneFromPointNormal(&plane, &v0, &normal);
    const D3DXVECTOR3 top(x, 1000.0f, z), bottom(x, -1000.0f, z);
    D3DXVECTOR3 hit;
    // A triangle standing upright is parallel to the vertical line and has no single crossing
    // point.
    if (D3DXPlaneIntersectLine(&hit, &plane, &top, &bottom) == nullptr) return false;
    const D3DXVECTOR3* corners[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3& a = *corners[i];
        const D3DXVECTOR3& b = *corners[(i + 1) % 3];
        const D3DXVECTOR3 edge = b - a, toHit = hit - a;
        D3DXVECTOR3 side;
        D3DXVec3Cross(&side, &edge, &toHit);
        // The hit is inside if it lies on the same side of all three edges. Measuring against the
        // triangle's own normal makes either winding work, and a hit exactly on an edge counts as
        // inside.
        if (D3DXVec3Dot(&side, &normal) < 0.0f) return false;
    }
    *out = hit;
    return true;
}

bool HeightAt(const OceanSpectrum& spectrum, const D3DXMATRIX& world, const D3DXVECTOR3& position,
              D3DXVECTOR3* outPosition, D3DXVECTOR3* outNormal) {
    D3DXMATRIX inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &world) == nullptr) return false;
    D3DXVECTOR3 local;
    D3DXVec3TransformCoord(&local, &position, &inverse);
    // NaN fails both comparisons, so test for being inside.
    if (!(std::fabs(local.x) <= kTileSize && std::fabs(local.z) <= kTileSize)) return false;

    // The field repeats every tile, so a negative coordinate moves up by one: -100 becomes 412.
    float x = local.x < 0.0f ? local.x + kTileSize : local.x;
    float z = local.z < 0.0f ? local.z + kTileSize : local.z;
    x /= kTileSize;
    z /= kTileSize;
    const int f = int(x * 65.0f), g = int(z * 65.0f);

    // Used when no triangle below is hit, which can happen because displacement shifts the
    // vertices sideways.
    D3DXVECTOR3 point = Position(spectrum, f, g);
    // The two triangles of each of the four cells around vertex (f, g).
    static const int kTriangles[8][6] = {
        {0, 0, 1, 0, 0, 1},    {1, 0, 1, 1, 0, 1},  {-1, 0, 0, 0, -1, 1}, {0, 0, 0, 1, -1, 1},
        {-1, -1, 0, -1, -1, 0}, {0, -1, 0, 0, -1, 0}, {0, -1, 1, -1, 0, 0}, {1, -1, 1, 0, 0, 0}};
    // The loop does not stop at a hit, so where displaced triangles overlap the last one in the
    // table wins.
    for (const auto& t : kTriangles) {
        D3DXVECTOR3 hit;
        if (IntersectCellTriangle(spectrum, f + t[0], g + t[1], f + t[2], g + t[3], f + t[4],
                                  g + t[5], x, z, &hit))
            point = hit;
    }

    // The surface point under the query in the surface's own space, then back to the world.
    const D3DXVECTOR3 surfacePoint(local.x, point.y * kHeightScale, local.z);
    D3DXVECTOR3 worldPoint;
    D3DXVec3TransformCoord(&worldPoint, &surfacePoint, &world);
    outPosition->y = worldPoint.y;
    D3DXVECTOR3 normal(spectrum.GetSlopeX(f, g), 64.0f, spectrum.GetSlopeZ(f, g));
    D3DXVec3Normalize(outNormal, &normal);
    return true;
}

}  // namespace ocean_grid
