// tessark-player: runs a project — engine started on its installation, project loaded, one
// engine loop per frame, window messages forwarded, shut down on close.
#include <DebugMessage.h>
#include <EngineControl.h>
#include <platform_hooks.h>
#include <unistd.h>
#include <windows.h>

#include "console_line.h"
#include "host_paths.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player_options.h"
#include "sdl_window.h"

namespace {

using tessark::player::Options;

// Shared between main and OnMessageBox through the handler's user pointer. It lives on main's
// stack, so the engine must be gone before main returns.
struct BoxContext {
    bool yes = false;
    int problems = 0;
};

using tessark::host::OneLine;

// Stands in for a modal message box: the text goes to stderr as one line, and the return value is
// the button the caller would have got from a user. Agreement comes only from --yes or from an
// answer typed at a terminal.
int OnMessageBox(void* user, HWND, const char* text, const char* caption, UINT type) {
    BoxContext* ctx = static_cast<BoxContext*>(user);
    // The low four bits hold the button set, the higher ones icon and default button. MB_YESNO
    // with a question icon is 0x24, and 0x24 & 0xF gives 4, MB_YESNO again.
    UINT buttons = type & 0xF;
    std::string line = std::string(caption ? caption : "Message") + ": " + OneLine(text);
    if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) {
        if (ctx->yes) {
            std::fprintf(stderr, "tessark-player: %s [yes: --yes]\n", line.c_str());
            return IDYES;
        }
        // With stdin piped or closed nobody can answer, so the question is put only at a terminal.
        if (isatty(STDIN_FILENO)) {
            std::fprintf(stderr, "tessark-player: %s [y/N] ", line.c_str());
            std::fflush(stderr);
            // Only the first character counts: "y" and "Yes" agree, while an empty line, a leading
            // space or end of input means no.
            char answer[16] = {};
            if (std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y'))
                return IDYES;
            return IDNO;
        }
        std::fprintf(stderr, "tessark-player: %s [no: no terminal to ask; pass --yes to agree]\n",
                     line.c_str());
        ++ctx->problems;
        return IDNO;
    }
    std::fprintf(stderr, "tessark-player: %s\n", line.c_str());
    ++ctx->problems;
    // An OK/Cancel box is declined even with --yes, which covers only yes/no questions.
    return buttons == MB_OKCANCEL ? IDCANCEL : IDOK;
}

// The engine's errors and warnings, one line each on stderr (the error log, when switched on,
// still gets every message).
class StderrOutput : public DebugOutPut {
public:
    // Passes on three message types and drops the rest, as it drops everything while useDebug is
    // off or when there is no text.
    void ShowDebugMessage(DebugMessage* message) override {
        if (!useDebug || !message || !message->GetDebugMessage()) return;
        int type = message->GetMessageType();
        if (type == MESSAGE_ERROR || type == MESSAGE_USER_WARNING || type == MESSAGE_USER_ERROR)
            std::fprintf(stderr, "tessark-player: %s\n", OneLine(message->GetDebugMessage()).c_str());
    }
};

// Why a file could not be read or a library loaded, as the readers and the loader tell it.
void OnDebugOutput(void*, const char* text) { tessark::host::PrintDebugLine("tessark-player", text); }

// The engine keeps paths for later and resolves paths stored in groups against them: it gets
// them absolute.
std::string Absolute(const std::string& path) {
    // The error_code overload reports failure without throwing, and the path is then returned as
    // it came. lexically_normal works on the text alone: "/a/b/../c" becomes "/a/c" without a look
    // at the disk, so links are not resolved.
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

// With --frame-time the engine's clock stands still within a frame and moves by the frame time
// from one frame to the next.
struct FrameClock {
    std::atomic<DWORD> now{0};  // worker threads read the clock too
};

// Gives the same tick until main's loop adds the next frame time. The DWORD wraps around at 2^32,
// as GetTickCount does.
DWORD FrameClockTicks(void* user) { return static_cast<FrameClock*>(user)->now.load(); }

// Judges by the environment alone. A variable that is set does not prove that the display can be
// opened, so main must still cope with SdlWindow::Open returning null.
bool DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

// Exit status: 2 for a bad command line, 1 when the installation, engine, project or screenshot
// fails, 0 otherwise. A project that fails to load skips the frame loop but still passes through
// the screenshot step, the tear-down and the summary line.
int main(int argc, char** argv) {
    Options opt;
    std::string error;
    if (!tessark::player::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &opt,
                                       &error)) {
        std::fprintf(stderr, "tessark-player: %s\n%s", error.c_str(), tessark::player::UsageText());
        return 2;
    }
    if (opt.help) {
        std::fputs(tessark::player::UsageText(), stdout);
        return 0;
    }
    if (opt.installDir.empty()) opt.installDir = tessark::host::DefaultInstallDir();
    // Made absolute before the project default is built from it, so the demo path is absolute too.
    opt.installDir = Absolute(opt.installDir);
    if (opt.project.empty()) opt.project = opt.installDir + "/demo/demo.tsk";
    opt.project = Absolute(opt.project);
    std::error_code noChannels;
    if (!std::filesystem::is_directory(opt.installDir + "/channels", noChannels)) {
        std::fprintf(stderr, "tessark-player: %s is no installation: it has no channels directory\n",
                     opt.installDir.c_str());
        return 1;
    }
    bool headless = opt.headless || (!opt.headlessGiven && !DisplayAvailable());

    BoxContext boxes;
    boxes.yes = opt.yes;
    // The handlers go in before the window and the engine exist, so that messages raised during
    // start-up already reach stderr.
    tessark::platform::SetMessageBoxHandler(&OnMessageBox, &boxes);
    tessark::platform::SetDebugOutputHandler(&OnDebugOutput, nullptr);
    StderrOutput messages;
    debugOutPut = &messages;  // from the start on; the engine's log passes every message on to it

    const char* className = "Tessark Player";
    // This window is created with or without a display. The engine is started on it and the
    // screenshot is read from it; the SDL window only mirrors what is presented there.
    HWND window = tessark::platform::CreatePlatformWindow(className, opt.width, opt.height);
    std::unique_ptr<tessark::player::SdlWindow> sdl;
    if (!headless) {
        sdl = tessark::player::SdlWindow::Open("Tessark Player", window, opt.width, opt.height);
        if (!sdl) {
            std::fprintf(stderr, "tessark-player: no display could be opened; running headless\n");
            headless = true;
        }
    }
    // Has to follow the attempt to open a window, which may have switched to headless. With no
    // window to close, a limit of -1 would keep the loop running for ever; an explicit --frames 0
    // stays 0.
    if (headless && opt.frames < 0) opt.frames = 1;

    FrameClock clock;
    if (opt.frameTime > 0) {
        // Read while the real tick source is still in place, so the frame clock carries on from
        // real time instead of jumping back to 0.
        clock.now = GetTickCount();
        tessark::platform::SetTickSource(&FrameClockTicks, &clock);
    }
    // Shut-down waits for worker threads by the clock: it runs on the real one.
    auto realClock = [&] {
        // The frame clock moves only in the frame loop. After the loop a timeout measured by it
        // would never run out, so this must be called before the engine is deleted.
        if (opt.frameTime > 0) tessark::platform::SetTickSource(nullptr, nullptr);
    };

    EngineControl* engine = GetEngineControlInstance();
    if (!engine) {
        std::fprintf(stderr, "tessark-player: the engine could not be created\n");
        return 1;
    }
    // SetCommandLine gets a writable buffer, hence the copy. The range holds the characters only,
    // so the terminator is added by hand.
    std::vector<char> projectPath(opt.project.begin(), opt.project.end());
    projectPath.push_back('\0');
    engine->SetCommandLine(projectPath.data());
    engine->SetInstallDir(opt.installDir.c_str());
    engine->SetTessarkRegKey(opt.registryKey.c_str());
    std::vector<char> cls(className, className + std::strlen(className) + 1);
    // Project path, installation and registry key are set before this call. The class name is the
    // one the window was created with.
    if (!engine->InitEngine(GetModuleHandleA(nullptr), cls.data(), window)) {
        std::fprintf(stderr, "tessark-player: the engine could not be started on %s\n",
                     opt.installDir.c_str());
        realClock();
        delete engine;
        sdl.reset();
        tessark::platform::DestroyPlatformWindow(window);
        return 1;
    }

    // Takes no path: the command line set above is how the project reaches the engine.
    int result = engine->LoadProject();
    std::error_code noFile;
    // Result 1 does not tell a missing file from a wrong one. If the file exists and can be read,
    // its content must be the cause, and the message says so.
    if (result == 1 && std::filesystem::is_regular_file(opt.project, noFile) &&
        access(opt.project.c_str(), R_OK) == 0)
        std::fprintf(stderr, "tessark-player: %s is no project file (a project starts with a project header)\n",
                     opt.project.c_str());
    else if (result != 0)
        std::fprintf(stderr, "tessark-player: %s: %s\n", opt.project.c_str(),
                     tessark::player::LoadResultText(result));

    long frames = 0;
    double totalMs = 0;
    if (result == 0) {
        using steady = std::chrono::steady_clock;
        // 1000000 / 120 is 8333 microseconds: a frame that took 3 ms is followed by a sleep of
        // about 5.3 ms. Headless runs are not slowed down.
        const auto minFrame = std::chrono::microseconds(1000000 / 120);
        bool open = true;
        while (open && (opt.frames < 0 || frames < opt.frames)) {
            // Input is delivered before the frame that should react to it, and closing the window
            // ends the loop without one more frame.
            if (sdl)
                open = sdl->Pump([&](const tessark::player::WindowMessage& m) {
                    engine->ProcessWindowMessage(m.message, (unsigned int)m.wParam, (long)m.lParam);
                });
            if (!open) break;
            // The first frame runs at the starting tick: with --frame-time 20 the frames see
            // start, start + 20, start + 40. Without the option this adds 0 to a clock that nobody
            // reads.
            if (frames > 0) clock.now += (DWORD)opt.frameTime;
            auto start = steady::now();
            engine->EngineLoop();
            auto took = steady::now() - start;
            // Counts the engine's share only; event handling and the sleep stay out of the mean.
            totalMs += std::chrono::duration<double, std::milli>(took).count();
            ++frames;
            if (sdl && took < minFrame) std::this_thread::sleep_for(minFrame - took);
        }
    }

    int status = result == 0 ? 0 : 1;
    if (!opt.screenshot.empty()) {
        tessark::platform::Frame frame;
        // Must come before the platform window is destroyed, since the frame is looked up by its
        // handle.
        if (!tessark::platform::GetLastPresentedFrame(window, &frame)) {
            std::fprintf(stderr, "tessark-player: no frame was presented; no screenshot written\n");
            status = status ? status : 1;
        } else {
            // Cleared first, so that a value found after a failure was set during the write. It is
            // saved at once because the directory check below may change it.
            errno = 0;
            if (!tessark::platform::WritePng(opt.screenshot, frame)) {
                const int why = errno;
                std::error_code ignored;
                std::string reason = std::filesystem::is_directory(opt.screenshot, ignored)
                                         ? "it is a directory"
                                         : (why ? std::strerror(why) : "the image could not be encoded");
                std::fprintf(stderr, "tessark-player: could not write %s: %s\n", opt.screenshot.c_str(),
                             reason.c_str());
                status = status ? status : 1;
            }
        }
    }

    realClock();
    // The engine goes first, as it was started on the window. The SDL window follows, because its
    // destructor still uses the platform window's handle to remove the present handler.
    delete engine;
    sdl.reset();
    tessark::platform::DestroyPlatformWindow(window);
    std::printf("tessark-player: %ld frame%s, mean frame time %.3f ms, project: %s (%d)\n", frames,
                frames == 1 ? "" : "s", frames ? totalMs / (double)frames : 0.0,
                tessark::player::LoadResultText(result), result);
    return status;
}
