// The device with real platform windows: sizes from the client area and presented frames.
#include <d3d8.h>
#include <d3d8_test.h>
#include <gtest/gtest.h>
#include <platform_hooks.h>

#include <cstdio>
#include <string>
#include <utility>

namespace t = tessark::d3d8test;
namespace p = tessark::platform;

// Creates a device on a real window and follows its size and frames: a back buffer given as zero
// takes the client size, Present delivers the pixels, Reset measures again after a resize, and a
// destroyed window makes Present fail.
TEST(DeviceWindow, BackBufferFollowsTheClientAreaAndPresentReachesTheWindow) {
    HWND window = p::CreatePlatformWindow("d3d8 test", 40, 30);
    ASSERT_NE(window, nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop), D3D_OK);
    RECT r;
    GetClientRect(GetDesktopWindow(), &r);
    EXPECT_EQ(desktop.Width, (UINT)(r.right - r.left));
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);

    D3DPRESENT_PARAMETERS pp = {};
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.BackBufferFormat = desktop.Format;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                &pp, &device),
              D3D_OK);
    // The sizes come from the client area; the caller's parameters keep their zeros.
    EXPECT_EQ(pp.BackBufferWidth, 0u);
    EXPECT_EQ(pp.BackBufferHeight, 0u);
    EXPECT_EQ(pp.BackBufferCount, 0u);
    auto backBufferSize = [&] {
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc = {};
        back->GetDesc(&desc);
        // GetBackBuffer hands out a reference; it is given back at once because Reset expects no
        // outstanding ones.
        back->Release();
        return std::make_pair(desc.Width, desc.Height);
    };
    EXPECT_EQ(backBufferSize(), std::make_pair(40u, 30u));
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.f, 0), D3D_OK);
    // The right and bottom edges are exclusive, so columns 0 and 1 turn white and column 2 keeps
    // the first clear's colour, as pixels 1 and 2 of the frame show.
    D3DRECT corner = {0, 0, 2, 2};
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    p::Frame frame;
    ASSERT_TRUE(p::GetLastPresentedFrame(window, &frame));
    ASSERT_EQ(frame.width, 40);
    ASSERT_EQ(frame.height, 30);
    EXPECT_EQ(frame.pixels[1], 0xFFFFFFFFu);
    EXPECT_EQ(frame.pixels[2], 0xFF336699u);

    std::string path = testing::TempDir() + "d3d8_frame.png";
    EXPECT_TRUE(t::WriteBackBufferPng(device, path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char magic[4] = {};
    EXPECT_EQ(std::fread(magic, 1, 4, f), 4u);
    std::fclose(f);
    std::remove(path.c_str());
    // A PNG file starts with the byte 0x89 followed by the letters PNG.
    EXPECT_EQ(magic[1], 'P');

    // A resized window gives the next Reset its new size.
    p::SetPlatformWindowSize(window, 24, 20);
    // Zero asks for the client size again, now 24 x 20.
    pp.BackBufferWidth = pp.BackBufferHeight = 0;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 0u);
    EXPECT_EQ(backBufferSize(), std::make_pair(24u, 20u));
    // A destroyed window takes no more frames.
    p::DestroyPlatformWindow(window);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // A count of 0 shows that nothing still holds the device. It goes first, since a device keeps
    // its IDirect3D8 alive.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}
