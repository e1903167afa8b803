/*
 * Implements the D3DX texture and surface entry points: reading image info, choosing size, format
 * and level count, creating textures from files in memory, loading surfaces and filtering mip
 * chains. Pixels travel as tightly packed 32-bit ARGB: a source is decoded or read into Pixels,
 * colour-keyed, resampled, then written in the destination's own format. DXT blocks from a file
 * can skip that path and be copied as stored. Destinations that refuse a lock are reached through
 * a staging resource and a device copy. Public functions check arguments first and fill their
 * outputs only on success.
 */
#include <d3dx8tex.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "image/image.h"
#include "image/pixels.h"
#include "image/resample.h"

using namespace tessark::d3dx;

namespace {

// D3DX_DEFAULT as a UINT, so that sizes, level counts and formats cast to DWORD compare against
// one type. It is a marker and not a quantity: it has to be replaced before arithmetic such as
// std::min, which would take it for a huge size.
constexpr UINT kDefault = D3DX_DEFAULT;

template <class T>
struct Ref {  // releases a COM reference when it goes
    T* p = nullptr;
    Ref() = default;
    // Copying is deleted because two holders of one pointer would both call Release for a single
    // reference.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p) p->Release();
    }
    // Hands out the inner pointer so a Ref can be passed straight to COM out parameters, as in
    // CreateTexture(..., &texture). It does not release what is held, so use it on an empty Ref.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    // Gives the reference to the caller: p becomes null, so the destructor no longer releases it.
    T* Detach() {
        T* r = p;
        p = nullptr;
        return r;
    }
};

// Rows are packed without padding, so pixel (x, y) is argb[y * width + x] and argb.size() is width
// * height. Each value is 0xAARRGGBB.
struct Pixels {  // an ARGB image
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};

// Number of levels down to 1x1, set by the larger side: 256x64 gives bit_width(256) = 9 levels
// (256, 128, ... 1). The 1u keeps a 0x0 size at one level.
int FullChain(UINT w, UINT h) { return std::bit_width(std::max(std::max(w, h), 1u)); }

bool IsDxt(D3DFORMAT f) { return IsBlockFormat(DWORD(f)); }

// Candidates for a wanted format, best first.
std::vector<D3DFORMAT> Candidates(D3DFORMAT wanted) {
    // The wanted format stays in front, so it wins whenever the device accepts it. The lambda
    // skips formats already listed, which lets the cases below name whole families without
    // repeating a device query.
    std::vector<D3DFORMAT> list{wanted};
    auto add = [&](std::initializer_list<D3DFORMAT> more) {
        for (D3DFORMAT f : more)
            if (std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
    };
    switch (wanted) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
        add({D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5});
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_R3G3B2:
        add({D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8});
        break;
    case D3DFMT_L8:
        add({D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5});
        break;
    // Alpha-only data goes to formats that keep an alpha channel first; losing alpha here would
    // lose the whole content.
    case D3DFMT_A8:
        add({D3DFMT_A8L8, D3DFMT_A4L4, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4});
        break;
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
        add({D3DFMT_A8L8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4});
        break;
    case D3DFMT_A1R5G5B5:
        add({D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4});
        break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
        add({D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5});
        break;
    case D3DFMT_DXT1:
        add({D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8});
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        // DXT2 and DXT4 try DXT3 and DXT5 next, which share their block layout. For DXT3 and DXT5
        // the expression yields the wanted format itself, and add drops it as a duplicate. DXT2
        // thus starts as DXT2, DXT3, A8R8G8B8, A4R4G4B4.
        add({wanted == D3DFMT_DXT2 ? D3DFMT_DXT3 : wanted == D3DFMT_DXT4 ? D3DFMT_DXT5 : wanted,
             D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4});
        break;
    case D3DFMT_V8U8:
        add({D3DFMT_Q8W8V8U8});
        // Returning here, where the other cases break, also bypasses the A8R8G8B8 last resort
        // below.
        return list;  // signed data never falls back to a colour format
    case D3DFMT_Q8W8V8U8:
        return list;
    default: break;
    }
    // Whatever was asked, A8R8G8B8 and X8R8G8B8 are the last resort for colour formats.
    if (IsConvertibleFormat(DWORD(wanted))) add({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8});
    return list;
}

// Asks Direct3D whether this adapter can use the format for a 2D texture with the given usage. The
// answer depends on the current display mode's format, hence the extra queries. A query that fails
// counts as a refusal, so the caller moves on to its next candidate.
bool DeviceTakes(IDirect3DDevice8* device, DWORD usage, D3DFORMAT format) {
    Ref<IDirect3D8> d3d;
    if (FAILED(device->GetDirect3D(&d3d)) || !d3d.p) return false;
    D3DDEVICE_CREATION_PARAMETERS params{};
    D3DDISPLAYMODE mode{};
    if (FAILED(device->GetCreationParameters(&params)) || FAILED(device->GetDisplayMode(&mode)))
        return false;
    return SUCCEEDED(d3d->CheckDeviceFormat(params.AdapterOrdinal, params.DeviceType, mode.Format,
                                            usage, D3DRTYPE_TEXTURE, format));
}

// Writes ARGB pixels into a locked level or surface; DXT data needs the whole image.
void Store(D3DFORMAT format, const D3DLOCKED_RECT& lr, const Pixels& px) {
    WritePixels(DWORD(format), static_cast<uint8_t*>(lr.pBits), lr.Pitch, px.width, px.height,
                px.argb.data());
}

// Copies stored blocks of a DXT file level into a locked level.
void StoreBlocks(D3DFORMAT format, const D3DLOCKED_RECT& lr, const ImageLevel& level) {
    // For DXT one pitch covers a row of 4x4 blocks, not a row of pixels. The file's block rows are
    // packed at rowBytes while the locked level steps by lr.Pitch, so the rows are copied one at a
    // time.
    const size_t rowBytes = FormatPitch(DWORD(format), level.width);
    // Rounds up so that a partial block row is copied too: height 10 gives 3 rows, and the 2 and 1
    // pixel high levels at the end of a chain still give 1.
    const int rows = (level.height + 3) / 4;
    for (int r = 0; r < rows; ++r)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(r) * size_t(lr.Pitch),
                    level.blocks.data() + size_t(r) * rowBytes, rowBytes);
}

// What goes into one mip level. When blocks is set it takes precedence in FillTexture; pixels is
// filled as well, because the next level may have to be scaled from it. The pointer refers into
// the decoded Image, which must outlive this struct.
struct LevelSource {
    Pixels pixels;
    const ImageLevel* blocks = nullptr;  // stored DXT level to copy as it is
};

// Fills every level of the texture; a texture that cannot be locked (DEFAULT pool) is filled
// through a system-memory copy and UpdateTexture.
HRESULT FillTexture(IDirect3DDevice8* device, IDirect3DTexture8* texture,
                    const std::vector<LevelSource>& levels, D3DFORMAT format) {
    D3DLOCKED_RECT lr{};
    // Level 0 doubles as the test for whether the texture can be locked. On success it stays
    // locked and the loop below writes it without locking again.
    HRESULT hr = texture->LockRect(0, &lr, nullptr, 0);
    if (FAILED(hr)) {
        D3DSURFACE_DESC desc{};
        if (FAILED(texture->GetLevelDesc(0, &desc))) return hr;
        // Only DEFAULT pool textures take the staging route. This also ends the recursion: the
        // staging texture is in SYSTEMMEM, so if its lock fails the nested call returns the error
        // here.
        if (desc.Pool != D3DPOOL_DEFAULT) return hr;
        Ref<IDirect3DTexture8> staging;
        // UpdateTexture needs a system-memory source in the same format, so the staging copy
        // repeats the size, level count and format of the target.
        hr = device->CreateTexture(desc.Width, desc.Height, UINT(levels.size()), 0, format,
                                   D3DPOOL_SYSTEMMEM, &staging);
        if (FAILED(hr)) return hr;
        hr = FillTexture(device, staging.p, levels, format);
        if (FAILED(hr)) return hr;
        return device->UpdateTexture(staging.p, texture);
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        if (i > 0) {
            hr = texture->LockRect(UINT(i), &lr, nullptr, 0);
            if (FAILED(hr)) return hr;
        }
        if (levels[i].blocks)
            StoreBlocks(format, lr, *levels[i].blocks);
        else
            Store(format, lr, levels[i].pixels);
        texture->UnlockRect(UINT(i));
    }
    return D3D_OK;
}

// Returns a resampled copy and leaves src untouched, so a caller can still use the larger level. w
// and h must be positive; the D3DX filter flags are turned into the resampler's own mode by
// ScaleForFilter.
Pixels Scaled(const Pixels& src, int w, int h, DWORD filter) {
    Pixels out;
    out.width = w;
    out.height = h;
    out.argb.resize(size_t(w) * size_t(h));
    Resample(src.argb.data(), src.width, src.height, out.argb.data(), w, h, ScaleForFilter(filter));
    return out;
}

// Reads a locked rectangle of a surface into ARGB, with the P8 palette when there is one.
bool ReadRect(D3DFORMAT format, const uint8_t* bits, int pitch, const RECT& r,
              const PALETTEENTRY* palette, Pixels* out) {
    // bits points at the origin of the whole image and r is applied as an offset here, so callers
    // lock the full surface and not just the rectangle. The caller must have checked r against the
    // image.
    out->width = r.right - r.left;
    out->height = r.bottom - r.top;
    out->argb.resize(size_t(out->width) * size_t(out->height));
    if (format == D3DFMT_P8) {
        // P8 bytes are only indices, so without a palette there is no colour to return.
        if (!palette) return false;
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x) {
                // The pixel byte selects one of the palette entries, and peFlags serves as alpha.
                // An entry with red 255, green 128, blue 0 and flags 255 becomes 0xFFFF8000.
                const PALETTEENTRY& e = palette[bits[size_t(r.top + y) * size_t(pitch) + size_t(r.left + x)]];
                out->argb[size_t(y) * size_t(out->width) + size_t(x)] =
                    DWORD(e.peFlags) << 24 | DWORD(e.peRed) << 16 | DWORD(e.peGreen) << 8 | e.peBlue;
            }
        return true;
    }
    if (!IsConvertibleFormat(DWORD(format))) return false;
    ReadPixels(DWORD(format), bits, pitch, r.left, r.top, out->width, out->height, out->argb.data());
    return true;
}

// Accepts only non-empty rectangles inside width x height. The sign tests come first: left >= 0
// and left < right make right positive, so the cast to UINT cannot turn a negative edge into a
// large one. In a 64x64 surface, {0, 0, 64, 64} passes and {8, 8, 8, 16} fails as empty.
bool ValidRect(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           UINT(r.right) <= width && UINT(r.bottom) <= height;
}

// Puts ARGB pixels into a rectangle of a surface. DXT surfaces are decoded, merged and encoded
// whole; surfaces that cannot be locked go through an image surface and CopyRects.
HRESULT PutRect(IDirect3DSurface8* surface, const D3DSURFACE_DESC& desc, const RECT& r,
                const Pixels& px) {
    // Checked before locking, so the conversion calls below get a format they can handle and no
    // lock is left behind on this return. px must have exactly the size of r.
    if (!IsConvertibleFormat(DWORD(desc.Format))) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT lr{};
    const bool whole = IsDxt(desc.Format);
    // A block holds 4x4 pixels, and a rectangle may cut through it, so DXT surfaces are locked
    // whole. Other formats lock just r, and lr.pBits then points at its top-left pixel.
    HRESULT hr = surface->LockRect(&lr, whole ? nullptr : &r, 0);
    if (FAILED(hr)) {
        Ref<IDirect3DDevice8> device;
        if (FAILED(surface->GetDevice(&device)) || !device.p) return hr;
        Ref<IDirect3DSurface8> staging;
        // The staging surface is only as large as the rectangle. The nested call fills it from
        // corner to corner, and CopyRects then places it at r's top-left corner in the real
        // surface.
        hr = device->CreateImageSurface(UINT(px.width), UINT(px.height), desc.Format, &staging);
        if (FAILED(hr)) return hr;
        D3DSURFACE_DESC sd{};
        staging->GetDesc(&sd);
        const RECT all{0, 0, px.width, px.height};
        hr = PutRect(staging.p, sd, all, px);
        if (FAILED(hr)) return hr;
        const POINT at{r.left, r.top};
        return device->CopyRects(staging.p, &all, 1, surface, &at);
    }
    if (whole) {
        Pixels image;
        const RECT all{0, 0, LONG(desc.Width), LONG(desc.Height)};
        ReadRect(desc.Format, static_cast<const uint8_t*>(lr.pBits), lr.Pitch, all, nullptr, &image);
        // Lays the new rows over the decoded image. For a rectangle at left 4, top 8 in a 16 pixel
        // wide surface, the first row starts at index 8 * 16 + 4 = 132.
        for (int y = 0; y < px.height; ++y)
            std::memcpy(&image.argb[size_t(r.top + y) * size_t(image.width) + size_t(r.left)],
                        &px.argb[size_t(y) * size_t(px.width)], size_t(px.width) * 4);
        Store(desc.Format, lr, image);
    } else {
        Store(desc.Format, lr, px);
    }
    surface->UnlockRect();
    return D3D_OK;
}

// Common last stage of the surface loaders. src is taken by value because the colour key is
// applied in place. A null pDestRect means the whole destination, and the pixels are scaled to the
// rectangle's size, which is what PutRect requires.
HRESULT LoadSurfacePixels(IDirect3DSurface8* dest, const RECT* pDestRect, Pixels src, DWORD filter,
                          D3DCOLOR colorKey) {
    if (!IsValidFilter(filter)) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    HRESULT hr = dest->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    const RECT r = pDestRect ? *pDestRect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (!ValidRect(r, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;
    // The key is matched before scaling, since filtering blends neighbouring pixels and a blended
    // colour would no longer equal the key.
    ApplyColorKey(src.argb.data(), src.argb.size(), colorKey);
    return PutRect(dest, desc, r, Scaled(src, r.right - r.left, r.bottom - r.top, filter));
}

// Format to request when the caller left it open. Palette and 24-bit files ask for 32-bit
// X8R8G8B8; others keep the file's format, which lets stored DXT blocks be copied without decoding
// and encoding again.
D3DFORMAT FileTextureFormat(const Image& image) {
    switch (image.format) {
    case fmt::R8G8B8:
    case fmt::P8: return D3DFMT_X8R8G8B8;
    default: return D3DFORMAT(image.format);
    }
}

// Reports the image as the file describes it, so size and format can differ from those of the
// texture or surface it was loaded into.
void FillInfo(const Image& image, D3DXIMAGE_INFO* info) {
    info->Width = UINT(image.width);
    info->Height = UINT(image.height);
    info->Depth = UINT(image.depth);
    info->MipLevels = UINT(image.mipLevels);
    info->Format = D3DFORMAT(image.format);
    info->ResourceType = D3DRESOURCETYPE(image.resourceType);
    info->ImageFileFormat = D3DXIMAGE_FILEFORMAT(image.fileFormat);
}

}  // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo) {
    if (!pSrcData || SrcDataSize == 0 || !pSrcInfo) return D3DERR_INVALIDCALL;
    Image image;
    // Passes false where the loaders below pass true; only the descriptive fields of the image are
    // used here, not its level pixels.
    if (!DecodeImage(pSrcData, SrcDataSize, false, &image, nullptr)) return D3DXERR_INVALIDDATA;
    FillInfo(image, pSrcInfo);
    return D3D_OK;
}

// Adjusts a request to what the device supports and writes the result back through the same
// pointers. Null pointers stand for defaults: 256x256, one level, A8R8G8B8. The order matters:
// format first because DXT affects the size, then the size, then the level count that follows from
// it. Failures return before any output is written.
HRESULT D3DXCheckTextureRequirements(LPDIRECT3DDEVICE8 pDevice, UINT* pWidth, UINT* pHeight,
                                     UINT* pNumMipLevels, DWORD Usage, D3DFORMAT* pFormat, D3DPOOL Pool) {
    if (!pDevice) return D3DERR_INVALIDCALL;
    (void)Pool;
    D3DCAPS8 caps{};
    HRESULT hr = pDevice->GetDeviceCaps(&caps);
    if (FAILED(hr)) return hr;

    D3DFORMAT wanted = pFormat ? *pFormat : D3DFMT_UNKNOWN;
    if (wanted == D3DFMT_UNKNOWN || DWORD(wanted) == kDefault) wanted = D3DFMT_A8R8G8B8;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    for (D3DFORMAT f : Candidates(wanted)) {
        if (DeviceTakes(pDevice, Usage, f)) {
            format = f;
            break;
        }
    }
    if (format == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;

    UINT w = pWidth ? *pWidth : kDefault, h = pHeight ? *pHeight : kDefault;
    // A size of 0 means 1; D3DX_DEFAULT takes the other size, or 256 when both are default.
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    // Recorded before either value changes, so the three cases below judge the original request: a
    // default width with height 128 gives 128x128.
    const bool noW = w == kDefault, noH = h == kDefault;
    if (noW && noH) w = h = 256;
    else if (noW) w = h;
    else if (noH) h = w;
    // Larger than the device takes: its largest, before any rounding up (which could not hold it).
    w = std::min(w, caps.MaxTextureWidth ? caps.MaxTextureWidth : 1u << 31);
    // A limit of 0 is read as none given. 1u << 31 then stands in as the largest power of two a
    // UINT can hold, so the bit_ceil below cannot overflow.
    h = std::min(h, caps.MaxTextureHeight ? caps.MaxTextureHeight : 1u << 31);
    const UINT askedLevels = pNumMipLevels ? *pNumMipLevels : 1;
    // Devices with conditional support take other sizes for single-level textures only.
    const bool conditional = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(conditional && askedLevels == 1)) {
        // Rounds up and never down, so no source detail is lost: 640x480 becomes 1024x512. With
        // conditional support and a single level it stays 640x480.
        w = std::bit_ceil(w);
        h = std::bit_ceil(h);
    }
    // Comes after the rounding, so the shared side is still a power of two: 1024x512 becomes
    // 1024x1024.
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = std::max(w, h);
    if (IsDxt(format)) {
        // Whole blocks are needed, so each side goes up to a multiple of 4: 5 becomes 8, and 8
        // stays 8.
        w = (w + 3) & ~3u;
        h = (h + 3) & ~3u;
    }
    // The steps above can only enlarge the size, so the limits are applied once more.
    if (caps.MaxTextureWidth && w > caps.MaxTextureWidth) w = caps.MaxTextureWidth;
    if (caps.MaxTextureHeight && h > caps.MaxTextureHeight) h = caps.MaxTextureHeight;

    UINT levels = askedLevels;
    // Counted from the final size, not the requested one: 640x480 rounded to 1024x512 has 11
    // levels. Requests for 0, the default or too many levels all become this full chain.
    const UINT full = UINT(FullChain(w, h));
    if (levels == 0 || levels == kDefault || levels > full) levels = full;
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)) levels = 1;

    if (pWidth) *pWidth = w;
    if (pHeight) *pHeight = h;
    if (pNumMipLevels) *pNumMipLevels = levels;
    if (pFormat) *pFormat = format;
    return D3D_OK;
}

HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE8 pDevice, UINT Width, UINT Height, UINT MipLevels,
                          DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, LPDIRECT3DTEXTURE8* ppTexture) {
    if (!pDevice || !ppTexture) return D3DERR_INVALIDCALL;
    // The parameters are local copies, so the check can overwrite them in place and the adjusted
    // values go straight to the device.
    HRESULT hr = D3DXCheckTextureRequirements(pDevice, &Width, &Height, &MipLevels, Usage, &Format, Pool);
    if (FAILED(hr)) return hr;
    return pDevice->CreateTexture(Width, Height, MipLevels, Usage, Format, Pool, ppTexture);
}

HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                          LPDIRECT3DTEXTURE8* ppTexture) {
    // The defaults mean: size and format from the file, a full mip chain, managed pool, no usage
    // flags, default filters and no colour key.
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, kDefault, kDefault,
                                               kDefault, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, kDefault,
                                               kDefault, 0, nullptr, nullptr, ppTexture);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                            D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                            PALETTEENTRY* pPalette, LPDIRECT3DTEXTURE8* ppTexture) {
    (void)pPalette;
    if (!pDevice || !pSrcData || SrcDataSize == 0 || !ppTexture) return D3DERR_INVALIDCALL;
    if (!IsValidFilter(Filter) || !IsValidFilter(MipFilter)) return D3DERR_INVALIDCALL;
    // The pixel buffers are vectors, which throw when memory runs out. The exception is turned
    // into an HRESULT here so that callers of this API see only return codes.
    try {
        Image image;
        if (!DecodeImage(pSrcData, SrcDataSize, true, &image, nullptr)) return D3DXERR_INVALIDDATA;

        UINT w = (Width == 0 || Width == kDefault) ? UINT(image.width) : Width;
        UINT h = (Height == 0 || Height == kDefault) ? UINT(image.height) : Height;
        UINT levels = MipLevels;
        D3DFORMAT format = Format == D3DFMT_UNKNOWN ? FileTextureFormat(image) : Format;
        HRESULT hr = D3DXCheckTextureRequirements(pDevice, &w, &h, &levels, Usage, &format, Pool);
        if (FAILED(hr)) return hr;
        if (!IsConvertibleFormat(DWORD(format))) return D3DERR_NOTAVAILABLE;

        Ref<IDirect3DTexture8> texture;
        hr = pDevice->CreateTexture(w, h, levels, Usage, format, Pool, &texture);
        if (FAILED(hr)) return hr;
        // Taken from the texture itself, so that sources has one entry for each level that really
        // exists.
        levels = texture->GetLevelCount();

        // The file's own mip levels are usable only if the texture kept the file's size. A 100x60
        // file in a 128x64 texture has level 0 scaled from the file and level 1 (64x32) scaled
        // from that result.
        const bool sameSize = int(w) == image.width && int(h) == image.height;
        std::vector<LevelSource> sources(levels);
        for (UINT i = 0; i < levels; ++i) {
            D3DSURFACE_DESC desc{};
            hr = texture->GetLevelDesc(i, &desc);
            if (FAILED(hr)) return hr;
            const int lw = int(desc.Width), lh = int(desc.Height);
            LevelSource& s = sources[i];
            const ImageLevel* stored = sameSize && i < image.levels.size() &&
                                               image.levels[i].width == lw && image.levels[i].height == lh
                                           ? &image.levels[i]
                                           : nullptr;
            // Blocks can be copied unchanged only if the format is the same and no colour key is
            // set, because a key has to alter individual pixels.
            if (stored && ColorKey == 0 && DWORD(format) == image.format && !stored->blocks.empty()) {
                s.blocks = stored;
                s.pixels.width = lw;
                s.pixels.height = lh;
                // Not written to the texture when blocks are used, but kept as the source for the
                // next level if the file stores no more of them.
                s.pixels.argb = stored->argb;
            } else if (stored || i == 0) {
                // Level 0 and levels stored in the file start from file pixels and use Filter. The
                // key is applied to a copy, so the decoded image stays as it was.
                const ImageLevel& from = stored ? *stored : image.levels[0];
                Pixels src;
                src.width = from.width;
                src.height = from.height;
                src.argb = from.argb;
                ApplyColorKey(src.argb.data(), src.argb.size(), ColorKey);
                s.pixels = Scaled(src, lw, lh, Filter);
            } else {
                // Built from the level above, which already has the colour key applied, so the key
                // is not needed again. Going in ascending order guarantees that sources[i - 1] is
                // filled.
                s.pixels = Scaled(sources[i - 1].pixels, lw, lh, MipFilter);
            }
        }
        hr = FillTexture(pDevice, texture.p, sources, format);
        if (FAILED(hr)) return hr;
        // From here on nothing can fail, so a caller never gets image info or a texture pointer
        // along with an error code.
        if (pSrcInfo) FillInfo(image, pSrcInfo);
        *ppTexture = texture.Detach();
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE8 pDestSurface, const PALETTEENTRY* pDestPalette,
                                  const RECT* pDestRect, LPCVOID pSrcMemory, D3DFORMAT SrcFormat,
                                  UINT SrcPitch, const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect,
                                  DWORD Filter, D3DCOLOR ColorKey) {
    (void)pDestPalette;
    if (!pDestSurface || !pSrcMemory || !pSrcRect) return D3DERR_INVALIDCALL;
    const RECT& r = *pSrcRect;
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom) return D3DERR_INVALIDCALL;
    // pSrcMemory points at the image origin, so a row must reach the rectangle's right edge and
    // not just span its width. A P8 rectangle from x = 8 to 16 needs a pitch of at least 16. The
    // memory must also hold every row down to r.bottom.
    const size_t rowBytes = SrcFormat == D3DFMT_P8 ? size_t(r.right) : FormatPitch(DWORD(SrcFormat), r.right);
    if (rowBytes == 0 || SrcPitch < rowBytes) return D3DERR_INVALIDCALL;
    try {
        Pixels src;
        if (!ReadRect(SrcFormat, static_cast<const uint8_t*>(pSrcMemory), int(SrcPitch), r, pSrcPalette, &src))
            return D3DERR_INVALIDCALL;
        return LoadSurfacePixels(pDestSurface, pDestRect, std::move(src), Filter, ColorKey);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXLoadSurfaceFromSurface(LPDIRECT3DSURFACE8 pDestSurface, const PALETTEENTRY* pDestPalette,
                                   const RECT* pDestRect, LPDIRECT3DSURFACE8 pSrcSurface,
                                   const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect, DWORD Filter,
                                   D3DCOLOR ColorKey) {
    (void)pDestPalette;
    if (!pDestSurface || !pSrcSurface) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    HRESULT hr = pSrcSurface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    const RECT r = pSrcRect ? *pSrcRect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (!ValidRect(r, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;
    try {
        // The source is read in full before the destination is locked: they may be one surface.
        Pixels src;
        D3DLOCKED_RECT lr{};
        hr = pSrcSurface->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        if (FAILED(hr)) {
            Ref<IDirect3DDevice8> device;
            Ref<IDirect3DSurface8> copy;
            if (FAILED(pSrcSurface->GetDevice(&device)) || !device.p) return hr;
            // The source cannot be locked directly, so the device copies it to an image surface of
            // the same size and format. It is copied whole, which lets r be used unchanged on the
            // copy.
            hr = device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy);
            if (FAILED(hr)) return hr;
            const RECT all{0, 0, LONG(desc.Width), LONG(desc.Height)};
            const POINT origin{0, 0};
            hr = device->CopyRects(pSrcSurface, &all, 1, copy.p, &origin);
            if (FAILED(hr)) return hr;
            hr = copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
            if (FAILED(hr)) return hr;
            const bool ok = ReadRect(desc.Format, static_cast<const uint8_t*>(lr.pBits), lr.Pitch, r,
                                     pSrcPalette, &src);
            copy->UnlockRect();
            if (!ok) return D3DERR_INVALIDCALL;
        } else {
            const bool ok = ReadRect(desc.Format, static_cast<const uint8_t*>(lr.pBits), lr.Pitch, r,
                                     pSrcPalette, &src);
            // Unlocked before the result is tested, so the failure return leaves no lock behind,
            // and before the load below, which may lock this same surface for writing.
            pSrcSurface->UnlockRect();
            if (!ok) return D3DERR_INVALIDCALL;
        }
        return LoadSurfacePixels(pDestSurface, pDestRect, std::move(src), Filter, ColorKey);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXLoadSurfaceFromFileInMemory(LPDIRECT3DSURFACE8 pDestSurface, const PALETTEENTRY* pDestPalette,
                                        const RECT* pDestRect, LPCVOID pSrcData, UINT SrcDataSize,
                                        const RECT* pSrcRect, DWORD Filter, D3DCOLOR ColorKey,
                                        D3DXIMAGE_INFO* pSrcInfo) {
    (void)pDestPalette;
    if (!pDestSurface || !pSrcData || SrcDataSize == 0) return D3DERR_INVALIDCALL;
    try {
        Image image;
        if (!DecodeImage(pSrcData, SrcDataSize, true, &image, nullptr)) return D3DXERR_INVALIDDATA;
        // The rectangle is in pixels of the file's first level; null selects the whole image.
        const RECT r = pSrcRect ? *pSrcRect : RECT{0, 0, image.width, image.height};
        if (!ValidRect(r, UINT(image.width), UINT(image.height))) return D3DERR_INVALIDCALL;
        Pixels src;
        src.width = r.right - r.left;
        src.height = r.bottom - r.top;
        src.argb.resize(size_t(src.width) * size_t(src.height));
        // Cuts the rectangle out row by row, since the decoded rows are image.width apart while
        // src is packed at its own width.
        for (int y = 0; y < src.height; ++y)
            std::memcpy(&src.argb[size_t(y) * size_t(src.width)],
                        &image.levels[0].argb[size_t(r.top + y) * size_t(image.width) + size_t(r.left)],
                        size_t(src.width) * 4);
        const HRESULT hr = LoadSurfacePixels(pDestSurface, pDestRect, std::move(src), Filter, ColorKey);
        if (SUCCEEDED(hr) && pSrcInfo) FillInfo(image, pSrcInfo);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXFilterTexture(LPDIRECT3DBASETEXTURE8 pBaseTexture, const PALETTEENTRY* pPalette, UINT SrcLevel,
                          DWORD Filter) {
    if (!pBaseTexture || !IsValidFilter(Filter)) return D3DERR_INVALIDCALL;
    // The cast below is valid only for 2D textures, so cube and volume textures are turned away
    // first.
    if (pBaseTexture->GetType() != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
    auto* texture = static_cast<IDirect3DTexture8*>(pBaseTexture);
    if (SrcLevel == kDefault) SrcLevel = 0;
    const UINT levels = texture->GetLevelCount();
    if (SrcLevel >= levels) return D3DERR_INVALIDCALL;
    try {
        // Holds the pixels of the previous level from one pass to the next. Each level is scaled
        // from these ARGB values and not read back from the texture, so rounding to a low-depth or
        // DXT format does not build up along the chain.
        Pixels above;
        for (UINT i = SrcLevel; i < levels; ++i) {
            D3DSURFACE_DESC desc{};
            HRESULT hr = texture->GetLevelDesc(i, &desc);
            if (FAILED(hr)) return hr;
            if (!IsConvertibleFormat(DWORD(desc.Format))) return D3DERR_INVALIDCALL;
            D3DLOCKED_RECT lr{};
            // The source level is only read. For SrcLevel 1 of a 256x256 texture with 9 levels,
            // level 1 (128x128) is read and levels 2 to 8 are rewritten; if SrcLevel is the last
            // level, nothing is written and the call succeeds.
            hr = texture->LockRect(i, &lr, nullptr, i == SrcLevel ? D3DLOCK_READONLY : 0);
            if (FAILED(hr)) return hr;
            if (i == SrcLevel) {
                const RECT all{0, 0, LONG(desc.Width), LONG(desc.Height)};
                const bool ok = ReadRect(desc.Format, static_cast<const uint8_t*>(lr.pBits), lr.Pitch, all,
                                         pPalette, &above);
                texture->UnlockRect(i);
                if (!ok) return D3DERR_INVALIDCALL;
                continue;
            }
            above = Scaled(above, int(desc.Width), int(desc.Height), Filter);
            Store(desc.Format, lr, above);
            texture->UnlockRect(i);
        }
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
