/*
 * Runs a real engine for one test inside a throwaway installation. The constructor resets the
 * Direct3D test state, fills a temporary directory with plug-ins, opens a window, starts the
 * engine and then points debugOutPut at the session's recorder, which the message queries read.
 * The destructor takes this down again. Both the output pointer and the test state are
 * process-wide, so two sessions alive at once would disturb each other.
 */
#include "DeviceTestSession.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace devicetest {

namespace {

// Plug-ins are linked into the temporary installation, not copied: the engine then loads the
// very files this test is linked against, so their process-wide state is shared.
void Place(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_hard_link(from, to, error);
    // Each fallback runs only if the step before it failed; hard links, for one, cannot cross file
    // systems.
    if (error) fs::create_symlink(from, to, error);
    if (error) fs::copy_file(from, to, error);
}

std::string Env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return value && *value ? value : fallback;
}

}  // namespace

bool StartsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix compares unequal: "ab" does not start with "abc".
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool Session::HasDirectoryLister() {
    const fs::path install = Env("TESSARK_INSTALL_DIR", DEVICE_TEST_INSTALL_DIR);
    return fs::exists(install / "channels" / "Directory.so");
}

Session::Session() {
    tessark::d3d8test::ResetTestState();
    tessark::platform::UseMemoryRegistry();
    const fs::path build = Env("TESSARK_BUILD_DIR", DEVICE_TEST_BUILD_DIR);
    const fs::path install = Env("TESSARK_INSTALL_DIR", DEVICE_TEST_INSTALL_DIR);
    fs::create_directories(build / "tests" / "device-tmp");
    // mkdtemp writes the chosen name over the six X characters, so it needs a buffer it can
    // modify.
    std::string pattern = (build / "tests" / "device-tmp" / "install-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary installation");
    root_ = pattern;
    fs::create_directories(fs::path(root_) / "channels");
    fs::create_directories(fs::path(root_) / "3rd");
    for (const auto& entry : fs::directory_iterator(install / "channels"))
        Place(entry.path(), fs::path(root_) / "channels" / entry.path().filename());
    // Comes second, so a plug-in already placed under the same name stays.
    for (const auto& entry : fs::directory_iterator(build / "tests" / "device_plugins"))
        Place(entry.path(), fs::path(root_) / "channels" / entry.path().filename());

    window_ = tessark::platform::CreatePlatformWindow("Tessark", kWidth, kHeight);
    tessark::platform::SetPlatformActiveWindow(window_);
    control_ = GetEngineControlInstance();
    control_->SetInstallDir(root_.c_str());
    control_->SetTessarkRegKey("Software\\Tessark\\DeviceTest");
    char className[] = "Tessark";
    if (!control_->InitEngine(nullptr, className, window_))
        throw std::runtime_error("engine did not start");
    engine_ = control_->GetEngineInterface();
    // Swapped after InitEngine, so start-up messages are not counted by the queries.
    engineOutput_ = debugOutPut;
    debugOutPut = &output_;
}

Session::~Session() {
    // Restored before the engine goes, so that shutdown messages do not reach the recorder.
    debugOutPut = engineOutput_;
    delete control_;
    tessark::platform::DestroyPlatformWindow(window_);
    std::error_code error;
    // Follows the engine's deletion, as its plug-ins were loaded from here; the error argument
    // keeps the destructor from throwing.
    fs::remove_all(root_, error);
    tessark::d3d8test::ResetTestState();
}

Zor_Channel* Session::Create(const GUID& type) { return engine_->InitChannelFromType(type, nullptr, false); }

Kox_DX8_DirectGraphicsChannel* Session::UniqueDeviceChannel() {
    return static_cast<Kox_DX8_DirectGraphicsChannel*>(
        engine_->GetUniqueChannel(KOX_DX8_DIRECTGRAPHICS_GUID, nullptr));
}

std::vector<std::string> Session::Texts() const {
    std::vector<std::string> texts;
    for (const Message& m : output_.messages) texts.push_back(m.text);
    return texts;
}

bool Session::HasMessage(const std::string& prefix) const { return CountMessages(prefix) > 0; }

int Session::CountMessages(const std::string& prefix) const {
    int count = 0;
    for (const Message& m : output_.messages)
        if (StartsWith(m.text, prefix)) ++count;
    return count;
}

}  // namespace devicetest
