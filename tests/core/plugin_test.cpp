// The engine driven through real plug-in files in a temporary installation.
#include "core_test_support.h"
#include "fake_chunk_reader.h"

#include "ChannelList.h"
#include "EngineControl.h"
#include "EngineInterface.h"
#include "Zor_ChannelGroup.h"
#include "Zor_Tread.h"
#include "tessark_test_support.h"

#include <platform_hooks.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace coretest;
namespace fs = std::filesystem;

namespace {
// These values have to agree with the ones Guid() builds inside the plug-ins, which are compiled
// separately; a mismatch would make every lookup by type fail.
const GUID parentGuid = TestGuid(0x3A1), leafGuid = TestGuid(0x3A2), nesterGuid = TestGuid(0x3A3),
           v44Guid = TestGuid(0x3A4), directoryGuid = TestGuid(0x2F1);

// Builds a plug-in's file name from its number, padded to twelve hex digits: 0x3A1 gives
// "7C0A1E01-5A00-4C00-8000-0000000003A1.so", 39 characters, which fits the buffer.
std::string Name(uint16_t n) {
    char text[64];
    std::snprintf(text, sizeof text, "7C0A1E01-5A00-4C00-8000-%012X.so", (unsigned)n);
    return text;
}

// Gives each test its own installation directory on disk and at most one engine at a time. A test
// that deletes control itself must set it to null or assign a new engine, because TearDown deletes
// whatever it still points to.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time out of
        // each other's directories.
        dir = fs::temp_directory_path() / ("tessark-core-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an interrupted run would make copy_file below throw, since it does not
        // overwrite an existing file by default.
        fs::remove_all(dir);
        fs::path channels = dir / "channels";
        fs::create_directories(channels / "sub" / "deeper");
        fs::create_directories(dir / "3rd");
        fs::path plugins = CORE_TEST_PLUGIN_DIR;
        fs::copy_file(fs::path(TESSARK_CHANNELS_DIR) / "Directory.so", channels / "Directory.so");
        fs::copy_file(plugins / Name(0x3A1), channels / Name(0x3A1));
        fs::copy_file(plugins / Name(0x3A2), channels / "sub" / Name(0x3A2));
        fs::copy_file(plugins / Name(0x3A2), channels / "sub" / "deeper" / "LeafCopy.so");  // same type again
        fs::copy_file(plugins / Name(0x3A3), channels / "sub" / "deeper" / Name(0x3A3));
        fs::copy_file(plugins / Name(0x3A4), channels / Name(0x3A4));
        // This library exports no GetType, so the engine can't learn its type. Together with the
        // V44 one it supplies the two refusals the log test looks for.
        fs::copy_file(plugins / "NoType.so", channels / "NoType.so");
        fs::copy_file(plugins / Name(0x3A6), channels / Name(0x3A6));
        fs::copy_file(plugins / Name(0x3A7), channels / Name(0x3A7));
        // The link points back at its own ancestor, so a scan that followed it would descend
        // through sub/loop/sub/loop again and again.
        fs::create_directory_symlink(channels, channels / "sub" / "loop");  // never followed
        tessark::platform::UseMemoryRegistry();
    }
    void TearDown() override {
        // The engine goes first, while its installation and the recorder still exist. Deleting a
        // null control does nothing, so tests that shut down early are fine here. The output
        // pointer is cleared because the recorder dies with the fixture.
        delete control;
        debugOutPut = nullptr;
        fs::remove_all(dir);
    }
    void Start() { Start(dir); }
    // A failed ASSERT_TRUE leaves only this function, not the calling test, so the test would
    // carry on without a new engine.
    void Start(const fs::path& install) {
        control = GetEngineControlInstance();
        control->SetInstallDir(install.string().c_str());
        control->SetTessarkRegKey("Software\\TessarkPluginTest");
        ASSERT_TRUE(control->InitEngine(nullptr, (char*)"Test", nullptr));
        engine = control->GetEngineInterface();
        // Set only after InitEngine has returned, so what the start itself reports is not in the
        // recorder.
        debugOutPut = &messages;  // a host may install its own output
    }
    // Compares whole texts, not parts of them, and ignores the severity.
    bool Said(const std::string& text) {
        std::vector<std::string> t = messages.Texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    // Keeps the recorded order and drops every other severity. The plug-ins trace their life
    // through info messages such as "init Leaf", so this list shows the order in which channels
    // were set up, called and destroyed.
    std::vector<std::string> InfoTexts() {
        std::vector<std::string> out;
        for (auto& m : messages.messages)
            if (m.first == MESSAGE_INFO) out.push_back(m.second);
        return out;
    }

    fs::path dir;
    MessageRecorder messages;
    EngineControl* control = nullptr;
    EngineInterface* engine = nullptr;
};
}  // namespace

// Checks what the start-up scan puts into the channel list and how the start changes PATH, then
// restarts the engine on the same and on another installation to see that PATH neither grows nor
// keeps the wrong directories in front.
TEST_F(PluginTest, ScanListsEveryUsableLibraryOnce) {
    // The refusals are reported during start-up; record them from the beginning.
    control = GetEngineControlInstance();
    control->SetInstallDir(dir.string().c_str());
    control->SetTessarkRegKey("Software\\TessarkPluginTest");
    ASSERT_TRUE(control->InitEngine(nullptr, (char*)"Test", nullptr));
    engine = control->GetEngineInterface();
    ChannelList* list = engine->GetEngineInterfaceExt()->GetChannelList();
    ASSERT_NE(list, nullptr);
    // Nine library files were copied. The second leaf, the interface 44 library and the one
    // without GetType drop out, which leaves Directory, Parent, Leaf, Nester, Translator and
    // Wrapper.
    EXPECT_EQ(list->GetItemCount(), 6);
    for (GUID g : {directoryGuid, parentGuid, leafGuid, nesterGuid}) {
        ChannelListItem* item = list->GetItem(g);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->onDisk);
        EXPECT_TRUE(item->typeChecked);
    }
    EXPECT_EQ(list->GetItem(v44Guid), nullptr);
    EXPECT_EQ(list->GetItem(leafGuid)->type.interfaceVersion, 43);
    // Of the two files with the leaf's type, the one in sub is listed and not the copy in deeper.
    // The engine joins its own parts with backslashes, whatever separators the installation path
    // uses.
    EXPECT_EQ(std::string(list->GetItem(leafGuid)->path.GetString()),
              dir.string() + "\\channels\\sub\\" + Name(0x3A2));
    EXPECT_EQ(std::string(list->GetChannelType(nesterGuid).name), "Nester");
    // An unlisted type still gets an answer, but not the library's record: that one says 44.
    EXPECT_EQ(list->GetChannelType(v44Guid).interfaceVersion, 50);

    char path[4096] = {};
    GetEnvironmentVariableA("PATH", path, sizeof path);
    // Only the start of PATH is compared, because whatever the environment held before follows it.
    std::string expected = dir.string() + "\\channels;" + dir.string() + "\\3rd;";
    EXPECT_EQ(std::string(path).substr(0, expected.size()), expected);

    // A second engine on the same installation leaves PATH alone.
    delete control;
    control = nullptr;
    Start();
    char again[4096] = {};
    GetEnvironmentVariableA("PATH", again, sizeof again);
    // Comparing the whole value shows that the restart neither added the directories again nor
    // moved them.
    EXPECT_STREQ(again, path);

    // After an engine on another installation, this one's directories come first again: bare
    // library names must not be found in the other installation.
    const fs::path other = dir.string() + "-other";
    // An empty channels directory is enough for the engine to start; there are no plug-ins here
    // and no 3rd directory.
    fs::create_directories(other / "channels");
    delete control;
    Start(other);
    delete control;
    control = nullptr;
    Start();
    char third[4096] = {};
    GetEnvironmentVariableA("PATH", third, sizeof third);
    EXPECT_EQ(std::string(third).substr(0, expected.size()), expected);
    // The match at position 0 is skipped, so any hit from position 1 on would be a second copy.
    EXPECT_EQ(std::string(third).find(expected, 1), std::string::npos);  // listed once
    // TearDown removes only dir, so this directory has to be cleaned up here.
    fs::remove_all(other);
}

// Turns on the error log through the registry before the engine starts, because the libraries are
// refused during InitEngine and a later setting would miss them.
TEST_F(PluginTest, RefusedLibrariesAreReported) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TessarkPluginTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The count of 3 covers the letters of "Yes" without the terminating null.
    RegSetValueExA(key, "WriteErrorLog", 0, REG_SZ, (const BYTE*)"Yes", 3);
    RegCloseKey(key);
    control = GetEngineControlInstance();
    control->SetInstallDir(dir.string().c_str());
    control->SetTessarkRegKey("Software\\TessarkPluginTest");
    ASSERT_TRUE(control->InitEngine(nullptr, (char*)"Test", nullptr));
    // The engine is shut down before the log is read, so nothing is still writing to it.
    delete control;
    control = nullptr;
    // Binary mode hands over the bytes as they are, so the \r\n endings can be part of the texts
    // searched for below.
    std::ifstream in(dir / "error.log", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Error: Channel not compatible with current version:  V44\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: Error loading file " + dir.string() + "\\channels\\NoType.so\r\n"), std::string::npos)
        << log;
    // A second file with a known type is passed over without an error, unlike the two real
    // refusals.
    EXPECT_EQ(log.find("LeafCopy"), std::string::npos) << log;
}

// Follows channels from creation to shut-down: which children are made automatically, which group
// and library they belong to, and in which order everything is destroyed. The counts near the end
// depend on every channel created on the way.
TEST_F(PluginTest, CreationWithAutomaticAndNestedChildren) {
    Start();
    Zor_ChannelGroup* group = engine->CreateNewGroup("Main", false, -1);
    ASSERT_NE(group, nullptr);
    messages.Clear();
    Zor_Channel* parent = engine->InitChannelFromType(parentGuid, group, true);
    ASSERT_NE(parent, nullptr);
    // Each child's OneTimeInitialize runs before its parent's; the nester's own leaf first.
    EXPECT_EQ(InfoTexts(), (std::vector<std::string>{"init Leaf", "init Leaf", "init Nester", "init Parent"}));
    // The parent, its leaf and its nester. The leaf inside the nester is not counted, because the
    // nester creates it without a group.
    EXPECT_EQ(group->GetChannelCount(), 3);

    Zor_Channel* light = parent->GetChildFromLinkPosition(0, 0);
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->GetChannelName(), "Light Pos");
    EXPECT_EQ(light->GetChannelType().type, leafGuid);
    EXPECT_EQ(light->GetChannelGroup(), group);
    Zor_Channel* nester = parent->GetChildFromLinkPosition(1, 0);
    ASSERT_NE(nester, nullptr);
    EXPECT_EQ(nester->GetChannelType().type, nesterGuid);
    EXPECT_STREQ(nester->GetChannelName(), "Nester");  // unnamed link: keeps its own name
    // The parent declares this position without automatic creation, so it stays empty even though
    // children were requested.
    EXPECT_EQ(parent->GetChildFromLinkPosition(2, 0), nullptr);

    ChannelList* list = engine->GetEngineInterfaceExt()->GetChannelList();
    Zor_Channel* nested = nester->GetChildFromLinkPosition(0, 0);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nester->dllInstance, list->GetItem(nesterGuid)->module);
    EXPECT_EQ(nested->dllInstance, list->GetItem(leafGuid)->module);
    EXPECT_EQ(nester->engine, engine);
    // No group will destroy this leaf, so the nester's destructor has to.
    EXPECT_EQ(nested->GetChannelGroup(), nullptr);

    // Without the request no child is made; many channels of one type share one loaded library.
    messages.Clear();
    Zor_Channel* bare = engine->InitChannelFromType(parentGuid, nullptr, false);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetChildFromLinkPosition(0, 0), nullptr);
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{"init Parent"});
    delete bare;
    // Created without a group and then added, so the group destroys these five leaves along with
    // its other channels.
    for (int i = 0; i < 5; ++i) group->AddChannel(engine->InitChannelFromType(leafGuid, nullptr, false));
    EXPECT_EQ(engine->InitChannelFromType(v44Guid, nullptr, false), nullptr);
    EXPECT_EQ(engine->InitChannelFromType(zeroGuid, nullptr, false), nullptr);

    ASSERT_NE(engine->GetUniqueChannel(parentGuid, nullptr), nullptr);
    messages.Clear();
    delete control;  // Directory three times (channels, sub, deeper) and the three types once each
    control = nullptr;
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_EQ(messages.messages[0].second, "Libraries loaded :  6");
    // Group channels go first, the unique channels after them, the libraries last.
    std::vector<std::string> info = InfoTexts();
    // The five added leaves, the parent's automatic one and the one inside the nester make seven.
    // The unique parent adds none, so it was created without children.
    EXPECT_EQ(std::count(info.begin(), info.end(), "delete Leaf"), 7);
    ASSERT_EQ(std::count(info.begin(), info.end(), "delete Parent"), 2);
    // Two parents are left at shut-down, as the bare one was deleted before the recorder was
    // cleared. The first message comes from the group's parent and the last from the unique one.
    EXPECT_EQ(info.back(), "delete Parent");
    EXPECT_EQ(info.front(), "delete Parent");
    EXPECT_EQ(debugOutPut, nullptr);
    debugOutPut = nullptr;
}

// Each channel's first type answer is what its library's record says at that moment, even
// when the record changes between channels of the library; later answers stay the channel's.
TEST_F(PluginTest, AChannelsTypeIsItsLibrarysRecordWhenFirstAsked) {
    Start();
    Zor_Channel* first = engine->InitChannelFromType(leafGuid, nullptr, false);  // loads the library
    ASSERT_NE(first, nullptr);
    HMODULE module = first->dllInstance;
    // The library stays loaded after its only channel is gone; the calls through module below rely
    // on that.
    delete first;
    ASSERT_NE(module, nullptr);
    using GetTypeFunction = ChannelType* (*)();
    auto getType = (GetTypeFunction)(void (*)())GetProcAddress(module, "GetType");
    ASSERT_NE(getType, nullptr);
    // This points at the library's own global record, so writing through it changes what the
    // library reports to the next channel that asks.
    ChannelType* record = getType();
    const ChannelType original = *record;

    struct Step {
        int channelVersion;  // what the library's record holds when the channel first asks
        bool fullName;       // the name filling its array: the answer ends it
    };
    // Values repeat and also return to earlier ones. An answer cached for the library would fail
    // at the third step, which must give 7 after two zeros, and again at the fourth, which must
    // give 0.
    const Step steps[] = {{0, false}, {0, false}, {7, false}, {0, false}, {7, false}, {9, true}, {9, true}, {0, false}};
    std::vector<Zor_Channel*> made;
    std::vector<ChannelType> answers;
    for (const Step& step : steps) {
        *record = original;
        record->channelVersion = step.channelVersion;
        // Leaves the name without a terminating null. The channel's answer must still end, so the
        // expected copy gets a null in its last element.
        if (step.fullName) std::memset(record->name, 'n', sizeof record->name);
        Zor_Channel* c = engine->InitChannelFromType(leafGuid, nullptr, false);
        ASSERT_NE(c, nullptr);
        ChannelType expected = *record;
        expected.name[sizeof expected.name - 1] = 0;
        ChannelType answer = c->GetChannelType();
        // The byte comparison covers the whole record, so a change in any field would show up.
        EXPECT_EQ(std::memcmp(&answer, &expected, sizeof answer), 0) << step.channelVersion;
        EXPECT_TRUE(c->IsOfType(leafGuid));
        made.push_back(c);
        answers.push_back(answer);
    }
    *record = original;
    // The record holds its original content again by now, so a channel that asked the library a
    // second time would lose the values it saw first. The channels have no group, so they are
    // deleted here.
    for (size_t i = 0; i < made.size(); ++i) {
        ChannelType again = made[i]->GetChannelType();
        EXPECT_EQ(std::memcmp(&again, &answers[i], sizeof again), 0) << i;
        delete made[i];
    }
}

// A unique channel is found by its type and name together. A null name and an empty one mean the
// same channel, and upper and lower case are not told apart.
TEST_F(PluginTest, UniqueChannelsByTypeAndName) {
    Start();
    Zor_Channel* first = engine->GetUniqueChannel(leafGuid, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine->GetUniqueChannel(leafGuid, ""), first);
    Zor_Channel* timers = engine->GetUniqueChannel(leafGuid, "Unique Timers");
    ASSERT_NE(timers, nullptr);
    EXPECT_NE(timers, first);
    EXPECT_EQ(engine->GetUniqueChannel(leafGuid, "unique timers"), timers);

    // Only the last 59 characters of a name count. The first name has 11 + 59 = 70 characters and
    // the second 13 + 59 = 72; both are cut to the same tail and so find the same channel.
    std::string tail(59, 't');
    Zor_Channel* longName = engine->GetUniqueChannel(leafGuid, ("0123456789A" + tail).c_str());
    ASSERT_NE(longName, nullptr);
    EXPECT_EQ(std::string(longName->GetChannelName()), tail);
    EXPECT_EQ(engine->GetUniqueChannel(leafGuid, ("other prefix " + tail).c_str()), longName);
    EXPECT_EQ(engine->GetEngineInterfaceExt()->GetUniqueChannelCount(), 3);

    messages.Clear();
    EXPECT_EQ(engine->GetUniqueChannel(zeroGuid, nullptr), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"GUID of channel not found!\nCould not add unique channel!"});
    EXPECT_EQ(engine->GetUniqueChannel(v44Guid, nullptr), nullptr);

    // Unique channels survive a release of all groups.
    engine->GetEngineInterfaceExt()->ReleaseGroups();
    EXPECT_EQ(engine->GetUniqueChannel(leafGuid, nullptr), first);
}

// Starts the engine with a setting beyond the 299 characters allowed and checks that the start
// fails with a reason, and that the control object can still be called and deleted afterwards.
TEST_F(PluginTest, OverlongSettingsFailTheStart) {
    struct Boxes {
        std::vector<std::string> seen;
        // Stands in for the real message box: it stores the text in the Boxes object passed as
        // user and answers at once, so the test never waits for a click.
        static int Handle(void* user, HWND, const char* text, const char*, UINT) {
            ((Boxes*)user)->seen.push_back(text);
            return IDOK;
        }
    } boxes;
    tessark::platform::SetMessageBoxHandler(&Boxes::Handle, &boxes);
    // The directory is over the limit through its 300 letters alone. In the expected message it is
    // cut to 399 characters, which matters only where the temporary path is long; the 320 letters
    // of the key appear in full.
    const std::string longDir = dir.string() + "/" + std::string(300, 'd'), longKey(320, 'k');
    // The reason reaches an output the host installed before the start.
    const std::string reasons[] = {
        "Engine::InitEngine: the installation directory is longer than 299 characters: " + longDir.substr(0, 399),
        "Engine::InitEngine: the registry key is longer than 299 characters: " + longKey,
    };
    // The first round has the overlong directory and the second the overlong key, with the other
    // setting valid, so each reason is seen by itself.
    for (int which = 0; which < 2; ++which) {
        messages.Clear();
        // Has to be set in every round, because the failed start resets the output pointer.
        debugOutPut = &messages;
        EngineControl* c = GetEngineControlInstance();
        c->SetInstallDir(which == 0 ? longDir.c_str() : dir.string().c_str());
        c->SetTessarkRegKey(which == 1 ? longKey.c_str() : "Software\\TessarkPluginTest");
        EXPECT_FALSE(c->InitEngine(nullptr, (char*)"Test", nullptr));
        EXPECT_EQ(c->GetEngineInterface(), nullptr);
        EXPECT_EQ(debugOutPut, nullptr);
        ASSERT_FALSE(messages.messages.empty());
        EXPECT_EQ(messages.messages[0].second, reasons[which]);
        // After a failed start there is no engine interface; loading must report failure and the
        // loop must return without touching one.
        EXPECT_EQ(c->LoadProject(), 1);
        c->EngineLoop();
        delete c;
    }
    // The handler holds a pointer to the local boxes, so it must be removed before the test
    // returns.
    tessark::platform::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(boxes.seen, std::vector<std::string>(2, "An error occured during the initalization of Tessark"));
}

// Checks the order inside a frame and that the frame counter moves only when there is a group to
// run.
TEST_F(PluginTest, FramesRunEventsThenTheStartChannel) {
    Start();
    control->EngineLoop();  // no start group yet: nothing happens
    // The counter begins at -1, so the first real frame is number 0 and the two loops below end at
    // 1.
    EXPECT_EQ(engine->GetTreeCalculateCount(), -1);
    Zor_ChannelGroup* group = engine->CreateNewGroup("Main", false, -1);
    ASSERT_EQ(group->GetGroupIndex(), 0);
    // The parent registers itself for event 0 in OneTimeInitialize, which is why each frame shows
    // "event 0" before "call Parent".
    engine->InitChannelFromType(parentGuid, group, false);
    messages.Clear();
    control->EngineLoop();
    control->EngineLoop();
    EXPECT_EQ(engine->GetTreeCalculateCount(), 1);
    EXPECT_EQ(InfoTexts(), (std::vector<std::string>{"event 0", "call Parent", "event 0", "call Parent"}));
    EXPECT_EQ(control->LoadProject(), 1);  // no project loader can read anything here
}

TEST_F(PluginTest, TranslationRunsOnlyTranslatorsAndStops) {
    Start();
    // Builds the chunk that asks for a translation: its data is the 16-byte type id of the channel
    // that should do it.
    auto zexf = [](uint16_t n) {
        unsigned char g[16];
        records::WriteGuid(TestGuid(n), g);
        return Chunk("ZEXF", std::string((const char*)g, 16));
    };
    // An empty endsAs means the final content is not compared with it. With zero hops the content
    // must instead be exactly what went in.
    struct Case {
        const char* name;
        uint16_t translator;
        std::string endsAs;
        int hops;
    };
    // The translator's "DONE" chunk ends the work after one call. The wrapper puts a new request
    // naming itself in front each time and would never finish, so the engine has to stop it, here
    // after four calls.
    const Case cases[] = {
        {"one hop", 0x3A6, Chunk("DONE", ""), 1},
        {"a chain is cut after a few hops", 0x3A7, "", 4},
        {"not a translator", 0x3A2, "", 0},
        {"not installed", 0x3FF, "", 0},
    };
    for (const Case& c : cases) {
        messages.Clear();
        std::string original = zexf(c.translator) + Chunk("BODY", "x");
        // The raw pointer is kept so that the content can be inspected after the translation,
        // while the reader still exists.
        FakeChunkReader* fake = new FakeChunkReader(original);
        ZorChunkReader reader(engine, fake);
        engine->GetEngineInterfaceExt()->TranslateFile(&reader);
        std::vector<std::string> info = InfoTexts();
        // rfind with position 0 matches only at the beginning of the text, so this counts the
        // messages that start with "translate".
        EXPECT_EQ((int)std::count_if(info.begin(), info.end(), [](const std::string& t) { return t.rfind("translate", 0) == 0; }),
                  c.hops)
            << c.name;
        if (!c.endsAs.empty()) {
            EXPECT_EQ(fake->content, c.endsAs) << c.name;
        }
        if (c.hops == 0) {
            EXPECT_EQ(fake->content, original) << c.name;
        }
        // The leaf is installed but is no translator, so it gets this message and its
        // TranslateFile is not called.
        if (c.translator == 0x3A2) {
            EXPECT_TRUE(Said("EngineInterfaceExt::TranslateFile: not a file translator: Leaf"));
        }
    }

    // Nothing happens to content that does not open with the translation chunk.
    FakeChunkReader* plain = new FakeChunkReader(Chunk("ZORG", ""));
    ZorChunkReader reader(engine, plain);
    engine->GetEngineInterfaceExt()->TranslateFile(&reader);
    EXPECT_EQ(plain->content, Chunk("ZORG", ""));
}

namespace {
// Negative values pass through uint32_t, so -7 is stored as 0xFFFFFFF9; the failure cases use this
// for an invalid index.
std::string Int32(int32_t v) {
    std::string out(4, '\0');
    records::PutU32((unsigned char*)out.data(), (uint32_t)v);
    return out;
}
std::string GuidBytes(const GUID& g) {
    std::string out(16, '\0');
    records::WriteGuid(g, (unsigned char*)out.data());
    return out;
}
// Draws the child entries in index order: a bar before each header entry, then the child's id, or
// "-" if the entry is empty. "|124|-" is a header entry holding 1, plain entries holding 2 and 4,
// and an empty header entry. Ids have no separator, so this reads clearly only while they are
// single digits.
std::string Shape(Zor_Channel* c) {
    std::string out;
    for (int i = 0; i < c->GetChildCount(); ++i) {
        ChildInfo* e = channelInternal.GetChildInfo(c, i);
        out += e->isHeader ? "|" : "";
        out += e->channel ? std::to_string(e->channel->GetChannelIDIndexNr()) : "-";
    }
    return out;
}
}  // namespace

// Saves a group that has a missing channel, a removed parameter and a link to a channel stored
// later, then loads it into two other groups and compares the results.
TEST_F(PluginTest, GroupFilesRoundTripWithHolesAndLaterLinks) {
    Start();
    Zor_ChannelGroup* g = engine->CreateNewGroup("Scene", false, -1);
    Zor_Channel* parent = engine->InitChannelFromType(parentGuid, g, true);  // 0, with 1 and 2
    ASSERT_NE(parent, nullptr);
    Zor_Channel* x = engine->InitChannelFromType(leafGuid, g, false);  // 3
    Zor_Channel* y = engine->InitChannelFromType(leafGuid, g, false);  // 4
    parent->SetChild(x, 0, 2);
    parent->SetChild(y, -1, 1);
    // The channels behind the hole keep their numbers: y stays 4, and the file must preserve that.
    ASSERT_TRUE(g->RemoveChannel(3));  // the hole also clears the link to it
    g->SetStartChannel(0);
    ParameterInterfaceInfo slot;
    std::strcpy(slot.name, "First");
    slot.type = leafGuid;
    g->AddParameterInfo(slot);
    std::strcpy(slot.name, "Second");
    g->AddParameterInfo(slot);
    // Removing a parameter leaves its slot in place, so "Second" keeps index 1; the loaded group
    // must show the placeholder at index 0.
    g->RemoveParameterInfo(0);
    ASSERT_EQ(Shape(parent), "|124|-|-");  // fixed 0 holds 1; variable 1 holds [2, 4]; fixed 2 empty

    FakeFileSaver* fake = new FakeFileSaver;
    ZorFileSaver saver(engine, fake);
    ASSERT_TRUE(g->SaveChannelGroup(saver));

    messages.Clear();
    Zor_ChannelGroup* h = engine->CreateNewGroup("Copy", false, -1);
    ZorChunkReader reader(engine, new FakeChunkReader(fake->out));
    ASSERT_TRUE(h->LoadChannelGroup(reader, false));
    // The count includes the hole at 3, so it is one past the highest index and not the number of
    // channels present.
    EXPECT_EQ(h->GetChannelCount(), 5);
    EXPECT_EQ(h->GetChannel(3), nullptr);
    Zor_Channel* loaded = h->GetChannel(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetChannelType().type, parentGuid);
    EXPECT_EQ(Shape(loaded), Shape(parent));
    // Channel 4 does not exist yet when the parent is read, so the link can only be completed once
    // the later channel has been loaded.
    EXPECT_EQ(loaded->GetChildFromLinkPosition(1, 1), h->GetChannel(4));  // stored after the parent
    // The lookup by name ignores case, as the channel is called "Light Pos".
    EXPECT_EQ(h->GetChannel("light pos"), h->GetChannel(1));
    EXPECT_EQ(h->GetParameterCount(), 2);
    EXPECT_STREQ(h->GetParameterInfo(0).name, "NoInterface");
    EXPECT_TRUE(IsZeroGuid(h->GetParameterInfo(0).type));
    EXPECT_STREQ(h->GetParameterInfo(1).name, "Second");
    EXPECT_EQ(h->GetParameterInfo(1).type, leafGuid);
    EXPECT_EQ(h->GetUniqueGroupGuid(), g->GetUniqueGroupGuid());
    EXPECT_STREQ(h->GetPoolName(), "Copy");  // the file's pool name is not taken
    // Loading may produce the plug-ins' info traces, but no warning or error.
    for (auto& m : messages.messages) EXPECT_EQ(m.first, MESSAGE_INFO) << m.second;

    // With takePoolName the group numbers itself after the groups of that pool.
    Zor_ChannelGroup* k = new Zor_ChannelGroup(engine);
    // Starts from the saved bytes with a fresh reader, since the first one has already been read
    // through.
    ZorChunkReader again(engine, new FakeChunkReader(fake->out));
    ASSERT_TRUE(k->LoadChannelGroup(again, true));
    EXPECT_STREQ(k->GetPoolName(), "Scene");
    EXPECT_EQ(k->GetPoolNr(), 1);
    // This group was created directly and not through CreateNewGroup, so the test deletes it.
    delete k;
}

// Feeds the loader files that break off at successive points and checks the complete list of
// messages, including their order.
TEST_F(PluginTest, GroupFileFailuresReportInOrder) {
    Start();
    const std::string notGroup =
        "The selected file is not a channel group. Most channel group files have the \".cgr\" extension. It could "
        "also be that the file is corrupt.";
    const std::string backward =
        "Tessark is backward compatible, this means that it can't load files that have been created with newer "
        "versions of Tessark.";
    const std::string notInstalled =
        "A channel (component) is used in this channel group that is not installed in your version. It could be "
        "created in a newer version of Tessark or with a different set of components installed. Please contact the "
        "creator of the channel group and ask him about his Tessark version.";
    struct Case {
        std::string content;
        std::vector<std::string> messages;
    };
    // Each case gets one step further than a file lacking that chunk. "JUNK" with one byte is 4 +
    // 4 + 1 = 9 bytes, the reported size. Where no type id was read, the zero id is reported. A
    // leaf without its name chunk fails with the same "not installed" text as an unknown type,
    // although its library is there. The last case has a complete id but a negative index.
    const Case cases[] = {
        {Chunk("JUNK", "x"), {notGroup, "Failed loading channel group, buffersize:  9"}},
        {Chunk("ZORG", ""), {"Zor_ChannelGroup::LoadChannelGroup: No itemcount"}},
        {Chunk("ZORG", "") + Chunk("CHCO", Int32(1)),
         {notGroup, "Zor_ChannelGroup::LoadChannelGroup: Couldn't find channel index header",
          "00000000-0000-0000-0000-000000000000", "Loader file :  "}},
        {Chunk("ZORG", "") + Chunk("CHCO", Int32(1)) + Chunk("CHIX", Int32(0)) + Chunk("CHID", GuidBytes(v44Guid)),
         {backward, notInstalled, "Zor_ChannelGroup::LoadChannelGroup: Couldn't find channel DLL!",
          "7C0A1E01-5A00-4C00-8000-0000000003A4"}},
        {Chunk("ZORG", "") + Chunk("CHCO", Int32(1)) + Chunk("CHIX", Int32(0)) + Chunk("CHID", GuidBytes(leafGuid)),
         {"Couldn't find channel name header", backward, notInstalled,
          "Zor_ChannelGroup::LoadChannelGroup: Couldn't load channel", "7C0A1E01-5A00-4C00-8000-0000000003A2"}},
        {Chunk("ZORG", "") + Chunk("CHCO", Int32(2)) + Chunk("CHIX", Int32(-7)) + Chunk("CHID", GuidBytes(leafGuid)),
         {"Zor_ChannelGroup::LoadChannelGroup: invalid channel index", "-7."}},
    };
    for (const Case& c : cases) {
        Zor_ChannelGroup group(engine);
        ZorChunkReader reader(engine, new FakeChunkReader(c.content));
        messages.Clear();
        EXPECT_FALSE(group.LoadChannelGroup(reader, false));
        std::vector<std::string> seen;
        // Leaves out the plug-ins' own "init" and "delete" traces, so that only the loader's
        // messages are compared.
        for (auto& m : messages.messages)
            if (m.first != MESSAGE_INFO || m.second.rfind("init", 0) != 0) seen.push_back(m.second);
        seen.erase(std::remove_if(seen.begin(), seen.end(), [](const std::string& t) { return t.rfind("delete", 0) == 0; }),
                   seen.end());
        EXPECT_EQ(seen, c.messages);
    }
}

namespace {
// Ignores every request to stop until let go; the clock runs on while the engine waits for it.
class StubbornBody : public Zor_RunTread {
public:
    explicit StubbornBody(tessark::test::FakeClock* clock) : clock(clock) {}
    // Each request to stop moves the fake clock on by 1000, so a time-out measured on that clock
    // passes without a long real wait. The loop ends only through letGo.
    void TreadFunction() override {
        started = true;
        while (!letGo) {
            if (GetIfExitThread()) clock->Advance(1000);
            Sleep(1);
        }
    }
    tessark::test::FakeClock* clock;
    // Atomic because the test and the worker thread each read what the other writes.
    std::atomic<bool> started{false}, letGo{false};
};
}  // namespace

// Shuts the engine down while a worker refuses to end, and checks that the plug-in library stays
// loaded and that the worker's object is still usable afterwards.
TEST_F(PluginTest, AWorkerThatWillNotStopKeepsThePluginLibrariesLoaded) {
    tessark::test::FakeClock clock;
    Start();
    // Creating a channel makes the engine load the leaf's library. GetModuleHandleA only finds
    // modules already loaded, so the check below confirms it.
    ASSERT_NE(engine->GetUniqueChannel(leafGuid, nullptr), nullptr);
    const std::string library = dir.string() + "\\channels\\sub\\" + Name(0x3A2);
    ASSERT_NE(GetModuleHandleA(library.c_str()), nullptr);
    StubbornBody* body = new StubbornBody(&clock);
    ASSERT_TRUE(engine->GetEngineInterfaceExt()->GetNewTread()->StartTread(body));
    while (!body->started) Sleep(1);

    delete control;  // shut-down: waits, reports, and must not unload code the worker may run
    control = nullptr;
    EXPECT_TRUE(Said("Thread is not responding"));
    EXPECT_TRUE(Said("Zor_Tread::~Zor_Tread ForceTreadClose something is wrong in the thread"));
    EXPECT_NE(GetModuleHandleA(library.c_str()), nullptr);
    EXPECT_FALSE(body->GetIfContinueTreadCalls());  // the owner is gone: the body sees "stop"

    // The worker still uses the body and the clock, so both must outlive it: it is let go, waited
    // for, and only then is the body deleted.
    body->letGo = true;
    while (!body->GetIfTreadReady()) Sleep(1);
    delete body;
}
