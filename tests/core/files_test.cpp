// The channel list file and project files through the real chunk reader and file saver.
#include "core_test_support.h"

#include "ChannelList.h"
#include "EngineControl.h"
#include "EngineInterface.h"
#include "ZorChunkReader.h"
#include "Zor_ChannelGroup.h"

#include <platform_hooks.h>
#include <tessark_test_support.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace coretest;
namespace fs = std::filesystem;

namespace {
// The same numbers passed to Name() give the files that hold these types.
const GUID leafGuid = TestGuid(0x3A2), parentGuid = TestGuid(0x3A1);
const char* const saverFile = "7C0A1E01-5A00-4C00-8000-000000000292.so";

// Pads the number to 12 upper-case hex digits: 0x3A2 gives
// 7C0A1E01-5A00-4C00-8000-0000000003A2.so.
std::string Name(uint16_t n) {
    char text[64];
    std::snprintf(text, sizeof text, "7C0A1E01-5A00-4C00-8000-%012X.so", (unsigned)n);
    return text;
}

// A file that cannot be opened gives an empty string, not an error, so tests that compare two
// results first check that one is not empty.
std::string ReadFileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives each test its own installation directory with real plug-ins. Start brings an engine up on
// it, and Stop deletes the control, which writes channel.lst; a Start after a Stop therefore shows
// what survives in the files. Call Stop before the next Start, because Start overwrites the
// control pointer.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path built = TESSARK_CHANNELS_DIR;
        if (!fs::exists(built / "chunkreader.so") || !fs::exists(built / saverFile))
            GTEST_SKIP() << "the chunk reader and file saver plug-ins are not built";
        // The process id and the test name keep parallel runs out of each other's directories.
        dir = fs::temp_directory_path() / ("tessark-files-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The leaf library goes into "sub", so it is found only if the scan enters subdirectories.
        fs::create_directories(dir / "channels" / "sub");
        fs::create_directories(dir / "3rd");
        for (const char* f : {"Directory.so", "chunkreader.so", saverFile})
            fs::copy_file(built / f, dir / "channels" / f);
        fs::path plugins = CORE_TEST_PLUGIN_DIR;
        fs::copy_file(plugins / Name(0x3A1), dir / "channels" / Name(0x3A1));
        fs::copy_file(plugins / Name(0x3A2), dir / "channels" / "sub" / Name(0x3A2));
        tessark::platform::UseMemoryRegistry();
        // The members of Boxes are static and keep their values from test to test, so they are set
        // anew here.
        Boxes::answer = IDYES;
        Boxes::seen.clear();
        tessark::platform::SetMessageBoxHandler(&Boxes::Handle, nullptr);
    }
    void TearDown() override {
        // The engine goes first: shutting down still writes into the directory removed below, and
        // a box shown meanwhile still reaches the handler.
        delete control;
        control = nullptr;
        tessark::platform::SetMessageBoxHandler(nullptr, nullptr);
        // TearDown also runs after a skipped SetUp, where dir is still empty and there is nothing
        // to remove.
        if (!dir.empty()) fs::remove_all(dir);
    }
    EngineInterface* Start(const fs::path& install) {
        control = GetEngineControlInstance();
        // Directory and registry key have to be known before InitEngine, which looks for the
        // plug-ins.
        control->SetInstallDir(install.string().c_str());
        control->SetTessarkRegKey("Software\\TessarkFilesTest");
        EXPECT_TRUE(control->InitEngine(nullptr, (char*)"Test", nullptr));
        // Set after InitEngine, so that what the engine reports from here on reaches the recorder.
        debugOutPut = &messages;
        return control->GetEngineInterface();
    }
    void Stop() {
        delete control;
        control = nullptr;
    }
    // The list belongs to the running engine; fetch it and its entries again after each Stop and
    // Start.
    ChannelList* List() { return control->GetEngineInterface()->GetEngineInterfaceExt()->GetChannelList(); }

    // Answers message boxes in place of a user and keeps their texts, so a test can count the
    // questions asked. The handler is registered as a plain function, hence the static state.
    struct Boxes {
        static inline int answer = IDYES;
        static inline std::vector<std::string> seen;
        static int Handle(void*, HWND, const char* text, const char*, UINT type) {
            seen.push_back(text);
            return (type & MB_YESNO) ? answer : IDOK;
        }
    };

    fs::path dir;
    MessageRecorder messages;
    EngineControl* control = nullptr;
};
}  // namespace

TEST_F(FilesTest, ChannelListIsWrittenAtShutDownAndReadAtStart) {
    {
        // The first start finds no list and builds it from the scan, without a word about it.
        tessark::test::DebugOutputCapture debug;
        Start(dir);
        EXPECT_EQ(debug.Text().find("channel.lst"), std::string::npos) << debug.Text();
    }
    // The five libraries copied by SetUp: Directory, chunk reader, file saver, parent and leaf.
    EXPECT_EQ(List()->GetItemCount(), 5);
    int versions[3] = {1, 43, 7};  // only the list knows these: they show that it was read
    // After the restart the second number is expected back as interfaceVersion and the third as
    // channelVersion.
    List()->SetVersionInfo(leafGuid, versions);
    Stop();
    ASSERT_TRUE(fs::exists(dir / "channel.lst"));

    // Read back: the entries come from the file; the scan checks that each file holds its type.
    EngineInterface* engine = Start(dir);
    ASSERT_EQ(List()->GetItemCount(), 5);
    ChannelListItem* leaf = List()->GetItem(leafGuid);
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(leaf->onDisk);
    EXPECT_TRUE(leaf->typeChecked);
    EXPECT_EQ(leaf->type.channelVersion, 7);
    // The installation directory keeps its own separators and the part below it is joined with
    // backslashes, so the expected text is put together by hand and not with fs::path.
    EXPECT_EQ(std::string(leaf->path.GetString()), dir.string() + "\\channels\\sub\\" + Name(0x3A2));
    EXPECT_EQ(std::string(leaf->type.name), "Leaf");
    EXPECT_EQ(leaf->type.interfaceVersion, 43);
    // Made without a group, so the test owns the channel and deletes it while the engine still
    // runs.
    Zor_Channel* c = engine->InitChannelFromType(leafGuid, nullptr, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(leaf->type.channelVersion, 1);  // the list follows the library that was loaded
    delete c;
    Stop();

    // A library removed after the list was written is read as not on disk and makes nothing.
    fs::remove(dir / "channels" / Name(0x3A1));
    engine = Start(dir);
    ChannelListItem* parent = List()->GetItem(parentGuid);
    ASSERT_NE(parent, nullptr);
    EXPECT_FALSE(parent->onDisk);
    messages.Clear();
    EXPECT_EQ(engine->InitChannelFromType(parentGuid, nullptr, false), nullptr);
    // A library known to be missing is passed over silently; the null result is the only sign.
    EXPECT_TRUE(messages.messages.empty());
    Stop();

    // A list recorded for another installation is discarded and the scan lists everything anew.
    fs::path moved = dir.string() + "-moved";
    // This directory lies beside dir, not in it, so TearDown does not reach it and the test
    // removes it itself, before and after use.
    fs::remove_all(moved);
    // The copy includes channel.lst, which still records the first directory as its installation.
    fs::copy(dir, moved, fs::copy_options::recursive);
    Start(moved);
    ChannelListItem* movedLeaf = List()->GetItem(leafGuid);
    ASSERT_NE(movedLeaf, nullptr);
    EXPECT_TRUE(movedLeaf->typeChecked);
    // The parent's library was deleted above. Had the old list been used, the entry would still be
    // there with onDisk false, as in the step before; a fresh scan cannot know it.
    EXPECT_EQ(List()->GetItem(parentGuid), nullptr);
    Stop();
    fs::remove_all(moved);
}

TEST_F(FilesTest, AFileFoundOnDiskTakesOverAListedTypeWhoseFileIsGone) {
    const fs::path original = dir / "channels" / "sub" / Name(0x3A2);
    const fs::path renamed = dir / "channels" / "sub" / "Renamed.so";
    // A list with one entry for the leaf type, written as the engine writes it.
    auto writeList = [&](const char* path, unsigned long pathBytes, GUID claimed) {
        EngineInterface* engine = Start(dir);
        {
            // The inner block destroys the saver before Stop deletes the engine it works with.
            ZorFileSaver s(engine);
            ASSERT_TRUE(s.OpenSaveFile((dir / "channel.lst").string().c_str(), false));
            s.SaveInt32("CLCC", 1);
            s.SaveInt32("CHIX", 0);
            unsigned char type[records::channelTypeSize];
            // Starts from the engine's own record, so that only the type differs from a real
            // entry, and that only when claimed is not leafGuid.
            ChannelType record = List()->GetChannelType(leafGuid);
            record.type = record.baseType = claimed;
            records::WriteChannelType(record, type);
            s.SaveChunk("CHTY", type, sizeof type);
            s.SaveChunk("CHFN", path, pathBytes);
            // This must name the running installation, or the whole list would be discarded before
            // its entry is looked at. The zero fill and the limit of size - 1 keep the text
            // terminated.
            char installation[260] = {};
            std::strncpy(installation, dir.string().c_str(), sizeof installation - 1);
            s.SaveChunk("CHDI", installation, sizeof installation);
            ASSERT_TRUE(s.CloseSaveFile());
        }
        // Shutting down rewrites the list: keep the one made here.
        fs::rename(dir / "channel.lst", dir / "kept.lst");
        Stop();
        // Replaces the list that Stop has just written.
        fs::rename(dir / "kept.lst", dir / "channel.lst");
    };
    const std::string gone = dir.string() + "\\channels\\gone.so";
    const std::string leafFile = dir.string() + "\\channels\\sub\\" + Name(0x3A2);
    struct Case {
        const char* label;
        // Has to leave the engine stopped and channel.lst in place, because the loop starts the
        // engine right after it.
        std::function<void()> damage;
        fs::path file;
        bool damagedEntryStays;  // an entry without a file is kept, written as "Save Error"
    };
    // In the second case, "Save Error" (10 characters), nine written zeros and the literal's own
    // terminator make the 20 bytes stored. The other written paths count their terminator with
    // size() + 1.
    const Case cases[] = {
        {"renamed", [&] { Start(dir); Stop(); fs::rename(original, renamed); }, renamed, false},
        {"saved without a path", [&] { writeList("Save Error\0\0\0\0\0\0\0\0\0", 20, leafGuid); }, original,
         false},
        {"a path to a file that is gone",
         [&] { writeList(gone.c_str(), (unsigned long)gone.size() + 1, leafGuid); }, original, false},
        {"a path naming a directory",
         [&] {
             // The directory exists, so a test for mere existence would accept this path; the
             // entry must be seen to name no file.
             const std::string channels = dir.string() + "\\channels";
             writeList(channels.c_str(), (unsigned long)channels.size() + 1, leafGuid);
         },
         original, false},
        {"the file under another type",
         [&] { writeList(leafFile.c_str(), (unsigned long)leafFile.size() + 1, TestGuid(0x3FD)); }, original, true},
    };
    for (const Case& c : cases) {
        // Undoes the renaming case, so that the next one finds the leaf library under its first
        // name again.
        if (fs::exists(renamed)) fs::rename(renamed, original);
        // Without a list, the start inside damage() builds its entries from a scan and carries
        // nothing over from the case before.
        fs::remove(dir / "channel.lst");
        c.damage();
        const std::string expected = dir.string() + "\\channels\\sub\\" + c.file.filename().string();
        EngineInterface* engine = Start(dir);
        ChannelListItem* leaf = List()->GetItem(leafGuid);
        ASSERT_NE(leaf, nullptr) << c.label;
        EXPECT_TRUE(leaf->onDisk) << c.label;
        EXPECT_EQ(std::string(leaf->path.GetString()), expected) << c.label;
        // Making a channel shows that the corrected path can really be loaded, not just that the
        // text looks right.
        Zor_Channel* made = engine->InitChannelFromType(leafGuid, nullptr, false);
        EXPECT_NE(made, nullptr) << c.label;
        delete made;
        Stop();
        // The list written at shut-down holds the file found, and the next start reads it as it is.
        std::string list = ReadFileBytes(dir / "channel.lst");
        // A corrected entry loses the marker, since its type has a file again. The entry for the
        // foreign type stays in the list without one, beside the new entry for the leaf.
        EXPECT_EQ(list.find("Save Error") != std::string::npos, c.damagedEntryStays) << c.label;
        EXPECT_NE(list.find(expected), std::string::npos) << c.label;
        // This start has only the rewritten list to go by for the path, so it proves that the
        // correction was saved and not merely made in memory.
        Start(dir);
        leaf = List()->GetItem(leafGuid);
        ASSERT_NE(leaf, nullptr) << c.label;
        EXPECT_TRUE(leaf->onDisk) << c.label;
        EXPECT_EQ(std::string(leaf->path.GetString()), expected) << c.label;
        Stop();
    }
}

namespace {
// Writes beyond `bytes` fail (as on a full disk) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write call fails instead and the engine can react.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        // Lowers only the soft limit. The hard one stays, so the destructor may raise the soft
        // limit again without special rights.
        rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_;
};

// A channel whose own part of the group file cannot be written.
class UnsavableChannel : public TestChannel {
public:
    UnsavableChannel() : TestChannel(TestGuid(0x3FE)) {}
    // The base class writes its part first and the result is then turned into false, so the
    // failure comes when part of the file has already been written.
    bool SaveChannel(ZorFileSaver& saver) override { return Zor_Channel::SaveChannel(saver) && false; }
};

// Searches subdirectories too, because an interrupted installation would leave its file under
// channels.
bool HasTemporaryFiles(const fs::path& directory) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(directory))
        if (e.path().string().find(".tmp") != std::string::npos) return true;
    return false;
}
}  // namespace

TEST_F(FilesTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
    EngineInterface* engine = Start(dir);
    const fs::path group = dir / "scene.cgr", installed = dir / "channels" / "Leaf.so";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // engine touches the file.
    std::ofstream(group) << "old group";
    std::ofstream(installed) << "old library";
    const std::string leafBytes = ReadFileBytes(fs::path(CORE_TEST_PLUGIN_DIR) / Name(0x3A2));
    // Writes a project that carries the leaf library under the name Leaf.so, with everything in
    // order, so that a failing installation can only come from the write.
    auto carry = [&](const fs::path& path) {
        // The engine's own checksum over the same bytes makes the declared value match.
        ZorChunkReader checker(engine);
        checker.SetBuffer((char*)leafBytes.data(), (int)leafBytes.size(), true);
        ZorFileSaver s(engine);
        ASSERT_TRUE(s.OpenSaveFile(path.string().c_str(), false));
        s.SaveTagAlone("TSPT");
        s.SaveInt32("TDDC", 1);
        // The entry is 32 bytes: the GUID in 0 to 15, then four 32-bit numbers, of which the last,
        // at 28, is the checksum.
        unsigned char entry[32];
        records::WriteGuid(leafGuid, entry);
        records::PutU32(entry + 16, 1);
        records::PutU32(entry + 20, 50);  // newer than the listed one (43)
        records::PutU32(entry + 24, 1);
        records::PutU32(entry + 28, (uint32_t)checker.GetCRC());
        s.SaveChunk("TNDB", entry, sizeof entry);
        s.SaveText("TCAN", "Leaf.so");
        s.SaveInt32("TCAS", (int32_t)leafBytes.size());
        s.SaveChunk("TCAF", leafBytes.data(), (unsigned long)leafBytes.size());
        ASSERT_TRUE(s.CloseSaveFile());
    };
    carry(dir / "carry.tsk");
    Zor_ChannelGroup* scene = engine->CreateNewGroup("Scene", false, -1);
    // Twenty channels make the group file larger than the 64 bytes allowed further down.
    for (int i = 0; i < 20; ++i) engine->InitChannelFromType(leafGuid, scene, false);
    Zor_ChannelGroup* broken = engine->CreateNewGroup("Broken", false, -1);
    // A channel that can be saved comes before the failing one, so the save is well under way when
    // it breaks off.
    engine->InitChannelFromType(leafGuid, broken, false);
    broken->AddChannel(new UnsavableChannel);

    struct Case {
        const char* label;
        rlim_t limit;
        std::function<bool()> save;
        fs::path file;
        std::string old;
        std::string message;
    };
    const std::string groupMessage = "Couldn't write channel group file:  " + group.string();
    // The first case sets no limit, as its failure comes from UnsavableChannel. The third compares
    // the loader's result with 0 to get a success flag; its question is answered with the IDYES
    // from SetUp.
    const Case cases[] = {
        {"a channel's own part fails", RLIM_INFINITY, [&] { return broken->SaveChannelGroup(group.string().c_str()); },
         group, "old group", groupMessage},
        {"the disk fills up", 64, [&] { return scene->SaveChannelGroup(group.string().c_str()); }, group,
         "old group", groupMessage},
        {"installing a carried library", 64,
         [&] { return engine->GetEngineInterfaceExt()->InitializeTSKFile((dir / "carry.tsk").string().c_str()) == 0; },
         installed, "old library",
         "ProjectLoader: the component could not be installed:  " + dir.string() + "\\channels\\Leaf.so"},
    };
    for (const Case& c : cases) {
        messages.Clear();
        bool saved;
        {
            // The limit holds for the whole process, so it ends before the checks; otherwise test
            // output sent to a file could fail as well.
            FileSizeLimit limit(c.limit);
            saved = c.save();
        }
        EXPECT_FALSE(saved) << c.label;
        EXPECT_EQ(ReadFileBytes(c.file), c.old) << c.label;
        // The old file alone is not enough: an unfinished temporary file must not stay behind
        // either.
        EXPECT_FALSE(HasTemporaryFiles(dir)) << c.label;
        std::vector<std::string> texts = messages.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.message), texts.end()) << c.label;
    }
    // A failed install records no versions.
    EXPECT_EQ(List()->GetChannelType(leafGuid).interfaceVersion, 43);

    // The channel list written at shut-down: the one of the last start stays.
    Stop();
    const std::string list = ReadFileBytes(dir / "channel.lst");
    // Needed because a missing file also reads as empty, and two missing files would pass the
    // comparison below.
    ASSERT_FALSE(list.empty());
    Start(dir);
    messages.Clear();
    {
        FileSizeLimit limit(64);
        // The recorder is a member of the fixture and outlives the engine, so messages from the
        // shut-down can still be read afterwards.
        Stop();
    }
    EXPECT_EQ(ReadFileBytes(dir / "channel.lst"), list);
    EXPECT_FALSE(HasTemporaryFiles(dir));
    std::vector<std::string> texts = messages.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "ChannelList::SaveChannelList: couldn't write  " + dir.string() + "\\channel.lst"),
              texts.end());
}

TEST_F(FilesTest, ARelativeInstallationDirectoryWorksAtEveryStart) {
    const fs::path cwd = fs::current_path();
    // From the parent directory, the bare name of dir is a valid relative path. The current
    // directory belongs to the whole process, so it is put back at the end.
    fs::current_path(dir.parent_path());
    const std::string relative = dir.filename().string();
    // Start 0 builds the list from a scan; starts 1 and 2 read what the start before them wrote.
    for (int start = 0; start < 3; ++start) {
        EngineInterface* engine = Start(relative);
        // The engine must hold the absolute path, since a relative one would change its meaning
        // with the current directory.
        EXPECT_STREQ(engine->GetInstallDir(), dir.string().c_str()) << start;
        ChannelListItem* leaf = List()->GetItem(leafGuid);
        ASSERT_NE(leaf, nullptr) << start;
        EXPECT_TRUE(leaf->onDisk) << start;
        // From the second start on, the entry comes from the list as written.
        if (start > 0) {
            // Each round stores 7 + start, so the next one reads 6 + its own number: 7 at start 1
            // and 8 at start 2.
            EXPECT_EQ(leaf->type.channelVersion, 6 + start) << start;
        }
        EXPECT_EQ(std::string(leaf->path.GetString()), dir.string() + "\\channels\\sub\\" + Name(0x3A2));
        Zor_Channel* made = engine->InitChannelFromType(leafGuid, nullptr, false);
        EXPECT_NE(made, nullptr) << start;
        delete made;
        int versions[3] = {1, 43, 7 + start};
        // Has to come after the channel was made, because loading the library sets the listed
        // version back to the library's own.
        List()->SetVersionInfo(leafGuid, versions);
        Stop();
    }
    fs::current_path(cwd);
}

TEST_F(FilesTest, OverlongPathsAreRefusedWithAMessage) {
    EngineInterface* engine = Start(dir);
    // Neither this directory nor the project in it exists; the length has to be refused before
    // anything is opened.
    const std::string deep = dir.string() + "/" + std::string(250, 'd');
    auto said = [&](const std::string& text) {  // a message holds at most 499 characters
        std::vector<std::string> t = messages.Texts();
        return std::find(t.begin(), t.end(), text.substr(0, 499)) != t.end();
    };
    const std::string project = deep + "/p.tsk";  // 259 characters do not hold it
    control->SetCommandLine((char*)project.c_str());
    messages.Clear();
    EXPECT_EQ(control->LoadProject(), 1);
    EXPECT_TRUE(said("EngineControl::LoadProject(): the project path is longer than 259 characters: " + project));

    const std::string deeper = deep + "/" + std::string(200, 'e') + "/p.tsk";
    messages.Clear();
    // Called directly because LoadProject stops at 259 characters, and the loader's own limit of
    // 399 would never be reached through it.
    EXPECT_EQ(engine->GetEngineInterfaceExt()->InitializeTSKFile(deeper.c_str()), 1);
    EXPECT_TRUE(said("ProjectLoader: the project path is longer than 399 characters: " + deeper));

    // A start group name that makes the path too long for the loader.
    {
        ZorFileSaver s(engine);
        ASSERT_TRUE(s.OpenSaveFile((dir / "long.tsk").string().c_str(), false));
        s.SaveTagAlone("TSPT");
        // The name has 394 characters and would fit alone; only with the project's directory in
        // front does it pass 399.
        s.SaveText("TSGR", (std::string(390, 's') + ".cgr").c_str());
        ASSERT_TRUE(s.CloseSaveFile());
    }
    control->SetCommandLine((char*)(dir / "long.tsk").string().c_str());
    messages.Clear();
    EXPECT_EQ(control->LoadProject(), 4);
    EXPECT_TRUE(said("ProjectLoader: the start group path is longer than 399 characters: " + dir.string() + "/" +
                     std::string(390, 's') + ".cgr"));
}

TEST_F(FilesTest, ProjectResultsOnRealFiles) {
    EngineInterface* engine = Start(dir);
    // A start group file written by the engine's group writer.
    Zor_ChannelGroup* g = engine->CreateNewGroup("Demo", false, -1);
    // Passing true makes the parent bring its leaf along, so the saved group has the two channels
    // counted at the end.
    engine->InitChannelFromType(parentGuid, g, true);
    ASSERT_TRUE(g->SaveChannelGroup((dir / "start.cgr").string().c_str()));

    // A version of 0 or a null start group leaves the chunk out altogether, which is how the
    // project without a group is made.
    auto project = [&](const fs::path& path, int version, bool keepRunning, const char* startGroup) {
        ZorFileSaver s(engine);
        ASSERT_TRUE(s.OpenSaveFile(path.string().c_str(), false));
        s.SaveTagAlone("TSPT");
        if (startGroup) s.SaveText("TSGR", startGroup);
        if (version) s.SaveInt32("THPV", version);
        if (keepRunning) s.SaveTagAlone("TFKR");
        s.CloseSaveFile();
    };
    project(dir / "ok.tsk", 100005, false, "start.cgr");
    project(dir / "new.tsk", 100006, false, "start.cgr");
    project(dir / "nogroup.tsk", 0, true, nullptr);
    std::ofstream(dir / "junk.tsk") << "not a project";

    struct Case {
        const char* file;
        int result;
        bool keepRunning;  // once a project asked for it, it stays set
    };
    // The order matters, as all cases share one control. The first two show the flag still off,
    // the third turns it on, and the last loads successfully with it still on. 100006 is one above
    // the 100005 that ok.tsk is accepted with.
    const Case cases[] = {{"ok.tsk", 0, false},     {"new.tsk", 2, false},     {"nogroup.tsk", 4, true},
                          {"junk.tsk", 1, true},    {"missing.tsk", 1, true},  {"ok.tsk", 0, true}};
    for (const Case& c : cases) {
        control->SetCommandLine((char*)(dir / c.file).string().c_str());
        EXPECT_EQ(control->LoadProject(), c.result) << c.file;
        EXPECT_EQ(control->GetIfKeepRunningApplication(), c.keepRunning) << c.file;
    }
    Zor_ChannelGroup* loaded = engine->GetChannelGroup(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetChannelCount(), 2);  // the parent and its leaf; no nester is installed here
    messages.Clear();
    // The messages were cleared just before, so "call Parent" can only come from this loop.
    control->EngineLoop();
    std::vector<std::string> texts = messages.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "call Parent"), texts.end());
}

TEST_F(FilesTest, CarriedPlugInsAreInstalledOnlyWhenSoundAndAgreed) {
    EngineInterface* engine = Start(dir);
    fs::path source = fs::path(CORE_TEST_PLUGIN_DIR) / Name(0x3A3);
    const std::string plugin = ReadFileBytes(source);
    std::string otherMachine = plugin;
    // Byte 18 of an ELF file, behind 16 identification bytes and the 2-byte file type, starts the
    // machine number. Flipping one bit turns 0x3E (x86-64) into 0x7E and leaves the rest intact.
    otherMachine[18] ^= 0x40;  // e_machine
    // Longer than a 64-byte ELF64 header, so it is not refused merely for being too short.
    const std::string text = std::string(192, 't');
    // A genuine shared library that lacks the two functions named in the last case.
    const std::string noExports = ReadFileBytes(fs::path(TESSARK_TEST_INSTALL_DIR) / "lib" / "libChancore.so");
    ASSERT_FALSE(noExports.empty());
    // The checksum is taken from the bytes really carried, so foreign content is refused for what
    // it is and not for a wrong sum.
    auto crcOf = [&](const std::string& bytes) {
        ZorChunkReader checker(engine);
        checker.SetBuffer((char*)bytes.data(), (int)bytes.size(), true);
        return (uint32_t)checker.GetCRC();
    };

    auto write = [&](const fs::path& path, const char* name, const std::string& bytes, int32_t size,
                     uint32_t declaredCrc) {
        ZorFileSaver s(engine);
        ASSERT_TRUE(s.OpenSaveFile(path.string().c_str(), false));
        s.SaveTagAlone("TSPT");
        s.SaveInt32("TDDC", 1);
        unsigned char entry[32];
        records::WriteGuid(TestGuid(0x3A3), entry);
        records::PutU32(entry + 16, 1);
        records::PutU32(entry + 20, 50);
        records::PutU32(entry + 24, 1);
        records::PutU32(entry + 28, declaredCrc);
        s.SaveTag("TNDB");  // three blocks under one tag
        // The blocks are the GUID, three numbers and the checksum, 16 + 12 + 4 = 32 bytes in all.
        // Inside the loop, size is the block's length and hides the parameter, which is used again
        // for TCAS.
        for (auto [at, size] : {std::pair<int, int>{0, 16}, {16, 12}, {28, 4}}) {
            s.SaveBlockSize(size);
            s.SaveDataToFile(entry + at, size);
        }
        s.SaveText("TCAN", name);
        s.SaveInt32("TCAS", size);
        s.SaveChunk("TCAF", bytes.data(), (unsigned long)bytes.size());
        s.CloseSaveFile();
    };
    struct Case {
        const char* label;
        const char* name;
        const std::string* bytes;
        int sizeChange;
        bool crcDamaged;
        int answer;
        int result;
        bool installed;
        // Counts the questions. Refused content has 0, which shows that the user is asked only
        // after the carried file has passed the checks.
        size_t prompts;
    };
    // The order matters: "agreed" installs the file, the cases before it must find none, and those
    // after it must leave that file as it is.
    const Case cases[] = {
        {"declined", "Nester.so", &plugin, 0, false, IDNO, 2, false, 1},
        {"path in the name", "..\\Nester.so", &plugin, 0, false, IDYES, 2, false, 0},
        {"directory in the name", "sub/Nester.so", &plugin, 0, false, IDYES, 2, false, 0},
        {"size differs", "Nester.so", &plugin, 1, false, IDYES, 2, false, 0},
        {"damaged bytes", "Nester.so", &plugin, 0, true, IDYES, 2, false, 0},
        {"text, not a plug-in", "Nester.so", &text, 0, false, IDYES, 2, false, 0},
        {"agreed", "Nester.so", &plugin, 0, false, IDYES, 0, true, 1},
        // The installed file stays when the carried bytes are no plug-in for this machine.
        {"text over an installed plug-in", "Nester.so", &text, 0, false, IDYES, 2, true, 0},
        {"another machine", "Nester.so", &otherMachine, 0, false, IDYES, 2, true, 0},
        {"no InitDLL or GetType", "Nester.so", &noExports, 0, false, IDYES, 2, true, 0},
    };
    for (const Case& c : cases) {
        fs::path project = dir / "carry.tsk";
        // Flips the lowest bit of a correct checksum, the smallest damage there can be.
        const uint32_t crc = crcOf(*c.bytes) ^ (c.crcDamaged ? 1u : 0u);
        write(project, c.name, *c.bytes, (int32_t)c.bytes->size() + c.sizeChange, crc);
        Boxes::answer = c.answer;
        Boxes::seen.clear();
        messages.Clear();
        control->SetCommandLine((char*)project.string().c_str());
        EXPECT_EQ(control->GetEngineInterface()->GetEngineInterfaceExt()->InitializeTSKFile(project.string().c_str()),
                  c.result)
            << c.label;
        EXPECT_EQ(fs::exists(dir / "channels" / "Nester.so"), c.installed) << c.label;
        EXPECT_EQ(Boxes::seen.size(), c.prompts) << c.label;
        // The place "..\Nester.so" would lead to, one level above channels.
        EXPECT_FALSE(fs::exists(dir / "Nester.so")) << c.label;
        if (c.bytes != &plugin) {
            ASSERT_EQ(messages.messages.size(), 1u) << c.label;
            // rfind with position 0 asks whether the text starts like this; the reason in the
            // brackets differs from case to case.
            EXPECT_EQ(messages.messages[0].second.rfind("ProjectLoader: the carried component Nester.so is no channel "
                                                        "plug-in for this machine (",
                                                        0),
                      0u)
                << messages.messages[0].second;
        }
        if (c.installed) {
            // For the later cases this shows that the refused bytes did not reach the installed
            // file.
            EXPECT_EQ(ReadFileBytes(dir / "channels" / "Nester.so"), plugin) << c.label;
        }
    }

    // A link planted where the plug-in goes is replaced; the file it points at is never written.
    const fs::path outside = dir.string() + "-outside";
    std::ofstream(outside) << "not in the installation";
    // A symbolic link cannot be created while the name is taken by the file installed above.
    fs::remove(dir / "channels" / "Nester.so");
    fs::create_symlink(outside, dir / "channels" / "Nester.so");
    write(dir / "carry.tsk", "Nester.so", plugin, (int32_t)plugin.size(), crcOf(plugin));
    Boxes::answer = IDYES;
    EXPECT_EQ(control->GetEngineInterface()->GetEngineInterfaceExt()->InitializeTSKFile((dir / "carry.tsk").string().c_str()),
              0);
    // Opening the link for writing would have changed this file, so the install has to replace the
    // directory entry itself.
    EXPECT_EQ(ReadFileBytes(outside), "not in the installation");
    EXPECT_FALSE(fs::is_symlink(dir / "channels" / "Nester.so"));
    EXPECT_EQ(ReadFileBytes(dir / "channels" / "Nester.so"), plugin);
    fs::remove(outside);
}

TEST_F(FilesTest, APublicCallLoadsItsTargetGroupOnDemand) {
    EngineInterface* engine = Start(dir);
    Zor_ChannelGroup* sub = engine->CreateNewGroup("Sub", false, -1);
    Zor_Channel* entry = engine->InitChannelFromType(leafGuid, sub, false);
    entry->SetChannelName("Entry");
    entry->SetChannelInterfaceType(KOX_PUBLIC);
    fs::create_directories(dir / "groups");
    // The target group needs a file before the main group is saved, since that file's path is what
    // the call stores.
    ASSERT_TRUE(sub->SaveChannelGroup((dir / "groups" / "sub.cgr").string().c_str()));

    Zor_ChannelGroup* main = engine->CreateNewGroup("Main", false, -1);
    Zor_Channel* parent = engine->InitChannelFromType(parentGuid, main, false);
    Zor_Channel* call = engine->InitChannelFromType(leafGuid, main, false);
    call->SetChannelInterfaceType(KOX_PUBLICCALL);
    // The record is fetched, changed and set as a whole, so fields not named here keep their
    // values.
    PublicCallInfo info = channelInternal.GetPublicCallInfo(call);
    std::strcpy(info.poolName, "Sub");
    std::strcpy(info.channelName, "Entry");
    channelInternal.SetPublicCallInfo(call, info);
    // The call is linked at position 2, which is where the loop below asks for it.
    ASSERT_EQ(parent->SetChild(call, 0, 2), 2);
    // Saved while the target is loaded: the target's file is stored relative to this group's file.
    ASSERT_TRUE(main->SaveChannelGroup((dir / "main.cgr").string().c_str()));
    // Saving also updates the call in memory: seen from main.cgr in dir, the target is
    // .\groups\sub.cgr.
    EXPECT_STREQ(channelInternal.GetPublicCallInfo(call).groupFile, ".\\groups\\sub.cgr");

    // Read through an absolute path, and through paths relative to the current directory (as a
    // project opened as "demo.tsk" or "../p/demo.tsk" names its start group).
    const fs::path cwd = fs::current_path();
    fs::create_directories(dir / "elsewhere");
    const struct {
        fs::path current;
        std::string file;
    } ways[] = {{cwd, (dir / "main.cgr").string()}, {dir, "main.cgr"}, {dir / "elsewhere", "../main.cgr"}};
    for (const auto& way : ways) {
        // Without this, Sub would still be loaded from before and nothing would be fetched on
        // demand.
        engine->GetEngineInterfaceExt()->ReleaseGroups();
        fs::current_path(way.current);
        Zor_ChannelGroup* loaded = engine->LoadChannelGroup(way.file.c_str(), nullptr);
        ASSERT_NE(loaded, nullptr) << way.file;
        // Only Main is there yet; the count of 2 further down shows that the look-up brought in
        // the second group.
        EXPECT_EQ(engine->GetChannelGroupCount(), 1);
        Zor_Channel* target = loaded->GetChannel(0)->GetChildFromLinkPosition(2, 0);
        // The look-up must run while the current directory is still the one the path was given
        // for. It is put back before the assertion, which leaves the test when it fails.
        fs::current_path(cwd);
        ASSERT_NE(target, nullptr) << way.file;  // the group was loaded on the first call
        EXPECT_STREQ(target->GetChannelName(), "Entry");
        EXPECT_EQ(engine->GetChannelGroupCount(), 2);
        EXPECT_STREQ(target->GetChannelGroup()->GetPoolName(), "Sub");
    }
}

TEST_F(FilesTest, ClosingChunksAreFoundBehindChunksALoaderLeftUnread) {
    EngineInterface* engine = Start(dir);
    Zor_ChannelGroup* group = engine->CreateNewGroup("Tail", false, -1);
    engine->InitChannelFromType(leafGuid, group, false);
    engine->InitChannelFromType(leafGuid, group, false);
    // The start channel is stored behind the channels, so reading 1 back shows that the loader got
    // that far.
    group->SetStartChannel(1);
    const fs::path file = dir / "tail.cgr";
    ASSERT_TRUE(group->SaveChannelGroup(file.string().c_str()));

    // A newer class of the last channel wrote a chunk this one does not read.
    std::string bytes = ReadFileBytes(file);
    size_t at = bytes.find("CHSC");
    // Inserting at npos would throw, so a missing tag has to end the test here.
    ASSERT_NE(at, std::string::npos);
    // Behind the tag stand the little-endian numbers 8 and 4 and four data bytes: 8 covers
    // everything after itself, 4 only the data.
    const char extra[] = {'X', 'T', 'R', 'A', 8, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    // Placed right before CHSC, so the loader meets the unknown chunk after the last channel and
    // has to pass it to reach the closing ones.
    bytes.insert(at, extra, sizeof extra);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    // Drops the group still in memory, so that what is checked below comes from the changed file.
    engine->GetEngineInterfaceExt()->ReleaseGroups();
    Zor_ChannelGroup* loaded = engine->LoadChannelGroup(file.string().c_str(), "Tail");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetChannelCount(), 2);
    EXPECT_EQ(loaded->GetStartChannel(), 1);
    EXPECT_STREQ(loaded->GetPoolName(), "Tail");
}
