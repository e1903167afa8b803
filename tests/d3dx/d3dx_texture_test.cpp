// Texture and surface loading end to end on the software device.
#include <d3d8_test.h>
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <vector>

#include "image_fixtures.h"

using namespace tessark::d3dx::fixtures;
namespace t = tessark::d3d8test;

namespace {

constexpr DWORD kBox = D3DX_FILTER_BOX;

class D3dxTexture : public ::testing::Test {
protected:
    // No window is created. This one fixed handle serves both as the focus window and as
    // hDeviceWindow.
    static HWND Window() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000)); }

    void SetUp() override {
        t::ResetTestState();
        // The count is taken before Direct3DCreate8, so d3d_ and all that is made after it must be
        // gone again when TearDown compares.
        baseline_ = t::LiveObjectCount();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        CreateDevice();
    }

    // A new device, which takes the capability profile set now.
    void CreateDevice() {
        if (device_) device_->Release();
        // Cleared before the new attempt: if CreateDevice fails, TearDown finds null and does not
        // release the old device a second time.
        device_ = nullptr;
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = Window();
        p.Windowed = TRUE;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                     &p, &device_),
                  D3D_OK);
    }

    void TearDown() override {
        if (device_) {
            // Release returns the references left, so a test that still holds one on the device
            // fails here. The device goes before d3d_, because a reference it has on d3d_ would
            // keep the next count above 0.
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_) {
            EXPECT_EQ(d3d_->Release(), 0u);
        }
        EXPECT_EQ(t::LiveObjectCount(), baseline_);
        t::ResetTestState();
    }

    // Loads into the managed pool with no usage flags. Only the image filter can be chosen; the
    // mip filter stays kBox, so a bad filter value tests that one argument alone.
    HRESULT Load(const Bytes& file, IDirect3DTexture8** out, UINT w = D3DX_DEFAULT, UINT h = D3DX_DEFAULT,
                 UINT mips = D3DX_DEFAULT, D3DFORMAT format = D3DFMT_UNKNOWN, D3DCOLOR key = 0,
                 D3DXIMAGE_INFO* info = nullptr, DWORD filter = kBox) {
        return D3DXCreateTextureFromFileInMemoryEx(device_, file.data(), UINT(file.size()), w, h, mips, 0,
                                                   format, D3DPOOL_MANAGED, filter, kBox, key, info,
                                                   nullptr, out);
    }

    // Gives the level as 32-bit ARGB whatever the texture's format, row by row, so pixel (x, y) is
    // at y * width + x. It uses EXPECT because ASSERT cannot stand in a function that returns a
    // value.
    static tessark::platform::Frame Level(IDirect3DTexture8* tex, UINT level) {
        tessark::platform::Frame f;
        EXPECT_TRUE(t::ReadTextureLevel(tex, level, &f));
        return f;
    }

    static D3DSURFACE_DESC Desc(IDirect3DTexture8* tex, UINT level = 0) {
        D3DSURFACE_DESC d{};
        EXPECT_EQ(tex->GetLevelDesc(level, &d), D3D_OK);
        return d;
    }

    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    int baseline_ = 0;
};

// 4 x 4 RGBA: left half opaque red, right half half-transparent blue.
Bytes RedBluePng() {
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool red = x < 2;
            // The bytes are R, G, B, A, while the tests read ARGB words: 255, 0, 0, 255 is
            // expected as 0xFFFF0000 and 0, 0, 255, 128 as 0x800000FF.
            const uint8_t p[4] = {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255), uint8_t(red ? 255 : 128)};
            px.insert(px.end(), p, p + 4);
        }
    return MakePng(4, 4, PNG_FORMAT_RGBA, px);
}

TEST_F(D3dxTexture, LoadsAtTheFilesSizeWithAFullChain) {
    IDirect3DTexture8* tex = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(RedBluePng(), &tex, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN, 0, &info), D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    // The info describes the file, which holds one image; the texture's own chain is 4, 2, 1,
    // which makes three levels.
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(tex->GetLevelCount(), 3u);
    const D3DSURFACE_DESC d = Desc(tex);
    EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(d.Width, 4u);
    EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
    const auto top = Level(tex, 0);
    EXPECT_EQ(top.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(top.pixels[3], 0x800000FFu);
    const auto mid = Level(tex, 1);
    ASSERT_EQ(mid.pixels.size(), 4u);
    // Each pixel of the 2 x 2 level averages a 2 x 2 block that lies wholly in one half, so the
    // colours do not mix yet.
    EXPECT_EQ(mid.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(mid.pixels[1], 0x800000FFu);
    const auto last = Level(tex, 2);  // box average of everything
    // Alpha is (255 + 128) / 2 = 191.5, rounded up to 0xC0; red and blue are each 127.5, rounded
    // up to 0x80. The channels are averaged separately, with no weighting by alpha.
    EXPECT_EQ(last.pixels[0], 0xC0800080u);
    // A count of 0 shows that the loader kept no reference of its own.
    EXPECT_EQ(tex->Release(), 0u);

    // A render-target texture cannot be locked: it is filled through a system-memory copy.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, RedBluePng().data(), UINT(RedBluePng().size()), 0, 0, 1,
                                                  D3DUSAGE_RENDERTARGET, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, kBox, kBox,
                                                  0, nullptr, nullptr, &tex),
              D3D_OK);
    IDirect3DSurface8* rt = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &rt), D3D_OK);
    tessark::platform::Frame f;
    ASSERT_TRUE(t::ReadSurface(rt, &f));
    EXPECT_EQ(f.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(f.pixels[3], 0x800000FFu);
    rt->Release();
    tex->Release();

    // The short form: same defaults.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device_, RedBluePng().data(), UINT(RedBluePng().size()), &tex), D3D_OK);
    EXPECT_EQ(tex->GetLevelCount(), 3u);
    tex->Release();
}

TEST_F(D3dxTexture, SizesFormatsAndLevelsAsAsked) {
    // Three bytes for each of 3 x 5 pixels, and one byte for each of 4 x 4 grey ones; MakePng
    // takes the rows without padding.
    std::vector<uint8_t> rgb(3 * 5 * 3, 200), grey(16, 90);
    const Bytes rgbPng = MakePng(3, 5, PNG_FORMAT_RGB, rgb);
    struct Case {
        const char* name;
        Bytes file;
        UINT w, h, mips;
        D3DFORMAT format;
        UINT wantW, wantH, wantLevels;
        D3DFORMAT wantFormat;
    };
    // Sizes of 0 and D3DX_DEFAULT both give the file's size, and level counts of 0 and
    // D3DX_DEFAULT both give the full chain. A chain needs powers of two, so 3 x 5 becomes 4 x 8
    // with levels for 8, 4, 2 and 1. Asking for 9 levels of a 4 x 4 image gives just 3.
    const Case cases[] = {
        // 24-bit files become X8R8G8B8, not R8G8B8.
        {"RGB PNG, one level keeps its size", rgbPng, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, 3, 5, 1, D3DFMT_X8R8G8B8},
        {"full chain rounds up to powers of two", rgbPng, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, 4, 8, 4, D3DFMT_X8R8G8B8},
        {"JPEG", MakeJpeg(8, 8, 3, std::vector<uint8_t>(192, 50)), 0, 0, 1, D3DFMT_UNKNOWN, 8, 8, 1, D3DFMT_X8R8G8B8},
        {"grey PNG stays luminance", MakePng(4, 4, PNG_FORMAT_GRAY, grey), D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, 4, 4, 1, D3DFMT_L8},
        {"asked size and format", RedBluePng(), 2, 2, D3DX_DEFAULT, D3DFMT_A4R4G4B4, 2, 2, 2, D3DFMT_A4R4G4B4},
        {"format the device lacks", RedBluePng(), 0, 0, 1, D3DFMT_A8L8, 4, 4, 1, D3DFMT_A8R8G8B8},
        {"DXT without device support", RedBluePng(), 0, 0, 1, D3DFMT_DXT5, 4, 4, 1, D3DFMT_A8R8G8B8},
        {"levels capped by the chain", RedBluePng(), 0, 0, 9, D3DFMT_UNKNOWN, 4, 4, 3, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        IDirect3DTexture8* tex = nullptr;
        // ASSERT, since the checks below would call through a null texture after a failed load.
        // The name tells which row failed.
        ASSERT_EQ(Load(c.file, &tex, c.w, c.h, c.mips, c.format), D3D_OK) << c.name;
        const D3DSURFACE_DESC d = Desc(tex);
        EXPECT_EQ(d.Width, c.wantW) << c.name;
        EXPECT_EQ(d.Height, c.wantH) << c.name;
        EXPECT_EQ(tex->GetLevelCount(), c.wantLevels) << c.name;
        EXPECT_EQ(d.Format, c.wantFormat) << c.name;
        tex->Release();
    }

    // Scaled down to 2 x 2 in A4R4G4B4: red stays red, blue keeps its half alpha.
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(Load(RedBluePng(), &tex, 2, 2, 1, D3DFMT_A4R4G4B4), D3D_OK);
    const auto px = Level(tex, 0);
    EXPECT_EQ(px.pixels[0], 0xFFFF0000u);
    // Alpha 128 in four bits is 128 * 15 / 255 = 7.5, rounded to 8, and 8 widens back to 0x88. Red
    // and blue at 255 come back exactly.
    EXPECT_EQ(px.pixels[1], 0x880000FFu);
    tex->Release();
}

TEST_F(D3dxTexture, DxtWhenTheDeviceTakesIt) {
    // One field is changed in a copy of the current profile, so the other capabilities stay as
    // they were. The device from SetUp was made with the old profile and has to be replaced.
    t::CapabilityProfile profile = t::GetCapabilityProfile();
    profile.dxtFormats = true;
    t::SetCapabilityProfile(profile);
    CreateDevice();
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(Load(RedBluePng(), &tex, 0, 0, 1, D3DFMT_DXT5), D3D_OK);
    EXPECT_EQ(Desc(tex).Format, D3DFMT_DXT5);
    const auto px = Level(tex, 0);
    // The whole image is one 4 x 4 block with two colours and two alphas. Pure red and blue fit
    // 565 exactly and DXT5 keeps its alpha endpoints in 8 bits, so exact values can be expected
    // from a lossy format.
    EXPECT_EQ(px.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(px.pixels[3], 0x800000FFu);
    tex->Release();

    // A DDS file with its own levels: the stored levels are used as they are.
    Bytes dds = DdsHeader(4, 4, 3, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0);
    // Levels of 4 x 4, 2 x 2 and 1 x 1 each take one whole 8-byte block. Red, green and blue tell
    // them apart: a chain remade from the top level would be red throughout.
    PutSolidDxt1(dds, 0xF800);
    PutSolidDxt1(dds, 0x07E0);
    PutSolidDxt1(dds, 0x001F);
    ASSERT_EQ(Load(dds, &tex), D3D_OK);
    EXPECT_EQ(Desc(tex).Format, D3DFMT_DXT1);
    ASSERT_EQ(tex->GetLevelCount(), 3u);
    EXPECT_EQ(Level(tex, 0).pixels[0], 0xFFFF0000u);
    EXPECT_EQ(Level(tex, 1).pixels[0], 0xFF00FF00u);
    EXPECT_EQ(Level(tex, 2).pixels[0], 0xFF0000FFu);
    tex->Release();
}

TEST_F(D3dxTexture, ColorKeyMakesTransparentBlack) {
    std::vector<uint8_t> px = {255, 0, 255, 255, 10, 20, 30, 255};
    IDirect3DTexture8* tex = nullptr;
    // The key is an ARGB value with its alpha, 0xFFFF00FF, and equals the first pixel. That pixel
    // loses its colour as well as its alpha; the second, 10, 20, 30, stays as 0A, 14, 1E.
    ASSERT_EQ(Load(MakePng(2, 1, PNG_FORMAT_RGBA, px), &tex, 0, 0, 1, D3DFMT_A8R8G8B8, 0xFFFF00FFu), D3D_OK);
    const auto f = Level(tex, 0);
    EXPECT_EQ(f.pixels[0], 0u);
    EXPECT_EQ(f.pixels[1], 0xFF0A141Eu);
    tex->Release();
}

TEST_F(D3dxTexture, BadInputIsReported) {
    IDirect3DTexture8* tex = nullptr;
    const Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Load(junk, &tex), D3DXERR_INVALIDDATA);
    EXPECT_EQ(tex, nullptr);
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(junk.data(), UINT(junk.size()), &info), D3DXERR_INVALIDDATA);
    const Bytes png = RedBluePng();
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(png.data(), UINT(png.size()), &info), D3D_OK);
    EXPECT_EQ(info.Height, 4u);
    // A length of 0 is refused as a bad argument, even with a valid pointer, whereas the junk
    // bytes above count as bad data.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, png.data(), 0, 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, kBox, kBox, 0, nullptr, nullptr, &tex),
              D3DERR_INVALIDCALL);
    // 77 is not one of the D3DX_FILTER values. Every other argument is good, so the error can come
    // from the filter alone.
    EXPECT_EQ(Load(png, &tex, 0, 0, 1, D3DFMT_UNKNOWN, 0, nullptr, 77), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex, nullptr);

    // Device failures come back as they are, and nothing is left behind.
    t::InjectFailure(t::Call::CreateTexture, E_OUTOFMEMORY);
    EXPECT_EQ(Load(png, &tex), E_OUTOFMEMORY);
    t::InjectFailure(t::Call::Lock, D3DERR_INVALIDCALL, 1);
    // A lock needs a resource that already exists, so this failure comes when there is something
    // to clean up. The caller's pointer must stay null, and the live count in TearDown shows a
    // leak.
    EXPECT_EQ(Load(png, &tex), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex, nullptr);
}

TEST_F(D3dxTexture, CreateTextureFollowsTheDevice) {
    UINT w = D3DX_DEFAULT, h = D3DX_DEFAULT, levels = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    ASSERT_EQ(D3DXCheckTextureRequirements(device_, &w, &h, &levels, 0, &format, D3DPOOL_MANAGED), D3D_OK);
    // With both sizes left to default the answer is 256 x 256, and halving 256 down to 1 gives 9
    // levels.
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 256u);
    EXPECT_EQ(levels, 9u);
    EXPECT_EQ(format, D3DFMT_A8R8G8B8);
    // A size of 0 means 1; a default size takes the other one.
    w = 0;
    h = 8;
    levels = 0;
    ASSERT_EQ(D3DXCheckTextureRequirements(device_, &w, &h, &levels, 0, nullptr, D3DPOOL_MANAGED), D3D_OK);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 8u);
    // The longer side sets the chain: 8, 4, 2, 1.
    EXPECT_EQ(levels, 4u);
    w = D3DX_DEFAULT;
    h = 0;
    ASSERT_EQ(D3DXCheckTextureRequirements(device_, &w, &h, nullptr, 0, nullptr, D3DPOOL_MANAGED), D3D_OK);
    // The default width takes the height, which is 0 and so counts as 1.
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 1u);

    t::CapabilityProfile profile = t::GetCapabilityProfile();
    // Only the width is limited, so that the two sides can be told apart below.
    profile.maxTextureWidth = 64;
    t::SetCapabilityProfile(profile);
    CreateDevice();
    w = 100;
    h = D3DX_DEFAULT;
    EXPECT_EQ(D3DXCheckTextureRequirements(device_, &w, &h, nullptr, 0, nullptr, D3DPOOL_MANAGED), D3D_OK);
    // The width is cut from 100 to 64, but the default height follows the 100 that was asked, not
    // the cut value.
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 100u);  // one level asked: conditional support keeps the size

    // Sizes no texture has (a group file may ask for them) give the largest the device takes.
    D3DCAPS8 caps{};
    ASSERT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);
    // Rounding the first two up to a power of two would need 2^32, which wraps to 0 in 32 bits;
    // the last would give 0x80000000, negative as a signed int. None of them equals D3DX_DEFAULT.
    for (UINT huge : {0x80000001u, 0xFFFFFFF0u, 0x7FFFFFFFu}) {
        // The call writes its answers back through the pointers, so all three inputs are set again
        // on each pass.
        w = huge;
        h = huge;
        levels = 0;
        EXPECT_EQ(D3DXCheckTextureRequirements(device_, &w, &h, &levels, 0, nullptr, D3DPOOL_MANAGED), D3D_OK);
        EXPECT_EQ(w, caps.MaxTextureWidth) << huge;
        EXPECT_EQ(h, caps.MaxTextureHeight) << huge;
    }

    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, 0, 0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    EXPECT_EQ(Desc(tex).Width, 1u);
    EXPECT_EQ(Desc(tex).Height, 1u);
    EXPECT_EQ(tex->GetLevelCount(), 1u);
    tex->Release();
    ASSERT_EQ(D3DXCreateTexture(device_, 30, 20, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &tex),
              D3D_OK);
    EXPECT_EQ(Desc(tex).Usage, DWORD(D3DUSAGE_RENDERTARGET));
    // With a single level, 30 is not rounded up to 32.
    EXPECT_EQ(Desc(tex).Width, 30u);
    tex->Release();
    // No render-target format with alpha in luminance: the nearest one.
    ASSERT_EQ(D3DXCreateTexture(device_, 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_L8, D3DPOOL_DEFAULT, &tex), D3D_OK);
    EXPECT_EQ(Desc(tex).Format, D3DFMT_X8R8G8B8);
    tex->Release();
    EXPECT_EQ(D3DXCreateTexture(nullptr, 16, 16, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);

    // Signed formats fall back only to signed formats.
    ASSERT_EQ(D3DXCreateTexture(device_, 64, 64, 1, 0, D3DFMT_Q8W8V8U8, D3DPOOL_MANAGED, &tex), D3D_OK);
    EXPECT_EQ(Desc(tex).Format, D3DFMT_Q8W8V8U8);
    tex->Release();
    // The profile still has the width limit of 64, which a 64 x 64 texture just meets, so only the
    // missing format can make the call fail.
    profile.bumpFormats = false;
    t::SetCapabilityProfile(profile);
    CreateDevice();
    // Cleared because the last texture was released; otherwise the null check below would see the
    // old pointer.
    tex = nullptr;
    // An unsigned format would read the same signed values differently, so the call fails rather
    // than choose one.
    EXPECT_EQ(D3DXCreateTexture(device_, 64, 64, 1, 0, D3DFMT_Q8W8V8U8, D3DPOOL_MANAGED, &tex), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(tex, nullptr);
}

TEST_F(D3dxTexture, LoadSurfaceFromMemoryAndSurface) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, 4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &tex), D3D_OK);
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &surface), D3D_OK);
    const uint32_t src[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // Right and bottom are exclusive. The 2 x 2 target starts at (1, 1) of a 4-wide level, so it
    // covers indices 5, 6, 9 and 10. Both rectangles have the same size, so nothing is scaled.
    const RECT srcRect{0, 0, 2, 2}, destRect{1, 1, 3, 3};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, &destRect, src, D3DFMT_A8R8G8B8, 8, nullptr, &srcRect,
                                        D3DX_DEFAULT, 0),
              D3D_OK);
    auto f = Level(tex, 0);
    EXPECT_EQ(f.pixels[5], 0xFFFF0000u);
    EXPECT_EQ(f.pixels[6], 0xFF00FF00u);
    EXPECT_EQ(f.pixels[10], 0xFFFFFFFFu);
    EXPECT_EQ(f.pixels[0], 0xFF000000u);  // outside the rectangle: untouched

    // Out-of-bounds rectangles are refused.
    const RECT outside{3, 3, 5, 5};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, &outside, src, D3DFMT_A8R8G8B8, 8, nullptr, &srcRect,
                                        D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);
    // Two pixels of 4 bytes need a pitch of at least 8.
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, src, D3DFMT_A8R8G8B8, 4, nullptr, &srcRect,
                                        D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);  // pitch shorter than a row

    // A render target cannot be locked: the load goes through a copy.
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, 2, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* targetSurface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(targetSurface, nullptr, nullptr, src, D3DFMT_A8R8G8B8, 8, nullptr, &srcRect,
                                        D3DX_DEFAULT, 0),
              D3D_OK);
    tessark::platform::Frame rt;
    ASSERT_TRUE(t::ReadSurface(targetSurface, &rt));
    EXPECT_EQ(rt.pixels[1], 0xFF00FF00u);

    // Surface to surface, scaled down 2 -> 1 with the box filter.
    IDirect3DTexture8* small = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, 1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &small), D3D_OK);
    IDirect3DSurface8* smallSurface = nullptr;
    ASSERT_EQ(small->GetSurfaceLevel(0, &smallSurface), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(smallSurface, nullptr, nullptr, targetSurface, nullptr, nullptr, kBox, 0),
              D3D_OK);
    // Of red, green, blue and white, each channel is 255 in two pixels: 510 / 4 = 127.5, rounded
    // up to 0x80.
    EXPECT_EQ(Level(small, 0).pixels[0], 0xFF808080u);

    // Everything goes before TearDown, which expects the device's own count to reach 0.
    smallSurface->Release();
    small->Release();
    targetSurface->Release();
    target->Release();
    surface->Release();
    tex->Release();
}

TEST_F(D3dxTexture, FilterTextureRemakesLowerLevels) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, 2, 2, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    auto* row0 = static_cast<uint32_t*>(lr.pBits);
    // Pitch is in bytes and may be more than the 8 bytes of a row, so the second row is found
    // through a byte pointer.
    auto* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch);
    row0[0] = 0xFF000000u;
    row0[1] = 0xFF400000u;
    row1[0] = 0xFF000040u;
    row1[1] = 0xFF004000u;
    // Level 0 has to be unlocked before the filter can read it.
    tex->UnlockRect(0);
    ASSERT_EQ(D3DXFilterTexture(tex, nullptr, D3DX_DEFAULT, D3DX_DEFAULT), D3D_OK);
    // Each channel is 0x40 in one pixel of four and 0 in the others, so the average is 0x10.
    EXPECT_EQ(Level(tex, 1).pixels[0], 0xFF101010u);
    // The texture has levels 0 and 1 only, so there is no level 2 to start from.
    EXPECT_EQ(D3DXFilterTexture(tex, nullptr, 2, kBox), D3DERR_INVALIDCALL);
    tex->Release();
}

}  // namespace
