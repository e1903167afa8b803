// Every demo project, run in this process: its camera fits the player's frame, and a lost device
// is met by a Reset of the same device after which the frames draw the scene again.
#include "DemoRun.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace demorun;

bool Traced(const std::vector<std::string>& trace, const std::string& call) {
    for (const std::string& line : trace)
        if (line.compare(0, call.size(), call) == 0) return true;
    return false;
}

double MeanLuminance(const Frame& f) {
    double sum = 0.0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) sum += Luminance(f, x, y);
    return f.width > 0 && f.height > 0 ? sum / ((double)f.width * f.height) : 0.0;
}

const char* const kDemos[] = {"demo", "shaders", "water", "filters", "ocean", "fur",
                              "toon", "dot3", "fastskinning", "displacement"};

// `check` on a temporary installation of each demo the build made.
void ForEachDemo(const std::function<void(const Installation&)>& check) {
    int ran = 0;
    for (const char* name : kDemos) {
        if (!HaveDemo(name)) continue;
        SCOPED_TRACE(name);
        ++ran;
        Installation install(name);
        check(install);
    }
    if (ran == 0) GTEST_SKIP() << "no demo project is built";
}

// The player's frame is 640 x 480 unless told otherwise: a square in the world shows square.
TEST(DemoTest, CamerasFitThePlayersFrame) {
    ForEachDemo([](const Installation& install) {
        const DemoFrame run = RunHere(install, 1);
        ASSERT_TRUE(run.ok);
        ASSERT_NE(run.projection._11, 0.0f);
        EXPECT_NEAR(run.projection._22 / run.projection._11, 640.0f / 480.0f, 0.01f);
    });
}

TEST(DemoTest, ALostDeviceIsResetNotMadeAnew) {
    ForEachDemo([](const Installation& install) {
        HereRun here(install);
        ASSERT_TRUE(here.Loaded());
        here.Frames(3);
        const DemoFrame before = here.Last();
        ASSERT_TRUE(before.ok);
        IDirect3DDevice8* device = here.DeviceChannel()->GetDirect3dDevice();
        ASSERT_NE(device, nullptr);

        d3dt::SetStrictMode(true);
        d3dt::TakeStrictReports();
        d3dt::EnableCallTrace(true);
        d3dt::TakeCallTrace();
        d3dt::SetDeviceLoss(device, d3dt::DeviceLoss::NotReset);
        here.Frames(1);
        const std::vector<std::string> trace = d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(false);
        for (const std::string& report : d3dt::TakeStrictReports()) ADD_FAILURE() << report;
        d3dt::SetStrictMode(false);

        EXPECT_TRUE(Traced(trace, "Reset("));
        EXPECT_FALSE(Traced(trace, "CreateDevice("));
        EXPECT_EQ(here.DeviceChannel()->GetDirect3dDevice(), device);
        EXPECT_EQ(d3dt::GetDeviceLoss(device), d3dt::DeviceLoss::None);

        // What the channels gave up is made again: the scene looks as it did.
        here.Frames(3);
        const DemoFrame after = here.Last();
        ASSERT_TRUE(after.ok);
        const double was = MeanLuminance(before.frame), is = MeanLuminance(after.frame);
        EXPECT_GT(was, 2.0);
        EXPECT_NEAR(is, was, was * 0.25 + 2.0);
    });
}

}  // namespace
