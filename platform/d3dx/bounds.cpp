/*
 * Sizes fixed-function vertices, tests rays against boxes and spheres, and computes bounds of
 * vertex arrays. The bounding functions first go through Positions, which rejects unusable input
 * and derives the stride from the FVF code, then read each vertex with PositionAt. Outputs are
 * written only on success. The probes answer hit or miss without giving a distance, and the ray
 * direction need not be normalised.
 */
#include <d3dx8mesh.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

UINT D3DXGetFVFVertexSize(DWORD FVF) {
    UINT size = 0;
    switch (FVF & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    case D3DFVF_XYZB1: size = 16; break;
    case D3DFVF_XYZB2: size = 20; break;
    case D3DFVF_XYZB3: size = 24; break;
    case D3DFVF_XYZB4: size = 28; break;
    case D3DFVF_XYZB5: size = 32; break;
    default: break;
    }
    if (FVF & D3DFVF_NORMAL) size += 12;
    if (FVF & D3DFVF_PSIZE) size += 4;
    if (FVF & D3DFVF_DIFFUSE) size += 4;
    if (FVF & D3DFVF_SPECULAR) size += 4;
    // The count field can hold up to 15, but format codes exist for 8 sets; a ninth would shift a
    // 32-bit value by 32.
    const UINT sets = std::min<UINT>((FVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < sets; ++i) {
        static const UINT kFloats[4] = {2, 3, 4, 1};  // by D3DFVF_TEXTUREFORMAT code
        // Code 0 means two floats, so XYZ | NORMAL | TEX1 without format bits gives 12 + 12 + 8 =
        // 32 bytes.
        size += 4 * kFloats[(FVF >> (16 + 2 * i)) & 3];
    }
    return size;
}

BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax,
                       const D3DXVECTOR3* pRayPosition, const D3DXVECTOR3* pRayDirection) {
    const float lo[3] = {pMin->x, pMin->y, pMin->z}, hi[3] = {pMax->x, pMax->y, pMax->z};
    const float p[3] = {pRayPosition->x, pRayPosition->y, pRayPosition->z};
    const float d[3] = {pRayDirection->x, pRayDirection->y, pRayDirection->z};
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to this pair of faces never crosses them, so its origin decides; dividing
        // could give 0/0.
        if (d[k] == 0) {
            if (p[k] < lo[k] || p[k] > hi[k]) return FALSE;
            continue;
        }
        float t1 = (lo[k] - p[k]) / d[k], t2 = (hi[k] - p[k]) / d[k];
        if (t1 > t2) std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return FALSE;
    }
    // A box wholly behind the origin misses: faces at 0 and 1 seen from 3 along +x give t = -3 and
    // -2.
    return tFar >= 0 ? TRUE : FALSE;
}

BOOL D3DXSphereBoundProbe(const D3DXVECTOR3* pCenter, FLOAT Radius, const D3DXVECTOR3* pRayPosition,
                          const D3DXVECTOR3* pRayDirection) {
    const D3DXVECTOR3 m = *pRayPosition - *pCenter;
    const float a = D3DXVec3Dot(pRayDirection, pRayDirection);
    const float b = 2 * D3DXVec3Dot(pRayDirection, &m);
    const float c = D3DXVec3Dot(&m, &m) - Radius * Radius;
    if (c <= 0) return TRUE;  // starts inside
    if (a == 0) return FALSE;
    const float disc = b * b - 4 * a * c;
    if (disc < 0) return FALSE;
    // With c > 0 both roots share a sign, so the larger suffices. For a = 1, b = -10, c = 24 it is
    // 6, a hit; with b = 10 it is -4, a miss.
    return (-b + std::sqrt(disc)) / (2 * a) >= 0 ? TRUE : FALSE;
}

namespace {
// Rejecting a zero count lets callers read vertex 0 and divide by the count.
bool Positions(const void* points, DWORD count, DWORD fvf, UINT* stride) {
    if (!points || count == 0) return false;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == 0) return false;
    *stride = D3DXGetFVFVertexSize(fvf);
    return true;
}
D3DXVECTOR3 PositionAt(const void* points, UINT stride, DWORD i) {
    D3DXVECTOR3 v;
    // Position comes first in every vertex. Copying bytes needs no alignment, and size_t keeps the
    // offset from wrapping at 32 bits on 64-bit builds.
    std::memcpy(&v.x, static_cast<const uint8_t*>(points) + size_t(i) * stride, 12);
    return v;
}
}  // namespace

HRESULT D3DXComputeBoundingBox(const void* pPointsFVF, DWORD NumVertices, DWORD FVF,
                               D3DXVECTOR3* pMin, D3DXVECTOR3* pMax) {
    UINT stride = 0;
    if (!pMin || !pMax || !Positions(pPointsFVF, NumVertices, FVF, &stride)) return D3DERR_INVALIDCALL;
    // Starting from a real vertex keeps the origin out of the box.
    D3DXVECTOR3 lo = PositionAt(pPointsFVF, stride, 0), hi = lo;
    for (DWORD i = 1; i < NumVertices; ++i) {
        const D3DXVECTOR3 v = PositionAt(pPointsFVF, stride, i);
        D3DXVec3Minimize(&lo, &lo, &v);
        D3DXVec3Maximize(&hi, &hi, &v);
    }
    *pMin = lo;
    *pMax = hi;
    return D3D_OK;
}

HRESULT D3DXComputeBoundingSphere(const void* pPointsFVF, DWORD NumVertices, DWORD FVF,
                                  D3DXVECTOR3* pCenter, FLOAT* pRadius) {
    UINT stride = 0;
    if (!pCenter || !pRadius || !Positions(pPointsFVF, NumVertices, FVF, &stride))
        return D3DERR_INVALIDCALL;
    D3DXVECTOR3 sum;
    for (DWORD i = 0; i < NumVertices; ++i) sum += PositionAt(pPointsFVF, stride, i);
    const D3DXVECTOR3 centre = sum / float(NumVertices);
    float radiusSq = 0;
    for (DWORD i = 0; i < NumVertices; ++i) {
        const D3DXVECTOR3 d = PositionAt(pPointsFVF, stride, i) - centre;
        // Comparing squared distances leaves a single square root for the end.
        radiusSq = std::max(radiusSq, D3DXVec3LengthSq(&d));
    }
    *pCenter = centre;
    *pRadius = std::sqrt(radiusSq);
    return D3D_OK;
}
