/*
 * Turns each SDL event into zero or more window messages and brings the platform's key, cursor and
 * focus state up to date while doing so. Keys go through KeyMessageOf, which joins the layout's
 * symbol with the physical key's scan code, and then through StateKey for the key state. Motion
 * and button events share Mouse, which maps the position to frame pixels and remembers it for a
 * later wheel event. Held buttons and the last pointer position carry over from one event to the
 * next, so one translator has to see the events in the order they happened.
 */
#include "event_translation.h"

#include <platform_hooks.h>
#include <winuser_shim.h>

namespace tessark::player {

namespace {

// Looked up by physical key. The scan code leaves out the 0xE0 prefix, so the flag is part of the
// key's identity: Return and the pad's Enter are both 0x1C and differ only in `extended`.
struct ScanCode {
    SDL_Scancode sdl;
    UINT scan;
    bool extended;
};

// Physical keys and their set-1 scan codes; the extended ones carry the 0xE0 prefix.
constexpr ScanCode kScanCodes[] = {
    {SDL_SCANCODE_A, 0x1E, false}, {SDL_SCANCODE_B, 0x30, false}, {SDL_SCANCODE_C, 0x2E, false},
    {SDL_SCANCODE_D, 0x20, false}, {SDL_SCANCODE_E, 0x12, false}, {SDL_SCANCODE_F, 0x21, false},
    {SDL_SCANCODE_G, 0x22, false}, {SDL_SCANCODE_H, 0x23, false}, {SDL_SCANCODE_I, 0x17, false},
    {SDL_SCANCODE_J, 0x24, false}, {SDL_SCANCODE_K, 0x25, false}, {SDL_SCANCODE_L, 0x26, false},
    {SDL_SCANCODE_M, 0x32, false}, {SDL_SCANCODE_N, 0x31, false}, {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false}, {SDL_SCANCODE_Q, 0x10, false}, {SDL_SCANCODE_R, 0x13, false},
    {SDL_SCANCODE_S, 0x1F, false}, {SDL_SCANCODE_T, 0x14, false}, {SDL_SCANCODE_U, 0x16, false},
    {SDL_SCANCODE_V, 0x2F, false}, {SDL_SCANCODE_W, 0x11, false}, {SDL_SCANCODE_X, 0x2D, false},
    {SDL_SCANCODE_Y, 0x15, false}, {SDL_SCANCODE_Z, 0x2C, false},
    {SDL_SCANCODE_1, 0x02, false}, {SDL_SCANCODE_2, 0x03, false}, {SDL_SCANCODE_3, 0x04, false},
    {SDL_SCANCODE_4, 0x05, false}, {SDL_SCANCODE_5, 0x06, false}, {SDL_SCANCODE_6, 0x07, false},
    {SDL_SCANCODE_7, 0x08, false}, {SDL_SCANCODE_8, 0x09, false}, {SDL_SCANCODE_9, 0x0A, false},
    {SDL_SCANCODE_0, 0x0B, false},
    {SDL_SCANCODE_RETURN, 0x1C, false}, {SDL_SCANCODE_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, 0x0E, false}, {SDL_SCANCODE_TAB, 0x0F, false}, {SDL_SCANCODE_SPACE, 0x39, false},
    {SDL_SCANCODE_MINUS, 0x0C, false}, {SDL_SCANCODE_EQUALS, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, false}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false}, {SDL_SCANCODE_SEMICOLON, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 0x28, false}, {SDL_SCANCODE_GRAVE, 0x29, false},
    {SDL_SCANCODE_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, 0x34, false}, {SDL_SCANCODE_SLASH, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
    {SDL_SCANCODE_F1, 0x3B, false}, {SDL_SCANCODE_F2, 0x3C, false}, {SDL_SCANCODE_F3, 0x3D, false},
    {SDL_SCANCODE_F4, 0x3E, false}, {SDL_SCANCODE_F5, 0x3F, false}, {SDL_SCANCODE_F6, 0x40, false},
    {SDL_SCANCODE_F7, 0x41, false}, {SDL_SCANCODE_F8, 0x42, false}, {SDL_SCANCODE_F9, 0x43, false},
    {SDL_SCANCODE_F10, 0x44, false}, {SDL_SCANCODE_F11, 0x57, false}, {SDL_SCANCODE_F12, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, true}, {SDL_SCANCODE_SCROLLLOCK, 0x46, false},
    // Pause arrives as Num Lock's code without the prefix, Num Lock with it.
    {SDL_SCANCODE_PAUSE, 0x45, false}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, true},
    {SDL_SCANCODE_INSERT, 0x52, true}, {SDL_SCANCODE_HOME, 0x47, true}, {SDL_SCANCODE_PAGEUP, 0x49, true},
    {SDL_SCANCODE_DELETE, 0x53, true}, {SDL_SCANCODE_END, 0x4F, true}, {SDL_SCANCODE_PAGEDOWN, 0x51, true},
    {SDL_SCANCODE_RIGHT, 0x4D, true}, {SDL_SCANCODE_LEFT, 0x4B, true}, {SDL_SCANCODE_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, 0x48, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true}, {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, 0x4A, false}, {SDL_SCANCODE_KP_PLUS, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true},
    {SDL_SCANCODE_KP_1, 0x4F, false}, {SDL_SCANCODE_KP_2, 0x50, false}, {SDL_SCANCODE_KP_3, 0x51, false},
    {SDL_SCANCODE_KP_4, 0x4B, false}, {SDL_SCANCODE_KP_5, 0x4C, false}, {SDL_SCANCODE_KP_6, 0x4D, false},
    {SDL_SCANCODE_KP_7, 0x47, false}, {SDL_SCANCODE_KP_8, 0x48, false}, {SDL_SCANCODE_KP_9, 0x49, false},
    {SDL_SCANCODE_KP_0, 0x52, false}, {SDL_SCANCODE_KP_PERIOD, 0x53, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false}, {SDL_SCANCODE_LSHIFT, 0x2A, false}, {SDL_SCANCODE_LALT, 0x38, false},
    {SDL_SCANCODE_LGUI, 0x5B, true}, {SDL_SCANCODE_RCTRL, 0x1D, true}, {SDL_SCANCODE_RSHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, 0x38, true}, {SDL_SCANCODE_RGUI, 0x5C, true}, {SDL_SCANCODE_APPLICATION, 0x5D, true},
};

// The numeric pad's keys by their virtual key with and without Num Lock.
struct PadKey {
    SDL_Scancode sdl;
    // Used while SDL reports KMOD_NUM in the event's modifiers.
    UINT withNumLock;
    UINT without;
};
// The pad's operators and Enter are not listed because Num Lock does not change them;
// VirtualKeyOfSymbol maps those.
constexpr PadKey kPadKeys[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT}, {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_END},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_DOWN},   {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NEXT},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_LEFT},   {SDL_SCANCODE_KP_5, VK_NUMPAD5, VK_CLEAR},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_RIGHT},  {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_HOME},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_UP},     {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_PRIOR},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

// The virtual key of the symbol the layout gives a key.
UINT VirtualKeyOfSymbol(SDL_Keycode key) {
    // SDL's letter codes are lowercase ASCII while virtual keys use the uppercase code, so SDLK_c
    // gives 'A' + 2 = 'C', 0x43.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    // Left and right share one virtual key here, as key messages carry it. The side survives in
    // the scan code or the extended flag, from which StateKey recovers it.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    // 0 means no virtual key, and Translate then drops the event. The pad's digits and point also
    // end here, but KeyMessageOf replaces their 0 from kPadKeys.
    default: return 0;
    }
}

// The sided key GetAsyncKeyState keeps for a modifier, else the key itself.
UINT StateKey(const KeyMessage& k) {
    // Neither Shift key is extended, so only the scan code separates them (0x36 is the right one).
    // Ctrl and Alt share a scan code between their sides and differ by the extended flag.
    switch (k.virtualKey) {
    case VK_SHIFT: return k.scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return k.extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return k.extended ? VK_RMENU : VK_LMENU;
    default: return k.virtualKey;
    }
}

// Packs x into the low word and y into the high word, 16 bits each, so negative positions survive
// for a reader that takes the words as signed: (-1, 2) becomes 0x0002FFFF.
LPARAM PointParam(int x, int y) { return (LPARAM)(int32_t)MAKELONG((short)x, (short)y); }

}  // namespace

// The virtual key follows the layout and the scan code the position: on a French layout the key
// right of Tab gives 'A' with scan code 0x10. A physical key absent from kScanCodes keeps scan
// code 0 and is not extended.
KeyMessage KeyMessageOf(const SDL_Keysym& key) {
    KeyMessage k{VirtualKeyOfSymbol(key.sym), 0, false};
    for (const ScanCode& s : kScanCodes)
        if (s.sdl == key.scancode) {
            k.scan = s.scan;
            k.extended = s.extended;
            break;
        }
    // The pad's digits and point: numbers with Num Lock, the grey keys' meanings without.
    for (const PadKey& p : kPadKeys)
        if (p.sdl == key.scancode) k.virtualKey = (key.mod & KMOD_NUM) ? p.withNumLock : p.without;
    // Without Num Lock the pad's 7 is now VK_HOME with scan code 0x47 and no extended flag; the
    // separate Home key differs from it only by having that flag.
    return k;
}

// Starting with equal sizes makes ToFrame an identity until one of them changes. Width and height
// must be positive, since ToFrame divides by the window size and only the setters filter their
// input.
EventTranslator::EventTranslator(HWND engineWindow, int width, int height)
    : window_(engineWindow), windowWidth_(width), windowHeight_(height), frameWidth_(width), frameHeight_(height) {}

void EventTranslator::SetWindowSize(int width, int height) {
    // A zero or negative size is ignored and the previous pair kept, which keeps ToFrame's
    // divisors nonzero.
    if (width > 0 && height > 0) {
        windowWidth_ = width;
        windowHeight_ = height;
    }
}

// Translate never calls this, so the owner has to whenever the presented frame changes size;
// otherwise pointer positions keep the old scale.
void EventTranslator::SetFrameSize(int width, int height) {
    if (width > 0 && height > 0) {
        frameWidth_ = width;
        frameHeight_ = height;
    }
}

// Multiplies before dividing, in 64 bits, so no precision is lost early and the product cannot
// overflow. With a 1280 x 960 window and a 640 x 480 frame, (321, 240) gives (160, 120). Positions
// outside the window are not clamped.
POINT EventTranslator::ToFrame(int x, int y) const {
    // The frame fills the window whatever its size: the engine sees pointer positions in the
    // frame's pixels, where its picking and window readings are made.
    return POINT{(LONG)((int64_t)x * frameWidth_ / windowWidth_), (LONG)((int64_t)y * frameHeight_ / windowHeight_)};
}

// Callers update buttons_ first, because the low word of wParam is taken from it; `high` fills the
// high word and is nonzero only for the X buttons.
void EventTranslator::Mouse(std::vector<WindowMessage>& out, UINT message, WPARAM high, int x, int y) {
    pointer_ = ToFrame(x, y);
    POINT screen = pointer_;
    ClientToScreen(window_, &screen);
    // The cursor is stored in screen coordinates derived from the frame position, so converting it
    // back to client coordinates agrees with the message's own point.
    tessark::platform::SetPlatformCursorPos(screen.x, screen.y);
    out.push_back({message, buttons_ | high << 16, PointParam(pointer_.x, pointer_.y)});
}

// Platform state changes during this call, before the caller can deliver the returned messages.
// `open` may be null and is never set to true here, so the caller initialises it.
std::vector<WindowMessage> EventTranslator::Translate(const SDL_Event& e, bool* open) {
    std::vector<WindowMessage> out;
    switch (e.type) {
    case SDL_QUIT:
        out.push_back({WM_CLOSE, 0, 0});
        if (open) *open = false;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out.push_back({WM_CLOSE, 0, 0});
            if (open) *open = false;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The frame keeps its size and is shown stretched; only the mapping changes.
            SetWindowSize(e.window.data1, e.window.data2);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            tessark::platform::SetPlatformActiveWindow(window_);
            // 1 is WA_ACTIVE. Activation comes before the focus message, and the loss of focus
            // below keeps the same order.
            out.push_back({WM_ACTIVATE, 1, 0});
            out.push_back({WM_SETFOCUS, 0, 0});
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            tessark::platform::SetPlatformActiveWindow(nullptr);
            out.push_back({WM_ACTIVATE, 0, 0});
            out.push_back({WM_KILLFOCUS, 0, 0});
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // Where the pointer comes back is no movement: the next position is a new start.
            out.push_back({WM_MOUSELEAVE, 0, 0});
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const KeyMessage k = KeyMessageOf(e.key.keysym);
        // Leaves before any key state is touched, so an unmapped key has no effect at all.
        if (k.virtualKey == 0) break;
        const bool down = e.type == SDL_KEYDOWN;
        tessark::platform::SetKeyState((int)StateKey(k), down);
        // Alt, keys pressed with Alt held, and F10 are system keys.
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || k.virtualKey == VK_MENU;
        const bool system = alt || k.virtualKey == VK_F10;
        // Bits 0-15 hold a repeat count of 1 and bits 16-23 the scan code: pressing A gives
        // 0x001E0001, and releasing it 0xC01E0001.
        uint32_t lParam = 1u | (k.scan & 0xFFu) << 16;
        if (k.extended) lParam |= 1u << 24;
        // Bit 29 says Alt is down. Alt's own release leaves it clear, and so does F10 pressed
        // alone, though both are still sent as system keys.
        if (alt && (down || k.virtualKey != VK_MENU)) lParam |= 1u << 29;
        // Bit 30 is the key's previous state, set for an auto-repeat; a release sets it together
        // with bit 31, the transition bit.
        if (down && e.key.repeat) lParam |= 1u << 30;
        if (!down) lParam |= 3u << 30;
        const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        out.push_back({message, (WPARAM)k.virtualKey, (LPARAM)(int32_t)lParam});
        break;
    }
    // Characters come from SDL's text input, not from key presses, so layout and Shift are already
    // applied. The text is UTF-8 and only its ASCII bytes become WM_CHAR; the two bytes of an é
    // are both skipped.
    case SDL_TEXTINPUT:
        for (const char* p = e.text.text; *p; ++p)
            if ((unsigned char)*p < 0x80) out.push_back({WM_CHAR, (WPARAM)(unsigned char)*p, 1});
        break;
    case SDL_MOUSEMOTION:
        Mouse(out, WM_MOUSEMOVE, 0, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        UINT message = 0, virtualKey = 0;
        WPARAM flag = 0, which = 0;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; flag = MK_LBUTTON; virtualKey = VK_LBUTTON; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; flag = MK_RBUTTON; virtualKey = VK_RBUTTON; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; flag = MK_MBUTTON; virtualKey = VK_MBUTTON; break;
        // Both X buttons share one message, so `which` names the button in wParam's high word:
        // pressing X2 alone gives 0x00020040.
        case SDL_BUTTON_X1: message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; flag = MK_XBUTTON1; virtualKey = VK_XBUTTON1; which = XBUTTON1; break;
        case SDL_BUTTON_X2: message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; flag = MK_XBUTTON2; virtualKey = VK_XBUTTON2; which = XBUTTON2; break;
        default: break;
        }
        // Other buttons stop here, leaving the held flags and the pointer as they were.
        if (!message) break;
        // Done before Mouse builds the message, so a press includes its own flag and a release
        // does not. With the right button held, pressing left sends 3 and releasing it sends 2.
        buttons_ = down ? (buttons_ | flag) : (buttons_ & ~flag);
        tessark::platform::SetKeyState((int)virtualKey, down);
        Mouse(out, message, which, e.button.x, e.button.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // The wheel's position is in screen coordinates.
        POINT screen = pointer_;
        // Unlike the other mouse messages, WM_MOUSEWHEEL carries a screen position; it is worked
        // out from the last motion or button event.
        ClientToScreen(window_, &screen);
        // The high word is the signed distance: one notch back with the left button held gives
        // 0xFF880001, -120 above MK_LBUTTON. The uint32_t cast keeps the sign from spreading into
        // the upper half of a 64-bit WPARAM.
        const WPARAM wParam = (WPARAM)(uint32_t)MAKELONG(buttons_, (short)(e.wheel.y * WHEEL_DELTA));
        out.push_back({WM_MOUSEWHEEL, wParam, PointParam(screen.x, screen.y)});
        break;
    }
    default:
        break;
    }
    // Empty for events with no counterpart here, which callers can treat as nothing to deliver.
    return out;
}

}  // namespace tessark::player
