// SDL events turned into the window messages a Windows engine window would receive: keys with
// their scan codes and extended flags, all five mouse buttons, the pointer leaving the window,
// focus changes, and mouse positions in the pixels of the presented frame (the window may show
// it stretched).
#pragma once

#include <SDL.h>
#include <windows.h>

#include <vector>

namespace tessark::player {

struct WindowMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What a key message carries of a key: its virtual key (0 when the player maps none), the scan
// code (set 1) and the extended flag of the physical key.
struct KeyMessage {
    UINT virtualKey;
    UINT scan;
    bool extended;
};
KeyMessage KeyMessageOf(const SDL_Keysym& key);

class EventTranslator {
public:
    // The engine window and the size both the window and the frame start with.
    EventTranslator(HWND engineWindow, int width, int height);

    void SetWindowSize(int width, int height);
    void SetFrameSize(int width, int height);
    // A window position (SDL's pixels) in the frame's pixels.
    POINT ToFrame(int x, int y) const;

    // The messages one event gives, in order; `open` is cleared when the user closes the window.
    // Keeps the platform's cursor, key and focus state as the messages describe them.
    std::vector<WindowMessage> Translate(const SDL_Event& event, bool* open);

private:
    void Mouse(std::vector<WindowMessage>& out, UINT message, WPARAM high, int x, int y);

    HWND window_;
    int windowWidth_, windowHeight_;
    int frameWidth_, frameHeight_;
    WPARAM buttons_ = 0;   // MK_ flags of the buttons held
    POINT pointer_{0, 0};  // last pointer position, frame pixels
};

}  // namespace tessark::player
