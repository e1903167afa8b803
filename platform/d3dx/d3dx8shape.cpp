// D3DX shape meshes: box, sphere, cylinder, torus and regular polygon.
#include <cmath>
#include <vector>

#include "d3dx8.h"
#include "mesh_internal.h"

namespace {

using tessark::d3dx::ShapeVertex;
// Builds the vertices and triangle indices of simple solids and hands them to BuildMesh. Each
// public function first calls Prepare, which clears the outputs, and checks its arguments and
// size; it then fills a Builder with vertices, adds faces by vertex index, and calls Finish. Faces
// may be given in either direction, because Builder::Face turns them according to the vertex
// normals. The index formulas depend on the order in which vertices were added, so the two must be
// changed together.
constexpr float kPi = 3.14159265358979323846f;

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector is returned unchanged instead of being divided by zero.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    float l = std::sqrt(Dot(v, v));
    return l > 0 ? v / l : v;
}

struct Builder {
    std::vector<ShapeVertex> vertices;
    std::vector<DWORD> indices;

    // Returns the index of the new vertex. The shapes either keep it or work it out from the order
    // of their calls.
    DWORD Add(const D3DXVECTOR3& p, const D3DXVECTOR3& n) {
        vertices.push_back({p, n});
        return DWORD(vertices.size() - 1);
    }
    // Winds the face clockwise seen from where its vertex normals point; a degenerate face
    // keeps the given order.
    void Face(DWORD a, DWORD b, DWORD c) {
        const ShapeVertex &va = vertices[a], &vb = vertices[b], &vc = vertices[c];
        const D3DXVECTOR3 n = Cross(vb.position - va.position, vc.position - va.position);
        if (Dot(n, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
    // Split along the diagonal a-c, so the corners must be given in order around the edge. Each
    // triangle is wound separately.
    void Quad(DWORD a, DWORD b, DWORD c, DWORD d) {  // a-b-c-d around the quad
        Face(a, b, c);
        Face(a, c, d);
    }
    HRESULT Finish(LPDIRECT3DDEVICE8 device, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
        return tessark::d3dx::BuildMesh(device, vertices, indices, mesh, adjacency);
    }
};

// Called first in each shape's argument test, so the outputs are null even when a later argument
// is refused. The mesh pointer is required, adjacency is optional.
bool Prepare(LPDIRECT3DDEVICE8 device, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
    if (mesh) *mesh = nullptr;
    if (adjacency) *adjacency = nullptr;
    return device && mesh;
}

// Slice j of a sphere or cylinder around the z axis: slices start at +y and step clockwise
// (towards +x).
D3DXVECTOR3 SliceDirection(UINT j, UINT slices) {
    const float phi = 2 * kPi * float(j) / float(slices);
    return D3DXVECTOR3(std::sin(phi), std::cos(phi), 0);
}

// Shapes have 16-bit indices: larger ones are refused before anything is allocated.
bool Fits(uint64_t vertices, uint64_t faces) { return vertices <= 0x10000 && faces <= 0x100000; }

}  // namespace

HRESULT D3DXCreateBox(LPDIRECT3DDEVICE8 device, FLOAT width, FLOAT height, FLOAT depth,
                      LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
    // Written as !(x >= 0) rather than x < 0 so that a NaN is refused too. Zero is allowed and
    // gives a flat box.
    if (!Prepare(device, mesh, adjacency) || !(width >= 0 && height >= 0 && depth >= 0))
        return D3DERR_INVALIDCALL;
    const D3DXVECTOR3 half(width / 2, height / 2, depth / 2);
    const D3DXVECTOR3 normals[6] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Each side gets four vertices of its own, 24 in all, because a corner shared between sides
    // would need three different normals.
    Builder b;
    for (const D3DXVECTOR3& n : normals) {
        // Two axes across the side, each scaled to the half extent along it.
        const D3DXVECTOR3 u = n.x != 0 ? D3DXVECTOR3(0, 1, 0) : n.y != 0 ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(1, 0, 0);
        const D3DXVECTOR3 v = Cross(u, n);
        auto scale = [&](const D3DXVECTOR3& a) { return D3DXVECTOR3(a.x * half.x, a.y * half.y, a.z * half.z); };
        // For n = (1,0,0), u is (0,1,0) and v is (0,0,-1), so the first corner, c - su - sv, lies
        // at (half.x, -half.y, half.z). The four corners then follow the edge of the side, as Quad
        // requires.
        const D3DXVECTOR3 c = scale(n), su = scale(u), sv = scale(v);
        DWORD i0 = b.Add(c - su - sv, n), i1 = b.Add(c - su + sv, n), i2 = b.Add(c + su + sv, n),
              i3 = b.Add(c + su - sv, n);
        b.Quad(i0, i1, i2, i3);
    }
    return b.Finish(device, mesh, adjacency);
}

HRESULT D3DXCreateSphere(LPDIRECT3DDEVICE8 device, FLOAT radius, UINT slices, UINT stacks,
                         LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
    // The order of the tests matters: stacks is known to be at least 2 before stacks - 1 is
    // computed. With 4 slices and 3 stacks the formulas give 10 vertices and 16 faces.
    if (!Prepare(device, mesh, adjacency) || !(radius >= 0) || slices < 2 || stacks < 2 ||
        !Fits(uint64_t(slices) * (stacks - 1) + 2, 2ull * slices * (stacks - 1)))
        return D3DERR_INVALIDCALL;
    Builder b;
    const DWORD top = b.Add(D3DXVECTOR3(0, 0, radius), D3DXVECTOR3(0, 0, 1));
    // The poles are single vertices, so only the stacks - 1 rings between them are made here.
    // Normals come from the angles, not from the positions, and so stay valid for a radius of 0.
    for (UINT i = 1; i < stacks; ++i) {
        const float theta = kPi * float(i) / float(stacks);
        for (UINT j = 0; j < slices; ++j) {
            const D3DXVECTOR3 around = SliceDirection(j, slices);
            const D3DXVECTOR3 n(std::sin(theta) * around.x, std::sin(theta) * around.y, std::cos(theta));
            b.Add(n * radius, n);
        }
    }
    const DWORD bottom = b.Add(D3DXVECTOR3(0, 0, -radius), D3DXVECTOR3(0, 0, -1));
    // The leading 1 skips the top pole, and the remainder closes the ring: with 4 slices, ring(2,
    // 4) is 1 + 4 + 0 = 5, the same vertex as ring(2, 0).
    auto ring = [&](UINT i, UINT j) { return DWORD(1 + (i - 1) * slices + j % slices); };
    for (UINT j = 0; j < slices; ++j) b.Face(top, ring(1, j), ring(1, j + 1));
    // Joins neighbouring rings. With 2 stacks there is just one ring, and the two fans at the
    // poles make up the whole sphere.
    for (UINT i = 1; i + 1 < stacks; ++i)
        for (UINT j = 0; j < slices; ++j) b.Quad(ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j));
    for (UINT j = 0; j < slices; ++j) b.Face(bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j));
    return b.Finish(device, mesh, adjacency);
}

HRESULT D3DXCreateCylinder(LPDIRECT3DDEVICE8 device, FLOAT radius1, FLOAT radius2, FLOAT length,
                           UINT slices, UINT stacks, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
    if (!Prepare(device, mesh, adjacency) || !(radius1 >= 0 && radius2 >= 0 && length >= 0) || slices < 2 ||
        stacks < 1 || !Fits(uint64_t(slices) * (stacks + 3) + 2, 2ull * slices * (stacks + 1)))
        return D3DERR_INVALIDCALL;
    Builder b;
    const float z0 = -length / 2;
    // The side's normal leans along z by the slope of the radius.
    const float lean = length > 0 ? (radius1 - radius2) / length : 0.0f;
    auto dir = [&](UINT j) { return SliceDirection(j % slices, slices); };
    // Bottom cap: centre, then its ring.
    const DWORD bottom = b.Add(D3DXVECTOR3(0, 0, z0), D3DXVECTOR3(0, 0, -1));
    // The rims of the caps are separate from the side's end rings, although the positions match:
    // their normals point along z, which keeps the edge sharp.
    for (UINT j = 0; j < slices; ++j) b.Add(dir(j) * radius1 + D3DXVECTOR3(0, 0, z0), D3DXVECTOR3(0, 0, -1));
    for (UINT j = 0; j < slices; ++j) b.Face(bottom, 1 + j, 1 + (j + 1) % slices);
    // Side rings from bottom to top.
    const DWORD side = DWORD(b.vertices.size());
    // Inclusive, as stacks bands need stacks + 1 rings.
    for (UINT i = 0; i <= stacks; ++i) {
        const float t = float(i) / float(stacks);
        // Exact at both ends, so the caps share the rings' positions.
        const float r = radius1 * (1 - t) + radius2 * t, z = z0 * (1 - t) - z0 * t;
        for (UINT j = 0; j < slices; ++j)
            b.Add(dir(j) * r + D3DXVECTOR3(0, 0, z), Unit(dir(j) + D3DXVECTOR3(0, 0, lean)));
    }
    auto at = [&](UINT i, UINT j) { return DWORD(side + i * slices + j % slices); };
    for (UINT i = 0; i < stacks; ++i)
        for (UINT j = 0; j < slices; ++j) b.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    // Top cap: its ring, then the centre.
    const DWORD topRing = DWORD(b.vertices.size());
    for (UINT j = 0; j < slices; ++j) b.Add(dir(j) * radius2 + D3DXVECTOR3(0, 0, -z0), D3DXVECTOR3(0, 0, 1));
    const DWORD top = b.Add(D3DXVECTOR3(0, 0, -z0), D3DXVECTOR3(0, 0, 1));
    for (UINT j = 0; j < slices; ++j) b.Face(top, topRing + j, topRing + (j + 1) % slices);
    return b.Finish(device, mesh, adjacency);
}

HRESULT D3DXCreateTorus(LPDIRECT3DDEVICE8 device, FLOAT innerRadius, FLOAT outerRadius, UINT sides,
                        UINT rings, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
    if (!Prepare(device, mesh, adjacency) || !(innerRadius >= 0 && outerRadius >= 0) || sides < 3 ||
        rings < 3 || !Fits(uint64_t(sides) * rings, 2ull * sides * rings))
        return D3DERR_INVALIDCALL;
    Builder b;
    for (UINT i = 0; i < rings; ++i) {
        const float phi = 2 * kPi * float(i) / float(rings);
        // Points from the centre of the torus to the middle of the tube. outerRadius is the
        // distance to that middle and innerRadius the radius of the tube: with 3 and 1 the surface
        // reaches from 2 to 4 from the axis.
        const D3DXVECTOR3 out(std::cos(phi), std::sin(phi), 0);
        for (UINT j = 0; j < sides; ++j) {
            const float theta = 2 * kPi * float(j) / float(sides);
            const D3DXVECTOR3 n = out * std::cos(theta) + D3DXVECTOR3(0, 0, std::sin(theta));
            b.Add(out * outerRadius + n * innerRadius, n);
        }
    }
    // Wraps in both directions, so the last ring joins the first and the last side joins side 0
    // without duplicate vertices.
    auto at = [&](UINT i, UINT j) { return DWORD((i % rings) * sides + j % sides); };
    for (UINT i = 0; i < rings; ++i)
        for (UINT j = 0; j < sides; ++j) b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return b.Finish(device, mesh, adjacency);
}

HRESULT D3DXCreatePolygon(LPDIRECT3DDEVICE8 device, FLOAT length, UINT sides, LPD3DXMESH* mesh,
                          LPD3DXBUFFER* adjacency) {
    if (!Prepare(device, mesh, adjacency) || !(length >= 0) || sides < 3 || !Fits(sides + 1ull, sides))
        return D3DERR_INVALIDCALL;
    // length is the length of one side, from which the distance to the corners follows. For a
    // hexagon sin(pi / 6) is 0.5, so the radius equals the length.
    const float radius = length / (2 * std::sin(kPi / float(sides)));
    const D3DXVECTOR3 n(0, 0, 1);
    Builder b;
    const DWORD centre = b.Add(D3DXVECTOR3(0, 0, 0), n);
    for (UINT i = 0; i < sides; ++i) {
        const float phi = 2 * kPi * float(i) / float(sides);
        b.Add(D3DXVECTOR3(std::cos(phi) * radius, std::sin(phi) * radius, 0), n);
    }
    // A fan around the centre, which is vertex 0; the corners start at 1, and the remainder joins
    // the last one to the first.
    for (UINT i = 0; i < sides; ++i) b.Face(centre, 1 + i, 1 + (i + 1) % sides);
    return b.Finish(device, mesh, adjacency);
}
