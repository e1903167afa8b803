/*
 * Takes the host facade through its whole life in one test. A facade that was never initialised
 * must tolerate each call and report no engine; a second one is configured, initialised once, run
 * for two frames and deleted. The channel registered for those frames calls back into the facade
 * from inside its own call, which shows whether nested loops and messages are handled. Settings
 * come before InitEngine, and the channel's counters are read before the facade is deleted.
 */
#include "core_test_support.h"

#include "EngineControl.h"
#include "EngineInterface.h"
#include "Zor_ChannelGroup.h"

#include <platform_hooks.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace coretest;
namespace fs = std::filesystem;

namespace {
// Calls back into the host facade from inside a frame.
class Reentering : public TestChannel {
public:
    explicit Reentering(EngineControl* control) : TestChannel(TestGuid(0xA01)), control(control) {}
    void CallChannel() override {
        ++calls;
        // Runs while the outer EngineLoop is still active. If this call started another frame, it
        // would reach CallChannel again and recurse without end.
        control->EngineLoop();
        control->ProcessWindowMessage(0x0200, 1, 2);
    }
    void DoEvent(int event, unsigned long value) override { TestChannel::DoEvent(event, value); }
    EngineControl* control;
    int calls = 0;
};
}  // namespace

TEST(EngineControl, FacadeGuardsItsOrder) {
    ASSERT_EQ(debugOutPut, nullptr);
    EngineControl* idle = GetEngineControlInstance();
    idle->EngineLoop();
    idle->ProcessWindowMessage(1, 2, 3);
    EXPECT_EQ(idle->LoadProject(), 1);
    EXPECT_FALSE(idle->GetIfKeepRunningApplication());
    EXPECT_EQ(idle->GetEngineInterface(), nullptr);
    delete idle;
    EXPECT_EQ(debugOutPut, nullptr);

    // The process id in the directory name keeps test processes running at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("tessark-control-" + std::to_string(getpid()));
    fs::create_directories(dir / "channels");
    tessark::platform::UseMemoryRegistry();
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(dir.string().c_str());
    control->SetTessarkRegKey("Software\\TessarkControlTest");
    // The temporary string dies with this statement, so the later LoadProject depends on the
    // facade having copied the text.
    control->SetCommandLine((char*)std::string(1200, 'p').c_str());
    control->SetCommandLine(nullptr);  // keeps the previous path
    ASSERT_TRUE(control->InitEngine(nullptr, (char*)"Test", nullptr));
    EXPECT_FALSE(control->InitEngine(nullptr, (char*)"Test", nullptr));  // once per facade
    EngineInterface* engine = control->GetEngineInterface();
    EXPECT_STREQ(engine->GetEngineClassName(), "Test");
    MessageRecorder messages;
    EXPECT_EQ(control->LoadProject(), 1);  // a path of 999 characters names no readable project

    Zor_ChannelGroup* group = engine->CreateNewGroup("Main", false, -1);
    Reentering* start = new Reentering(control);
    group->AddChannel(start);
    engine->AddChannelToEvent(start, 1);
    control->EngineLoop();
    control->EngineLoop();
    EXPECT_EQ(start->calls, 2);                         // the nested loop returned at once
    EXPECT_EQ(engine->GetTreeCalculateCount(), 1);
    // Each of the two frames forwards one window message, hence two recorded events.
    ASSERT_EQ(start->events.size(), 2u);                // messages sent inside a frame arrive at once
    EXPECT_EQ(start->events[0].first, 1);
    delete control;
    EXPECT_EQ(debugOutPut, nullptr);
    fs::remove_all(dir);
}
