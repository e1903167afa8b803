// A public call of one real group file calling a public channel of another, through the engine
// and real plug-in files in a temporary installation: the target group loaded directly and by
// the background loader.
#include "core_test_support.h"

#include "EngineControl.h"
#include "EngineInterface.h"
#include "Zor_ChannelGroup.h"

#include <platform_hooks.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace coretest;
namespace fs = std::filesystem;

namespace {
// The digits passed to TestGuid reappear at the end of the plug-in file names below: 0x3A1 in
// parentFile, 0x3A2 in leafFile.
const GUID parentGuid = TestGuid(0x3A1), leafGuid = TestGuid(0x3A2);
const char* const parentFile = "7C0A1E01-5A00-4C00-8000-0000000003A1.so";
const char* const leafFile = "7C0A1E01-5A00-4C00-8000-0000000003A2.so";
const char* const saverFile = "7C0A1E01-5A00-4C00-8000-000000000292.so";
const char* const loaderFile = "7C0A1E01-5A00-4C00-8000-000000000293.so";

// The test parent plug-in: position 0 fixed (leaf), 1 variable (any type), 2 fixed (leaf).
constexpr int anyPosition = 1;

// Gives each test its own installation and engine. A test calls WriteGroups to put both group
// files on disk, then LoadMain, which brings in "Main" alone; the first look through a call link
// is what asks for "Sub".
class GroupLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests running side by side out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("tessark-grouploader-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "channels");
        fs::create_directories(dir / "3rd");
        fs::create_directories(dir / "project" / "groups");
        fs::path built = TESSARK_CHANNELS_DIR, plugins = CORE_TEST_PLUGIN_DIR;
        // These plug-ins come from the regular channel build; the parent and leaf come from the
        // test plug-in directory. All of them are in place before InitEngine runs.
        for (const char* f : {"Directory.so", "chunkreader.so", saverFile, loaderFile})
            fs::copy_file(built / f, dir / "channels" / f);
        for (const char* f : {parentFile, leafFile}) fs::copy_file(plugins / f, dir / "channels" / f);
        tessark::platform::UseMemoryRegistry();
        control = GetEngineControlInstance();
        control->SetInstallDir(dir.string().c_str());
        control->SetTessarkRegKey("Software\\TessarkGroupLoaderTest");
        ASSERT_TRUE(control->InitEngine(nullptr, (char*)"Test", nullptr));
        engine = control->GetEngineInterface();
        // Set after InitEngine, so start-up messages are not recorded.
        debugOutPut = &messages;
    }
    void TearDown() override {
        // The engine goes first, while `messages` can still take what it reports during shut-down
        // and the plug-in files still exist. Only then is the recorder unhooked and the directory
        // removed.
        delete control;  // shuts down with whatever the loader still has to do
        debugOutPut = nullptr;
        fs::remove_all(dir);
    }

    std::string SubPath() { return (dir / "project" / "groups" / "sub.cgr").string(); }
    std::string MainPath() { return (dir / "project" / "main.cgr").string(); }

    // "Sub" holds the public channel Entry, whose child stands for the caller's argument.
    // "Main" holds Top, linking two calls of Entry: Call (with the argument) and Echo (none).
    void WriteGroups(bool background) {
        Zor_ChannelGroup* sub = engine->CreateNewGroup("Sub", false, -1);
        ParameterInterfaceInfo slot;
        std::strcpy(slot.name, "Value");
        slot.type = leafGuid;
        sub->AddParameterInfo(slot);
        Zor_Channel* entry = engine->InitChannelFromType(parentGuid, sub, false);
        entry->SetChannelName("Entry");
        entry->SetChannelInterfaceType(KOX_PUBLIC);
        Zor_Channel* parameter = engine->InitChannelFromType(leafGuid, sub, false);
        parameter->SetChannelInterfaceType(KOX_PARAMETER);
        // Index 0 ties this channel to the "Value" slot, the first parameter added to the group.
        channelInternal.SetParameterInfo(parameter, 0);
        ASSERT_EQ(entry->SetChild(parameter, 0, 0), 0);
        ASSERT_TRUE(sub->SaveChannelGroup(SubPath().c_str()));

        Zor_ChannelGroup* main = engine->CreateNewGroup("Main", false, -1);
        Zor_Channel* top = engine->InitChannelFromType(parentGuid, main, false);
        // Creation order fixes the indices the helpers use after reloading: Top 0, Call 1, Echo 2,
        // Argument 3. A channel created in between would shift them.
        for (const char* name : {"Call", "Echo"}) {
            Zor_Channel* call = engine->InitChannelFromType(parentGuid, main, false);
            call->SetChannelName(name);
            call->SetChannelInterfaceType(KOX_PUBLICCALL);
            // Changes only the two names in the record and writes the rest back as it was read.
            PublicCallInfo info = channelInternal.GetPublicCallInfo(call);
            std::strcpy(info.poolName, "Sub");
            std::strcpy(info.channelName, "Entry");
            ASSERT_TRUE(channelInternal.SetPublicCallInfo(call, info));
            // The one difference between the two kinds of test: with this flag the call leaves the
            // loading to the background loader.
            if (background) channelInternal.SetDynamicAutoLoadGroup(call, true);
            // Links are appended in loop order, so Call becomes link 0 and Echo link 1 at this
            // position, the `k` that Through takes.
            ASSERT_GE(top->SetChild(call, -1, anyPosition), 0);
        }
        Zor_Channel* argument = engine->InitChannelFromType(leafGuid, main, false);
        argument->SetChannelName("Argument");
        ASSERT_EQ(Call(main)->SetChild(argument, -1, 0), 0);
        ASSERT_TRUE(main->SaveChannelGroup(MainPath().c_str()));
        // The stored path is relative to the directory of main.cgr, with backslashes:
        // project/groups/sub.cgr seen from project/ becomes .\groups\sub.cgr.
        ASSERT_STREQ(channelInternal.GetPublicCallInfo(Call(main)).groupFile, ".\\groups\\sub.cgr");
        // Both groups must be gone before a test starts: a "Sub" still in memory would resolve the
        // calls without any load. Clearing the messages makes later error counts cover the test
        // alone.
        engine->GetEngineInterfaceExt()->ReleaseGroups();
        messages.Clear();
    }

    static Zor_Channel* Top(Zor_ChannelGroup* main) { return main->GetChannel(0); }
    static Zor_Channel* Call(Zor_ChannelGroup* main) { return main->GetChannel(1); }
    // What Top sees through its link to the call `k` (0 Call, 1 Echo).
    static Zor_Channel* Through(Zor_ChannelGroup* main, int k) {
        // For a resolved call this yields the Entry channel of "Sub", not the call channel itself;
        // while the group is not available it yields null. Asking also triggers the load, so it is
        // not a passive check.
        return Top(main)->GetChildFromLinkPosition(anyPosition, k);
    }

    Zor_ChannelGroup* LoadMain() {
        Zor_ChannelGroup* main = engine->LoadChannelGroup(MainPath().c_str(), nullptr);
        EXPECT_NE(main, nullptr);
        return main;
    }
    // Groups listed by the engine (a failed load leaves a hole in the list).
    int Groups() {
        int n = 0;
        for (int i = 0; i < engine->GetChannelGroupCount(); ++i) n += engine->GetChannelGroup(i) != nullptr;
        return n;
    }
    void Frame() {
        // Moves the engine on by one frame; the sleep then leaves the background loader time to
        // read.
        engine->GetEngineInterfaceExt()->IncreaseTreeCount();
        Sleep(1);
    }
    // Runs frames until `done` holds; false when it does not within a few seconds.
    bool FramesUntil(const std::function<bool()>& done) {
        // 3000 frames of at least 1 ms each make the limit about three seconds or more. The
        // condition is tested once more after the last frame.
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (auto& m : messages.messages)
            if (m.first == MESSAGE_ERROR || m.first == MESSAGE_USER_ERROR) out.push_back(m.second);
        return out;
    }
    int Count(const std::string& part) {
        std::vector<std::string> e = Errors();
        return (int)std::count_if(e.begin(), e.end(),
                                  [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }
    // The resolved call passes its argument into the called group.
    void ExpectArgumentPassed(Zor_ChannelGroup* main, Zor_Channel* entry) {
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->GetChannelName(), "Entry");
        ASSERT_NE(entry->GetChannelGroup(), nullptr);
        EXPECT_STREQ(entry->GetChannelGroup()->GetPoolName(), "Sub");
        EXPECT_EQ(entry->GetChannelGroup()->GetPoolNr(), 0);
        // Compares the files themselves rather than the path text, since the engine may spell the
        // path with backslashes.
        EXPECT_TRUE(fs::equivalent(tessark::platform::ToPosixPath(entry->GetChannelGroup()->GetChannelGroupFileName()), SubPath()));
        Zor_Channel* argument = main->GetChannel(3);
        ASSERT_NE(argument, nullptr);
        // The order matters. Looking through Echo first empties Entry's parameter, so the argument
        // found after looking through Call must come from that second look and not from an earlier
        // one.
        EXPECT_EQ(Through(main, 1), entry);  // Echo, without children, clears the parameters
        EXPECT_EQ(entry->GetChild(0), nullptr);
        EXPECT_EQ(Through(main, 0), entry);  // Call hands its argument over
        EXPECT_EQ(entry->GetChild(0), argument);
    }

    fs::path dir;
    MessageRecorder messages;
    // Owned by the fixture and deleted in TearDown; `engine` is obtained from it and is not freed
    // separately.
    EngineControl* control = nullptr;
    EngineInterface* engine = nullptr;
};
}  // namespace

TEST_F(GroupLoaderTest, DirectLoadResolvesOnTheFirstCall) {
    WriteGroups(false);
    Zor_ChannelGroup* main = LoadMain();
    ASSERT_NE(main, nullptr);
    Zor_Channel* entry = Through(main, 0);
    // "Main" and "Sub": the load finished inside the look through Call, with no frame run.
    EXPECT_EQ(Groups(), 2);
    ExpectArgumentPassed(main, entry);
    EXPECT_EQ(Errors(), std::vector<std::string>());
}

TEST_F(GroupLoaderTest, BackgroundLoadResolvesWaitingCallsWithinFrames) {
    WriteGroups(true);
    Zor_ChannelGroup* main = LoadMain();
    ASSERT_NE(main, nullptr);
    // Both calls ask for the same group: it is loaded once, and neither call blocks.
    EXPECT_EQ(Through(main, 0), nullptr);
    EXPECT_EQ(Through(main, 1), nullptr);
    // Only "Main" is listed while the request is open.
    EXPECT_EQ(Groups(), 1);
    ASSERT_TRUE(FramesUntil([&] { return Through(main, 0) != nullptr; }));
    EXPECT_EQ(Groups(), 2);
    ExpectArgumentPassed(main, Through(main, 0));
    // Time for a second load to show up, had Echo's request queued one: the count would then be 3.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(Groups(), 2);
    EXPECT_EQ(Errors(), std::vector<std::string>());
}

TEST_F(GroupLoaderTest, ReleasingTheGroupsDropsPendingLoads) {
    WriteGroups(true);
    Zor_ChannelGroup* main = LoadMain();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Through(main, 0), nullptr);
    engine->GetEngineInterfaceExt()->ReleaseGroups();
    // Enough frames for a dropped request to surface as a group if it were still carried out.
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_EQ(Groups(), 0);

    // The loader takes new work afterwards; the last request is still open at shut-down.
    main = LoadMain();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Through(main, 0), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return Through(main, 0) != nullptr; }));
    EXPECT_EQ(Groups(), 2);
    engine->GetEngineInterfaceExt()->ReleaseGroups();
    main = LoadMain();
    ASSERT_NE(main, nullptr);
    // Left open on purpose: TearDown now deletes the engine with this request pending.
    EXPECT_EQ(Through(main, 0), nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>());
}

TEST_F(GroupLoaderTest, ADirectLoadOfTheSamePoolMeanwhileIsNotRepeated) {
    WriteGroups(true);
    Zor_ChannelGroup* main = LoadMain();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Through(main, 0), nullptr);
    // The host loads the pool itself before the loader's read has turned into a group.
    ASSERT_NE(engine->LoadChannelGroup(SubPath().c_str(), "Sub"), nullptr);
    // Resolves without a frame in between, because the pool is already listed although the
    // loader's request is still open.
    Zor_Channel* entry = Through(main, 0);
    ASSERT_NE(entry, nullptr);
    // Lets the loader finish its read; a repeated load would make three groups, or give Call a
    // different entry.
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_EQ(Groups(), 2);
    EXPECT_EQ(Through(main, 0), entry);
    EXPECT_EQ(Errors(), std::vector<std::string>());
}

TEST_F(GroupLoaderTest, AnUnloadableGroupFileIsReportedOnce) {
    struct Case {
        bool background;
        bool corrupt;  // else missing
        const char* report;
    };
    // The direct path reports the same text for both faults, while the background path tells a
    // missing file from an unreadable one.
    for (const Case& c : {Case{false, false, "Couldn't autoload group"},
                          Case{true, false, "The following channel group file could not be loaded: "},
                          Case{false, true, "Couldn't autoload group"},
                          Case{true, true, "Engine::LoadChannelGroup: Error loading channel group"}}) {
        SCOPED_TRACE(::testing::Message() << (c.background ? "background" : "direct")
                                          << (c.corrupt ? ", corrupt" : ", missing"));
        // Runs once per case on the same engine: it writes both files anew and clears the
        // messages, so each count starts at zero.
        WriteGroups(c.background);
        fs::remove(SubPath());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // "Main" is loaded.
        if (c.corrupt) std::ofstream(SubPath(), std::ios::binary) << "ZORG but not a group file";
        Zor_ChannelGroup* main = LoadMain();
        ASSERT_NE(main, nullptr);
        // Asks again in every frame; 30 failed looks must still leave a single report.
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(Through(main, 0), nullptr);
            Frame();
        }
        EXPECT_EQ(Count(c.report), 1) << ::testing::PrintToString(Errors());
        EXPECT_EQ(Groups(), 1);  // nothing half-loaded stays behind
        engine->GetEngineInterfaceExt()->ReleaseGroups();
    }
}
