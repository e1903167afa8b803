// The water demo project as the build makes it, run by the player headless at 256 x 256 for
// 60 frames: the rain keeps the water moving, still water stays even, and the bump-reflect
// quad shows the cube face its constants select.
#include "DeviceTestSession.h"
#include "PlayerRun.h"

#include "../../examples/water/water_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Must agree with the 256x256 that Run passes to the player. The tests assert the frame's width
// against it before they index pixels by area.
constexpr int kSize = 256;

using tessark::test::Execute;
using tessark::test::Outcome;
using tessark::test::Quote;
using tessark::test::ReadPng;

// The screen rectangle a mesh of the demo covers, less a margin of 4 pixels.
struct Area {
    // Half-open: x1 and y1 are the first column and row past the area, as the pixel loops read
    // them.
    int x0, y0, x1, y1;
};
// World x 0 lands on column 128, and the rectangle is centred on row 128. It reaches kScale world
// units from its centre each way, scaled by kViewWidth across and kView down. The halves are cut
// to whole pixels before the margin pulls each side in by 4, so blended edge pixels stay out of
// the measurements.
Area AreaAt(float worldX) {
    using namespace waterdemo;
    const int cx = (int)std::lround((worldX / kViewWidth + 0.5f) * kSize);
    const int halfX = (int)(kScale / kViewWidth * kSize), halfY = (int)(kScale / kView * kSize);
    return {cx - halfX + 4, kSize / 2 - halfY + 4, cx + halfX - 4, kSize / 2 + halfY - 4};
}

// The weights add up to 1, so the result runs from 0 for black to 255 for white; the top byte is
// ignored.
double Luminance(uint32_t p) {
    return 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
}

// Standard deviation of the luminance in one pass, from the sum and the sum of squares. With half
// the pixels at 100 and half at 120 the mean is 110 and the mean square 12200, so the variance is
// 100 and the result 10. The area must lie inside the frame and hold at least one pixel, since n
// is a divisor.
double Deviation(const tessark::platform::Frame& f, const Area& a) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) {
            const double l = Luminance(f.pixels[(size_t)y * f.width + x]);
            sum += l;
            squares += l * l;
            ++n;
        }
    const double mean = sum / n;
    // On an even area rounding can take the difference slightly below zero, and the root of that
    // would be NaN.
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

class WaterDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves dir_ empty, and TearDown still runs with that empty path.
        if (!devicetest::Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
        // The process id keeps test processes running side by side out of each other's folders.
        dir_ = fs::path(WATER_TEST_TMP_DIR) / ("water-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // Child processes inherit this, so what they look up under the user's configuration folder
        // comes from the test's own.
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override {
        // With an error code remove_all does not throw on a file system error, so a leftover file
        // cannot fail a test.
        std::error_code error;
        fs::remove_all(dir_, error);
    }
    // The last of 60 frames of `project`.
    tessark::platform::Frame Run(const fs::path& project) {
        const fs::path bin = fs::path(WATER_INSTALL_DIR) / "bin";
        const fs::path shot = dir_ / (project.stem().string() + ".png");
        Outcome run = Execute(Quote(bin / "tessark-player") + " " + Quote(project) + " --install-dir " +
                              Quote(WATER_INSTALL_DIR) + " --headless --frames 60 --size 256x256 --screenshot " +
                              Quote(shot));
        // These are EXPECTs because an ASSERT cannot return from a function with a result. After a
        // failed run the callers still get a frame, so they must check its size before reading
        // pixels.
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("project: loaded (0)"), std::string::npos) << run.output;
        tessark::platform::Frame frame;
        EXPECT_TRUE(ReadPng(shot, &frame));
        return frame;
    }

    fs::path dir_;
};

TEST_F(WaterDemoTest, RainMovesTheWater) {
    const tessark::platform::Frame f = Run(fs::path(WATER_INSTALL_DIR) / "water" / "water.tsk");
    ASSERT_EQ(f.width, kSize);
    ASSERT_EQ(f.height, kSize);
    EXPECT_GE(Deviation(f, AreaAt(waterdemo::kWaterX)), 10.0);
}

TEST_F(WaterDemoTest, BumpReflectQuadShowsTheFaceItsConstantsSelect) {
    const tessark::platform::Frame f = Run(fs::path(WATER_INSTALL_DIR) / "water" / "water.tsk");
    ASSERT_EQ(f.width, kSize);
    // A flat bump map under this camera reflects +Y everywhere on the quad.
    const Area quad = AreaAt(waterdemo::kBumpX);
    // Direct3D orders cube faces +X, -X, +Y, -Y, +Z, -Z, so index 2 is +Y.
    const uint32_t up = waterdemo::kFaceColours[2];
    int off = 0;
    for (int y = quad.y0; y < quad.y1; ++y)
        for (int x = quad.x0; x < quad.x1; ++x) {
            const uint32_t p = f.pixels[(size_t)y * f.width + x];
            for (int shift : {0, 8, 16})
                if (std::abs((int)((p >> shift) & 0xFF) - (int)((up >> shift) & 0xFF)) > 8) {
                    ++off;
                    // A pixel that differs in several channels counts once.
                    break;
                }
        }
    EXPECT_EQ(off, 0);
}

TEST_F(WaterDemoTest, WithoutRainTheWaterStaysEven) {
    const fs::path project = dir_ / "still";
    fs::create_directories(project);
    // The maker must finish before the packer, which names still.cgr as its start group. Each
    // status is asserted, so a failed step ends the test with that tool's output.
    const Outcome make = Execute(Quote(WATER_MAKER) + " --install-dir " + Quote(WATER_INSTALL_DIR) + " --out " +
                                 Quote(project / "still.cgr") + " --no-emitter");
    ASSERT_EQ(make.status, 0) << make.output;
    const Outcome pack =
        Execute(Quote(fs::path(WATER_INSTALL_DIR) / "bin" / "tessark-pack") + " --install-dir " +
                Quote(WATER_INSTALL_DIR) + " --out " + Quote(project / "still.tsk") +
                " --start-group still.cgr --engine-version 100005");
    ASSERT_EQ(pack.status, 0) << pack.output;
    const tessark::platform::Frame f = Run(project / "still.tsk");
    ASSERT_EQ(f.width, kSize);
    // Well under the 10 that the rain test demands, so no one picture could meet both limits.
    EXPECT_LE(Deviation(f, AreaAt(waterdemo::kWaterX)), 2.0);
}

}  // namespace
