// The shader demo project as the build makes it, run headless at 256 x 256 in this process and by
// the player: the membrane sphere shades red at its rim to blue at its middle, the grey sphere
// wears a yellow halo, and a device without vertex programs draws the same frame.
#include "DemoRun.h"
#include "ShaderScene.h"

#include <cstdlib>
#include <string>

namespace {

using namespace demorun;
using namespace shaderscene;

struct Rgb {
    int r, g, b;
};

Rgb At(const Frame& f, int x, int y) {
    const uint32_t p = f.pixels[(size_t)y * f.width + x];
    return {(int)((p >> 16) & 0xFF), (int)((p >> 8) & 0xFF), (int)(p & 0xFF)};
}

Rgb Sample(const DemoFrame& run, const Frame& frame, const D3DXVECTOR3& world) {
    const D3DXVECTOR2 s = Screen(run, world);
    return At(frame, (int)s.x, (int)s.y);
}

// The pictures the scene must make, checked at points projected with the run's camera.
void ExpectScene(const DemoFrame& run, const Frame& frame) {
    ASSERT_EQ(frame.width, kSize);
    ASSERT_EQ(frame.height, kSize);
    // Membrane: blue where it faces the camera, red near its rim.
    const D3DXVECTOR3 toEye = D3DXVECTOR3(0, 0, kEyeZ) - kMembraneAt;
    D3DXVECTOR3 facing;
    D3DXVec3Normalize(&facing, &toEye);
    const Rgb middle = Sample(run, frame, kMembraneAt + facing * kRadius);
    EXPECT_GT(middle.b, 180) << middle.r << " " << middle.g << " " << middle.b;
    EXPECT_LT(middle.r, 90);
    const Rgb rim = Sample(run, frame, kMembraneAt + D3DXVECTOR3(-0.97f * kRadius, 0.0f, 0.0f));
    EXPECT_GT(rim.r, 150) << rim.r << " " << rim.g << " " << rim.b;
    EXPECT_LT(rim.b, 130);
    EXPECT_GT(rim.r, rim.b + 40);
    // The grey sphere stays grey where the halo faces the camera.
    const Rgb grey = Sample(run, frame, kHaloAt + D3DXVECTOR3(0.0f, 0.0f, -kRadius));
    EXPECT_GT(grey.r, 40);
    EXPECT_LE(std::abs(grey.r - grey.b), 25) << grey.r << " " << grey.g << " " << grey.b;
    // Yellow just outside it, within the shell.
    const Rgb ring = Sample(run, frame, kHaloAt + D3DXVECTOR3(kRadius + 0.5f * kHaloDistance, 0.0f, 0.0f));
    EXPECT_GT(ring.r, 80) << ring.r << " " << ring.g << " " << ring.b;
    EXPECT_GT(ring.g, ring.r * 6 / 10);
    EXPECT_LT(ring.b, ring.r / 3);
    // Nothing beyond the shell, nor in the corners.
    const Rgb outside = Sample(run, frame, kHaloAt + D3DXVECTOR3(kRadius + 2.0f * kHaloDistance, 0.0f, 0.0f));
    EXPECT_LT(outside.r + outside.g + outside.b, 30);
    const Rgb corner = At(frame, 2, 2);
    EXPECT_LT(corner.r + corner.g + corner.b, 30);
}

TEST(ShaderDemoTest, FrameShowsTheMembraneAndTheHalo) {
    if (!HaveDemo("shaders")) GTEST_SKIP() << "the shader demo project is not built";
    Installation install("shaders");
    const DemoFrame run = RunHere(install, 3);
    ASSERT_TRUE(run.ok);
    ExpectScene(run, run.frame);
}

TEST(ShaderDemoTest, PlayerDrawsTheSameFrame) {
    if (!HaveDemo("shaders")) GTEST_SKIP() << "the shader demo project is not built";
    Installation install("shaders");
    const DemoFrame run = RunHere(install, 3);
    ASSERT_TRUE(run.ok);
    Frame frame;
    std::string output;
    ASSERT_TRUE(RunPlayer(install, 3, &frame, &output)) << output;
    ExpectScene(run, frame);
    EXPECT_LE(MaxDifference(frame, run.frame), 2);
}

// Without vertex programs in the caps the effects run their programs in software processing:
// the frame is the same.
TEST(ShaderDemoTest, DeviceWithoutVertexProgramsDrawsTheSameFrame) {
    if (!HaveDemo("shaders")) GTEST_SKIP() << "the shader demo project is not built";
    Installation install("shaders");
    const DemoFrame reference = RunHere(install, 3);
    ASSERT_TRUE(reference.ok);
    d3dt::CapabilityProfile software;
    software.vertexShaderVersion = 0;
    const DemoFrame run = RunHere(install, 3, software);
    ASSERT_TRUE(run.ok);
    ExpectScene(run, run.frame);
    EXPECT_LE(MaxDifference(run.frame, reference.frame), 2);
}

}  // namespace
