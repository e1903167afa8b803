/*
 * Decodes a byte string into one D3DX texture request, runs it on a device shared by all runs, and
 * builds seed inputs in the same layout. RunTextureFromMemory reads the 16 request bytes, using
 * some of them as indices into the format, pool and filter tables, and passes the rest on as the
 * image file. Request writes that layout for TextureSeeds, so the two must change together. An
 * image that D3DX refuses is an ordinary outcome, while failing to get a device aborts the
 * process.
 */
#include "texture_fuzz_body.h"

#include <d3d8.h>
#include <d3dx8.h>
#include <platform_hooks.h>

#include <cstdlib>
#include <cstring>

#include "image_fixtures.h"

namespace tessark::fuzz {
namespace {

// Reads the low byte first whatever the alignment or host byte order: 00 00 00 FF gives
// 0xFF000000. Each byte is widened before the shift because p[3] << 24 could overflow a signed
// int.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Quiet(void*, const char*) {}

// One device for the life of the process, on an off-screen window.
IDirect3DDevice8* Device() {
    // The initializer runs once, on the first call; later calls get the same device, which is not
    // released.
    static IDirect3DDevice8* device = [] {
        tessark::platform::SetDebugOutputHandler(&Quiet, nullptr);
        HWND window = tessark::platform::CreatePlatformWindow("tessark-fuzz", 64, 64);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) std::abort();
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window;
        p.Windowed = TRUE;
        IDirect3DDevice8* made = nullptr;
        // Without a device no input would test anything, so the run stops here instead of passing
        // quietly.
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &made)))
            std::abort();
        return made;
    }();
    return device;
}

// The order is part of the input format: byte 9 modulo the 14 entries picks one, so 11 is
// D3DFMT_DXT5. Adding or moving an entry changes what stored inputs ask for.
const D3DFORMAT kFormats[] = {D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
                              D3DFMT_L8,      D3DFMT_A8L8,     D3DFMT_V8U8,     D3DFMT_Q8W8V8U8, D3DFMT_DXT1,
                              D3DFMT_DXT3,    D3DFMT_DXT5,     D3DFMT_P8,       D3DFMT_A8};
const D3DPOOL kPools[] = {D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT};
// Must keep four entries, because the index is a two-bit field.
const DWORD kFilters[] = {D3DX_FILTER_NONE, D3DX_FILTER_POINT, D3DX_FILTER_LINEAR, D3DX_FILTER_BOX};

// The inverse of the decoding in RunTextureFromMemory. The filter byte holds the image filter in
// bits 0-1 and the mip filter in bits 2-3.
std::string Request(uint32_t width, uint32_t height, uint8_t levels, uint8_t format, uint8_t pool, uint8_t filter,
                    uint32_t key) {
    std::string out(kTextureRequestBytes, '\0');
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = char(v >> (8 * i));
    };
    put(0, width);
    put(4, height);
    out[8] = char(levels);
    out[9] = char(format);
    out[10] = char(pool);
    out[11] = char(filter);
    put(12, key);
    return out;
}

}  // namespace

void RunTextureFromMemory(const uint8_t* data, size_t size) {
    // Too short to hold a request. Exactly 16 bytes goes on, with an empty image file.
    if (size < kTextureRequestBytes) return;
    const UINT width = Le32(data), height = Le32(data + 4);
    // One byte cannot hold D3DX_DEFAULT, so 0xFF stands for it; 0 to 254 are passed as they are.
    const UINT levels = data[8] == 0xFF ? D3DX_DEFAULT : data[8];
    const D3DFORMAT format = kFormats[data[9] % (sizeof kFormats / sizeof kFormats[0])];
    const D3DPOOL pool = kPools[data[10] % (sizeof kPools / sizeof kPools[0])];
    // The "sized" seed's 2 | 3 << 2 is 14: 14 & 3 is 2, linear, and 14 >> 2 is 3, box.
    const DWORD filter = kFilters[data[11] & 3], mipFilter = kFilters[(data[11] >> 2) & 3];
    const D3DCOLOR key = Le32(data + 12);
    const uint8_t* file = data + kTextureRequestBytes;
    const UINT fileSize = UINT(size - kTextureRequestBytes);
    IDirect3DDevice8* device = Device();
    D3DXIMAGE_INFO info{};
    IDirect3DTexture8* texture = nullptr;
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(device, file, fileSize, width, height, levels, 0, format, pool,
                                                      filter, mipFilter, key, &info, nullptr, &texture)) &&
        texture) {
        // Every level the texture says it has can be locked and read.
        for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
            // A level that refuses the lock is passed over, and only a successful lock is undone.
            D3DLOCKED_RECT locked{};
            if (SUCCEEDED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) texture->UnlockRect(level);
        }
        texture->Release();
    }
    // The check adjusts its arguments in place, so it gets copies. It runs even when no texture
    // was made.
    UINT w = width, h = height, mips = levels;
    D3DFORMAT asked = format;
    D3DXCheckTextureRequirements(device, &w, &h, &mips, 0, &asked, pool);
}

std::vector<std::pair<std::string, std::string>> TextureSeeds() {
    using namespace tessark::d3dx::fixtures;
    std::vector<uint8_t> rgba(4 * 4 * 4, 0x7F), grey(8 * 8, 0x40);
    Bytes dds = DdsHeader(8, 4, 3, 0x4, 0x35545844 /* DXT5 */, 0, 0, 0, 0, 0);
    // DXT5 takes 16 bytes per 4 x 4 block: the 8 x 4 level needs two blocks, and 4 x 2 and 2 x 1
    // one each, 64 bytes in all.
    dds.resize(dds.size() + 16 * 2 + 16 + 16, 0x33);
    const struct {
        const char* name;
        Bytes file;
    } files[] = {
        {"png", MakePng(4, 4, PNG_FORMAT_RGBA, rgba)}, {"jpg", MakeJpeg(8, 8, 1, grey)},
        {"bmp", MakeBmp(24, true)},                    {"rle8.bmp", MakeRleBmp(8)},
        {"tga", MakeRleTga()},                         {"dds", dds},
    };
    // "huge" has sizes that wrap in 32-bit arithmetic: 0x80000001 doubled becomes 2.
    const struct {
        const char* name;
        std::string request;
    } requests[] = {
        {"default", Request(D3DX_DEFAULT, D3DX_DEFAULT, 0xFF, 0, 0, 3, 0)},
        {"sized", Request(5, 3, 2, 1, 1, 2 | 3 << 2, 0xFF000000u)},
        {"dxt", Request(16, 16, 0, 11, 0, 3, 0)},
        {"huge", Request(0x80000001u, 0xFFFFFFF0u, 0, 2, 0, 1, 0)},
    };
    // Four requests before each of six files make 24 seeds, with names such as "sized-png".
    std::vector<std::pair<std::string, std::string>> seeds;
    for (const auto& r : requests)
        for (const auto& f : files)
            seeds.emplace_back(std::string(r.name) + "-" + f.name,
                               r.request + std::string(f.file.begin(), f.file.end()));
    return seeds;
}

}  // namespace tessark::fuzz
