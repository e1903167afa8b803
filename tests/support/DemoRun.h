// A demo project as the build makes it, run headless at 256 x 256: in this process (with the
// camera it ended with) or by the player (its screenshot).
#pragma once

#include <EngineControl.h>
#include <EngineInterface.h>
#include <platform_hooks.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <d3d8_test.h>
#include <gtest/gtest.h>

#include "PlayerRun.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace demorun {

namespace fs = std::filesystem;
namespace d3dt = tessark::d3d8test;
using tessark::platform::Frame;

constexpr int kSize = 256;

inline bool HaveDemo(const std::string& name) {
    const fs::path install = TESSARK_TEST_INSTALL_DIR;
    return fs::exists(install / name / (name + ".tsk")) &&
           fs::exists(install / "channels" / "Directory.so");
}

// A temporary installation holding the build's plug-ins and one demo project.
class Installation {
public:
    explicit Installation(const std::string& name) : name_(name) {
        const fs::path install = TESSARK_TEST_INSTALL_DIR;
        const fs::path base = fs::path(DEMO_TEST_BUILD_DIR) / "tests" / "device-tmp";
        fs::create_directories(base);
        std::string pattern = (base / (name + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary installation");
        root_ = pattern;
        for (const char* dir : {"channels", "3rd"}) fs::create_directories(root_ / dir);
        fs::create_directories(root_ / name);
        for (const auto& entry : fs::directory_iterator(install / "channels")) {
            std::error_code error;
            fs::create_hard_link(entry.path(), root_ / "channels" / entry.path().filename(), error);
            if (error) fs::copy_file(entry.path(), root_ / "channels" / entry.path().filename(), error);
        }
        for (const char* suffix : {".cgr", ".tsk"})
            fs::copy_file(install / name / (name + suffix), root_ / name / (name + suffix));
    }
    ~Installation() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    const fs::path& Root() const { return root_; }
    fs::path Project() const { return root_ / name_ / (name_ + ".tsk"); }

private:
    std::string name_;
    fs::path root_;
};

struct DemoFrame {
    Frame frame;  // the last presented frame
    D3DXMATRIX view, projection;
    bool ok = false;
};

// The project loaded in this process on a headless window of kSize x kSize, run frame by frame.
class HereRun {
public:
    explicit HereRun(const Installation& install,
                     const d3dt::CapabilityProfile& profile = d3dt::CapabilityProfile()) {
        d3dt::ResetTestState();
        d3dt::SetCapabilityProfile(profile);
        tessark::platform::UseMemoryRegistry();
        // The demos move with the clock: a fixed step per frame keeps what a frame shows the same
        // however busy the machine is.
        tessark::platform::SetTickSource(&HereRun::Ticks, this);
        window_ = tessark::platform::CreatePlatformWindow("Tessark", kSize, kSize);
        tessark::platform::SetPlatformActiveWindow(window_);
        control_ = GetEngineControlInstance();
        std::string project = install.Project().string();
        control_->SetCommandLine(project.data());
        control_->SetInstallDir(install.Root().c_str());
        control_->SetTessarkRegKey("Software\\Tessark\\DemoTest");
        char className[] = "Tessark";
        loaded_ = control_->InitEngine(nullptr, className, window_) && control_->LoadProject() == 0;
    }
    ~HereRun() {
        delete control_;
        tessark::platform::DestroyPlatformWindow(window_);
        d3dt::ResetTestState();
        tessark::platform::SetTickSource(nullptr, nullptr);
    }
    HereRun(const HereRun&) = delete;
    HereRun& operator=(const HereRun&) = delete;

    bool Loaded() const { return loaded_; }
    void Frames(int frames) {
        for (int i = 0; loaded_ && i < frames; ++i) {
            control_->EngineLoop();
            now_.fetch_add(kFrameMs);
        }
    }
    Kox_DX8_DirectGraphicsChannel* DeviceChannel() const {
        if (!loaded_) return nullptr;
        return static_cast<Kox_DX8_DirectGraphicsChannel*>(
            control_->GetEngineInterface()->GetUniqueChannel(KOX_DX8_DIRECTGRAPHICS_GUID, nullptr));
    }
    // The last presented frame with the camera it was drawn with.
    DemoFrame Last() const {
        DemoFrame run;
        Kox_DX8_DirectGraphicsChannel* dg = DeviceChannel();
        if (dg) {
            run.view = dg->GetCameraMatrix();
            run.projection = dg->GetProjectionMatrix();
        }
        run.ok = dg && tessark::platform::GetLastPresentedFrame(window_, &run.frame);
        return run;
    }

private:
    static constexpr DWORD kFrameMs = 40;
    static DWORD Ticks(void* user) { return static_cast<HereRun*>(user)->now_.load(); }

    std::atomic<DWORD> now_{0};  // worker threads read the clock too
    HWND window_ = nullptr;
    EngineControl* control_ = nullptr;
    bool loaded_ = false;
};

// The project for `frames` frames in this process.
inline DemoFrame RunHere(const Installation& install, int frames,
                         const d3dt::CapabilityProfile& profile = d3dt::CapabilityProfile()) {
    HereRun here(install, profile);
    here.Frames(frames);
    return here.Last();
}

// The player's screenshot after `frames` frames; the player's output on failure.
inline bool RunPlayer(const Installation& install, int frames, Frame* frame, std::string* output) {
    using tessark::test::Quote;
    const fs::path shot = install.Root() / "shot.png";
    setenv("XDG_CONFIG_HOME", (install.Root() / "config").c_str(), 1);
    const fs::path bin = fs::path(TESSARK_TEST_INSTALL_DIR) / "bin";
    const tessark::test::Outcome run = tessark::test::Execute(
        Quote(bin / "tessark-player") + " " + Quote(install.Project()) + " --install-dir " +
        Quote(install.Root()) + " --headless --frames " + std::to_string(frames) +
        " --size 256x256 --screenshot " + Quote(shot));
    *output = run.output;
    return run.status == 0 && tessark::test::ReadPng(shot, frame);
}

// Where a world point lands in the frame.
inline D3DXVECTOR2 Screen(const DemoFrame& run, const D3DXVECTOR3& world) {
    const D3DXMATRIX clip = run.view * run.projection;
    D3DXVECTOR4 c;
    D3DXVec3Transform(&c, &world, &clip);
    return D3DXVECTOR2((c.x / c.w + 1.0f) * 0.5f * kSize, (1.0f - c.y / c.w) * 0.5f * kSize);
}

// Luminance 0..255 of a pixel (edge pixels clamped into the frame).
inline int Luminance(const Frame& f, int x, int y) {
    x = std::clamp(x, 0, f.width - 1);
    y = std::clamp(y, 0, f.height - 1);
    const uint32_t p = f.pixels[(size_t)y * f.width + x];
    return (int)(0.3f * ((p >> 16) & 0xFF) + 0.59f * ((p >> 8) & 0xFF) + 0.11f * (p & 0xFF) + 0.5f);
}

inline int MaxDifference(const Frame& a, const Frame& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs((int)((a.pixels[i] >> shift) & 0xFF) -
                                             (int)((b.pixels[i] >> shift) & 0xFF)));
    return worst;
}

}  // namespace demorun
