// The player's SDL events as the engine window's messages, one step after another: keys with
// their scan codes and extended flags, all five buttons, the pointer leaving, a stretched window.
#include "event_translation.h"

#include <platform_hooks.h>
#include <winuser_shim.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tessark::player::EventTranslator;
using tessark::player::WindowMessage;

// SDL carries the modifier state inside each key event, so a step that depends on Alt or Num Lock
// has to pass it in mod. Keypad 7 with KMOD_NUM expects VK_NUMPAD7; the same key without it
// expects VK_HOME.
SDL_Event Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
// data1 and data2 matter only for the size change, where they hold the new width and height; the
// leave, enter, focus and close events leave them at 0.
SDL_Event Window(Uint8 event, int data1 = 0, int data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}
// No position is set, so the one expected in the wheel message can only come from an earlier
// motion event.
SDL_Event Wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    return e;
}

// Builds the lParam of a key message: repeat count 1 in the low word, the scan code from bit 16,
// the extended flag in bit 24, the Alt context in bit 29. A release sets bits 30 and 31 together,
// previously down and now going up. The A key going up gives 1 | 0x1E0000 | 0xC0000000 =
// 0xC01E0001. A repeated press sets bit 30 alone, which the "A again" step adds by hand.
LPARAM KeyParam(UINT scan, bool extended, bool up = false, bool alt = false) {
    uint32_t p = 1u | scan << 16 | (extended ? 1u << 24 : 0u) | (alt ? 1u << 29 : 0u) | (up ? 3u << 30 : 0u);
    // The step through int32_t matters where LPARAM is 64 bits wide: a release has bit 31 set, and
    // it must arrive sign-extended for the comparison with the translator's value to hold.
    return (LPARAM)(int32_t)p;
}
// Packs x into the low word and y into the high word, so At(63, 47) is 0x002F003F.
LPARAM At(int x, int y) { return (LPARAM)(int32_t)MAKELONG((short)x, (short)y); }

// One translator lives through the whole table, so the order of the steps is part of the test.
// Buttons pressed in one step show up in the MK_ flags of later ones: the fifth button's press
// still carries MK_XBUTTON1, and after the fourth is released only MK_XBUTTON2 stays. Inserting,
// removing or moving a step can change what the rows after it must expect.
TEST(PlayerEvents, EventsBecomeTheWindowMessagesOfWindows) {
    HWND window = tessark::platform::CreatePlatformWindow("Player", 64, 48);
    ASSERT_NE(window, nullptr);
    // The frame stays 64 by 48 while a later step makes the window 128 by 96. Pointer positions
    // are then scaled back: x 127 * 64 / 128 = 63 and y 95 * 48 / 96 = 47, both rounded down.
    EventTranslator events(window, 64, 48);
    const struct {
        const char* what;
        SDL_Event event;
        std::vector<WindowMessage> messages;
    } steps[] = {
        {"A down", Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a), {{WM_KEYDOWN, 'A', KeyParam(0x1E, false)}}},
        {"A again", Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true),
         {{WM_KEYDOWN, 'A', KeyParam(0x1E, false) | (LPARAM)(1u << 30)}}},
        {"A up", Key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a), {{WM_KEYUP, 'A', KeyParam(0x1E, false, true)}}},
        {"right Shift", Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT), {{WM_KEYDOWN, VK_SHIFT, KeyParam(0x36, false)}}},
        {"left Shift", Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), {{WM_KEYDOWN, VK_SHIFT, KeyParam(0x2A, false)}}},
        {"right Control", Key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, SDLK_RCTRL), {{WM_KEYDOWN, VK_CONTROL, KeyParam(0x1D, true)}}},
        {"right Alt", Key(SDL_KEYDOWN, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT),
         {{WM_SYSKEYDOWN, VK_MENU, KeyParam(0x38, true, false, true)}}},
        {"F with Alt held", Key(SDL_KEYDOWN, SDL_SCANCODE_F, SDLK_f, KMOD_RALT),
         {{WM_SYSKEYDOWN, 'F', KeyParam(0x21, false, false, true)}}},
        {"right Alt up", Key(SDL_KEYUP, SDL_SCANCODE_RALT, SDLK_RALT), {{WM_SYSKEYUP, VK_MENU, KeyParam(0x38, true, true)}}},
        {"pad Enter", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), {{WM_KEYDOWN, VK_RETURN, KeyParam(0x1C, true)}}},
        {"Enter", Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN), {{WM_KEYDOWN, VK_RETURN, KeyParam(0x1C, false)}}},
        {"pad 7, Num Lock", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM),
         {{WM_KEYDOWN, VK_NUMPAD7, KeyParam(0x47, false)}}},
        {"pad 7", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_7, SDLK_KP_7), {{WM_KEYDOWN, VK_HOME, KeyParam(0x47, false)}}},
        {"pad 5", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_5, SDLK_KP_5), {{WM_KEYDOWN, VK_CLEAR, KeyParam(0x4C, false)}}},
        {"Home", Key(SDL_KEYDOWN, SDL_SCANCODE_HOME, SDLK_HOME), {{WM_KEYDOWN, VK_HOME, KeyParam(0x47, true)}}},
        {"pad /", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE), {{WM_KEYDOWN, VK_DIVIDE, KeyParam(0x35, true)}}},
        {"Scroll Lock", Key(SDL_KEYDOWN, SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK),
         {{WM_KEYDOWN, VK_SCROLL, KeyParam(0x46, false)}}},
        {"Pause", Key(SDL_KEYDOWN, SDL_SCANCODE_PAUSE, SDLK_PAUSE), {{WM_KEYDOWN, VK_PAUSE, KeyParam(0x45, false)}}},
        {"Num Lock", Key(SDL_KEYDOWN, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR),
         {{WM_KEYDOWN, VK_NUMLOCK, KeyParam(0x45, true)}}},
        {"left Windows key", Key(SDL_KEYDOWN, SDL_SCANCODE_LGUI, SDLK_LGUI), {{WM_KEYDOWN, VK_LWIN, KeyParam(0x5B, true)}}},
        {"a key without a virtual key", Key(SDL_KEYDOWN, SDL_SCANCODE_F13, SDLK_F13), {}},

        {"motion", Motion(10, 20), {{WM_MOUSEMOVE, 0, At(10, 20)}}},
        {"fourth button", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 10, 20),
         {{WM_XBUTTONDOWN, MK_XBUTTON1 | XBUTTON1 << 16, At(10, 20)}}},
        {"fifth button", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 11, 20),
         {{WM_XBUTTONDOWN, MK_XBUTTON1 | MK_XBUTTON2 | XBUTTON2 << 16, At(11, 20)}}},
        {"fourth up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 11, 20),
         {{WM_XBUTTONUP, MK_XBUTTON2 | XBUTTON1 << 16, At(11, 20)}}},
        {"left down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 20),
         {{WM_LBUTTONDOWN, MK_LBUTTON | MK_XBUTTON2, At(12, 20)}}},
        {"the pointer leaves", Window(SDL_WINDOWEVENT_LEAVE), {{WM_MOUSELEAVE, 0, 0}}},
        {"the pointer comes in", Window(SDL_WINDOWEVENT_ENTER), {}},

        // Twice the size: the frame is stretched, positions are the frame's pixels.
        {"resized", Window(SDL_WINDOWEVENT_SIZE_CHANGED, 128, 96), {}},
        {"motion in the stretched window", Motion(127, 95), {{WM_MOUSEMOVE, MK_LBUTTON | MK_XBUTTON2, At(63, 47)}}},
        {"wheel, at the pointer on the screen", Wheel(1),
         {{WM_MOUSEWHEEL, (WPARAM)(uint32_t)MAKELONG(MK_LBUTTON | MK_XBUTTON2, WHEEL_DELTA), At(63, 47)}}},

        {"focus lost", Window(SDL_WINDOWEVENT_FOCUS_LOST), {{WM_ACTIVATE, 0, 0}, {WM_KILLFOCUS, 0, 0}}},
        {"focus gained", Window(SDL_WINDOWEVENT_FOCUS_GAINED), {{WM_ACTIVATE, 1, 0}, {WM_SETFOCUS, 0, 0}}},
    };
    for (const auto& s : steps) {
        bool open = true;
        const std::vector<WindowMessage> got = events.Translate(s.event, &open);
        EXPECT_TRUE(open) << s.what;
        // Stops here on a different count, since the loop below indexes both lists with one i.
        // Steps that expect no message, such as F13 or the pointer coming in, are fully checked by
        // this line.
        ASSERT_EQ(got.size(), s.messages.size()) << s.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].message, s.messages[i].message) << s.what;
            EXPECT_EQ(got[i].wParam, s.messages[i].wParam) << s.what;
            EXPECT_EQ(got[i].lParam, s.messages[i].lParam) << s.what;
        }
    }
    // The platform follows: cursor, buttons and keys, focus.
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    // The last motion step ended at frame pixel (63, 47). GetCursorPos answers in screen
    // coordinates, so the expected point is converted before the two are compared.
    POINT expected{63, 47};
    ClientToScreen(window, &expected);
    EXPECT_EQ(cursor.x, expected.x);
    EXPECT_EQ(cursor.y, expected.y);
    // The fifth button and the right Control key were pressed in the table and never released, so
    // both must still read as down; 0x8000 is the bit for that.
    EXPECT_TRUE(GetAsyncKeyState(VK_XBUTTON2) & 0x8000);
    EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
    // The window message named only VK_CONTROL, yet the key state must also know which side was
    // pressed.
    EXPECT_TRUE(GetAsyncKeyState(VK_RCONTROL) & 0x8000);
    EXPECT_EQ(GetActiveWindow(), window);

    bool open = true;
    // Closing has two results, a WM_CLOSE message and the flag turned false; the table's steps had
    // to leave that flag true.
    EXPECT_EQ(events.Translate(Window(SDL_WINDOWEVENT_CLOSE), &open).at(0).message, (UINT)WM_CLOSE);
    EXPECT_FALSE(open);
    tessark::platform::DestroyPlatformWindow(window);
}

}  // namespace
