// The user-input channel over the real input channel (window messages in, readings out) and over
// a scripted one (joysticks, input modes, a missing record).
#include "InputFixture.h"

#include <animation/Kox_DX8_UserInput.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <d3dx8math.h>

#include <cmath>
#include <iterator>
#include <map>
#include <vector>

using namespace inputtest;

namespace {

class UserInputTest : public InputTest {
protected:
    Kox_DX8_UserInput* Reader(int type, int value) {
        auto* u = New<Kox_DX8_UserInput>(KOX_DX8_USERINPUT_GUID);
        if (u) {
            u->SetInfoType(type);
            u->SetInfoValue(value);
            u->SetTrueValue(5.0f);
            u->SetFalseValue(-2.0f);
        }
        return u;
    }
    float Read(Kox_DX8_UserInput* u) {
        NextFrame();
        return u->GetFloat();
    }
};

// Reads from a scripted input channel instead of the unique one.
class ScriptedUserInput : public Kox_DX8_UserInput {
public:
    explicit ScriptedUserInput(FakeInput* fake) { inputChannel = fake; }
};

TEST_F(UserInputTest, TypeRecordAndStoredSettings) {
    Kox_DX8_UserInput* u = Reader(0, 0x1E);
    ASSERT_NE(u, nullptr);
    ChannelType t = u->GetChannelType();
    EXPECT_STREQ(t.name, "DX8 UserInput");
    EXPECT_TRUE(t.baseType == KOX_FLOAT_CHANNEL_GUID);
    EXPECT_STREQ(u->GetChannelName(), "DX8 UserInput");
    EXPECT_EQ(channelInternal.GetChildCreationCount(u), 0);

    Kox_DX8_UserInput* fresh = New<Kox_DX8_UserInput>(KOX_DX8_USERINPUT_GUID);
    EXPECT_EQ(fresh->GetInfoType(), 1);
    EXPECT_TRUE(fresh->GetAlwaysCapture());
    EXPECT_TRUE(fresh->GetUseKeyConversion());

    u->SetAlwaysCapture(false);
    u->SetUseKeyConversion(false);
    auto* copy = Loaded<Kox_DX8_UserInput>(KOX_DX8_USERINPUT_GUID, Saved(u));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetInfoType(), 0);
    EXPECT_EQ(copy->GetInfoValue(), 0x1E);
    EXPECT_EQ(copy->GetTrueValue(), 5.0f);
    EXPECT_EQ(copy->GetFalseValue(), -2.0f);
    EXPECT_FALSE(copy->GetAlwaysCapture());
    EXPECT_FALSE(copy->GetUseKeyConversion());

    // Only the common block: settings stay as they were.
    ZorFileSaver saver(engine_);
    saver.OpenMemory();
    ASSERT_TRUE(fresh->Zor_Channel::SaveChannel(saver));
    saver.CloseMemory();
    auto* bare = Loaded<Kox_DX8_UserInput>(KOX_DX8_USERINPUT_GUID,
                                           std::string(saver.GetBuffer(), saver.GetBufferSize()));
    EXPECT_EQ(bare->GetInfoType(), 1);
    EXPECT_EQ(bare->GetTrueValue(), 1.0f);
}

TEST_F(UserInputTest, KeysThroughWindowMessages) {
    Kox_DX8_UserInput* a = Reader(0, 0x1E);     // A, converted through the layout
    Kox_DX8_UserInput* raw = Reader(0, 0x1E);   // A, no conversion
    raw->SetUseKeyConversion(false);
    Kox_DX8_UserInput* beyond = Reader(0, 300);
    Kox_DX8_UserInput* any = Reader(5, 0);
    Kox_DX8_UserInput* shift = Reader(2, 2);
    Kox_DX8_UserInput* lshift = Reader(0, 0x2A);
    EXPECT_EQ(Read(a), -2.0f);
    EXPECT_EQ(any->GetFloat(), -2.0f);

    Key('A', true);
    NextFrame();
    EXPECT_EQ(a->GetFloat(), 5.0f);
    EXPECT_EQ(raw->GetFloat(), 5.0f);
    EXPECT_EQ(beyond->GetFloat(), -2.0f);
    EXPECT_EQ(any->GetFloat(), 5.0f);
    EXPECT_EQ(shift->GetFloat(), -2.0f);

    Key(VK_SHIFT, true);
    NextFrame();
    EXPECT_EQ(shift->GetFloat(), 5.0f);
    EXPECT_EQ(lshift->GetFloat(), 5.0f);

    // Losing the focus lets go of every key.
    Send(WM_KILLFOCUS, 0, 0);
    NextFrame();
    EXPECT_EQ(a->GetFloat(), -2.0f);
    EXPECT_EQ(shift->GetFloat(), -2.0f);
    EXPECT_EQ(any->GetFloat(), -2.0f);
}

// Without "always capture" a reading keeps its value while another program is in front.
TEST_F(UserInputTest, ReadingsHoldWhileTheWindowIsNotInFront) {
    Kox_DX8_UserInput* held = Reader(0, 0x1E);
    held->SetAlwaysCapture(false);
    Kox_DX8_UserInput* always = Reader(0, 0x1E);
    Key('A', true);
    EXPECT_EQ(Read(held), 5.0f);
    EXPECT_EQ(always->GetFloat(), 5.0f);

    tessark::platform::SetPlatformActiveWindow(nullptr);  // the focus went to another program
    Key('A', false);
    EXPECT_EQ(Read(held), 5.0f);
    EXPECT_EQ(always->GetFloat(), -2.0f);

    tessark::platform::SetPlatformActiveWindow(session_->Window());
    EXPECT_EQ(Read(held), -2.0f);
}

TEST_F(UserInputTest, MouseButtonsEdgesAndMovement) {
    Kox_DX8_UserInput* left = Reader(1, 0);
    Kox_DX8_UserInput* press = Reader(1, 4);
    Kox_DX8_UserInput* release = Reader(1, 9);
    Kox_DX8_UserInput* dx = Reader(1, 2);
    Kox_DX8_UserInput* dy = Reader(1, 3);
    Kox_DX8_UserInput* wheel = Reader(1, 6);
    Kox_DX8_UserInput* windowX = Reader(1, 15);
    Kox_DX8_UserInput* windowY = Reader(1, 16);
    Kox_DX8_UserInput* screenX = Reader(1, 11);
    Kox_DX8_UserInput* unknown = Reader(1, 99);
    Kox_DX8_UserInput* unknownType = Reader(7, 0);
    unknownType->SetFloat(3.5f);

    MouseAt(10, 20);
    NextFrame();
    EXPECT_EQ(release->GetFloat(), 5.0f);  // armed and the button is up
    EXPECT_EQ(windowX->GetFloat(), 10.0f);
    EXPECT_EQ(windowY->GetFloat(), 20.0f);
    EXPECT_EQ(unknown->GetFloat(), -2.0f);
    EXPECT_EQ(unknownType->GetFloat(), 3.5f);
    const float startX = screenX->GetFloat();

    MouseAt(13, 16);
    MouseAt(14, 16, WM_LBUTTONDOWN);
    Send(WM_MOUSEWHEEL, (DWORD)MAKELONG(0, 120), 0);
    NextFrame();
    EXPECT_EQ(left->GetFloat(), 5.0f);
    EXPECT_EQ(press->GetFloat(), 5.0f);
    EXPECT_EQ(dx->GetFloat(), 4.0f);
    EXPECT_EQ(dy->GetFloat(), -4.0f);
    EXPECT_EQ(wheel->GetFloat(), 120.0f);
    EXPECT_EQ(screenX->GetFloat(), startX + 4.0f);

    NextFrame();  // held: no new press, movement and wheel back to 0
    EXPECT_EQ(press->GetFloat(), -2.0f);
    EXPECT_EQ(dx->GetFloat(), 0.0f);
    EXPECT_EQ(wheel->GetFloat(), 0.0f);
    EXPECT_EQ(release->GetFloat(), -2.0f);

    MouseAt(14, 16, WM_LBUTTONUP);
    NextFrame();
    EXPECT_EQ(left->GetFloat(), -2.0f);
    EXPECT_EQ(release->GetFloat(), 5.0f);
}

// Where the pointer comes into the window is no movement: neither the first position nor the
// one after it left and came back elsewhere; the buttons have their own messages.
TEST_F(UserInputTest, MovementStartsWhereThePointerComesIn) {
    Kox_DX8_UserInput* dx = Reader(1, 2);
    Kox_DX8_UserInput* dy = Reader(1, 3);
    Kox_DX8_UserInput* x = Reader(1, 15);
    const struct {
        UINT message;
        int x, y;
        float dx, dy;  // movement read at the next frame
    } steps[] = {
        {WM_MOUSEMOVE, 300, 200, 0, 0},  // the first position ever
        {WM_MOUSEMOVE, 310, 195, 10, -5},
        {WM_MOUSELEAVE, 0, 0, 0, 0},
        {WM_MOUSEMOVE, 20, 40, 0, 0},    // back in, far from where it left
        {WM_XBUTTONDOWN, 22, 41, 2, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.message << " at " << s.x << ", " << s.y);
        if (s.message == WM_MOUSELEAVE)
            Send(WM_MOUSELEAVE, 0, 0);
        else
            MouseAt(s.x, s.y, s.message);
        NextFrame();
        EXPECT_EQ(dx->GetFloat(), s.dx);
        EXPECT_EQ(dy->GetFloat(), s.dy);
        if (s.message != WM_MOUSELEAVE) {
            EXPECT_EQ(x->GetFloat(), (float)s.x);
        }
    }
    EXPECT_EQ(Reader(1, 8)->GetFloat(), 5.0f);  // the fourth button is down
}

TEST_F(UserInputTest, CameraRelativeMovementIgnoresTheCameraPosition) {
    Kox_DX8_DirectGraphicsChannel* dg = session_->UniqueDeviceChannel();
    ASSERT_NE(dg, nullptr);
    IDirect3DDevice8* device = dg->GetDirect3dDevice();
    ASSERT_NE(device, nullptr);
    D3DXMATRIX view, turn, move;
    D3DXMatrixRotationY(&turn, D3DX_PI / 2);
    D3DXMatrixTranslation(&move, 3, 4, 5);
    D3DXMatrixMultiply(&view, &turn, &move);
    device->SetTransform(D3DTS_VIEW, &view);
    Kox_DX8_UserInput* u = Reader(1, 2);
    MouseAt(10, 10);
    NextFrame();
    ASSERT_NE(u->GetDirectInputInfo(), nullptr);
    MouseAt(30, 10);  // 20 pixels right: one unit along the camera's x axis
    NextFrame();
    const int32_t moved = u->GetDirectInputInfo()->deltaX;  // a packed field: copied first
    ASSERT_EQ(moved, 20);
    EXPECT_NEAR(u->GetCameraRelativeDeltaX(), 0.0f, 1e-5f);
    EXPECT_NEAR(u->GetCameraRelativeDeltaY(), 1.0f, 1e-5f);
    MouseAt(30, 50);  // 40 pixels down: two units back along the camera's z axis
    NextFrame();
    u->GetDirectInputInfo();
    EXPECT_NEAR(u->GetCameraRelativeDeltaX(), 2.0f, 1e-5f);
    EXPECT_NEAR(u->GetCameraRelativeDeltaY(), 0.0f, 1e-5f);
}

// The 99 keys with a DirectInput code, grouped as a keyboard groups them.
std::map<DWORD, DWORD> StandardKeys() {
    std::map<DWORD, DWORD> keys = {
        {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x13, 0xC5}, {0x14, 0x3A}, {0x1B, 0x01}, {0x20, 0x39},
        {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7}, {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD},
        {0x28, 0xD0}, {0x2D, 0xD2}, {0x2E, 0xD3}, {0x30, 0x0B}, {0x7A, 0x57}, {0x7B, 0x58}, {0x90, 0x45},
        {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D},
        {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53},
        {0x6F, 0xB5}, {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D}, {0xA4, 0x38}, {0xA5, 0xB8},
        {0xBA, 0x27}, {0xBB, 0x0D}, {0xBC, 0x33}, {0xBD, 0x0C}, {0xBE, 0x34}, {0xBF, 0x35}, {0xC0, 0x29},
        {0xDB, 0x1A}, {0xDC, 0x2B}, {0xDD, 0x1B}, {0xDE, 0x28}, {0xFA, 0xA2},
    };
    for (DWORD digit = 1; digit <= 9; ++digit) keys['0' + digit] = 1 + digit;  // 1 to 9: 02 to 0A
    for (DWORD f = 0; f < 10; ++f) keys[0x70 + f] = 0x3B + f;                 // F1 to F10
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const DWORD codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                             0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i) keys[(DWORD)letters[i]] = codes[i];
    return keys;
}

TEST_F(UserInputTest, VirtualKeyTable) {
    Kox_DX8_UserInput* u = Reader(0, 0);
    const std::map<DWORD, DWORD> keys = StandardKeys();
    ASSERT_EQ(keys.size(), 99u);
    // Every pair, and every other code unchanged.
    for (DWORD vk = 0; vk < 0x200; ++vk) {
        const auto it = keys.find(vk);
        EXPECT_EQ(u->GetDx8KeyFromVirtualKey(vk), it != keys.end() ? it->second : vk) << std::hex << vk;
    }
    EXPECT_EQ(u->GetDx8KeyFromVirtualKey(0x10000), 0x10000u);
}

// Every key as a window sends it (virtual key, scan code, extended flag) reads true under its
// DirectInput code, through the input channel and the key conversion.
TEST_F(UserInputTest, EveryKeyReadsUnderItsCodeThroughTheConversion) {
    struct Key {
        UINT vk;
        UINT scan;
        bool extended;
        DWORD dik;
    };
    std::vector<Key> keys;
    for (const auto& [vk, dik] : StandardKeys()) {
        UINT sent = vk;  // the sided modifier keys arrive as their generic virtual key
        if (vk == 0xA0 || vk == 0xA1) sent = VK_SHIFT;
        if (vk == 0xA2 || vk == 0xA3) sent = VK_CONTROL;
        if (vk == 0xA4 || vk == 0xA5) sent = VK_MENU;
        keys.push_back({sent, dik & 0x7F, (dik & 0x80) != 0, dik});
    }
    for (Key& k : keys) {  // the two whose messages carry each other's extended flag
        if (k.vk == VK_PAUSE) k = {VK_PAUSE, 0x45, false, 0xC5};
        if (k.vk == VK_NUMLOCK) k = {VK_NUMLOCK, 0x45, true, 0x45};
    }
    const Key more[] = {
        // the numeric pad without Num Lock
        {VK_INSERT, 0x52, false, 0x52}, {VK_END, 0x4F, false, 0x4F}, {VK_DOWN, 0x50, false, 0x50},
        {VK_NEXT, 0x51, false, 0x51}, {VK_LEFT, 0x4B, false, 0x4B}, {VK_CLEAR, 0x4C, false, 0x4C},
        {VK_RIGHT, 0x4D, false, 0x4D}, {VK_HOME, 0x47, false, 0x47}, {VK_UP, 0x48, false, 0x48},
        {VK_PRIOR, 0x49, false, 0x49}, {VK_DELETE, 0x53, false, 0x53},
        // keys without a virtual-key pair in the table
        {VK_RETURN, 0x1C, true, 0x9C}, {VK_SCROLL, 0x46, false, 0x46}, {VK_LWIN, 0x5B, true, 0xDB},
        {VK_RWIN, 0x5C, true, 0xDC}, {VK_APPS, 0x5D, true, 0xDD}, {VK_SNAPSHOT, 0x37, true, 0xB7},
    };
    keys.insert(keys.end(), std::begin(more), std::end(more));
    for (const Key& k : keys) {
        SCOPED_TRACE(::testing::Message() << std::hex << "vk " << k.vk << " dik " << k.dik);
        Kox_DX8_UserInput* converted = Reader(0, (int)k.dik);
        Kox_DX8_UserInput* raw = Reader(0, (int)k.dik);
        raw->SetUseKeyConversion(false);
        const DWORD lParam = 1u | k.scan << 16 | (k.extended ? 1u << 24 : 0u);
        Send(k.vk == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN, k.vk, lParam);
        NextFrame();
        EXPECT_EQ(raw->GetFloat(), 5.0f);
        EXPECT_EQ(converted->GetFloat(), 5.0f);
        Send(k.vk == VK_MENU ? WM_SYSKEYUP : WM_KEYUP, k.vk, lParam | 3u << 30);
        NextFrame();
        EXPECT_EQ(converted->GetFloat(), -2.0f);
    }
}

TEST_F(UserInputTest, JoysticksAndInputModes) {
    FakeInput fake;
    ScriptedUserInput u(&fake);
    u.SetTrueValue(5.0f);
    u.SetFalseValue(-2.0f);
    fake.joystick.lX = 1000;
    fake.joystick.lRz = -500;
    fake.joystick.rglSlider[1] = 250;
    fake.joystick.rgdwPOV[0] = 0xFFFFFFFF;
    fake.joystick.rgdwPOV[1] = 9000;
    fake.joystick.rgbButtons[0] = 0x80;
    fake.joystick.rgbButtons[18] = 0x80;
    struct Case {
        int value;
        float expected;
    } cases[] = {{0, 1.0f}, {23, -0.5f}, {25, 0.25f}, {26, -1.0f}, {27, 1.5707964f},
                 {3, 5.0f}, {4, -2.0f}, {30, 5.0f}, {44, -2.0f}};
    for (const Case& c : cases) {
        u.SetInfoValue(c.value);
        EXPECT_NEAR(u.GetJoystickInformation(0), c.expected, 1e-6f) << c.value;
    }
    // Joystick 1 is absent.
    u.SetInfoValue(0);
    EXPECT_EQ(u.GetJoystickInformation(1), 0.0f);
    u.SetInfoValue(26);
    EXPECT_EQ(u.GetJoystickInformation(1), -1.0f);

    // Mode 1 ignores input; the edit/run switch reverses every mode but 2.
    fake.record.keys[0x1E] = 0x80;
    fake.record.deltaX = 7;
    u.SetInfoType(0);
    u.SetInfoValue(0x1E);
    struct ModeCase {
        int mode;
        bool switched;
        float key, movement;
    } modes[] = {{0, false, 5.0f, 7.0f}, {1, false, -2.0f, 0.0f}, {2, false, 5.0f, 7.0f},
                 {0, true, -2.0f, 0.0f}, {1, true, 5.0f, 7.0f},  {2, true, 5.0f, 7.0f}};
    for (const ModeCase& m : modes) {
        fake.mode = m.mode;
        if (m.switched) u.SetSwitchEditRunMode();
        EXPECT_EQ(u.GetUserKeyBoardInputInformation(), m.key) << m.mode << m.switched;
        u.SetInfoValue(2);
        EXPECT_EQ(u.GetMouseInformation(), m.movement) << m.mode << m.switched;
        u.SetInfoValue(0x1E);
    }

    // A missing record reads as nothing.
    fake.withRecord = false;
    fake.mode = 2;
    EXPECT_EQ(u.GetAnyKeyInformation(), -2.0f);
    EXPECT_EQ(u.GetUserKeyBoardInputInformation(), -2.0f);
    EXPECT_FALSE(u.GetIfCASPressed());
}

}  // namespace
