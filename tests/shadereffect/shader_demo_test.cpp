// The shader demo project as the build makes it, run headless at 256 x 256 in this process and by
// the player: the membrane sphere shades red at its rim to blue at its middle, the grey sphere
// wears a yellow halo, and a device without vertex programs draws the same frame.
#include "PlayerRun.h"
#include "ShaderScene.h"

#include <EngineControl.h>
#include <EngineInterface.h>
#include <platform_hooks.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <d3d8_test.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
namespace d3dt = tessark::d3d8test;
using tessark::platform::Frame;
using tessark::test::Execute;
using tessark::test::Outcome;
using tessark::test::Quote;
using tessark::test::ReadPng;
using namespace shaderscene;

namespace {

constexpr int kSize = 256;

struct Rgb {
    int r, g, b;
};

Rgb At(const Frame& f, int x, int y) {
    const uint32_t p = f.pixels[(size_t)y * f.width + x];
    return {(int)((p >> 16) & 0xFF), (int)((p >> 8) & 0xFF), (int)(p & 0xFF)};
}

// A temporary installation holding the build's plug-ins and its shader demo project.
class Installation {
public:
    Installation() {
        const fs::path install = TESSARK_TEST_INSTALL_DIR;
        const fs::path base = fs::path(SHADER_TEST_BUILD_DIR) / "tests" / "device-tmp";
        fs::create_directories(base);
        std::string pattern = (base / "shaders-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary installation");
        root_ = pattern;
        fs::create_directories(root_ / "channels");
        fs::create_directories(root_ / "3rd");
        fs::create_directories(root_ / "demo");
        for (const auto& entry : fs::directory_iterator(install / "channels")) {
            std::error_code error;
            fs::create_hard_link(entry.path(), root_ / "channels" / entry.path().filename(), error);
            if (error) fs::copy_file(entry.path(), root_ / "channels" / entry.path().filename(), error);
        }
        for (const char* name : {"shaders.cgr", "shaders.tsk"})
            fs::copy_file(install / "demo" / name, root_ / "demo" / name);
    }
    ~Installation() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    const fs::path& Root() const { return root_; }
    fs::path Project() const { return root_ / "demo" / "shaders.tsk"; }

private:
    fs::path root_;
};

// The project run in this process for a few frames; the last presented frame and the camera.
struct DemoRun {
    Frame frame;
    D3DXMATRIX view, projection;
    bool ok = false;
};

DemoRun RunHere(const Installation& install, const d3dt::CapabilityProfile& profile) {
    DemoRun run;
    d3dt::ResetTestState();
    d3dt::SetCapabilityProfile(profile);
    tessark::platform::UseMemoryRegistry();
    HWND window = tessark::platform::CreatePlatformWindow("Tessark", kSize, kSize);
    tessark::platform::SetPlatformActiveWindow(window);
    EngineControl* control = GetEngineControlInstance();
    std::string project = install.Project().string();
    control->SetCommandLine(project.data());
    control->SetInstallDir(install.Root().c_str());
    control->SetTessarkRegKey("Software\\Tessark\\ShaderDemoTest");
    char className[] = "Tessark";
    if (control->InitEngine(nullptr, className, window) && control->LoadProject() == 0) {
        for (int i = 0; i < 3; ++i) control->EngineLoop();
        auto* dg = static_cast<Kox_DX8_DirectGraphicsChannel*>(
            control->GetEngineInterface()->GetUniqueChannel(KOX_DX8_DIRECTGRAPHICS_GUID, nullptr));
        if (dg) {
            run.view = dg->GetCameraMatrix();
            run.projection = dg->GetProjectionMatrix();
        }
        run.ok = dg && tessark::platform::GetLastPresentedFrame(window, &run.frame);
    }
    delete control;
    tessark::platform::DestroyPlatformWindow(window);
    d3dt::ResetTestState();
    return run;
}

// Where a world point lands in the frame.
D3DXVECTOR2 Screen(const DemoRun& run, const D3DXVECTOR3& world) {
    const D3DXMATRIX clip = run.view * run.projection;
    D3DXVECTOR4 c;
    D3DXVec3Transform(&c, &world, &clip);
    return D3DXVECTOR2((c.x / c.w + 1.0f) * 0.5f * kSize, (1.0f - c.y / c.w) * 0.5f * kSize);
}

Rgb Sample(const DemoRun& run, const Frame& frame, const D3DXVECTOR3& world) {
    const D3DXVECTOR2 s = Screen(run, world);
    return At(frame, (int)s.x, (int)s.y);
}

// The pictures the scene must make, checked at points projected with the run's camera.
void ExpectScene(const DemoRun& run, const Frame& frame) {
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

int MaxDifference(const Frame& a, const Frame& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs((int)((a.pixels[i] >> shift) & 0xFF) - (int)((b.pixels[i] >> shift) & 0xFF));
            worst = std::max(worst, d);
        }
    return worst;
}

bool HaveDemo() {
    const fs::path install = TESSARK_TEST_INSTALL_DIR;
    return fs::exists(install / "demo" / "shaders.tsk") && fs::exists(install / "channels" / "Directory.so");
}

TEST(ShaderDemoTest, FrameShowsTheMembraneAndTheHalo) {
    if (!HaveDemo()) GTEST_SKIP() << "the shader demo project is not built";
    Installation install;
    const DemoRun run = RunHere(install, d3dt::CapabilityProfile());
    ASSERT_TRUE(run.ok);
    ExpectScene(run, run.frame);
}

TEST(ShaderDemoTest, PlayerDrawsTheSameFrame) {
    if (!HaveDemo()) GTEST_SKIP() << "the shader demo project is not built";
    Installation install;
    const DemoRun run = RunHere(install, d3dt::CapabilityProfile());
    ASSERT_TRUE(run.ok);
    const fs::path shot = install.Root() / "shot.png";
    setenv("XDG_CONFIG_HOME", (install.Root() / "config").c_str(), 1);
    const fs::path bin = fs::path(TESSARK_TEST_INSTALL_DIR) / "bin";
    const Outcome player = Execute(Quote(bin / "tessark-player") + " " + Quote(install.Project()) +
                                   " --install-dir " + Quote(install.Root()) +
                                   " --headless --frames 3 --size 256x256 --screenshot " + Quote(shot));
    ASSERT_EQ(player.status, 0) << player.output;
    Frame frame;
    ASSERT_TRUE(ReadPng(shot, &frame));
    ExpectScene(run, frame);
    EXPECT_LE(MaxDifference(frame, run.frame), 2);
}

// Without vertex programs in the caps the effects run their programs in software processing:
// the frame is the same.
TEST(ShaderDemoTest, DeviceWithoutVertexProgramsDrawsTheSameFrame) {
    if (!HaveDemo()) GTEST_SKIP() << "the shader demo project is not built";
    Installation install;
    const DemoRun reference = RunHere(install, d3dt::CapabilityProfile());
    ASSERT_TRUE(reference.ok);
    d3dt::CapabilityProfile software;
    software.vertexShaderVersion = 0;
    const DemoRun run = RunHere(install, software);
    ASSERT_TRUE(run.ok);
    ExpectScene(run, run.frame);
    EXPECT_LE(MaxDifference(run.frame, reference.frame), 2);
}

}  // namespace
