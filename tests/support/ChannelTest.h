// A test on a device session: channels made by type from their plug-in files and deleted with
// the test, their chunks saved to memory and loaded back, one tree count after another.
#pragma once

#include "DeviceTestSession.h"
#include "channel_test_helpers.h"

#include <EngineInterface.h>
#include <Zor_Channel.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <d3d8_test.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devicetest {

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
        session_ = std::make_unique<Session>();
        BeforeDevice();
        engine_ = session_->Engine();
        dg_ = session_->UniqueDeviceChannel();
        ASSERT_NE(dg_, nullptr);
        device_ = dg_->GetDirect3dDevice();
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) delete *it;
        owned_.clear();
        session_.reset();
    }
    // Capability profiles and the like, before the device is made.
    virtual void BeforeDevice() {}

    // A channel made by type from its plug-in file, deleted by the fixture.
    template <class T>
    T* New(const GUID& type) {
        Zor_Channel* channel = engine_->InitChannelFromType(type, nullptr, false);
        EXPECT_NE(channel, nullptr);
        if (channel) owned_.push_back(channel);
        return static_cast<T*>(channel);
    }
    template <class T>
    T* Own(T* channel) {
        owned_.push_back(channel);
        return channel;
    }
    void NextTreeCount() { engine_->GetEngineInterfaceExt()->IncreaseTreeCount(); }

    // The channel's chunks, saved to memory.
    std::string Saved(Zor_Channel* channel) { return tessark::test::SaveToMemory(engine_, channel); }
    // A new channel of `type` loaded from `bytes`.
    template <class T>
    T* Loaded(const GUID& type, std::string bytes) {
        T* copy = New<T>(type);
        if (!group_) group_ = engine_->CreateNewGroup("Loaded", false, -1);
        if (copy) {
            EXPECT_TRUE(tessark::test::LoadFromMemory(engine_, copy, bytes, group_));
        }
        return copy;
    }

    // One frame cleared with `clearFlags` to `clear` with `draw` in its scene, read back; the next
    // tree count.
    template <class Draw>
    tessark::platform::Frame DrawFrame(DWORD clearFlags, D3DCOLOR clear, Draw&& draw) {
        engine_->SetTreeCalculateCount(++treeCount_);
        device_->Clear(0, nullptr, clearFlags, clear, 1.0f, 0);
        device_->BeginScene();
        draw();
        device_->EndScene();
        tessark::platform::Frame frame;
        EXPECT_TRUE(tessark::d3d8test::ReadBackBuffer(device_, &frame));
        return frame;
    }
    static uint32_t Pixel(const tessark::platform::Frame& f, int x, int y) {
        return f.pixels[(size_t)y * f.width + x] & 0xFFFFFF;
    }

    std::unique_ptr<Session> session_;
    EngineInterface* engine_ = nullptr;
    Kox_DX8_DirectGraphicsChannel* dg_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    std::vector<Zor_Channel*> owned_;
    Zor_ChannelGroup* group_ = nullptr;  // the engine's; deleted with it
    int treeCount_ = 0;
};

}  // namespace devicetest
