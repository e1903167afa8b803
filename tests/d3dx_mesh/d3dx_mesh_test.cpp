// Shape meshes and the mesh object on the software device.
#include "mesh_fixture.h"

#include <functional>
#include <string>

namespace {

using meshtest::MeshTest;
using meshtest::Read;

constexpr float kPi = 3.14159265f;

// What one shape must look like when built. closed tells whether the test also demands that the
// mesh has no open edges.
struct ShapeCase {
    const char* name;
    std::function<HRESULT(IDirect3DDevice8*, ID3DXMesh**)> make;
    DWORD vertices, faces;
    D3DXVECTOR3 min, max;
    double volume, volumeTolerance;
    bool closed;
};

class Shapes : public MeshTest, public ::testing::WithParamInterface<int> {};

// The counts follow from rings of vertices. The sphere has 7 rings of 16 and two poles: 114
// vertices. The cylinder's 2 stacks need 3 side rings, and each cap adds its own ring and centre:
// 5 * 8 + 2 = 42 vertices, with 32 side and 16 cap faces. The cone has the same layout even though
// its top ring has radius 0.
const ShapeCase& Case(int i) {
    // Volumes are those of the faceted shapes where that is simple: the cylinder's octagon has
    // area 2 * sqrt(2) and length 1, the cone's twelve-sided base has area 3, so 3 * 2 / 3 = 2.
    // Sphere and torus are compared with the smooth solid, hence their wide tolerances. The
    // hexagon's side equals its radius; with corners on the x axis, y reaches only sqrt(3) / 2 of
    // it.
    static const ShapeCase cases[] = {
        {"box", [](auto d, auto m) { return D3DXCreateBox(d, 1, 2, 3, m, nullptr); }, 24, 12,
         {-0.5f, -1, -1.5f}, {0.5f, 1, 1.5f}, 6.0, 1e-4, true},
        // 16 slices, 8 stacks: volume approaches 4/3 pi from below.
        {"sphere", [](auto d, auto m) { return D3DXCreateSphere(d, 1, 16, 8, m, nullptr); }, 16 * 7 + 2,
         2 * 16 * 7, {-1, -1, -1}, {1, 1, 1}, 4.0 / 3 * kPi, 0.4, true},
        {"cylinder", [](auto d, auto m) { return D3DXCreateCylinder(d, 1, 1, 1, 8, 2, m, nullptr); },
         8 * 5 + 2, 2 * 8 * 3, {-1, -1, -0.5f}, {1, 1, 0.5f}, 2 * std::sqrt(2.0), 1e-3, true},
        {"cone", [](auto d, auto m) { return D3DXCreateCylinder(d, 1, 0, 2, 12, 3, m, nullptr); },
         12 * 6 + 2, 2 * 12 * 4, {-1, -1, -1}, {1, 1, 1}, 2.0 * 6 * std::sin(2 * kPi / 12) / 3, 1e-3, false},
        // Tube radius 0.5 on a centre circle of radius 1.
        {"torus", [](auto d, auto m) { return D3DXCreateTorus(d, 0.5f, 1, 8, 16, m, nullptr); }, 8 * 16,
         2 * 8 * 16, {-1.5f, -1.5f, -0.5f}, {1.5f, 1.5f, 0.5f}, 2 * kPi * kPi * 0.25, 1.0, true},
        {"polygon", [](auto d, auto m) { return D3DXCreatePolygon(d, kPi / 6, 6, m, nullptr); }, 7, 6,
         {-kPi / 6, -kPi / 6 * std::sqrt(3.0f) / 2, 0}, {kPi / 6, kPi / 6 * std::sqrt(3.0f) / 2, 0}, 0, 1e-6,
         false},
    };
    return cases[i];
}

TEST_P(Shapes, CountsBoundsWindingAndNormals) {
    const ShapeCase& c = Case(GetParam());
    SCOPED_TRACE(c.name);
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(c.make(device_, &mesh), D3D_OK);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(mesh->GetNumVertices(), c.vertices);
    EXPECT_EQ(mesh->GetNumFaces(), c.faces);
    EXPECT_FALSE(mesh->GetOptions() & D3DXMESH_32BIT);
    const meshtest::MeshData d = Read(mesh);
    D3DXVECTOR3 lo, hi;
    // The copied positions are tightly packed vectors, so the format passed is position only and
    // not the mesh's own with normals.
    ASSERT_EQ(D3DXComputeBoundingBox(d.positions.data(), DWORD(d.positions.size()), D3DFVF_XYZ, &lo, &hi), D3D_OK);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lo[k], c.min[k], 1e-4) << k;
        EXPECT_NEAR(hi[k], c.max[k], 1e-4) << k;
    }
    for (DWORD i : d.indices) EXPECT_LT(i, c.vertices);
    for (const auto& n : d.normals) EXPECT_NEAR(meshtest::Dot(n, n), 1.0f, 1e-4);
    // Every face with area is wound clockwise seen from its normals' side.
    for (size_t f = 0; f < d.indices.size(); f += 3) {
        const DWORD a = d.indices[f], b = d.indices[f + 1], e = d.indices[f + 2];
        const D3DXVECTOR3 n = meshtest::Cross(d.positions[b] - d.positions[a], d.positions[e] - d.positions[a]);
        // The cone's top cap and half of its uppermost band collapse to the tip. Such faces have
        // no direction to compare, so they are skipped.
        if (meshtest::Dot(n, n) < 1e-12f) continue;
        // In Direct3D's left-handed space the cross product of a clockwise face points to the
        // viewer. The three normals are summed because on a curved surface each one leans away
        // from the face.
        EXPECT_GT(meshtest::Dot(n, d.normals[a] + d.normals[b] + d.normals[e]), 0) << "face " << f / 3;
    }
    EXPECT_NEAR(meshtest::Volume(d), c.volume, c.volumeTolerance);
    if (c.closed) {
        EXPECT_EQ(meshtest::OpenEdges(mesh, 0), 0);
    }
    // A count of 0 shows that no reference to the mesh is left over.
    EXPECT_EQ(mesh->Release(), 0u);
}

// The range excludes 6 and so matches the six entries of Case: a new shape needs a higher end
// here, or it is never run. The names become part of the test names, so they must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(All, Shapes, ::testing::Range(0, 6),
                         [](const auto& info) { return std::string(Case(info.param).name); });

// Slices start at +y and step clockwise, towards +x: a three-sided cone has a corner straight
// up and its other two below, to the right first.
TEST_F(MeshTest, SlicesStartAtPlusYAndStepClockwise) {
    const float s = std::sqrt(3.0f) / 2;
    // Corner j lies at (sin(120j), cos(120j)) in degrees, which for j = 1 is (0.866, -0.5).
    const D3DXVECTOR3 corners[3] = {{0, 1, 0}, {s, -0.5f, 0}, {-s, -0.5f, 0}};
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateCylinder(device_, 1, 1, 2, 3, 1, &mesh, nullptr), D3D_OK);
    meshtest::MeshData d = meshtest::Read(mesh);
    mesh->Release();
    // The bottom cap: its centre, then its ring.
    for (int j = 0; j < 3; ++j) {
        // Vertex 0 is the cap's centre, so the ring starts at 1.
        EXPECT_NEAR(d.positions[size_t(1 + j)].x, corners[j].x, 1e-5) << j;
        EXPECT_NEAR(d.positions[size_t(1 + j)].y, corners[j].y, 1e-5) << j;
    }
    // Two stacks leave a single ring between the poles, at z = 0, so vertices 1 to 3 are the
    // equator. The radius of 2 doubles the corners.
    ASSERT_EQ(D3DXCreateSphere(device_, 2, 3, 2, &mesh, nullptr), D3D_OK);
    d = meshtest::Read(mesh);
    mesh->Release();
    // The top pole, then the equator.
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(d.positions[size_t(1 + j)].x, 2 * corners[j].x, 1e-5) << j;
        EXPECT_NEAR(d.positions[size_t(1 + j)].y, 2 * corners[j].y, 1e-5) << j;
        EXPECT_NEAR(d.positions[size_t(1 + j)].z, 0, 1e-5) << j;
    }
}

TEST_F(MeshTest, ShapeArgumentsOutsideTheirRangeFail) {
    // Starts from a pointer that is not null, so that finding null afterwards proves the failed
    // call cleared it.
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(D3DXCreateSphere(device_, 1, 1, 8, &mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(D3DXCreateSphere(device_, 1, 8, 1, &mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateCylinder(device_, 1, 1, 1, 3, 0, &mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTorus(device_, 0.5f, 1, 2, 8, &mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreatePolygon(device_, 1, 0, &mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateBox(device_, -1, 1, 1, &mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateBox(nullptr, 1, 1, 1, &mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateBox(device_, 1, 1, 1, nullptr, nullptr), D3DERR_INVALIDCALL);
    // 100000 * 100000 is 10^10, more than 32 bits hold, so the size check must not be fooled by a
    // product that wrapped.
    EXPECT_EQ(D3DXCreateSphere(device_, 1, 100000, 100000, &mesh, nullptr), D3DERR_INVALIDCALL);
    // Readers take the indices as 16 bits: a shape beyond 65536 vertices fails instead.
    EXPECT_EQ(D3DXCreateSphere(device_, 1, 400, 200, &mesh, nullptr), D3DERR_INVALIDCALL);
    // This one stays just below the limit, with 65282 vertices.
    ASSERT_EQ(D3DXCreateSphere(device_, 1, 256, 256, &mesh, nullptr), D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 256u * 255 + 2);
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(MeshTest, AdjacencyOfTheBoxJoinsItsSides) {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ASSERT_EQ(D3DXCreateBox(device_, 1, 1, 1, &mesh, &adjacency), D3D_OK);
    ASSERT_NE(adjacency, nullptr);
    // One DWORD for each of the three edges of 12 faces.
    ASSERT_EQ(adjacency->GetBufferSize(), 12u * 3 * 4);
    const DWORD* a = static_cast<const DWORD*>(adjacency->GetBufferPointer());
    for (DWORD f = 0; f < 12; ++f)
        for (int k = 0; k < 3; ++k) {
            const DWORD g = a[f * 3 + k];
            // Each edge must have a neighbour although the box's sides share no vertices, so edges
            // are joined by position. The assertion has to come first, since g is used as an index
            // next.
            ASSERT_LT(g, 12u);
            // Adjacency is symmetric.
            EXPECT_TRUE(a[g * 3] == f || a[g * 3 + 1] == f || a[g * 3 + 2] == f);
        }
    EXPECT_EQ(adjacency->Release(), 0u);
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(MeshTest, CloneKeepsSharedElementsAndZeroesNewOnes) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreatePolygon(device_, 1, 5, &mesh, nullptr), D3D_OK);
    ID3DXMesh* clone = nullptr;
    // Adds a colour of 4 bytes and one pair of texture coordinates of 8 bytes behind position and
    // normal.
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // The clone has 32-bit indices and the original 16-bit ones, so the comparison below is of
    // values and not of bytes.
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, fvf, device_, &clone), D3D_OK);
    EXPECT_EQ(clone->GetFVF(), fvf);
    EXPECT_EQ(clone->GetNumFaces(), mesh->GetNumFaces());
    const meshtest::MeshData a = Read(mesh), b = Read(clone);
    EXPECT_EQ(a.indices, b.indices);
    for (size_t i = 0; i < a.positions.size(); ++i) {
        // Exact equality is right here, because cloning copies the floats without computing
        // anything.
        EXPECT_EQ(a.positions[i], b.positions[i]);
        EXPECT_EQ(a.normals[i], b.normals[i]);
    }
    BYTE* v = nullptr;
    ASSERT_EQ(clone->LockVertexBuffer(D3DLOCK_READONLY, &v), D3D_OK);
    const uint32_t zeros[3] = {};
    // Position and normal take 24 bytes, and the 12 new bytes follow. This looks at the first
    // vertex only.
    EXPECT_EQ(std::memcmp(v + 24, zeros, 12), 0);  // diffuse and texture coordinates
    clone->UnlockVertexBuffer();

    // Position-only clone and a single attribute range covering every face.
    ID3DXMesh* bare = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ, device_, &bare), D3D_OK);
    EXPECT_EQ(Read(bare).indices, a.indices);
    D3DXATTRIBUTERANGE table[2];
    // Goes in as the room in the table and comes back as the number of ranges.
    DWORD size = 2;
    ASSERT_EQ(bare->GetAttributeTable(table, &size), D3D_OK);
    ASSERT_EQ(size, 1u);
    EXPECT_EQ(table[0].FaceCount, 5u);
    // Five corners and the centre.
    EXPECT_EQ(table[0].VertexCount, 6u);
    EXPECT_EQ(bare->Release(), 0u);
    EXPECT_EQ(clone->Release(), 0u);
    // A format without a position is refused. clone still holds the released pointer here, so the
    // check for null below shows that the call reset it.
    EXPECT_EQ(mesh->CloneMeshFVF(0, 0, device_, &clone), D3DERR_INVALIDCALL);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(MeshTest, DrawSubsetDrawsOnlyItsAttribute) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateBox(device_, 1, 1, 1, &mesh, nullptr), D3D_OK);
    DWORD* attributes = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), D3D_OK);
    // Splits the box in two halves: faces 0 to 5 keep attribute 0 and faces 6 to 11 get 1.
    for (int f = 6; f < 12; ++f) attributes[f] = 1;
    ASSERT_EQ(mesh->UnlockAttributeBuffer(), D3D_OK);
    DWORD size = 0;
    // A null table asks for the number of ranges only; two shows that the new attributes were
    // taken up on unlock.
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, 2u);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    tessark::d3d8test::EnableCallTrace(true);
    // Throws away whatever has been recorded so far, so that only the calls from DrawSubset are
    // compared.
    tessark::d3d8test::TakeCallTrace();
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
    EXPECT_EQ(mesh->DrawSubset(1), D3D_OK);
    // No face has attribute 7: the call still succeeds but must not draw, which is why only two
    // draws are expected.
    EXPECT_EQ(mesh->DrawSubset(7), D3D_OK);
    std::vector<std::string> draws;
    for (const std::string& line : tessark::d3d8test::TakeCallTrace())
        if (line.rfind("DrawIndexedPrimitive", 0) == 0) draws.push_back(line);
    tessark::d3d8test::EnableCallTrace(false);
    // Triangle lists over all 24 vertices: faces 0-5 from index 0, faces 6-11 from index 18.
    const std::vector<std::string> expected{"DrawIndexedPrimitive(4, 0, 24, 0, 6)",
                                            "DrawIndexedPrimitive(4, 0, 24, 18, 6)"};
    // The arguments are the triangle list type 4, the lowest vertex 0, the 24 vertices, the first
    // index and the number of faces. Six faces of three indices put the second range at 18.
    EXPECT_EQ(draws, expected);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    DWORD shader = 0;
    device_->GetVertexShader(&shader);
    // In Direct3D 8 a vertex format is set as the vertex shader handle, so DrawSubset leaves the
    // mesh's format there.
    EXPECT_EQ(shader, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    // The device keeps references to the buffers until they are unbound.
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
    EXPECT_EQ(mesh->Release(), 0u);
}

}  // namespace
