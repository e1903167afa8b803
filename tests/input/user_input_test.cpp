// The user-input channel over the real input channel (window messages in, readings out) and over
// a scripted one (joysticks, input modes, a missing record).
#include "InputFixture.h"

#include <animation/Kox_DX8_UserInput.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <d3dx8math.h>

#include <cmath>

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

TEST_F(UserInputTest, VirtualKeyTable) {
    Kox_DX8_UserInput* u = Reader(0, 0);
    const DWORD cases[][2] = {{0x41, 0x1E}, {0x5A, 0x2C}, {0x6C, 0x6C}, {0x0D, 0x1C}, {0x6F, 0xB5},
                              {0x7B, 0x58}, {0xA5, 0xB8}, {0xDE, 0x28}, {0xFA, 0xA2}, {0x400, 0x400}};
    for (const auto& c : cases) EXPECT_EQ(u->GetDx8KeyFromVirtualKey(c[0]), c[1]) << std::hex << c[0];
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
