// The ocean grid: its strip, its vertices and bump texels from the wave field, and the height
// under a point.
#include "OceanGrid.h"
#include "OceanSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

namespace og = ocean_grid;

// Checks the strip twice: index by index against the row layout, then as triangles, so that every
// half cell is found exactly once and all of them turn the same way.
TEST(OceanGrid, StripCoversEveryCellOnceWithOneWinding) {
    // Eight spare entries behind the strip act as guards. Real indices end at 4224, so 0xFFFF
    // cannot be mistaken for one.
    std::vector<uint16_t> strip(og::kIndexCount + 8, 0xFFFF);
    og::WriteStrip(strip.data());
    // 64 rows of 2 x 65 = 130 indices and 63 joins of 2: 8320 + 126 = 8446.
    ASSERT_EQ(og::kIndexCount, 8446);
    ASSERT_EQ(og::kIndexBytes, 16892u);
    EXPECT_EQ(strip[og::kIndexCount], 0xFFFF);  // nothing written past the strip

    // Rows of pairs and the joins after each row but the last.
    for (int r = 0; r < 64; ++r) {
        // A row and its join take 132 indices, so row 1 starts at 132 with the vertices 65 and
        // 130. The even length also starts each row on an even triangle, which keeps the winding
        // the same.
        const int start = r * (2 * 65 + 2);
        for (int c = 0; c < 65; ++c) {
            ASSERT_EQ(strip[start + 2 * c], 65 * r + c);
            ASSERT_EQ(strip[start + 2 * c + 1], 65 * r + c + 65);
        }
        // The join repeats the row's last vertex and the next row's first. After row 0 the strip
        // reads 64, 129, 129, 65, 65, 130, which gives four triangles without area between the
        // rows.
        if (r < 63) {
            EXPECT_EQ(strip[start + 130], 65 * r + 64 + 65);
            EXPECT_EQ(strip[start + 131], 65 * r + 65);
        }
    }

    // Strip triangle i is (i, i+1, i+2), every other one reversed.
    std::set<std::pair<int, int>> cellHalves;
    int degenerate = 0, clockwise = 0, counter = 0;
    for (int i = 0; i < og::kPrimitiveCount; ++i) {
        int a = strip[i], b = strip[i + 1], c = strip[i + 2];
        // A strip reverses every second triangle, so two corners are swapped back before the
        // windings are compared.
        if (i % 2) std::swap(b, c);
        if (a == b || b == c || a == c) {
            ++degenerate;
            continue;
        }
        // A vertex index is 65 x row + column, so the remainder gives the column and the quotient
        // the row.
        const int ax = a % 65, az = a / 65, bx = b % 65, bz = b / 65, cx = c % 65, cz = c / 65;
        // Twice the signed area of the triangle. Its sign tells the winding.
        const int area = (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
        (area > 0 ? counter : clockwise)++;
        // The cell is named by its lowest row and column. Cell 65 is row 1, column 1, and its
        // lower-left vertex is 65 + 1 = 66.
        const int cell = std::min({az, bz, cz}) * 64 + std::min({ax, bx, cx});
        // The two halves of a cell: the one holding the cell's lower-left corner and the other.
        const bool lowerLeft = (a == cell / 64 * 65 + cell % 64) ||
                               (b == cell / 64 * 65 + cell % 64) ||
                               (c == cell / 64 * 65 + cell % 64);
        // The insertion fails if this half of the cell was already covered.
        EXPECT_TRUE(cellHalves.insert({cell, lowerLeft}).second) << "triangle " << i;
    }
    EXPECT_EQ(degenerate, 63 * 4);
    // 8444 triangles less the 252 in the joins leave 8192. As none came twice, that number means
    // no half is missing.
    EXPECT_EQ(cellHalves.size(), 64u * 64u * 2u);
    EXPECT_TRUE(clockwise == 0 || counter == 0) << clockwise << " / " << counter;
}

TEST(OceanGrid, VerticesFollowTheFieldAndRepeatAcrossTheSeam) {
    OceanSpectrum spectrum;
    spectrum.Update(3.5f);
    std::vector<og::Vertex> grid(og::kVertexCount);
    og::WriteVertices(spectrum, grid.data());
    EXPECT_EQ(og::kVertexBytes, 135200u);

    // Takes the column first, although the grid is stored row by row.
    auto at = [&](int c, int r) -> const og::Vertex& { return grid[size_t(65 * r + c)]; };
    const og::Vertex& v = at(10, 20);
    // Positions are in tiles, not world units: the column's regular place, 10/64, plus the
    // sideways displacement.
    EXPECT_EQ(v.x, spectrum.GetDisplacementX(10, 20) + 10 / 64.0f);
    EXPECT_EQ(v.y, spectrum.GetHeight(10, 20));
    EXPECT_EQ(v.z, spectrum.GetDisplacementZ(10, 20) + 20 / 64.0f);
    EXPECT_EQ(v.nx, spectrum.GetSlopeX(10, 20));
    // The normal is stored without being normalised: slopes in x and z against a constant 64
    // upwards. A reader has to normalise it.
    EXPECT_EQ(v.ny, 64.0f);
    EXPECT_EQ(v.nz, spectrum.GetSlopeZ(10, 20));
    EXPECT_EQ(v.u, 10 / 64.0f);
    // The texture's v runs against the rows: row 0 has 1, row 20 has 0.6875 and row 64 has 0.
    EXPECT_EQ(v.v, 1 - 20 / 64.0f);

    // Row and column 64 repeat row and column 0 one tile further on, so tiles meet exactly.
    for (int i = 0; i < 65; ++i) {
        // Values taken from the same field sample must be equal to the bit, or cracks would open
        // between tiles. The coordinate across the seam has a whole tile added in floating point,
        // so that one gets a tolerance.
        const og::Vertex &lastRow = at(i, 64), &firstRow = at(i, 0);
        EXPECT_EQ(lastRow.y, firstRow.y);
        EXPECT_EQ(lastRow.x, firstRow.x);
        EXPECT_NEAR(lastRow.z, firstRow.z + 1.0f, 1e-6f);
        EXPECT_EQ(lastRow.nx, firstRow.nx);
        EXPECT_EQ(lastRow.nz, firstRow.nz);
        const og::Vertex &lastColumn = at(64, i), &firstColumn = at(0, i);
        EXPECT_EQ(lastColumn.y, firstColumn.y);
        EXPECT_EQ(lastColumn.z, firstColumn.z);
        EXPECT_NEAR(lastColumn.x, firstColumn.x + 1.0f, 1e-6f);
    }
    EXPECT_EQ(at(64, 64).v, 0.0f);
    EXPECT_EQ(at(64, 64).u, 1.0f);
}

TEST(OceanGrid, BumpTexelsAreTheSignedNormals) {
    OceanSpectrum spectrum;
    spectrum.Update(1.0f);
    // Twelve bytes more than a row needs, so a writer that ignores the pitch puts its later rows
    // in the wrong place.
    const int pitch = 64 * 4 + 12;
    std::vector<uint8_t> bits(size_t(pitch) * 64, 0xAB);
    og::WriteBumpTexels(spectrum, bits.data(), pitch);
    for (int r : {0, 17, 63}) {
        for (int c : {0, 40, 63}) {
            const uint8_t* t = &bits[size_t(r) * pitch + size_t(c) * 4];
            const double sx = spectrum.GetSlopeX(c, r), sz = spectrum.GetSlopeZ(c, r);
            // The same unnormalised normal as in the vertices, with 64 upwards. Here it is divided
            // by its length before it is packed into bytes.
            const double length = std::sqrt(sx * sx + 64.0 * 64.0 + sz * sz);
            // Truncation can fall on either side of a whole number when float and double differ
            // slightly, hence the tolerance of 1.
            EXPECT_NEAR(int8_t(t[0]), std::trunc(sx / length * 127.5), 1) << r << "," << c;
            EXPECT_NEAR(int8_t(t[1]), std::trunc(64 / length * 127.5), 1) << r << "," << c;
            EXPECT_NEAR(int8_t(t[2]), std::trunc(sz / length * 127.5), 1) << r << "," << c;
            EXPECT_EQ(t[3], 0);
        }
        // The padding behind each tested row must keep its fill value.
        for (int pad = 256; pad < pitch; ++pad) EXPECT_EQ(bits[size_t(r) * pitch + pad], 0xAB);
    }
    // A flat sea points every normal straight up: V = 127 (0.99... x 127.5, truncated).
    OceanSpectrum calm;
    // Wave height 0 makes every slope 0, so the normal has no sideways part.
    calm.Generate(4357, 1.5707964f, 16.0f, 0.0f, 2.0f, 0.015f, 0.00005f);
    calm.Update(1.0f);
    og::WriteBumpTexels(calm, bits.data(), pitch);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 127);
    EXPECT_EQ(bits[2], 0);
}

// Height of the undisplaced grid at (x, z) in 0..1, interpolated inside the cell's triangle
// the strip draws (the diagonal runs from (c + 1, r) to (c, r + 1)).
double GridHeight(const OceanSpectrum& s, double x, double z) {
    // Expects x and z below 1. At 0.9998 the cell is 63 and its far corners are asked for at index
    // 64.
    const int c = int(std::floor(x * 64)), r = int(std::floor(z * 64));
    const double a = x * 64 - c, b = z * 64 - r;
    const double h00 = s.GetHeight(c, r), h10 = s.GetHeight(c + 1, r), h01 = s.GetHeight(c, r + 1),
                 h11 = s.GetHeight(c + 1, r + 1);
    // The nearer triangle holds the points with a + b up to 1 and is measured from corner (c, r),
    // the other from the opposite corner. On the diagonal both give a * h10 + b * h01, so the
    // surface has no step there.
    if (a + b <= 1) return h00 + a * (h10 - h00) + b * (h01 - h00);
    return h11 + (1 - a) * (h01 - h11) + (1 - b) * (h10 - h11);
}

TEST(OceanGrid, HeightAtInterpolatesTheDrawnTriangles) {
    OceanSpectrum spectrum;
    // No choppiness: the grid stays regular, so the triangle under a point is known.
    spectrum.Generate(4357, 0.6f, 16.0f, 256.0f, 2.0f, 0.0f, 0.00005f);
    spectrum.Update(2.0f);

    D3DXMATRIX scale, tilt, move, world;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    D3DXMatrixRotationZ(&tilt, 0.2f);
    D3DXMatrixTranslation(&move, 100, 50, -30);
    struct Case {
        const char* name;
        D3DXMATRIX world;
    };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // D3DX matrices apply from left to right: scaling or tilting comes first, then the move.
    const Case cases[] = {
        {"identity", identity}, {"scaled and moved", scale * move}, {"tilted", tilt * move}};
    // Points of both signs, one close to the far edge and one at the origin, so that wrapping and
    // the first and last cells are covered.
    const D3DXVECTOR3 locals[] = {{10.3f, 0, 20.7f},   {300.0f, 0, 1.2f}, {511.9f, 0, 511.9f},
                                  {-200.5f, 0, 77.0f}, {-3.0f, 0, -500.0f}, {0.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const D3DXVECTOR3& local : locals) {
            SCOPED_TRACE(local.x);
            D3DXVECTOR3 position, out(-7, -7, -7), normal;
            // The query gets a world position and has to find its way back to this local point
            // through the inverse of the matrix.
            D3DXVec3TransformCoord(&position, &local, &c.world);
            ASSERT_TRUE(og::HeightAt(spectrum, c.world, position, &out, &normal));
            // A negative coordinate is moved on by one tile before scaling to 0..1: -200.5 becomes
            // 311.5, or about 0.608.
            const double x = (local.x < 0 ? local.x + 512 : local.x) / 512;
            const double z = (local.z < 0 ? local.z + 512 : local.z) / 512;
            // Field heights are multiplied by 8 in local space, and only then does the world
            // matrix apply.
            const D3DXVECTOR3 surface(local.x, float(8 * GridHeight(spectrum, x, z)), local.z);
            D3DXVECTOR3 expected;
            D3DXVec3TransformCoord(&expected, &surface, &c.world);
            // The tolerance grows with the height: at y = 50 it is about 0.1.
            EXPECT_NEAR(out.y, expected.y, 2e-3 * (1 + std::fabs(expected.y)));
            EXPECT_EQ(out.x, -7);  // only y is written
            EXPECT_EQ(out.z, -7);
            // The normal must have length 1 even under the world matrix that scales by 2.
            EXPECT_NEAR(D3DXVec3Length(&normal), 1.0f, 1e-5f);
            EXPECT_GT(normal.y, 0.5f);
        }
    }
}

TEST(OceanGrid, HeightAtAcceptsTheTwoByTwoTilesOnly) {
    OceanSpectrum spectrum;
    spectrum.Update(0.5f);
    D3DXMATRIX identity, flat;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixScaling(&flat, 1, 0, 1);  // cannot be inverted
    struct Case {
        D3DXVECTOR3 position;
        const D3DXMATRIX* world;
        bool accepted;
    };
    // The limit of 512 itself is accepted and 512.01 is not. The point's own height does not
    // matter. NaN compares false with everything, so it has to be refused by a test it cannot slip
    // through.
    const Case cases[] = {
        {{512.0f, 0, 0}, &identity, true},      {{512.01f, 0, 0}, &identity, false},
        {{-512.0f, 0, 3}, &identity, true},     {{0, 0, -512.01f}, &identity, false},
        {{0, 9999.0f, 0}, &identity, true},     {{NAN, 0, 0}, &identity, false},
        {{1, 0, 1}, &flat, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.x);
        SCOPED_TRACE(c.position.z);
        // Refused queries must leave these values standing, so a caller may preset a fallback.
        D3DXVECTOR3 out(-7, -7, -7), normal(-7, -7, -7);
        EXPECT_EQ(og::HeightAt(spectrum, *c.world, c.position, &out, &normal), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(out.y, -7);
            EXPECT_EQ(normal.y, -7);
        }
    }
    // A negative coordinate reads the tile repeated half a grid further on.
    D3DXVECTOR3 a, b, n;
    // -100 + 512 = 412, so both points fall on the same place of the repeated tile.
    ASSERT_TRUE(og::HeightAt(spectrum, identity, {-100.0f, 0, 40.0f}, &a, &n));
    ASSERT_TRUE(og::HeightAt(spectrum, identity, {412.0f, 0, 40.0f}, &b, &n));
    EXPECT_FLOAT_EQ(a.y, b.y);
}

TEST(OceanGrid, CellTriangleHitsOnlyInsideIt) {
    OceanSpectrum spectrum;
    // Without displacement vertices (3, 4), (4, 4), (3, 5) sit at x 3/64..4/64, z 4/64..5/64.
    spectrum.Generate(4357, 1.5707964f, 16.0f, 256.0f, 2.0f, 0.0f, 0.00005f);
    spectrum.Update(1.5f);
    D3DXVECTOR3 hit;
    // The point lies 0.2 of a cell from corner (3, 4) in both directions. 0.2 + 0.2 is below 1, so
    // it is on this side of the diagonal.
    EXPECT_TRUE(og::IntersectCellTriangle(spectrum, 3, 4, 4, 4, 3, 5, 3.2f / 64, 4.2f / 64, &hit));
    EXPECT_FLOAT_EQ(hit.x, 3.2f / 64);
    EXPECT_FLOAT_EQ(hit.z, 4.2f / 64);
    EXPECT_NEAR(hit.y, GridHeight(spectrum, 3.2 / 64, 4.2 / 64), 1e-4);
    // Across the diagonal, and outside the cell.
    EXPECT_FALSE(og::IntersectCellTriangle(spectrum, 3, 4, 4, 4, 3, 5, 3.8f / 64, 4.8f / 64, &hit));
    // The point before has 0.8 + 0.8 = 1.6 and belongs to the cell's other triangle. This one is
    // 0.1 of a cell left of the corner.
    EXPECT_FALSE(og::IntersectCellTriangle(spectrum, 3, 4, 4, 4, 3, 5, 2.9f / 64, 4.2f / 64, &hit));
    // Either winding of the same triangle.
    EXPECT_TRUE(og::IntersectCellTriangle(spectrum, 3, 4, 3, 5, 4, 4, 3.2f / 64, 4.2f / 64, &hit));
}

}  // namespace
