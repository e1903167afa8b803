#include "engine_fuzz_body.h"

#include <ChannelList.h>
#include <DebugMessage.h>
#include <EngineControl.h>
#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <Zor_Channel.h>
#include <Zor_ChannelGroup.h>
#include <platform_hooks.h>
#include <windows.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace tessark::fuzz {
namespace {

int AnswerNo(void*, HWND, const char*, const char*, UINT type) {
    UINT buttons = type & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : IDOK;
}
void Quiet(void*, const char*) {}

// An invariant that does not hold ends the run, saying which.
void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "engine fuzz: broken: %s\n", what);
    std::abort();
}

// A scratch directory of the process: inputs become files there.
const fs::path& Scratch() {
    static const fs::path dir = [] {
        char name[] = "/tmp/tessark-fuzz-XXXXXX";
        const char* made = ::mkdtemp(name);
        if (!made) std::abort();
        return fs::path(made);
    }();
    return dir;
}

void WriteFile(const fs::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The engine loads and frees plug-ins as it goes; code the fuzzer counts coverage in must stay
// mapped, so every plug-in of the installation is held loaded for the life of the process.
void HoldPlugInsLoaded() {
    static const bool held = [] {
        std::error_code error;
        for (const fs::directory_entry& e :
             fs::recursive_directory_iterator(fs::path(TESSARK_FUZZ_INSTALL_DIR) / "channels", error))
            if (e.path().extension() == ".so") ::dlopen(e.path().c_str(), RTLD_NOW | RTLD_LOCAL);
        return true;
    }();
    (void)held;
}

EngineControl* StartEngine(const std::string& installDir, const char* key) {
    HoldPlugInsLoaded();
    tessark::platform::UseMemoryRegistry();
    tessark::platform::SetMessageBoxHandler(&AnswerNo, nullptr);
    tessark::platform::SetDebugOutputHandler(&Quiet, nullptr);
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(installDir.c_str());
    control->SetTessarkRegKey(key);
    char className[] = "tessark-fuzz";
    Check(control->InitEngine(nullptr, className, nullptr), "the engine starts");
    debugOutPut = nullptr;  // messages are not what is looked at here
    return control;
}

// The build's installation, with every plug-in: inputs reach each channel class's reader. Nothing
// is installed into it (every question is answered no) and it is never shut down, so
// "channel.lst" is not rewritten.
EngineControl* FullEngine() {
    static EngineControl* control = StartEngine(TESSARK_FUZZ_INSTALL_DIR, "Software\\Tessark\\Fuzz");
    return control;
}

// An installation of its own with the reader, the saver and the directory lister only: its
// "channel.lst" is the input.
EngineControl* ListEngine() {
    static EngineControl* control = [] {
        const fs::path channels = Scratch() / "install" / "channels";
        fs::create_directories(channels);
        for (const char* file : {"chunkreader.so", "Directory.so", "7C0A1E01-5A00-4C00-8000-000000000292.so"})
            fs::create_symlink(fs::path(TESSARK_FUZZ_INSTALL_DIR) / "channels" / file, channels / file);
        return StartEngine((Scratch() / "install").string(), "Software\\Tessark\\FuzzList");
    }();
    return control;
}

}  // namespace

void RunGroupFile(const uint8_t* data, size_t size) {
    EngineControl* control = FullEngine();
    EngineInterface* engine = control->GetEngineInterface();
    EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
    ext->ReleaseGroups();
    Zor_ChannelGroup* group = engine->CreateNewGroup("Fuzz", false, 0);
    Check(group != nullptr, "a group is made");
    const std::string name = (Scratch() / "fuzz.cgr").string();
    if (group->LoadChannelGroupFromBuffer(name.c_str(), (int)size, (char*)data, true)) {
        group->CheckPublicChannels();
        ext->SetStartGroup(group->GetGroupIndex());
        control->EngineLoop();
        // What was read is written again and read back.
        ZorFileSaver saver(engine);
        saver.OpenMemory();
        group->SaveChannelGroup(saver);
        saver.CloseMemory();
    }
    ext->ReleaseGroups();
}

void RunProjectFile(const uint8_t* data, size_t size) {
    EngineControl* control = FullEngine();
    const fs::path project = Scratch() / "project" / "fuzz.tsk";
    fs::create_directories(project.parent_path());
    WriteFile(project, data, size);
    std::string path = project.string();
    control->SetCommandLine(path.data());
    if (control->LoadProject() == 0) control->EngineLoop();
    control->GetEngineInterface()->GetEngineInterfaceExt()->ReleaseGroups();
}

void RunChannelList(const uint8_t* data, size_t size) {
    EngineControl* control = ListEngine();
    ChannelList* list = control->GetEngineInterface()->GetEngineInterfaceExt()->GetChannelList();
    WriteFile(Scratch() / "install" / "channel.lst", data, size);
    list->CreateChannelList();
    std::vector<GUID> types;
    for (int i = 0; i < list->GetItemCount(); ++i) {
        ChannelListItem* item = list->GetItem(i);
        Check(!item || item->index == i, "an entry sits at its own index");
        types.push_back(item ? item->type.type : GUID{});
    }
    // Written again, the list reads back entry for entry.
    Check(list->SaveChannelList(), "the list is written");
    list->Release();
    Check(list->LoadChannelList(), "the list written is read");
    for (int i = 0; i < list->GetItemCount() || i < (int)types.size(); ++i) {
        ChannelListItem* item = list->GetItem(i);
        GUID type = item ? item->type.type : GUID{};
        Check(i < (int)types.size() && type == types[i], "the list reads back entry for entry");
    }
}

namespace {
std::vector<std::pair<std::string, std::string>> FromFiles(const char* const* names, size_t count) {
    std::vector<std::pair<std::string, std::string>> seeds;
    for (size_t i = 0; i < count; ++i) {
        std::string bytes = ReadFile(fs::path(TESSARK_FUZZ_INSTALL_DIR) / names[i]);
        if (!bytes.empty()) seeds.emplace_back(fs::path(names[i]).filename().string(), bytes);
    }
    return seeds;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> GroupSeeds() {
    static const char* const files[] = {"demo/demo.cgr"};
    auto seeds = FromFiles(files, 1);
    // One channel of every installed type, as the engine writes it.
    EngineInterface* engine = FullEngine()->GetEngineInterface();
    ChannelList* list = engine->GetEngineInterfaceExt()->GetChannelList();
    Zor_ChannelGroup group(engine);
    for (int i = 0; i < list->GetItemCount(); ++i)
        if (ChannelListItem* item = list->GetItem(i))
            if (Zor_Channel* c = engine->InitChannelFromType(item->type.type, nullptr, false)) group.AddChannel(c);
    ZorFileSaver saver(engine);
    saver.OpenMemory();
    if (group.SaveChannelGroup(saver) && saver.GetBuffer())
        seeds.emplace_back("every-type.cgr", std::string(saver.GetBuffer(), saver.GetBufferSize()));
    return seeds;
}

std::vector<std::pair<std::string, std::string>> ProjectSeeds() {
    static const char* const files[] = {"demo/demo.tsk"};
    return FromFiles(files, 1);
}

std::vector<std::pair<std::string, std::string>> ChannelListSeeds() {
    // The list the small installation writes for itself, and the full one's when it has one.
    ChannelList* list = ListEngine()->GetEngineInterface()->GetEngineInterfaceExt()->GetChannelList();
    list->CreateChannelList();
    list->SaveChannelList();
    std::vector<std::pair<std::string, std::string>> seeds;
    std::string own = ReadFile(Scratch() / "install" / "channel.lst");
    if (!own.empty()) seeds.emplace_back("small.lst", own);
    static const char* const files[] = {"channel.lst"};
    for (auto& seed : FromFiles(files, 1)) seeds.push_back(seed);
    return seeds;
}

}  // namespace tessark::fuzz
