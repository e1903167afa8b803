// An engine on a temporary installation with the real input channel; window messages reach it
// the way the host forwards them, and each frame is one tree count.
#pragma once

#include "channel_test_helpers.h"

#include "DeviceTestSession.h"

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

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!devicetest::Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
        session_ = std::make_unique<devicetest::Session>();
        engine_ = session_->Engine();
        input_ = engine_->GetUniqueChannel(KOX_INPUT_CHANNEL_GUID, nullptr);
        ASSERT_NE(input_, nullptr);
    }
    void TearDown() override {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) delete *it;
        owned_.clear();
        session_.reset();
    }

    template <class T>
    T* New(const GUID& type) {
        Zor_Channel* channel = engine_->InitChannelFromType(type, nullptr, false);
        EXPECT_NE(channel, nullptr);
        if (channel) owned_.push_back(channel);
        return static_cast<T*>(channel);
    }
    void Send(UINT message, DWORD wParam, DWORD lParam) {
        engine_->GetEngineInterfaceExt()->ProcessWindowMessage(message, wParam, (long)lParam);
    }
    void Key(UINT vk, bool down) { Send(down ? WM_KEYDOWN : WM_KEYUP, vk, 0); }
    void MouseAt(int x, int y, UINT message = WM_MOUSEMOVE) {
        Send(message, 0, (DWORD)MAKELONG((short)x, (short)y));
    }
    void NextFrame() { engine_->GetEngineInterfaceExt()->IncreaseTreeCount(); }

    std::string Saved(Zor_Channel* channel) {
        return tessark::test::SaveToMemory(engine_, channel);
    }
    template <class T>
    T* Loaded(const GUID& type, std::string bytes) {
        T* copy = New<T>(type);
        if (!group_) group_ = engine_->CreateNewGroup("Input", false, -1);
        if (copy) {
            EXPECT_TRUE(tessark::test::LoadFromMemory(engine_, copy, bytes, group_));
        }
        return copy;
    }

    std::unique_ptr<devicetest::Session> session_;
    EngineInterface* engine_ = nullptr;
    Zor_Channel* input_ = nullptr;
    std::vector<Zor_Channel*> owned_;
    Zor_ChannelGroup* group_ = nullptr;
};

}  // namespace inputtest
