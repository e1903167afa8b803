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

// ---------------------------------------------------------------- meshes
// Mesh options: index size, and the pool and usage of the vertex and index buffers.
#define D3DXMESH_32BIT 0x001
#define D3DXMESH_DONOTCLIP 0x002
#define D3DXMESH_POINTS 0x004
#define D3DXMESH_RTPATCHES 0x008
#define D3DXMESH_NPATCHES 0x4000
#define D3DXMESH_VB_SYSTEMMEM 0x010
#define D3DXMESH_VB_MANAGED 0x020
#define D3DXMESH_VB_WRITEONLY 0x040
#define D3DXMESH_VB_DYNAMIC 0x080
#define D3DXMESH_IB_SYSTEMMEM 0x100
#define D3DXMESH_IB_MANAGED 0x200
#define D3DXMESH_IB_WRITEONLY 0x400
#define D3DXMESH_IB_DYNAMIC 0x800
#define D3DXMESH_VB_SHARE 0x1000
#define D3DXMESH_USEHWONLY 0x2000
#define D3DXMESH_SYSTEMMEM 0x110
#define D3DXMESH_MANAGED 0x220
#define D3DXMESH_WRITEONLY 0x440
#define D3DXMESH_DYNAMIC 0x880

// A run of faces sharing one attribute id, and the vertices they use.
struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};
typedef D3DXATTRIBUTERANGE* LPD3DXATTRIBUTERANGE;

struct ID3DXMesh;
typedef ID3DXMesh* LPD3DXMESH;

// An indexed triangle list over a vertex and an index buffer of a device.
struct ID3DXBaseMesh : IUnknown {
    // Draws the faces of that attribute id (stream 0, indices and vertex shader are set).
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(LPDIRECT3DDEVICE8* device) = 0;
    // A copy with another vertex format: elements both formats have are copied, others zeroed.
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE8 device,
                                 LPD3DXMESH* cloneMesh) = 0;
    virtual HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER8* vertexBuffer) = 0;
    virtual HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER8* indexBuffer) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // With a NULL table only the entry count is returned.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) = 0;
    // Three entries per face: the neighbouring face across each edge, 0xFFFFFFFF for none.
    // Vertices whose positions lie within epsilon of each other count as one.
    virtual HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) = 0;

protected:
    ~ID3DXBaseMesh() = default;
};

struct ID3DXMesh : ID3DXBaseMesh {
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;

protected:
    ~ID3DXMesh() = default;
};

PLATFORM_API HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                                       LPDIRECT3DDEVICE8 device, LPD3DXMESH* mesh);
