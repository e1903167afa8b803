// The filter demo project as the build makes it, run headless at 256 x 256 in this process and
// by the player: every filter visibly changes the picture the plain quad shows.
#include "DemoRun.h"
#include "FilterScene.h"

#include <vector>

namespace {

using namespace demorun;
using namespace filterscene;

// Luminance of every pixel along picture row `row` from texel column `from` to `to` as one
// quad shows it.
std::vector<int> Scan(const DemoFrame& run, const Frame& frame, const char* name, int from, int to,
                      int row) {
    const Cell* cell = nullptr;
    for (const Cell& c : kCells)
        if (std::string(c.name) == name) cell = &c;
    auto at = [&](float tx) {
        const float u = tx / kPictureSize, v = (row + 0.5f) / kPictureSize;
        return Screen(run, D3DXVECTOR3(cell->x + (u - 0.5f) * kQuadSize, cell->y + (0.5f - v) * kQuadSize, 0.0f));
    };
    const D3DXVECTOR2 a = at((float)from), b = at(to + 1.0f);
    std::vector<int> out;
    for (int x = (int)a.x; x <= (int)b.x; ++x) out.push_back(Luminance(frame, x, (int)a.y));
    return out;
}

// Pixels that are not black.
int Lit(const std::vector<int>& scan) {
    return (int)std::count_if(scan.begin(), scan.end(), [](int v) { return v > 10; });
}
int Max(const std::vector<int>& scan) { return *std::max_element(scan.begin(), scan.end()); }
int Min(const std::vector<int>& scan) { return *std::min_element(scan.begin(), scan.end()); }

// Across the picture's left outline (texel column 12) on row 20, and across its grey disc on
// row 44.
void ExpectFilters(const DemoFrame& run, const Frame& frame) {
    ASSERT_EQ(frame.width, kSize);
    const auto original = Scan(run, frame, "Original", 4, 24, 20);
    ASSERT_GT(Max(original), 200) << "the outline";
    ASSERT_LE(Lit(original), 3);
    const auto originalDisc = Scan(run, frame, "Original", 39, 49, 44);
    ASSERT_LT(Max(originalDisc), 150) << "the grey disc";

    const auto blur = Scan(run, frame, "Blur", 4, 24, 20);

    EXPECT_GT(Lit(blur), Lit(original) + 2) << "blurred edges are wider";
    EXPECT_LT(Max(blur), 200);

    // White where the picture is flat, dark along its lines.
    const auto edges = Scan(run, frame, "Edge Detect", 4, 24, 20);
    EXPECT_GT(Max(edges), 200);
    EXPECT_LT(Min(edges), 60);
    EXPECT_GT(std::count_if(edges.begin(), edges.end(), [](int v) { return v > 200; }),
              (long)edges.size() - 6);

    // Sharpening overshoots at the disc's edge, brighter than the disc.
    EXPECT_GT(Max(Scan(run, frame, "Sharpen", 39, 49, 44)), Max(originalDisc) + 20);

    // Zoomed copies streak the outline across the black around it.
    EXPECT_GT(Lit(Scan(run, frame, "Radial Blur", 4, 24, 20)), Lit(original) + 2);
}

TEST(FilterDemoTest, EachFilterChangesThePicture) {
    if (!HaveDemo("filters")) GTEST_SKIP() << "the filter demo project is not built";
    Installation install("filters");
    const DemoFrame run = RunHere(install, 2);
    ASSERT_TRUE(run.ok);
    ExpectFilters(run, run.frame);

    Frame shot;
    std::string output;
    ASSERT_TRUE(RunPlayer(install, 2, &shot, &output)) << output;
    ExpectFilters(run, shot);
    EXPECT_LE(MaxDifference(shot, run.frame), 2);
}

}  // namespace
