/*
 * Follows message texts from the functors and the engine interface to where they end up: a
 * recorder, a message box or error.log. Routing hangs on the global debugOutPut, which has to be
 * null for the box test and null again once an engine control is deleted. Box handler and clock
 * are process-wide hooks pointing at test code, so the tests that set them put them back to null.
 */
#include "core_test_support.h"

#include "EngineControl.h"
#include "EngineInterface.h"

#include <platform_hooks.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace coretest;
namespace fs = std::filesystem;

// Each call form has to yield exactly one message. Two-part forms join with a single space, so
// "Libraries loaded : " followed by 3 shows two spaces, and a null second part still leaves the
// space. Whole floats keep their point, as in "2.". The integer 16777217 is 2^24 + 1, which a
// float can't hold, so it prints as "16777216.".
TEST(Messages, FunctorFormsBuildOneText) {
    MessageRecorder out;
    ShowErrorMessage error;
    ShowUserWarningMessage warning;
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    GUID g = TestGuid(0x101);
    const Case cases[] = {
        {[&] { error("plain"); }, "plain"},
        {[&] { error("Libraries loaded : ", 3); }, "Libraries loaded :  3"},
        {[&] { error("a", "b"); }, "a b"},
        {[&] { error("a", (const char*)nullptr); }, "a "},
        {[&] { error("half", 0.5f); }, "half 0.5"},
        {[&] { error("two", 2.0f); }, "two 2."},
        {[&] { error(g); }, "7C0A1E01-5A00-4C00-8000-000000000101"},
        {[&] { error(GUID{0xFFFFFFFFu, 0xABCD, 0x0001, {0, 1, 2, 3, 4, 5, 6, 7}}); },
         "FFFFFFFF-ABCD-0001-0001-020304050607"},
        {[&] { error(16777217); }, "16777216."},
        {[&] { warning("w"); }, "w"},
    };
    for (const Case& c : cases) {
        out.Clear();
        c.call();
        ASSERT_EQ(out.messages.size(), 1u) << c.text;
        EXPECT_EQ(out.messages[0].second, c.text);
    }
    // Still holds the message of the last case, so the warning has to stay at the end of the
    // table.
    EXPECT_EQ(out.messages[0].first, MESSAGE_USER_WARNING);

    out.Clear();
    // A null first text suppresses the message altogether, even when a second part is given.
    error((const char*)nullptr);
    error((const char*)nullptr, "x");
    EXPECT_TRUE(out.messages.empty());

    std::string longText(600, 'a');
    error(longText.c_str(), "tail");
    error(longText.c_str(), 12345);
    error(longText.c_str(), 1.5f);
    ASSERT_EQ(out.messages.size(), 3u);
    // The joined text is cut at 499 characters, so with 600 of them in front neither the tail nor
    // the number appears.
    for (auto& m : out.messages) EXPECT_EQ(m.second, std::string(499, 'a'));
}

namespace {
// Records boxes as "caption: text" instead of showing them. The hook's user pointer is the Boxes
// object, which must outlive its registration.
struct Boxes {
    std::vector<std::string> seen;
    static int Handle(void* user, HWND, const char* text, const char* caption, UINT) {
        ((Boxes*)user)->seen.push_back(std::string(caption) + ": " + text);
        return IDOK;
    }
};

// Pins the clock to 26 December 2026, 09:05:07. The third field is the weekday, 6 for Saturday,
// and the single-digit time parts exercise zero padding in the log stamp.
void FixedTime(void*, SYSTEMTIME* t) { *t = SYSTEMTIME{2026, 12, 6, 26, 9, 5, 7, 0}; }

// Reads in binary so that the "\r\n" line ends can be compared exactly.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(Messages, NoOutputDropsTextsButADirectCallShowsABox) {
    ASSERT_EQ(debugOutPut, nullptr);
    Boxes boxes;
    tessark::platform::SetMessageBoxHandler(&Boxes::Handle, &boxes);
    ShowErrorMessage error;
    // With no output installed the functor call vanishes, while ShowMessage goes straight to a
    // box. The user info functor also uses the caption "Error".
    error("dropped");
    error.ShowMessage("direct");
    ShowUserInfoMessage info;
    info.ShowMessage("user");
    tessark::platform::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(boxes.seen, (std::vector<std::string>{"Error: direct", "Error: user"}));
}

TEST(Messages, ErrorLogLinesFollowTheRegistrySwitch) {
    // The process id keeps parallel runs apart, and the removal clears leftovers, since an old
    // error.log would spoil the checks.
    fs::path dir = fs::temp_directory_path() / ("tessark-log-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "channels");
    tessark::platform::UseMemoryRegistry();
    tessark::platform::SetLocalTimeSource(&FixedTime, nullptr);
    Boxes boxes;
    tessark::platform::SetMessageBoxHandler(&Boxes::Handle, &boxes);

    // One full engine life: configure, initialise, send one message of each kind, delete. Install
    // directory and registry key are set before InitEngine, whose start-up errors already belong
    // in the log. The in-memory registry outlasts the control, so the second run sees the value
    // edited in between.
    auto run = [&](bool sendBox) {
        EngineControl* control = GetEngineControlInstance();
        control->SetInstallDir(dir.string().c_str());
        control->SetTessarkRegKey("Software\\TessarkLogTest");
        ASSERT_TRUE(control->InitEngine(nullptr, (char*)"Test", nullptr));
        EngineInterface* e = control->GetEngineInterface();
        e->showErrorMessage("Channel not found :");
        e->showErrorMessage(TestGuid(0x101));
        e->showInfoMessage("info");
        e->showDebugMessage("debug");
        e->showUserErrorMessage("user");
        if (sendBox) e->showMessageBox("box");
        delete control;
        EXPECT_EQ(debugOutPut, nullptr);
    };

    run(true);  // "WriteErrorLog" absent: created as "No", no log, the box still shows
    EXPECT_FALSE(fs::exists(dir / "error.log"));
    EXPECT_EQ(boxes.seen, std::vector<std::string>{"Message: box"});
    char value[8] = {};
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TessarkLogTest", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueExA(key, "WriteErrorLog", nullptr, &type, (BYTE*)value, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(value, "No");

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TessarkLogTest", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Stores just the three letters, without a terminator and in lower case, and the next run must
    // still take it as on.
    RegSetValueExA(key, "WriteErrorLog", 0, REG_SZ, (const BYTE*)"yes", 3);
    RegCloseKey(key);
    run(false);
    const std::string stamp = "2026-12-26 09:05:07 ";
    // Neither the chunk reader nor the directory lister is installed here.
    std::string missing;
    // Each library that fails to load gives two lines, the error code and then the full path, in
    // load order and ahead of the messages sent by run.
    for (const char* file : {"chunkreader.dll", "Directory.dll"})
        missing += stamp + "Error: GetLastError: 126\r\n" + stamp +
                   "Error: Engine::GetDLLInstance: Error loading DLL file: " + dir.string() + "\\channels\\" +
                   file + "\r\n";
    // The GUID is logged as a line of its own, and user errors carry no prefix. The "Libraries
    // loaded" line comes after "user", so it is written while the control is being deleted.
    EXPECT_EQ(ReadAll(dir / "error.log"),
              missing + stamp + "Error: Channel not found :\r\n" + stamp + "Error: 7C0A1E01-5A00-4C00-8000-000000000101\r\n" +
                  stamp + "Info : info\r\n" + stamp + "Debug: debug\r\n" + stamp + "user\r\n" + stamp +
                  "Error: Libraries loaded :  0\r\n");

    tessark::platform::SetMessageBoxHandler(nullptr, nullptr);
    tessark::platform::SetLocalTimeSource(nullptr, nullptr);
    fs::remove_all(dir);
}
