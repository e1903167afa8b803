// An engine on a temporary installation with the real input channel; window messages reach it
// the way the host forwards them, and each frame is one tree count.
#pragma once

#include "ChannelTest.h"

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <Zor_Channel.h>
#include <values/Kox_DX8_InputChannel.h>

#include <platform_hooks.h>
#include <winuser_shim.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace inputtest {

// An input channel whose joysticks and mode a test sets.
class FakeInput : public Kox_DX8_InputChannel {
public:
    DirectInput* GetDirectInput() override { return withRecord ? &record : nullptr; }
    DIJOYSTATE* GetJoystickState(int nr) override { return nr == 0 && withJoystick ? &joystick : nullptr; }
    int GetInputMode() override { return mode; }

    DirectInput record{};
    DIJOYSTATE joystick{};
    bool withRecord = true;
    bool withJoystick = true;
    int mode = 0;
};

class InputTest : public devicetest::ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        input_ = engine_->GetUniqueChannel(KOX_INPUT_CHANNEL_GUID, nullptr);
        ASSERT_NE(input_, nullptr);
    }

    void Send(UINT message, DWORD wParam, DWORD lParam) {
        engine_->GetEngineInterfaceExt()->ProcessWindowMessage(message, wParam, (long)lParam);
    }
    void Key(UINT vk, bool down) { Send(down ? WM_KEYDOWN : WM_KEYUP, vk, 0); }
    void MouseAt(int x, int y, UINT message = WM_MOUSEMOVE) {
        Send(message, 0, (DWORD)MAKELONG((short)x, (short)y));
    }
    void NextFrame() { NextTreeCount(); }

    Zor_Channel* input_ = nullptr;
};

}  // namespace inputtest
