/*
 * Lets a host program start an engine, load a project into it and run it frame by frame. The
 * install directory and registry key have to be set before InitEngine, which copies them into the
 * engine; the command line path has to be set before LoadProject. After a successful start the
 * host calls LoadProject, then EngineLoop repeatedly, and passes window messages on in between.
 * These three calls are gated by the initialized flag, so before a successful start they do no
 * work.
 */
#include "EngineControl.h"
#include "SmallBlocks.h"

#include "EngineInterface.h"
#include "ErrorLogOutPut.h"
#include "Kox_FileDialogChannel.h"
#include "Zor_Channel.h"
#include "Zor_ChannelGroup.h"

#include <cstring>
#include <new>

namespace {
// Needs a capacity of at least 1, because one byte is kept for the terminator: with 260, a text of
// 300 characters is cut to 259.
void CopyCapped(char* destination, size_t capacity, const char* text) {
    size_t n = strnlen(text, capacity - 1);
    std::memcpy(destination, text, n);
    destination[n] = 0;
}
}  // namespace

// Each call makes a new object that the caller owns; null when memory runs out.
CHANCORE_EXTERN_C EngineControl* GetEngineControlInstance() { return new (std::nothrow) EngineControl; }

EngineControl::EngineControl()
    : engine(nullptr), startGroup(nullptr), projectPath{}, initialized(false), errorLog(nullptr),
      inLoop(false), installDir{}, regKey{} {}

EngineControl::~EngineControl() {
    initialized = false;
    if (engine) {
        if (engine->GetEngineInterfaceExt()) engine->GetEngineInterfaceExt()->Release();
        delete engine;
        engine = nullptr;
    }
    // The log goes after the engine, so that messages sent during the engine's teardown still find
    // an output.
    delete errorLog;
    errorLog = nullptr;
    debugOutPut = nullptr;
}

bool EngineControl::InitEngine(HINSTANCE instance, char* windowClassName, HWND window) {
    if (engine) return false;  // once per EngineControl; the running engine stays as it is
    initialized = false;
    engine = new (std::nothrow) EngineInterface;
    if (!engine) {
        MessageBoxA(nullptr, "EngineControl::InitEngine: Out of memory", "Tessark Error", MB_OK);
        return false;
    }
    EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
    ext->SetInstallDir(installDir);
    ext->SetTessarkRegKey(regKey);
    // An output of the host's, installed before the start, keeps receiving messages through the
    // log (never another engine's log: that one may go before this one does).
    DebugOutPut* host = dynamic_cast<ErrorLogOutPut*>(debugOutPut) ? nullptr : debugOutPut;
    // Put in place before the core starts, so messages from a failing start can reach the log too.
    errorLog = new ErrorLogOutPut(engine, host);
    debugOutPut = errorLog;
    if (ext->InitEngine(instance, windowClassName)) {
        ext->SetWindowHandle(window);
        initialized = true;
        return true;
    }
    MessageBoxA(engine->GetWindowHandle(), "An error occured during the initalization of Tessark", "Tessark Error",
                MB_ICONERROR);
    // A failed start undoes its own work and leaves engine null, so InitEngine may be called
    // again.
    ext->Release();
    delete engine;
    engine = nullptr;
    delete errorLog;
    errorLog = nullptr;
    debugOutPut = nullptr;
    return false;
}

// Returns 0 on success, 1 when the engine is not started or the path or dialog fails, 3 without a
// path, 4 when the project loads but its start group does not. Other values come straight from the
// loader.
int EngineControl::LoadProject() {
    if (!engine || !initialized) return 1;
    EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
    char path[260] = {};
    if (projectPath[0]) {
        // A cut path would name another file, or none: refused as it is, nothing released.
        if (std::strlen(projectPath) >= sizeof path) {
            engine->showErrorMessage("EngineControl::LoadProject(): the project path is longer than 259 characters:",
                                     projectPath);
            return 1;
        }
        CopyCapped(path, sizeof path, projectPath);
    } else {
        // Created without a group, so it belongs to this function, which deletes it on both ways
        // out.
        Zor_Channel* dialog = engine->InitChannelFromType(fileDialogTypeGuid, nullptr, false);
        if (!dialog || !dialog->IsOfType(fileDialogTypeGuid)) {
            delete dialog;
            engine->showErrorMessage("EngineControl::LoadProject(): Error loading the File Dialog channel");
            return 1;
        }
        static_cast<Kox_FileDialogChannel*>(dialog)->GetOpenFileName("Tessark file (*.tsk)", "tsk", path);
        path[sizeof path - 1] = 0;
        delete dialog;
    }
    ext->ReleaseGroups();
    startGroup = nullptr;
    if (!path[0]) return 3;
    int result = ext->InitializeTSKFile(path);
    if (result == 2)
        MessageBoxA(engine->GetWindowHandle(),
                    "Failed loading this project, please update to the latest version. \n\rYou should use the "
                    "Tessark Update & Install utility to update your version.\n\rIf you click OK this utility "
                    "will be started automatically.",
                    "Tessark Error", MB_ICONERROR);
    if (result != 0) return result;
    startGroup = ext->GetTSKStartGroup();
    return startGroup ? 0 : 4;
}

void EngineControl::EngineLoop() {
    if (inLoop || !initialized) return;
    // Small-block regions left spare by a released group go back once idle long enough.
    tessark::core::TrimSmallBlocks();
    // Looked up by index on each frame, so a start group changed or deleted since the last one is
    // not called through an old pointer.
    if (engine) startGroup = engine->GetChannelGroup(engine->GetEngineInterfaceExt()->GetStartGroup());
    if (!startGroup) return;
    // If a channel run below leads back into EngineLoop, the flag turns the nested call into a
    // no-op.
    inLoop = true;
    engine->GetEngineInterfaceExt()->IncreaseTreeCount();
    startGroup->CallStartChannel();
    inLoop = false;
}

void EngineControl::SetCommandLine(char* path) {
    // Null keeps the stored path; an empty text clears it, which makes LoadProject ask with the
    // file dialog.
    if (path) CopyCapped(projectPath, sizeof projectPath, path);
}

EngineInterface* EngineControl::GetEngineInterface() { return engine; }

void EngineControl::ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam) {
    if (engine && initialized) engine->GetEngineInterfaceExt()->ProcessWindowMessage(message, wParam, lParam);
}

void EngineControl::SetInstallDir(const char* directory) {
    if (directory) CopyCapped(installDir, sizeof installDir, directory);
}

void EngineControl::SetTessarkRegKey(const char* key) {
    if (key) CopyCapped(regKey, sizeof regKey, key);
}

bool EngineControl::GetIfKeepRunningApplication() {
    return engine ? engine->GetEngineInterfaceExt()->GetIfKeepRunningApplication() : false;
}
