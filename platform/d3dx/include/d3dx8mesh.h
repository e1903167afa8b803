// D3DX geometry helpers: vertex sizes and bounding volumes.
#pragma once

#include "d3dx8core.h"
#include "d3dx8math.h"

// Bytes of one vertex of the flexible vertex format.
PLATFORM_API UINT D3DXGetFVFVertexSize(DWORD FVF);

// Whether the ray from pRayPosition along pRayDirection (any length, not normalised) meets the
// axis-aligned box; a ray starting inside the box meets it. Only hits ahead of the start count.
PLATFORM_API BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax,
                                    const D3DXVECTOR3* pRayPosition,
                                    const D3DXVECTOR3* pRayDirection);
PLATFORM_API BOOL D3DXSphereBoundProbe(const D3DXVECTOR3* pCenter, FLOAT Radius,
                                       const D3DXVECTOR3* pRayPosition,
                                       const D3DXVECTOR3* pRayDirection);

// Bounds of the positions of NumVertices vertices of format FVF starting at pPointsFVF.
PLATFORM_API HRESULT D3DXComputeBoundingBox(const void* pPointsFVF, DWORD NumVertices, DWORD FVF,
                                            D3DXVECTOR3* pMin, D3DXVECTOR3* pMax);
// Centre = the average of the positions, radius = the largest distance from it.
PLATFORM_API HRESULT D3DXComputeBoundingSphere(const void* pPointsFVF, DWORD NumVertices, DWORD FVF,
                                               D3DXVECTOR3* pCenter, FLOAT* pRadius);
