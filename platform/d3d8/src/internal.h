// Internal declarations of the software Direct3D 8 device.
#pragma once

#include <d3d8.h>
#include <d3d8_test.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "src/test_hooks.h"

namespace tessark::d3d8 {

class Device;

// ---------------------------------------------------------------- test globals
struct Globals {
    std::mutex mutex;
    d3d8test::CapabilityProfile profile;
    struct Failure {
        d3d8test::Call call;
        HRESULT result;
        int skip;
        int count;
    };
    std::vector<Failure> failures;
    // A mirror of the profile's video memory, read without the mutex on every creation.
    std::atomic<UINT> availableTextureMem{d3d8test::CapabilityProfile().availableTextureMem};
    std::vector<std::string> traceLines;
    std::atomic<bool> strict{false};
    std::vector<std::string> strictReports;
};
Globals& G();

// What every creation, lock and trace point reads: constant-initialised and trivially destroyed,
// so reached without a call and valid before and after every static object.
struct Switches {
    std::atomic<bool> anyFailure{false};  // some failure is armed (G().failures)
    std::atomic<bool> trace{false};
    std::atomic<int> liveObjects{0};
};
inline constinit Switches switches;
d3d8test::CapabilityProfile Profile();
// The profile's availableTextureMem, without copying the profile.
UINT ProfileTextureMem();
bool ArmedFailureHits(d3d8test::Call call, HRESULT* hr);
// True (and *hr set) when an injected failure hits this call.
inline bool InjectedFailure(d3d8test::Call call, HRESULT* hr) {
    return switches.anyFailure.load(std::memory_order_acquire) && ArmedFailureHits(call, hr);
}
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void StrictReport(const std::string& text);
#define D3D_TRACE(...)                                                  \
    do {                                                                \
        if (::tessark::d3d8::switches.trace.load(std::memory_order_relaxed)) \
            ::tessark::d3d8::TraceLine(__VA_ARGS__);                    \
    } while (0)

// ---------------------------------------------------------------- formats
struct FormatInfo {
    int bytesPerPixel;  // 0 for block formats
    int blockBytes;     // bytes per 4x4 block (DXT), else 0
    bool depth;
    bool stencil;
};
bool GetFormatInfo(D3DFORMAT format, FormatInfo* info);
bool IsTextureFormat(D3DFORMAT format, const d3d8test::CapabilityProfile& profile);
bool IsRenderTargetFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format, const d3d8test::CapabilityProfile& profile);
bool IsDisplayFormat(D3DFORMAT format);
// NONE, or a type the capability profile lists.
bool MultiSampleAvailable(D3DMULTISAMPLE_TYPE type);
// Pitch and byte size of one surface; false for unknown formats or sizes too large.
bool SurfaceLayout(D3DFORMAT format, UINT width, UINT height, int* pitch, size_t* size);
uint32_t ReadPixelArgb(const sw::SurfaceData& s, int x, int y);
void FillCaps(D3DCAPS8* caps, D3DDEVTYPE type, const d3d8test::CapabilityProfile& profile);

// ---------------------------------------------------------------- objects
// Every object created by a device is a child of it. Its public count is what AddRef and Release
// answer; while that count is above 0 the object holds one reference on its device. The device's
// own references (bindings, state blocks, current targets, its swap surfaces) are holds: they keep
// the object alive without showing in the public count. The object goes when both are 0.
class DeviceChild {
public:
    DeviceChild(Device* device, ULONG publicRefs);
    virtual ~DeviceChild();
    Device* OwnerDevice() const { return device_; }
    D3DPOOL PoolOf() const { return pool_; }
    virtual const char* Describe(std::string* out) const = 0;
    // A texture's levels count with their texture: these go to it.
    virtual ULONG AddRefPublic();
    virtual ULONG ReleasePublic();
    virtual void Hold();
    virtual void Unhold();
    ULONG PublicRefs() const { return ULONG(counts_.load() & 0xFFFFFFFFu); }
    // DEFAULT-pool objects the application must release before Reset.
    bool blocksReset = false;
    size_t videoBytes = 0;  // DEFAULT-pool memory counted against the available amount
    size_t liveIndex = 0;   // place in the device's list of live children

protected:
    Device* device_;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;

private:
    std::atomic<uint64_t> counts_;  // holds << 32 | public references
};

// Holds `value` in `slot` for the device, letting go of what was there.
void HoldChild(DeviceChild* value);
void UnholdChild(DeviceChild* value);

class Surface final : public IDirect3DSurface8, public DeviceChild {
public:
    // container: the texture owning this level or cube face (its reference count is kept while
    // the surface is referenced), or nullptr for a stand-alone or device-owned surface.
    // levelBits: a texture level's place in its texture's storage (nullptr: storage of its own).
    Surface(Device* device, D3DFORMAT format, UINT width, UINT height, DWORD usage, D3DPOOL pool,
            D3DRESOURCETYPE type, IDirect3DBaseTexture8* container, DeviceChild* containerChild,
            bool lockable, ULONG initialRefs, uint8_t* levelBits = nullptr);
    ~Surface() override;
    bool Valid() const { return bits_ != nullptr; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddRefPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    ULONG AddRefPublic() override;
    ULONG ReleasePublic() override;
    void Hold() override;
    void Unhold() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return D3DERR_NOTFOUND; }
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    const char* Describe(std::string* out) const override;

    sw::SurfaceData Data() {
        return sw::SurfaceData{format_, (int)width_, (int)height_, pitch_, bits_};
    }
    D3DFORMAT Format() const { return format_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    DWORD Usage() const { return usage_; }
    bool Locked() const { return locked_; }
    bool IsLevel() const { return container_ != nullptr; }
    // Where a texture's level sits in it.
    void SetPlace(UINT face, UINT level) {
        face_ = face;
        level_ = level;
    }

private:
    D3DFORMAT format_;
    UINT width_, height_;
    DWORD usage_;
    D3DRESOURCETYPE type_;
    IDirect3DBaseTexture8* container_;
    DeviceChild* containerChild_;
    bool lockable_;
    bool locked_ = false;
    int pitch_ = 0;
    UINT face_ = 0, level_ = 0;
    size_t size_ = 0;
    std::vector<uint8_t> storage_;
    uint8_t* bits_ = nullptr;
    friend class Device;
};

// What the device reads of any texture of ours: its sampling data and its level surfaces.
class TextureObject : public DeviceChild {
public:
    explicit TextureObject(Device* device) : DeviceChild(device, 1) {}
    const sw::TextureData& Data() const { return data_; }
    // nullptr for a face or level it does not have.
    Surface* Level(UINT face, UINT level) const;
    UINT LevelCount() const { return levelCount_; }
    UINT FaceCount() const { return faceCount_; }
    DWORD UsageOf() const { return usage_; }
    // The part of a face UpdateTexture copies, in level-0 texels; empty when clean.
    RECT Dirty(UINT face) const { return dirty_[face]; }
    void MarkDirty(UINT face, UINT level, const RECT* rect);
    void MarkClean(UINT face) { dirty_[face] = RECT{0, 0, 0, 0}; }

protected:
    // Makes faceCount chains of `levels` surfaces; false when one cannot be allocated.
    bool Build(IDirect3DBaseTexture8* self, UINT faces, UINT width, UINT height, UINT levels,
               DWORD usage, D3DFORMAT format, D3DPOOL pool);
    void Destroy();
    const char* DescribeAs(const char* kind, std::string* out) const;

    std::vector<Surface*> surfaces_;          // face after face, each from level 0
    std::vector<uint8_t> storage_;            // every level of every face, one after the other
    std::vector<sw::SurfaceData> cubeFaces_;  // the sampler's view of a cube's faces
    RECT dirty_[6] = {};
    DWORD usage_ = 0;
    sw::TextureData data_;
    UINT faceCount_ = 1, levelCount_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    UINT width_ = 0, height_ = 0;
    DWORD priority_ = 0, lod_ = 0;
};

// The resource and base-texture calls every texture kind answers alike.
template <typename Interface>
class TextureBase : public Interface, public TextureObject {
public:
    explicit TextureBase(Device* device) : TextureObject(device) {}
    ~TextureBase() override { Destroy(); }
    bool Valid() const { return !surfaces_.empty(); }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddRefPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return D3DERR_NOTFOUND; }
    // Only managed textures keep a priority; others answer 0.
    DWORD SetPriority(DWORD p) override {
        DWORD old = priority_;
        if (pool_ == D3DPOOL_MANAGED) priority_ = p;
        return old;
    }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return levelCount_; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;

protected:
    HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags);
    HRESULT Unlock(UINT face, UINT level);
    HRESULT LevelSurface(UINT face, UINT level, IDirect3DSurface8** surface);
};

class Texture final : public TextureBase<IDirect3DTexture8> {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) override {
        return LevelSurface(0, level, surfaceLevel);
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) override {
        return Lock(0, level, lockedRect, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return Unlock(0, level); }
    HRESULT AddDirtyRect(const RECT* rect) override {
        MarkDirty(0, 0, rect);
        return D3D_OK;
    }
    const char* Describe(std::string* out) const override { return DescribeAs("texture", out); }
    Surface* Level(UINT level) const { return TextureObject::Level(0, level); }
};

// Six square faces in D3DCUBEMAP_FACES order, each with its own chain of levels.
class CubeTexture final : public TextureBase<IDirect3DCubeTexture8> {
public:
    CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                              IDirect3DSurface8** surface) override {
        return LevelSurface(face, level, surface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect,
                     const RECT* rect, DWORD flags) override {
        return Lock(face, level, lockedRect, rect, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return Unlock(face, level); }
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override {
        if (face >= 6) return D3DERR_INVALIDCALL;
        MarkDirty(face, 0, rect);
        return D3D_OK;
    }
    const char* Describe(std::string* out) const override { return DescribeAs("cube texture", out); }
};

// A buffer and its bytes are one zeroed block (MakeBuffer): one allocation per buffer, and
// large blocks come as fresh zero pages instead of being cleared.
class Buffer : public DeviceChild {
public:
    // Only managed resources keep a priority; others answer 0.
    DWORD SetResourcePriority(DWORD p) {
        DWORD old = priority_;
        if (pool_ == D3DPOOL_MANAGED) priority_ = p;
        return old;
    }
    HRESULT LockImpl(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT UnlockImpl();
    const uint8_t* Bytes() const { return bytes_; }
    UINT Length() const { return length_; }
    DWORD UsageOf() const { return usage_; }
    static void operator delete(void* block) { std::free(block); }

protected:
    Buffer(Device* device, uint8_t* bytes, UINT length, DWORD usage, D3DPOOL pool);

    uint8_t* bytes_;
    UINT length_;
    DWORD usage_;
    DWORD priority_ = 0;
    bool locked_ = false;
};

// A new buffer of `length` zero bytes, or nullptr when its block cannot be allocated.
template <typename T, typename... Args>
T* MakeBuffer(Device* device, UINT length, Args... args) {
    constexpr size_t head = (sizeof(T) + 15) & ~size_t(15);
    void* block = std::calloc(1, head + length);
    if (!block) return nullptr;
    try {
        return ::new (block) T(device, static_cast<uint8_t*>(block) + head, length, args...);
    } catch (...) {
        std::free(block);
        throw;
    }
}

class VertexBuffer final : public IDirect3DVertexBuffer8, public Buffer {
public:
    VertexBuffer(Device* device, uint8_t* bytes, UINT length, DWORD usage, DWORD fvf,
                 D3DPOOL pool);
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddRefPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return D3DERR_NOTFOUND; }
    DWORD SetPriority(DWORD p) override { return SetResourcePriority(p); }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    const char* Describe(std::string* out) const override;

private:
    DWORD fvf_;
};

class IndexBuffer final : public IDirect3DIndexBuffer8, public Buffer {
public:
    IndexBuffer(Device* device, uint8_t* bytes, UINT length, DWORD usage, D3DFORMAT format,
                D3DPOOL pool);
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddRefPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return D3DERR_NOTFOUND; }
    DWORD SetPriority(DWORD p) override { return SetResourcePriority(p); }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    const char* Describe(std::string* out) const override;
    D3DFORMAT IndexFormat() const { return format_; }

private:
    D3DFORMAT format_;
};

// Resolves our own objects behind the interfaces (nullptr for foreign objects).
Texture* AsTexture(IDirect3DBaseTexture8* texture);
TextureObject* AsTextureObject(IDirect3DBaseTexture8* texture);
VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer8* buffer);
IndexBuffer* AsIndexBuffer(IDirect3DIndexBuffer8* buffer);
Surface* AsSurface(IDirect3DSurface8* surface);
Device* AsDevice(IDirect3DDevice8* device);

// ---------------------------------------------------------------- the Direct3D object
class Direct3D final : public IDirect3D8 {
public:
    Direct3D();
    ~Direct3D();
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT RegisterSoftwareDevice(void*) override { return D3DERR_INVALIDCALL; }
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                 D3DADAPTER_IDENTIFIER8* identifier) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                              DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType,
                                       D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) override;
    HMONITOR GetAdapterMonitor(UINT adapter) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                         DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentationParameters,
                         IDirect3DDevice8** returnedDeviceInterface) override;

    // A full-screen device sets the adapter's display mode while it lasts.
    void SetFullScreenDevice(Device* device, bool fullScreen);

private:
    std::atomic<ULONG> refs_{1};
    Device* fullScreen_ = nullptr;
};

bool ValidDeviceType(D3DDEVTYPE type);

}  // namespace tessark::d3d8

namespace tessark::d3d8 {
bool IsAdapterMode(UINT width, UINT height, D3DFORMAT format);
void DesktopMode(D3DDISPLAYMODE* mode);
}  // namespace tessark::d3d8
