// The ocean demo project as the build makes it, run headless at 256 x 256 in this process and
// by the player: the waves move from frame to frame, and the water's shade, the sky it
// reflects, changes across the grid.
#include "DemoRun.h"
#include "OceanScene.h"

#include <cmath>

namespace {

using namespace demorun;
using namespace oceanscene;

// Luminance statistics of the water below the horizon (the lower half of the frame).
struct Shade {
    double mean = 0, deviation = 0;
};
Shade Water(const Frame& f) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = f.height * 5 / 8; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const double l = Luminance(f, x, y);
            sum += l;
            squares += l * l;
            ++n;
        }
    Shade s;
    s.mean = sum / n;
    s.deviation = std::sqrt(std::max(0.0, squares / n - s.mean * s.mean));
    return s;
}

bool DeviceHasCubes() {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DCAPS8 caps = {};
    const bool cubes = d3d && SUCCEEDED(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps)) &&
                       (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP);
    if (d3d) d3d->Release();
    return cubes;
}

TEST(OceanDemoTest, TheWavesMoveAndThePlayerDrawsTheSame) {
    if (!HaveDemo("ocean")) GTEST_SKIP() << "the ocean demo project is not built";
    Installation install("ocean");
    // Frames 1 and 13: half a second of wave time apart.
    const DemoFrame first = RunHere(install, 1), later = RunHere(install, 13);
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(later.ok);
    EXPECT_GT(MaxDifference(first.frame, later.frame), 30);
    // The sky above the horizon is the cleared background.
    EXPECT_LT(Luminance(later.frame, kSize / 2, 8), 10);

    Frame shot;
    std::string output;
    ASSERT_TRUE(RunPlayer(install, 13, &shot, &output)) << output;
    EXPECT_LE(MaxDifference(shot, later.frame), 2);
}

TEST(OceanDemoTest, TheWaterReflectsTheSky) {
    if (!HaveDemo("ocean")) GTEST_SKIP() << "the ocean demo project is not built";
    if (!DeviceHasCubes()) GTEST_SKIP() << "the device has no cube textures to reflect";
    Installation install("ocean");
    const DemoFrame run = RunHere(install, 13);
    ASSERT_TRUE(run.ok);
    const Shade water = Water(run.frame);
    EXPECT_GT(water.deviation, 8.0) << "the shade changes across the grid";
    EXPECT_GT(water.mean, 40.0) << "the sky shows in the water";
    EXPECT_LT(water.mean, 250.0);
}

}  // namespace
