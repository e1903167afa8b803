// The player's visible window: an SDL2 window that shows presented frames and turns SDL events
// into the window messages the engine receives.
#pragma once

#include "event_translation.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace tessark::player {

class SdlWindow {
public:
    // Returns nullptr when no display can be opened.
    static std::unique_ptr<SdlWindow> Open(const char* title, HWND engineWindow, int width,
                                           int height);
    ~SdlWindow();

    // Handles pending events; calls sink for each translated message. False once the user
    // closed the window.
    bool Pump(const std::function<void(const WindowMessage&)>& sink);

private:
    SdlWindow() = default;
    static void OnPresent(void* user, HWND window, const uint32_t* pixels, int width, int height,
                          int pitchBytes);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessark::player
