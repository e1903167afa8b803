// D3DX shape meshes and 3D text. Every shape has the format D3DFVF_XYZ | D3DFVF_NORMAL, 16-bit
// indices (a shape or text needing more than 65536 vertices fails), managed buffers, faces
// wound clockwise seen from the side the normals point to.
#pragma once

#include "d3dx8mesh.h"

struct GLYPHMETRICSFLOAT;

// Centred box, 24 vertices (4 per side, each side its own normal), 12 faces.
PLATFORM_API HRESULT D3DXCreateBox(LPDIRECT3DDEVICE8 device, FLOAT width, FLOAT height, FLOAT depth,
                                   LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency);
// Poles on the z axis; slices >= 2, stacks >= 2; slices * (stacks - 1) + 2 vertices,
// 2 * slices * (stacks - 1) faces.
PLATFORM_API HRESULT D3DXCreateSphere(LPDIRECT3DDEVICE8 device, FLOAT radius, UINT slices,
                                      UINT stacks, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency);
// Along z from -length/2 (radius1) to +length/2 (radius2), with both caps; slices >= 2,
// stacks >= 1; slices * (stacks + 3) + 2 vertices, 2 * slices * (stacks + 1) faces.
PLATFORM_API HRESULT D3DXCreateCylinder(LPDIRECT3DDEVICE8 device, FLOAT radius1, FLOAT radius2,
                                        FLOAT length, UINT slices, UINT stacks, LPD3DXMESH* mesh,
                                        LPD3DXBUFFER* adjacency);
// Around the z axis: a tube of radius innerRadius whose centre line has radius outerRadius;
// sides >= 3, rings >= 3; sides * rings vertices, 2 * sides * rings faces.
PLATFORM_API HRESULT D3DXCreateTorus(LPDIRECT3DDEVICE8 device, FLOAT innerRadius, FLOAT outerRadius,
                                     UINT sides, UINT rings, LPD3DXMESH* mesh,
                                     LPD3DXBUFFER* adjacency);
// A regular polygon in the z = 0 plane with sides of the given length, normal +z; sides >= 3;
// the centre and one vertex per corner, one face per side.
PLATFORM_API HRESULT D3DXCreatePolygon(LPDIRECT3DDEVICE8 device, FLOAT length, UINT sides,
                                       LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency);

// Extruded text in the font selected into dc: the em square is 1.0 high, the text starts at
// the origin on its baseline and runs along +x; it is extruded from z = 0 towards -z by
// extrusion (read from -z, the usual camera side, the text is the right way round). Curves are flattened until they lie within deviation (in em units; 0 picks a
// default) of the outline. The walls' normals are shared where outline edges meet at less than
// about 35 degrees (curves look round, corners stay sharp). glyphMetrics, when given, receives
// one entry per character.
PLATFORM_API HRESULT D3DXCreateTextA(LPDIRECT3DDEVICE8 device, HDC dc, LPCSTR text, FLOAT deviation,
                                     FLOAT extrusion, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency,
                                     GLYPHMETRICSFLOAT* glyphMetrics);
