// The input channel fills its shared record from the window messages the host forwards (engine
// event 1). Messages update a pending state; a refresh publishes it at most once per tree count,
// so every reader in one frame sees the same state and the same movement.
#include "values/Kox_DX8_InputChannel.h"
#include "values/VirtualKeyTable.h"

#include <EngineInterface.h>

#include <windows.h>
#include <winuser_shim.h>

#include <cstring>

namespace {

constexpr DWORD kExtendedKey = 1u << 24;

// DirectInput key code of a key message; 0 when the key has none.
uint8_t DikOfKeyMessage(UINT vk, DWORD lParam) {
    const bool extended = (lParam & kExtendedKey) != 0;
    const UINT scan = (lParam >> 16) & 0xFF;
    switch (vk) {
    case VK_SHIFT: return scan == 0x36 ? 0x36 : 0x2A;
    case VK_CONTROL: return extended ? 0x9D : 0x1D;
    case VK_MENU: return extended ? 0xB8 : 0x38;
    default: break;
    }
    uint8_t dik = kox::DikOfVirtualKey(vk);
    // Keys the table lacks are told by their scan code, which is their DirectInput code with the
    // extended bit added (Scroll Lock, the Windows keys, numeric pad 5 without Num Lock).
    if (dik == 0) return scan != 0 ? (uint8_t)(scan | (extended ? kox::extendedKeyBit : 0)) : 0;
    // Twins share a virtual key and the extended flag tells them apart: Home and numeric pad 7
    // without Num Lock, Enter and the pad's Enter. Pause and Num Lock carry each other's flag.
    const bool twin = vk != VK_PAUSE && vk != VK_NUMLOCK && (scan != 0 || extended);
    if (twin && extended != ((dik & kox::extendedKeyBit) != 0)) dik ^= kox::extendedKeyBit;
    return dik;
}

// The channel object the plug-in creates: the base class is the interface other plug-ins call.
class InputChannel final : public Kox_DX8_InputChannel {
public:
    InputChannel() {
        std::memset(&record, 0, sizeof record);
        std::memset(&pending, 0, sizeof pending);
        POINT p{0, 0};
        if (GetCursorPos(&p)) {
            pending.cursorX = p.x;
            pending.cursorY = p.y;
        }
        record.cursorX = pending.cursorX;
        record.cursorY = pending.cursorY;
        if (engine) engine->AddChannelToEvent(this, 1);
    }
    // The base destructor takes the channel off the event list.
    ~InputChannel() override = default;

    void CallChannel() override {
        if (!CheckRenderCount()) return;
        record = pending;
        record.deltaX = movedX;
        record.deltaY = movedY;
        movedX = movedY = 0;
        record.wheel = wheel;
        wheel = 0;
        POINT client{record.cursorX, record.cursorY};
        HWND window = engine ? engine->GetWindowHandle() : nullptr;
        if (window) ScreenToClient(window, &client);
        record.mouseValue13 = client.x;
        record.mouseValue14 = client.y;
    }

    void DoEvent(int event, unsigned long value) override {
        if (event != 1 || value == 0) return;
        const uint32_t* message = reinterpret_cast<const uint32_t*>((uintptr_t)value);
        OnMessage(message[0], message[1], message[2]);
    }

    DirectInput* GetDirectInput() override { return &record; }
    DIJOYSTATE* GetJoystickState(int) override { return nullptr; }  // no joystick devices
    int GetInputMode() override { return inputModeNormal; }

private:
    void OnMessage(UINT message, DWORD wParam, DWORD lParam) {
        switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            const uint8_t dik = DikOfKeyMessage(wParam, lParam);
            if (dik == 0) return;
            const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            pending.keys[dik] = down ? 0x80 : 0;
            UpdateModifiers();
            return;
        }
        case WM_MOUSEMOVE: MoveTo(lParam, true); return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: pending.leftButton = 0x80; MoveTo(lParam, true); return;
        case WM_LBUTTONUP: pending.leftButton = 0; MoveTo(lParam, true); return;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: pending.rightButton = 0x80; MoveTo(lParam, true); return;
        case WM_RBUTTONUP: pending.rightButton = 0; MoveTo(lParam, true); return;
        case WM_MBUTTONDOWN: pending.middleButton = 0x80; MoveTo(lParam, true); return;
        case WM_MBUTTONUP: pending.middleButton = 0; MoveTo(lParam, true); return;
        case WM_XBUTTONDOWN: pending.fourthButton = 0x80; MoveTo(lParam, true); return;
        case WM_XBUTTONUP: pending.fourthButton = 0; MoveTo(lParam, true); return;
        case WM_MOUSEWHEEL: wheel += (int16_t)HIWORD(wParam); return;
        case WM_MOUSELEAVE: seedPending = true; return;
        case WM_KILLFOCUS:
            ReleaseAll();
            return;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == 0) ReleaseAll();
            return;
        default: return;
        }
    }

    // Mouse messages carry client coordinates of the engine window.
    void MoveTo(DWORD lParam, bool client) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        HWND window = engine ? engine->GetWindowHandle() : nullptr;
        if (client && window) ClientToScreen(window, &p);
        // The first position after the pointer came (back) into the window is where it starts,
        // not a move: the cursor before it says nothing about the way the pointer took.
        if (!seedPending) {
            movedX += p.x - pending.cursorX;
            movedY += p.y - pending.cursorY;
        }
        seedPending = false;
        pending.cursorX = p.x;
        pending.cursorY = p.y;
    }

    void UpdateModifiers() {
        auto down = [this](int a, int b) { return (uint8_t)((pending.keys[a] | pending.keys[b]) ? 0x80 : 0); };
        pending.control = down(0x1D, 0x9D);
        pending.alt = down(0x38, 0xB8);
        pending.shift = down(0x2A, 0x36);
    }

    // Keys and buttons held while the window loses the focus would never see their release.
    void ReleaseAll() {
        std::memset(pending.keys, 0, sizeof pending.keys);
        pending.leftButton = pending.rightButton = pending.middleButton = pending.fourthButton = 0;
        pending.alt = pending.control = pending.shift = 0;
    }

    DirectInput record;   // what readers see
    DirectInput pending;  // what the messages since the last refresh made of it
    int32_t wheel = 0;    // wheel movement since the last refresh
    int32_t movedX = 0;   // pointer movement since the last refresh
    int32_t movedY = 0;
    bool seedPending = true;  // no position known since the start or since the pointer left
};

}  // namespace

Kox_DX8_InputChannel::Kox_DX8_InputChannel() {
    SetChannelName("DX8 Input");
    SetChildCreationCount(0);
}

Kox_DX8_InputChannel::~Kox_DX8_InputChannel() = default;

void Kox_DX8_InputChannel::CallChannel() {}
void Kox_DX8_InputChannel::InputSlot12() {}
void Kox_DX8_InputChannel::InputSlot13() {}
void Kox_DX8_InputChannel::InputSlot14() {}
DirectInput* Kox_DX8_InputChannel::GetDirectInput() { return nullptr; }
void Kox_DX8_InputChannel::InputSlot16() {}
DIJOYSTATE* Kox_DX8_InputChannel::GetJoystickState(int) { return nullptr; }
void Kox_DX8_InputChannel::InputSlot18() {}
int Kox_DX8_InputChannel::GetInputMode() { return inputModeNormal; }

KOX_PLUGIN(InputChannel, "DX8 Input", KOX_INPUT_CHANNEL_GUID, KOX_INPUT_CHANNEL_GUID);

