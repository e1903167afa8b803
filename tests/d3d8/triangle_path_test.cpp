// Lit textured meshes of many small triangles through the whole device: the image is the same for
// every thread count and pinned, so that a faster path through the vertex stage, triangle setup or
// binning that changes a single pixel shows.
#include "fixture.h"
#include "src/test_hooks.h"

#include <d3dx8.h>

#include <cmath>
#include <vector>

using namespace d3d8tests;
namespace t = tessark::d3d8test;

namespace {

// Draws grids of lit, textured triangles, hashes each frame, and compares the hash with a pinned
// value and across thread counts. DrawMesh builds the geometry and sets the state for one row of
// kMeshes, and the first test runs through that table. The other two tests leave the table aside:
// one checks that out-of-range indices are refused, the other that an image does not depend on
// vertex data left by an earlier draw.
struct MeshVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// The rows of kMeshes fill these fields by position, so a field added or moved here means changing
// every row.
struct MeshCase {
    const char* name;
    int cols, rows;
    DWORD cull, shade;
    bool program;      // the transform and light as a vertex program
    bool nearRows;     // the top rows behind the near plane, so that triangles are clipped
    bool index32;
    DWORD fill;
    BOOL clipping;     // off: what reaches far past the screen is cut in screen space
    uint32_t pinned;   // FNV-1a of the frame
};

// One device draws all the cases in turn, so DrawMesh sets each state that differs between cases
// on every call and relies on nothing from the call before.
class TrianglePathTest : public DeviceTest {
protected:
    // A bumpy grid reaching past the left and right edges, its top rows behind the near plane,
    // every second cell facing away.
    uint32_t DrawMesh(const MeshCase& c, int threads) {
        t::SetThreadCount(device_, threads);
        // There is one more vertex than cells in each direction, and vertex (x, y) is stored at y
        // * (cols + 1) + x. The index loop below depends on that order.
        std::vector<MeshVertex> verts;
        for (int y = 0; y <= c.rows; ++y)
            for (int x = 0; x <= c.cols; ++x) {
                float fx = -1 + 2.f * float(x) / float(c.cols), fy = -1 + 2.f * float(y) / float(c.rows);
                float bump = 0.05f * std::sin(fx * 9) * std::cos(fy * 7);
                // The projection below puts the near plane at z = 0.101 / 1.01 = 0.1, so 0.05 lies
                // in front of it, while the other rows stay between about 1.4 and 2.6. With 5 rows
                // only the last line of vertices, fy = 1, is moved.
                float z = c.nearRows && fy > 0.8f ? 0.05f : 2.f + bump + fy * 0.5f;
                // Without clipping the outer columns reach far past the screen.
                const float reach = !c.clipping && (x == 0 || x == c.cols) ? 1000.f : 1.f;
                verts.push_back({fx * 2.2f * reach, fy, z, bump, 0.3f, -1.f, fx * 3, fy * 2});
            }
        std::vector<uint32_t> idx;
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.cols; ++x) {
                // The corners of a cell: a, b to its right, d in the next row, e diagonally
                // across. With 7 columns the first cell has a = 0, b = 1, d = 8, e = 9.
                uint32_t a = uint32_t(y * (c.cols + 1) + x), b = a + 1, d = a + uint32_t(c.cols) + 1, e = d + 1;
                // Both orders split the cell along b-d but wind opposite ways. Neighbouring cells
                // therefore face opposite ways, and a culling case drops some and keeps others.
                if ((x + y) & 1)
                    idx.insert(idx.end(), {a, b, d, b, e, d});
                else
                    idx.insert(idx.end(), {a, d, b, b, d, e});
            }
        IDirect3DTexture8* tex = nullptr;
        EXPECT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
        D3DLOCKED_RECT lr;
        tex->LockRect(0, &lr, nullptr, 0);
        // Red grows with x, green with y, and blue mixes both, so each texel has its own colour
        // and a shifted or swapped coordinate changes the hash.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                    0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | uint32_t((x ^ y) * 16);
        tex->UnlockRect(0);
        device_->SetTexture(0, tex);
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);

        D3DMATRIX proj = {};
        proj._11 = 1.2f;
        proj._22 = 1.6f;
        proj._33 = 1.01f;
        // This makes w equal to the view depth, giving perspective division. At z = 2 the depth is
        // (2 * 1.01 - 0.101) / 2, about 0.96.
        proj._34 = 1;
        proj._43 = -0.101f;
        device_->SetTransform(D3DTS_PROJECTION, &proj);
        D3DMATERIAL8 m = {};
        m.Diffuse = {1, 1, 1, 1};
        m.Ambient = {0.2f, 0.2f, 0.2f, 1};
        device_->SetMaterial(&m);
        D3DLIGHT8 l = {};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {1.f, 0.9f, 0.8f, 1};
        l.Direction = {0.3f, -0.4f, 1.f};
        device_->SetLight(0, &l);
        device_->LightEnable(0, TRUE);
        device_->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        device_->SetRenderState(D3DRS_SHADEMODE, c.shade);
        device_->SetRenderState(D3DRS_FILLMODE, c.fill);
        device_->SetRenderState(D3DRS_CLIPPING, c.clipping);
        const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
        // Without a program the vertex format code itself goes to SetVertexShader.
        // CreateVertexShader overwrites it with a handle.
        DWORD vs = fvf;
        if (c.program) {
            // Registers 0, 3 and 7 take position, normal and coordinates in the order of
            // MeshVertex, so the same vertex array serves both the program and the fixed pipeline.
            const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                  D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
            const char text[] = "vs.1.1\nm4x4 oPos, v0, c0\ndp3 r0.x, v3, c4\nmax r0.x, r0.x, c6.x\n"
                                "mad oD0, r0.x, c5, c7\nmov oT0.xy, v7\n";
            LPD3DXBUFFER code = nullptr;
            // The length leaves out the terminating zero of the string.
            EXPECT_EQ(D3DXAssembleShader(text, sizeof(text) - 1, 0, nullptr, &code, nullptr), D3D_OK);
            EXPECT_EQ(device_->CreateVertexShader(decl, static_cast<const DWORD*>(code->GetBufferPointer()), &vs, 0),
                      D3D_OK);
            code->Release();
            // c0 to c3 hold the projection transposed, because m4x4 takes the dot product of the
            // position with one register per output component. c4 is the light direction negated,
            // c5 the light's colour, c6 the zero that max clamps against, and c7 a constant light
            // added to the result.
            const float k[8][4] = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0},      {0, 0, 1.01f, -0.101f},
                                   {0, 0, 1, 0},    {-0.3f, 0.4f, -1, 0}, {1, 0.9f, 0.8f, 1},
                                   {0, 0, 0, 0},    {0.25f, 0.25f, 0.25f, 1}};
            device_->SetVertexShaderConstant(0, k, 8);
        }
        device_->SetVertexShader(vs);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101010, 1.f, 0);
        device_->BeginScene();
        // The largest grid has 81 * 61 = 4941 vertices, so each index fits in 16 bits. The copy
        // must live until the draw call, which reads it through a plain pointer.
        const std::vector<uint16_t> idx16(idx.begin(), idx.end());
        const void* indices = c.index32 ? static_cast<const void*>(idx.data()) : idx16.data();
        EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(verts.size()), UINT(idx.size() / 3),
                                                  indices, c.index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                                  verts.data(), sizeof(MeshVertex)),
                  D3D_OK);
        device_->EndScene();
        tessark::platform::Frame f;
        EXPECT_TRUE(t::ReadBackBuffer(device_, &f));
        device_->SetTexture(0, nullptr);
        tex->Release();
        // The vertex format is selected again first, so that the program is no longer current when
        // it is deleted.
        device_->SetVertexShader(fvf);
        if (c.program) device_->DeleteVertexShader(vs);
        // The bytes are taken from the lowest up by shifting, so the hash does not depend on the
        // machine's byte order.
        uint32_t h = 2166136261u;
        for (uint32_t p : f.pixels)
            for (int b = 0; b < 4; ++b) h = (h ^ ((p >> (8 * b)) & 0xFF)) * 16777619u;
        return h;
    }
};

// The grids hold 60 * 40 * 2 = 4800, 80 * 60 * 2 = 9600 and 7 * 5 * 2 = 70 triangles.
// smallUnclipped is pinned to the same value as small, so turning clipping off must not change
// that image. Any change to the geometry, texture or state in DrawMesh can change these values.
const MeshCase kMeshes[] = {
    {"small", 60, 40, D3DCULL_NONE, D3DSHADE_GOURAUD, false, true, false, D3DFILL_SOLID, TRUE, 0x3CF40137},
    {"smallCulled", 60, 40, D3DCULL_CCW, D3DSHADE_GOURAUD, false, true, false, D3DFILL_SOLID, TRUE, 0xCEA32CA9},
    {"smallFlatCulledCw", 60, 40, D3DCULL_CW, D3DSHADE_FLAT, false, true, false, D3DFILL_SOLID, TRUE, 0x037CAA2B},
    {"smallProgram", 60, 40, D3DCULL_CCW, D3DSHADE_GOURAUD, true, true, false, D3DFILL_SOLID, TRUE, 0x11D2DCB9},
    {"smallInside", 60, 40, D3DCULL_NONE, D3DSHADE_GOURAUD, false, false, false, D3DFILL_SOLID, TRUE, 0x880A8CED},
    {"smallInsideCulled32", 60, 40, D3DCULL_CCW, D3DSHADE_GOURAUD, false, false, true, D3DFILL_SOLID, TRUE, 0xE0727F2A},
    {"smallInsideProgram32", 60, 40, D3DCULL_NONE, D3DSHADE_GOURAUD, true, false, true, D3DFILL_SOLID, TRUE, 0xFCAFF61E},
    {"smallWireframe", 60, 40, D3DCULL_CCW, D3DSHADE_GOURAUD, false, true, false, D3DFILL_WIREFRAME, TRUE, 0x1820D204},
    {"smallPoints", 60, 40, D3DCULL_NONE, D3DSHADE_GOURAUD, false, true, false, D3DFILL_POINT, TRUE, 0x7026B97C},
    {"smallUnclipped", 60, 40, D3DCULL_NONE, D3DSHADE_GOURAUD, false, true, false, D3DFILL_SOLID, FALSE, 0x3CF40137},
    {"many", 80, 60, D3DCULL_CCW, D3DSHADE_GOURAUD, false, true, false, D3DFILL_SOLID, TRUE, 0xDFCEF9EC},
    {"manyInside32", 80, 60, D3DCULL_NONE, D3DSHADE_GOURAUD, false, false, true, D3DFILL_SOLID, TRUE, 0xAF9DAB3F},
    {"manyProgram", 80, 60, D3DCULL_NONE, D3DSHADE_GOURAUD, true, true, false, D3DFILL_SOLID, TRUE, 0xD607015A},
    {"large", 7, 5, D3DCULL_NONE, D3DSHADE_GOURAUD, false, true, false, D3DFILL_SOLID, TRUE, 0xCB972988},
    {"largeCulled", 7, 5, D3DCULL_CCW, D3DSHADE_GOURAUD, false, true, false, D3DFILL_SOLID, TRUE, 0x2867A2B8},
};

}  // namespace

TEST_F(TrianglePathTest, MeshesGiveThePinnedImageAtEveryThreadCount) {
    for (const MeshCase& c : kMeshes) {
        // The frame from one thread is the reference. Other thread counts are compared with it and
        // not with the pinned value, so a changed image and a result that depends on threading
        // fail separately.
        const uint32_t one = DrawMesh(c, 1);
        EXPECT_EQ(one, c.pinned) << c.name;
        for (int threads : {2, 3, 8}) EXPECT_EQ(DrawMesh(c, threads), one) << c.name << " at " << threads;
    }
}

TEST_F(TrianglePathTest, EveryIndexIsCheckedWhereverItLies) {
    // One index out of the vertices given (or below the least one named), at every place of
    // draws long and short, in both index sizes: the draw is refused; the greatest and least
    // allowed are drawn.
    struct V {
        float x, y, z, rhw;
    };
    // All vertices share one point, so the triangles have no area. Only the returned code matters
    // here.
    std::vector<V> verts(40, V{1, 1, 0.5f, 1});
    device_->SetVertexShader(D3DFVF_XYZRHW);
    device_->BeginScene();
    // These give draws of 3, 15 and 39 indices, and the odd value is tried at each position of
    // each draw.
    for (UINT triangles : {1u, 5u, 13u}) {
        const UINT n = triangles * 3;
        for (bool index32 : {false, true})
            for (UINT at = 0; at < n; ++at)
                for (uint32_t value : {2u, 33u, 34u, 1000u, 70000u}) {
                    // Vertices 2 .. 33 of the 40 named: 2 and 33 are allowed, the others not.
                    std::vector<uint32_t> idx(n, 10);
                    idx[at] = value;
                    std::vector<uint16_t> idx16(idx.begin(), idx.end());
                    const bool allowed = value == 2 || value == 33;
                    // As a 16-bit index 70000 would wrap to 70000 - 65536 = 4464 and test a
                    // different value, so it is tried with 32-bit indices only.
                    if (!index32 && value > 0xFFFF) continue;
                    HRESULT hr = device_->DrawIndexedPrimitiveUP(
                        D3DPT_TRIANGLELIST, 2, 32, triangles,
                        index32 ? static_cast<const void*>(idx.data()) : idx16.data(),
                        index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, verts.data(), sizeof(V));
                    EXPECT_EQ(hr, allowed ? D3D_OK : D3DERR_INVALIDCALL)
                        << triangles << " triangles, " << (index32 ? 32 : 16) << "-bit, " << value << " at " << at;
                }
    }
    // Vertices 0 and 1 do exist in the array. They are refused because the draw names 2 as its
    // least index.
    for (uint32_t value : {0u, 1u}) {
        std::vector<uint16_t> idx(39, 10);
        idx[20] = uint16_t(value);
        EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 32, 13, idx.data(), D3DFMT_INDEX16,
                                                  verts.data(), sizeof(V)),
                  D3DERR_INVALIDCALL)
            << value;
    }
    device_->EndScene();
}

// The vertex stage leaves the parts of its output vertices the pixel side cannot read as they
// were: a draw gives the image it gives with whole vertices made (as for the draw hook), whatever
// an earlier draw left there (coordinates of every stage, point sizes).
TEST_F(TrianglePathTest, ImagesDoNotDependOnWhatEarlierDrawsLeft) {
    struct Case {
        const char* name;
        DWORD stage0, stage1, stage2;  // colour operations
        DWORD stage1Set;
        D3DPRIMITIVETYPE type;
    };
    // D3DTOP_PREMODULATE multiplies by the texture of the next stage, so stage 1 matters there
    // even though it is disabled. In the case with one set, both stages read set 0 and the
    // vertices' second set goes unused.
    const Case cases[] = {
        {"one stage", D3DTOP_MODULATE, D3DTOP_DISABLE, D3DTOP_DISABLE, 1, D3DPT_TRIANGLELIST},
        {"premodulated by a disabled stage", D3DTOP_PREMODULATE, D3DTOP_DISABLE, D3DTOP_DISABLE, 1,
         D3DPT_TRIANGLELIST},
        {"two stages, one set", D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_DISABLE, 0, D3DPT_TRIANGLELIST},
        {"points", D3DTOP_MODULATE, D3DTOP_DISABLE, D3DTOP_DISABLE, 1, D3DPT_POINTLIST},
    };
    IDirect3DTexture8* tex[2] = {};
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex[s]), D3D_OK);
        D3DLOCKED_RECT lr;
        tex[s]->LockRect(0, &lr, nullptr, 0);
        // The red channel is offset by 7 in the second texture, so mixing up the two stages
        // changes the image. The largest value, 224 + 7 = 231, still fits in a byte.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                    0xFF000000u | uint32_t(x * 32 + s * 7) << 16 | uint32_t(y * 32) << 8 | uint32_t((x ^ y) * 32);
        tex[s]->UnlockRect(0);
        device_->SetTexture(DWORD(s), tex[s]);
    }
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The limit must be at least 40, or the large points of dirtyDraw would be cut down.
    device_->SetRenderState(D3DRS_POINTSIZE_MAX, F2DW(64.f));
    // A grid of two-set vertices, and the same count of eight-set ones with far-off coordinates.
    struct V2 {
        float x, y, z, u0, v0, u1, v1;
    };
    struct V8 {
        float x, y, z, t[8][4];
    };
    constexpr int kSide = 6;
    std::vector<V2> grid;
    std::vector<V8> dirty;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The points run from -0.9 to 0.9 in steps of 0.36, so their positions stay inside the
            // view.
            const float fx = -0.9f + 1.8f * float(x) / (kSide - 1), fy = -0.9f + 1.8f * float(y) / (kSide - 1);
            grid.push_back({fx, fy, 0.5f, fx * 2, fy, fy * 3, fx});
            V8 d{fx, fy, 0.5f, {}};
            // All four components of all eight sets are filled, more than any of the cases
            // supplies with its two sets of two.
            for (int s = 0; s < 8; ++s)
                for (int k = 0; k < 4; ++k) d.t[s][k] = 0.3f + 0.1f * float(s) + 0.05f * float(k);
            dirty.push_back(d);
        }
    std::vector<uint16_t> idx;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const uint16_t a = uint16_t(y * kSide + x), b = uint16_t(a + 1), c = uint16_t(a + kSide), d = uint16_t(c + 1);
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
    // Undoes what dirtyDraw changed: the coordinate set of all eight stages, the point size and
    // the first three colour operations. Stages 3 to 7 may keep D3DTOP_MODULATE, because stage 2
    // is disabled in each case and ends the chain.
    auto draw = [&](const Case& c) {
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.stage0);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, c.stage1);
        device_->SetTextureStageState(2, D3DTSS_COLOROP, c.stage2);
        for (int s = 0; s < 8; ++s) device_->SetTextureStageState(DWORD(s), D3DTSS_TEXCOORDINDEX, s == 1 ? c.stage1Set : 0);
        device_->SetRenderState(D3DRS_POINTSIZE, F2DW(3.f));
        device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX2);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101010, 1.f, 0);
        device_->BeginScene();
        if (c.type == D3DPT_POINTLIST)
            EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(grid.size()), grid.data(), sizeof(V2)), D3D_OK);
        else
            EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(grid.size()), UINT(idx.size() / 3),
                                                      idx.data(), D3DFMT_INDEX16, grid.data(), sizeof(V2)),
                      D3D_OK);
        device_->EndScene();
        tessark::platform::Frame f;
        EXPECT_TRUE(t::ReadBackBuffer(device_, &f));
        return f.pixels;
    };
    // There is no clear here, as the next draw starts by clearing both colour and depth.
    auto dirtyDraw = [&] {
        for (int s = 0; s < 8; ++s) {
            device_->SetTextureStageState(DWORD(s), D3DTSS_COLOROP, D3DTOP_MODULATE);
            device_->SetTextureStageState(DWORD(s), D3DTSS_TEXCOORDINDEX, DWORD(s));
        }
        device_->SetRenderState(D3DRS_POINTSIZE, F2DW(40.f));
        device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX8 | D3DFVF_TEXCOORDSIZE4(0) | D3DFVF_TEXCOORDSIZE4(1) |
                                 D3DFVF_TEXCOORDSIZE4(2) | D3DFVF_TEXCOORDSIZE4(3) | D3DFVF_TEXCOORDSIZE4(4) |
                                 D3DFVF_TEXCOORDSIZE4(5) | D3DFVF_TEXCOORDSIZE4(6) | D3DFVF_TEXCOORDSIZE4(7));
        device_->BeginScene();
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(dirty.size()), dirty.data(), sizeof(V8)), D3D_OK);
        device_->EndScene();
    };
    for (const Case& c : cases) {
        // The hook has an empty body; having one set is what matters. It stays set during
        // dirtyDraw too, so the large vertices are also made whole, and it is removed only before
        // the second draw.
        t::SetDrawHook(device_, [](void*, tessark::sw::Primitive, const tessark::sw::RasterVertex*, size_t,
                                   const uint32_t*, size_t) {}, nullptr);
        const std::vector<uint32_t> whole = draw(c);
        dirtyDraw();
        t::SetDrawHook(device_, nullptr, nullptr);
        const std::vector<uint32_t> after = draw(c);
        // Counting the differing pixels gives one failure per case instead of one per pixel. The
        // loop stops at the shorter frame, so the sizes are compared separately.
        size_t differ = 0;
        for (size_t i = 0; i < whole.size() && i < after.size(); ++i) differ += whole[i] != after[i];
        EXPECT_EQ(differ, 0u) << c.name;
        EXPECT_EQ(whole.size(), after.size()) << c.name;
    }
    for (int s = 0; s < 2; ++s) {
        // The stages are unbound and the textures released, so that the object count is back at
        // its baseline in TearDown.
        device_->SetTexture(DWORD(s), nullptr);
        tex[s]->Release();
    }
}
