// Extruded text meshes from the font selected into a memory context.
#include <wingdi_shim.h>

#include "mesh_fixture.h"

namespace {

using meshtest::Read;

constexpr float kDepth = 0.15f;

// Gives each test a memory context with an outline font selected, on top of the device from
// MeshTest.
class TextMesh : public meshtest::MeshTest {
protected:
    void SetUp() override {
        MeshTest::SetUp();
        dc_ = CreateCompatibleDC(nullptr);
        font_ = CreateFontA(0, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "DejaVu Sans");
        ASSERT_NE(font_, nullptr);
        // The former object is kept because it has to go back into the context before the font can
        // be deleted.
        old_ = SelectObject(dc_, font_);
    }
    void TearDown() override {
        // The order matters: GDI does not delete a font properly while it is selected, so the old
        // object returns first, then the font and the context go.
        SelectObject(dc_, old_);
        DeleteObject(font_);
        DeleteDC(dc_);
        MeshTest::TearDown();
    }
    // Builds a mesh of depth kDepth, which the caller must release. A failure is recorded but does
    // not end the test, so callers check for null before using the result.
    ID3DXMesh* Make(const char* text, float deviation = 0.001f, GLYPHMETRICSFLOAT* metrics = nullptr) {
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateTextA(device_, dc_, text, deviation, kDepth, &mesh, nullptr, metrics), D3D_OK) << text;
        return mesh;
    }
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

struct Box {
    D3DXVECTOR3 lo, hi;
};
Box Bounds(const meshtest::MeshData& d) {
    // Starts from the first position, so the mesh must have at least one vertex.
    Box b{d.positions[0], d.positions[0]};
    for (const auto& p : d.positions) {
        b.lo = D3DXVECTOR3(std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z));
        b.hi = D3DXVECTOR3(std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z));
    }
    return b;
}

// Area of the z = 0 cap, and whether a point of that plane is covered by it.
double CapArea(const meshtest::MeshData& d, const D3DXVECTOR3* probe = nullptr, bool* covered = nullptr) {
    double area = 0;
    // Cleared here whenever it is given, so the caller's starting value does not matter.
    if (covered) *covered = false;
    for (size_t f = 0; f < d.indices.size(); f += 3) {
        const D3DXVECTOR3 &a = d.positions[d.indices[f]], &b = d.positions[d.indices[f + 1]],
                          &c = d.positions[d.indices[f + 2]];
        // A wall face has a corner at the other depth, and the normal excludes anything else lying
        // in the plane. The comparisons are exact, so the cap must sit at precisely 0.
        if (a.z != 0 || b.z != 0 || c.z != 0 || d.normals[d.indices[f]].z != 1) continue;
        const double z = meshtest::Cross(b - a, c - a).z;
        // The cross product is twice the signed area: corners (0,0), (1,0), (0,1) give 1 and so
        // 0.5. A face turned the other way would be subtracted and show up as a wrong sum.
        area += z / 2;
        if (probe && covered) {
            auto side = [&](const D3DXVECTOR3& p, const D3DXVECTOR3& q) {
                // Positive when the probe lies to the left of the line from p to q. A point left
                // of all three sides is inside, and one exactly on a side counts as covered.
                return (q.x - p.x) * (probe->y - p.y) - (q.y - p.y) * (probe->x - p.x);
            };
            if (side(a, b) >= 0 && side(b, c) >= 0 && side(c, a) >= 0) *covered = true;
        }
    }
    return area;
}

TEST_F(TextMesh, StraightLetterIsABox) {
    GLYPHMETRICSFLOAT gm{};
    ID3DXMesh* mesh = Make("l", 0.001f, &gm);
    ASSERT_NE(mesh, nullptr);
    // Four outline points: two caps of 4 and four walls of 4 vertices; 2 + 2 + 8 faces.
    EXPECT_EQ(mesh->GetNumVertices(), 24u);
    EXPECT_EQ(mesh->GetNumFaces(), 12u);
    const meshtest::MeshData d = Read(mesh);
    const Box b = Bounds(d);
    // The solid reaches from the cap at z = 0 back to -kDepth.
    EXPECT_FLOAT_EQ(b.lo.z, -kDepth);
    EXPECT_FLOAT_EQ(b.hi.z, 0);
    EXPECT_FLOAT_EQ(b.lo.y, 0);                       // on the baseline
    EXPECT_NEAR(b.hi.y, 0.76, 0.02);                  // ascender height of DejaVu Sans
    EXPECT_NEAR(b.hi.x - b.lo.x, gm.gmfBlackBoxX, 1e-5);
    EXPECT_NEAR(b.hi.y - b.lo.y, gm.gmfBlackBoxY, 1e-5);
    // The glyph origin in the metrics is the upper left corner of the black box, so it is compared
    // with the lowest x and the highest y.
    EXPECT_NEAR(b.lo.x, gm.gmfptGlyphOrigin.x, 1e-5);
    EXPECT_NEAR(b.hi.y, gm.gmfptGlyphOrigin.y, 1e-5);
    EXPECT_GT(gm.gmfCellIncX, b.hi.x);
    EXPECT_EQ(meshtest::OpenEdges(mesh, 0), 0);
    // A straight extrusion has the volume of its cap times its depth, which ties both caps and the
    // walls together.
    EXPECT_NEAR(meshtest::Volume(d), CapArea(d) * kDepth, 1e-6);
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(TextMesh, LettersWithHolesAreClosedSolids) {
    // The texts cover one hole, two holes in a letter, glyphs of several separate outlines, and a
    // whole word.
    for (const char* text : {"o", "B", "%8", "Wag"}) {
        SCOPED_TRACE(text);
        ID3DXMesh* mesh = Make(text);
        ASSERT_NE(mesh, nullptr);
        const meshtest::MeshData d = Read(mesh);
        EXPECT_EQ(meshtest::OpenEdges(mesh, 1e-6f), 0);
        const double area = CapArea(d);
        // Without this an empty cap would pass the next check, as 0 equals 0.
        EXPECT_GT(area, 0.05);
        // Closed and wound outwards: the enclosed volume is the cap times the depth.
        EXPECT_NEAR(meshtest::Volume(d), area * kDepth, area * kDepth * 1e-3);
        // Every face is wound clockwise seen from where its normal points.
        for (size_t f = 0; f < d.indices.size(); f += 3) {
            const DWORD a = d.indices[f], b = d.indices[f + 1], c = d.indices[f + 2];
            const D3DXVECTOR3 n = meshtest::Cross(d.positions[b] - d.positions[a], d.positions[c] - d.positions[a]);
            // Slivers from the triangulation have no reliable direction, so they are not judged.
            if (meshtest::Dot(n, n) < 1e-14f) continue;
            ASSERT_GT(meshtest::Dot(n, d.normals[a]), 0) << "face " << f / 3;
        }
        EXPECT_EQ(mesh->Release(), 0u);
    }
    // The middle of the "o" is its hole.
    ID3DXMesh* o = Make("o");
    const meshtest::MeshData d = Read(o);
    // Its walls are round: wall vertices at one place share one normal. The "l" keeps corners.
    auto sharedWallNormals = [](const meshtest::MeshData& m) {
        for (size_t i = 0; i < m.positions.size(); ++i)
            for (size_t j = i + 1; j < m.positions.size(); ++j)
                if (m.normals[i].z == 0 && m.normals[j].z == 0 && m.positions[i] == m.positions[j] &&
                    meshtest::Dot(m.normals[i], m.normals[j]) < 0.99999f)
                    return false;
        return true;
    };
    EXPECT_TRUE(sharedWallNormals(d));
    ID3DXMesh* l = Make("l");
    // At the corners of the "l" two walls meet at a right angle, so their normals have a dot
    // product of 0.
    EXPECT_FALSE(sharedWallNormals(Read(l)));
    l->Release();
    const Box b = Bounds(d);
    const D3DXVECTOR3 centre((b.lo.x + b.hi.x) / 2, (b.lo.y + b.hi.y) / 2, 0);
    bool covered = true;
    CapArea(d, &centre, &covered);
    EXPECT_FALSE(covered);
    o->Release();
}

// Every printable character, in the regular style and in a bold italic made from a face that
// has neither.
TEST_F(TextMesh, EveryPrintableGlyphIsAClosedSolid) {
    HFONT styled = CreateFontA(-12, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "DejaVu Math TeX Gyre");
    for (HFONT font : {font_, styled}) {
        SelectObject(dc_, font);
        // Codes 33 to 126: the blank at 32 has no outline and would fail as a text of its own.
        for (int c = 33; c < 127; ++c) {
            const char text[2] = {char(c), 0};
            SCOPED_TRACE(text);
            ID3DXMesh* mesh = Make(text, 0.005f);
            ASSERT_NE(mesh, nullptr);
            const meshtest::MeshData d = Read(mesh);
            EXPECT_EQ(meshtest::OpenEdges(mesh, 1e-6f), 0);
            const double area = CapArea(d);
            // The small fixed part keeps the tolerance above rounding errors for glyphs with a
            // tiny area.
            EXPECT_NEAR(meshtest::Volume(d), area * kDepth, area * kDepth * 1e-3 + 1e-9);
            mesh->Release();
        }
    }
    // The styled font has to leave the context before it is deleted, and TearDown expects to find
    // font_ selected.
    SelectObject(dc_, font_);
    DeleteObject(styled);
}

TEST_F(TextMesh, DeviationSetsTheDetailAndMetricsFollowThePen) {
    ID3DXMesh* coarse = Make("o", 0.05f);
    ID3DXMesh* fine = Make("o", 0.0005f);
    ASSERT_TRUE(coarse && fine);
    // A smaller deviation splits the curves into more segments; the fine mesh must have over twice
    // as many vertices.
    EXPECT_LT(coarse->GetNumVertices() * 2, fine->GetNumVertices());
    coarse->Release();
    fine->Release();

    // One entry per character, the blank included.
    GLYPHMETRICSFLOAT gm[3] = {};
    ID3DXMesh* mesh = Make("A A", 0.01f, gm);
    ASSERT_NE(mesh, nullptr);
    EXPECT_NEAR(gm[1].gmfCellIncX, gm[0].gmfCellIncX / 2, 0.15);  // a blank is narrower
    EXPECT_EQ(gm[1].gmfBlackBoxX, 0);
    // Both letters are the same, so their left bearings cancel out and the difference is what the
    // pen moved: the widths of the first "A" and the blank.
    EXPECT_NEAR(gm[2].gmfptGlyphOrigin.x - gm[0].gmfptGlyphOrigin.x, gm[0].gmfCellIncX + gm[1].gmfCellIncX, 1e-5);
    const Box b = Bounds(Read(mesh));
    EXPECT_NEAR(b.hi.x, gm[2].gmfptGlyphOrigin.x + gm[2].gmfBlackBoxX, 1e-5);
    mesh->Release();
}

TEST_F(TextMesh, BadArgumentsAndBlankTextFail) {
    // Not null at first, so the check after the call shows that a failure clears it.
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(D3DXCreateTextA(device_, nullptr, "a", 0, 1, &mesh, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(D3DXCreateTextA(device_, dc_, nullptr, 0, 1, &mesh, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextA(device_, dc_, "a", -1, 1, &mesh, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextA(device_, dc_, "a", 0, -1, &mesh, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextA(nullptr, dc_, "a", 0, 1, &mesh, nullptr, nullptr), D3DERR_INVALIDCALL);
    // The address of a local variable is not null but no device context either, so the handle
    // itself has to be recognised as invalid.
    EXPECT_EQ(D3DXCreateTextA(device_, reinterpret_cast<HDC>(&mesh), "a", 0, 1, &mesh, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    // Blank and empty texts give no faces to build a mesh from. Any failure code will do here,
    // unlike for the bad arguments above.
    EXPECT_TRUE(FAILED(D3DXCreateTextA(device_, dc_, "  ", 0, 1, &mesh, nullptr, nullptr)));
    EXPECT_TRUE(FAILED(D3DXCreateTextA(device_, dc_, "", 0, 1, &mesh, nullptr, nullptr)));
    EXPECT_EQ(mesh, nullptr);
}

}  // namespace
