// The input channel fills its shared record from the window messages the host forwards (engine
// event 1). Messages update a pending state; a refresh publishes it at most once per tree count,
// so every reader in one frame sees the same state and the same movement.
#include "values/Kox_DX8_InputChannel.h"

#include <EngineInterface.h>

#include <windows.h>
#include <winuser_shim.h>

#include <cstring>

namespace {

constexpr UINT kXButtonDown = 0x020B;
constexpr UINT kXButtonUp = 0x020C;
constexpr DWORD kExtendedKey = 1u << 24;

// DirectInput key code of a virtual key; 0 when the key has none.
uint8_t DikOfVirtualKey(UINT vk, DWORD lParam) {
    const bool extended = (lParam & kExtendedKey) != 0;
    const UINT scan = (lParam >> 16) & 0xFF;
    switch (vk) {
    case VK_SHIFT: return scan == 0x36 ? 0x36 : 0x2A;
    case VK_CONTROL: return extended ? 0x9D : 0x1D;
    case VK_MENU: return extended ? 0xB8 : 0x38;
    case VK_RETURN: return extended ? 0x9C : 0x1C;
    default: break;
    }
    struct Pair {
        uint8_t vk, dik;
    };
    static constexpr Pair pairs[] = {
        {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x13, 0xC5}, {0x14, 0x3A}, {0x1B, 0x01},
        {0x20, 0x39}, {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7}, {0x25, 0xCB},
        {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0}, {0x2D, 0xD2}, {0x2E, 0xD3}, {0x30, 0x0B},
        {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06}, {0x36, 0x07},
        {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A}, {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E},
        {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22}, {0x48, 0x23}, {0x49, 0x17},
        {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31}, {0x4F, 0x18},
        {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16},
        {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C}, {0x5B, 0xDB},
        {0x5C, 0xDC}, {0x5D, 0xDD}, {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51},
        {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49},
        {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53}, {0x6F, 0xB5}, {0x70, 0x3B},
        {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40}, {0x76, 0x41},
        {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58}, {0x90, 0x45},
        {0x91, 0x46}, {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D}, {0xA4, 0x38},
        {0xA5, 0xB8}, {0xBA, 0x27}, {0xBB, 0x0D}, {0xBC, 0x33}, {0xBD, 0x0C}, {0xBE, 0x34},
        {0xBF, 0x35}, {0xC0, 0x29}, {0xDB, 0x1A}, {0xDC, 0x2B}, {0xDD, 0x1B}, {0xDE, 0x28},
        {0xFA, 0xA2},
    };
    for (const Pair& p : pairs)
        if (p.vk == vk) return p.dik;
    return 0;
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
        const int32_t lastX = record.cursorX, lastY = record.cursorY;
        record = pending;
        record.deltaX = record.cursorX - lastX;
        record.deltaY = record.cursorY - lastY;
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
            const uint8_t dik = DikOfVirtualKey(wParam, lParam);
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
        case kXButtonDown: pending.fourthButton = 0x80; MoveTo(lParam, true); return;
        case kXButtonUp: pending.fourthButton = 0; MoveTo(lParam, true); return;
        case WM_MOUSEWHEEL: wheel += (int16_t)HIWORD(wParam); return;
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

