// A small windowed device for the tests.
#pragma once

#include <d3d8.h>
#include <d3d8_test.h>
#include <gtest/gtest.h>

#include <cstring>

namespace d3d8tests {

// Gives each test a fresh windowed 64 by 64 device and checks afterwards that nothing outlives it.
// The live object count is taken before the interface is created and compared once device and
// interface are released, so a test has to release whatever it creates. F2DW copies a float's bits
// into a DWORD for render states that carry floats: 1.0f becomes 0x3F800000.
inline DWORD F2DW(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

class DeviceTest : public ::testing::Test {
protected:
    static HWND Window() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000)); }

    D3DPRESENT_PARAMETERS Params(UINT w = 64, UINT h = 64) {
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = w;
        p.BackBufferHeight = h;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = Window();
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        return p;
    }

    void SetUp() override {
        tessark::d3d8test::ResetTestState();
        baseline_ = tessark::d3d8test::LiveObjectCount();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS p = Params();
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(),
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device_),
                  D3D_OK);
    }

    void TearDown() override {
        // The null checks cover a SetUp that stopped at a failed assertion.
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_) {
            EXPECT_EQ(d3d_->Release(), 0u);
        }
        EXPECT_EQ(tessark::d3d8test::LiveObjectCount(), baseline_);
        tessark::d3d8test::ResetTestState();
    }

    uint32_t Pixel(int x, int y) {
        tessark::platform::Frame f;
        EXPECT_TRUE(tessark::d3d8test::ReadBackBuffer(device_, &f));
        // Rows follow each other without padding: at width 64, (5, 60) is element 60 * 64 + 5 =
        // 3845. The coordinates are not range checked.
        return f.pixels[(size_t)y * f.width + x];
    }

    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    int baseline_ = 0;
};

}  // namespace d3d8tests
