/*
 * Turns a flexible vertex format code into byte offsets and a total size by walking the elements
 * in their fixed memory order with a running offset: XYZ, NORMAL and one default texture set give
 * 0, 12, 24 and size 32.
 */
#include "vertex/fvf.h"

namespace tessark::d3d8 {

bool DecodeFvf(DWORD fvf, FvfLayout* L) {
    *L = FvfLayout();
    if (fvf & (D3DFVF_RESERVED0 | D3DFVF_RESERVED2 | D3DFVF_LASTBETA_UBYTE4)) return false;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: offset = 12; break;
    case D3DFVF_XYZRHW: offset = 16; L->rhw = true; break;
    default: return false;  // no position, or blend weights (not supported)
    }
    if (fvf & D3DFVF_NORMAL) {
        if (L->rhw) return false;
        L->normal = (int)offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        L->psize = (int)offset;
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        L->diffuse = (int)offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        L->specular = (int)offset;
        offset += 4;
    }
    int count = (int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (count > 8) return false;
    L->texCount = count;
    // Indexed by the two-bit format code of each set: 0 means two floats and 3 means one, hence
    // the odd order.
    static const int kDims[4] = {2, 3, 4, 1};
    for (int i = 0; i < count; ++i) {
        L->tex[i] = (int)offset;
        L->texDim[i] = kDims[(fvf >> (16 + i * 2)) & 3];
        offset += (UINT)L->texDim[i] * 4;
    }
    L->size = offset;
    return true;
}

}  // namespace tessark::d3d8
