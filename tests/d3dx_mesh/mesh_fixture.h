// A software device and read-back helpers for mesh tests.
#pragma once

#include <d3d8_test.h>
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace meshtest {

// Every test gets a fresh windowed 32 x 32 device with software vertex processing and ends with a
// check that it left no COM object behind.
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        tessark::d3d8test::ResetTestState();
        // Counted before Direct3DCreate8, so the fixture's own two objects must be gone again when
        // TearDown compares.
        baseline_ = tessark::d3d8test::LiveObjectCount();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 32;
        p.BackBufferHeight = 32;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
        p.hDeviceWindow = window;
        p.Windowed = TRUE;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device_),
                  D3D_OK);
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT in SetUp, hence the null checks. Release
        // returns the remaining count, so anything but 0 means the test kept a reference.
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_) {
            EXPECT_EQ(d3d_->Release(), 0u);
        }
        EXPECT_EQ(tessark::d3d8test::LiveObjectCount(), baseline_);
    }
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    int baseline_ = 0;
};

struct MeshData {
    std::vector<D3DXVECTOR3> positions, normals;
    std::vector<DWORD> indices;
};

// Copies the mesh out through read-only locks, so the result stays usable after the mesh is
// released. The position is taken from the first 12 bytes of a vertex and the normal from the 12
// after it, so the vertex format must put nothing between them.
inline MeshData Read(ID3DXMesh* mesh) {
    MeshData d;
    const UINT stride = D3DXGetFVFVertexSize(mesh->GetFVF());
    BYTE* v = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &v), D3D_OK);
    for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
        D3DXVECTOR3 p, n;
        std::memcpy(&p, v + i * stride, 12);
        if (mesh->GetFVF() & D3DFVF_NORMAL) std::memcpy(&n, v + i * stride + 12, 12);
        d.positions.push_back(p);
        d.normals.push_back(n);
    }
    mesh->UnlockVertexBuffer();
    BYTE* ix = nullptr;
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ix), D3D_OK);
    const bool wide = mesh->GetOptions() & D3DXMESH_32BIT;
    for (DWORD i = 0; i < mesh->GetNumFaces() * 3; ++i) {
        DWORD value = 0;
        // A 16-bit index fills the low half of the zeroed value on a little-endian machine: bytes
        // 34 12 give 0x1234.
        std::memcpy(&value, ix + i * (wide ? 4 : 2), wide ? 4 : 2);
        d.indices.push_back(value);
    }
    mesh->UnlockIndexBuffer();
    return d;
}

inline D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Enclosed volume by the divergence theorem; positive when the faces are wound clockwise seen
// from outside (the cross product of the edges points outwards).
inline double Volume(const MeshData& d) {
    double v = 0;
    // Written as f + 2 < size because size() - 2 would wrap around for an empty mesh.
    for (size_t f = 0; f + 2 < d.indices.size(); f += 3) {
        const D3DXVECTOR3 &a = d.positions[d.indices[f]], &b = d.positions[d.indices[f + 1]],
                          &c = d.positions[d.indices[f + 2]];
        // Signed volume of the tetrahedron from the origin to the face: (1,0,0), (0,1,0), (0,0,1)
        // adds 1/6. Parts outside a closed mesh cancel out.
        v += Dot(a, Cross(b, c)) / 6.0;
    }
    return v;
}

// Faces with a missing neighbour along some edge (positions within epsilon are one point).
inline int OpenEdges(ID3DXMesh* mesh, float epsilon) {
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    EXPECT_EQ(mesh->GenerateAdjacency(epsilon, adjacency.data()), D3D_OK);
    int open = 0;
    // 0xFFFFFFFF marks an edge without a neighbour. A lone triangle gives 3, a closed mesh 0.
    for (DWORD a : adjacency) open += a == 0xFFFFFFFFu;
    return open;
}

}  // namespace meshtest
