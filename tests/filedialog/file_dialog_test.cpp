// Without a project path the engine asks the file-dialog channel; here that is always a cancel.
#include <DebugMessage.h>
#include <EngineControl.h>
#include <EngineInterface.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tessark_test_support.h"

namespace fs = std::filesystem;

namespace {

// Takes the place of the engine's debug output and keeps a copy of each text, so that a test can
// search them after the engine is gone. Messages that are null or have no text are skipped.
class Recorder : public DebugOutPut {
public:
    void ShowDebugMessage(DebugMessage* m) override {
        if (m && m->GetDebugMessage()) texts.push_back(m->GetDebugMessage());
    }
    std::vector<std::string> texts;
};

// Builds a small installation in a temporary directory, with or without the file dialog channel,
// and returns what LoadProject gives when no path was set.
int LoadWithoutPath(bool withDialog, Recorder* recorder) {
    tessark::test::TempDir dir;
    fs::path channels = fs::path(dir.Path()) / "channels";
    fs::create_directories(channels);
    fs::path built = fs::path(TESSARK_TEST_INSTALL_DIR) / "channels";
    for (const char* f : {"Directory.so", "chunkreader.so", "7C0A1E01-5A00-4C00-8000-000000000292.so"})
        fs::copy_file(built / f, channels / f);
    if (withDialog)
        fs::copy_file(built / "7C0A1E01-5A00-4C00-8000-000000000221.so",
                      channels / "7C0A1E01-5A00-4C00-8000-000000000221.so");
    // Declared after the directory and before the engine starts, so both outlive the engine, which
    // is deleted by hand before the function returns.
    tessark::test::MemoryRegistryScope registry;
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(dir.Path().c_str());
    control->SetTessarkRegKey("Software\\TessarkDialogTest");
    char cls[] = "Test";
    EXPECT_TRUE(control->InitEngine(nullptr, cls, nullptr));
    // The recorder is in place only around LoadProject, so start-up messages stay out of it, and
    // the old output is back before the engine is deleted.
    DebugOutPut* log = debugOutPut;
    debugOutPut = recorder;
    int result = control->LoadProject();
    debugOutPut = log;
    delete control;
    return result;
}

}  // namespace

TEST(FileDialog, CancelGivesNoFileGiven) {
    Recorder r;
    EXPECT_EQ(LoadWithoutPath(true, &r), 3);
}

TEST(FileDialog, MissingDialogChannelGivesResultOne) {
    Recorder r;
    EXPECT_EQ(LoadWithoutPath(false, &r), 1);
    // Other messages may be recorded too, so the expected one is looked for among all of them.
    bool said = false;
    for (auto& t : r.texts)
        said = said || t == "EngineControl::LoadProject(): Error loading the File Dialog channel";
    EXPECT_TRUE(said);
}
