// One engine on a temporary installation holding the drawing plug-ins, a 64 x 48 engine window
// and a record of every message the channels report.
#pragma once

#include <DebugMessage.h>
#include <EngineControl.h>
#include <EngineInterface.h>
#include <Zor_Channel.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <d3d8_test.h>
#include <platform_hooks.h>

#include <memory>
#include <string>
#include <vector>

namespace devicetest {

struct Message {
    int type;
    std::string text;
};

class RecordingOutput : public DebugOutPut {
public:
    void ShowDebugMessage(DebugMessage* message) override {
        messages.push_back({message->GetMessageType(), message->GetDebugMessage()});
    }
    std::vector<Message> messages;
};

class Session {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    // The engine finds plug-ins through the directory lister; without it nothing is created.
    static bool HasDirectoryLister();

    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    EngineInterface* Engine() const { return engine_; }
    EngineControl* Control() const { return control_; }
    const std::string& Root() const { return root_; }  // the installation directory
    HWND Window() const { return window_; }

    // A new channel of the type (no group, no children); the caller deletes it.
    Zor_Channel* Create(const GUID& type);
    template <class T>
    T* CreateAs(const GUID& type) {
        return static_cast<T*>(Create(type));
    }
    // A device channel of its own (not the unique one).
    Kox_DX8_DirectGraphicsChannel* CreateDeviceChannel() {
        return CreateAs<Kox_DX8_DirectGraphicsChannel>(KOX_DX8_DIRECTGRAPHICS_GUID);
    }
    Kox_DX8_DirectGraphicsChannel* UniqueDeviceChannel();

    std::vector<Message>& Messages() { return output_.messages; }
    std::vector<std::string> Texts() const;
    bool HasMessage(const std::string& prefix) const;
    int CountMessages(const std::string& prefix) const;

private:
    std::string root_;
    HWND window_ = nullptr;
    EngineControl* control_ = nullptr;
    EngineInterface* engine_ = nullptr;
    DebugOutPut* engineOutput_ = nullptr;
    RecordingOutput output_;
};

// GetTickCount under the test's control for the scope.
class Clock {
public:
    explicit Clock(DWORD tick) : tick_(tick) { tessark::platform::SetTickSource(&Clock::Tick, this); }
    ~Clock() { tessark::platform::SetTickSource(nullptr, nullptr); }
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    void SetTick(DWORD tick) { tick_ = tick; }

private:
    static DWORD Tick(void* user) { return static_cast<Clock*>(user)->tick_; }
    DWORD tick_;
};

// OutputDebugStringA texts of the scope.
class DebugCapture {
public:
    DebugCapture() { tessark::platform::SetDebugOutputHandler(&DebugCapture::Handle, this); }
    ~DebugCapture() { tessark::platform::SetDebugOutputHandler(nullptr, nullptr); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    const std::string& Text() const { return text_; }

private:
    static void Handle(void* user, const char* text) { static_cast<DebugCapture*>(user)->text_ += text; }
    std::string text_;
};

bool StartsWith(const std::string& text, const std::string& prefix);

// An object made in the test, not by a plug-in, takes its engine from the published word as a
// plug-in's would.
template <class T>
std::unique_ptr<T> Make(EngineInterface* engine) {
    globalEngine = engine;
    globalDllInstance = nullptr;
    auto object = std::make_unique<T>();
    globalEngine = nullptr;
    return object;
}

}  // namespace devicetest
