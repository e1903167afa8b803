// Shared by the D3DX mesh builders (not exported).
#pragma once

#include <vector>

#include "d3dx8.h"

namespace tessark::d3dx {

struct ShapeVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
};
static_assert(sizeof(ShapeVertex) == 24);

// A managed position + normal mesh with 16-bit indices (at most 65536 vertices), and its
// adjacency when asked for.
HRESULT BuildMesh(IDirect3DDevice8* device, const std::vector<ShapeVertex>& vertices,
                  const std::vector<DWORD>& indices, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency);

void ComputeAdjacency(const std::vector<D3DXVECTOR3>& positions, const std::vector<DWORD>& indices,
                      float epsilon, DWORD* adjacency);

}  // namespace tessark::d3dx
