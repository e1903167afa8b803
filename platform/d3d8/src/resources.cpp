// Surfaces, textures and vertex/index buffers.
#include <cstdio>
#include <new>

#include "src/device.h"

namespace tessark::d3d8 {

namespace {
const char* PoolName(D3DPOOL pool) {
    switch (pool) {
    case D3DPOOL_DEFAULT: return "DEFAULT";
    case D3DPOOL_MANAGED: return "MANAGED";
    case D3DPOOL_SYSTEMMEM: return "SYSTEMMEM";
    default: return "?";
    }
}
}  // namespace

DeviceChild::DeviceChild(Device* device) : device_(device) {
    G().liveObjects++;
    device_->AddChild(this);
}

DeviceChild::~DeviceChild() {
    G().liveObjects--;
    device_->RemoveChild(this);
}

namespace {
// A child outliving its device's last reference gets no device back.
HRESULT DeviceOf(Device* owner, IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (owner->Released()) return D3DERR_INVALIDCALL;
    owner->AddRef();
    *device = owner;
    return D3D_OK;
}
}  // namespace

// ---------------------------------------------------------------- Surface

Surface::Surface(Device* device, D3DFORMAT format, UINT width, UINT height, DWORD usage,
                 D3DPOOL pool, D3DRESOURCETYPE type, Texture* container, bool lockable,
                 ULONG initialRefs)
    : DeviceChild(device), refs_(initialRefs), format_(format), width_(width), height_(height),
      usage_(usage), type_(type), container_(container), lockable_(lockable) {
    pool_ = pool;
    size_t size = 0;
    if (!SurfaceLayout(format, width, height, &pitch_, &size)) return;
    try {
        storage_.assign(size, 0);
    } catch (const std::bad_alloc&) {
        storage_.clear();
    }
}

Surface::~Surface() = default;

HRESULT Surface::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DSurface8) {
        AddRef();
        *object = static_cast<IDirect3DSurface8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Surface::AddRef() {
    ULONG n = ++refs_;
    if (n == 1 && container_) container_->AddRef();
    return n;
}

ULONG Surface::Release() {
    if (refs_.load() == 0) return 0;  // over-release: ignored rather than freeing twice
    ULONG left = --refs_;
    if (left == 0) {
        if (container_) {
            container_->Release();  // may delete the texture and this surface with it
        } else if (!ownedByDevice_) {
            delete this;
        }
    }
    return left;
}

void Surface::Disown() {
    ownedByDevice_ = false;
    if (refs_.load() == 0) delete this;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device) {
    return DeviceOf(device_, device);
}

HRESULT Surface::GetContainer(REFIID riid, void** container) {
    if (!container) return D3DERR_INVALIDCALL;
    if (container_) return container_->QueryInterface(riid, container);
    if (device_->Released()) {
        *container = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return device_->QueryInterface(riid, container);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = type_;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = (UINT)storage_.size();
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    D3D_TRACE("Surface::LockRect(%s, 0x%x)", rect ? "rect" : "NULL", flags);
    if (!lockedRect) return D3DERR_INVALIDCALL;
    lockedRect->pBits = nullptr;
    lockedRect->Pitch = 0;
    if (!lockable_ || locked_ || storage_.empty()) return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::Lock, &hr)) return hr;
    FormatInfo f;
    GetFormatInfo(format_, &f);
    size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || (UINT)rect->right > width_ ||
            (UINT)rect->bottom > height_)
            return D3DERR_INVALIDCALL;
        if (f.blockBytes) {
            if ((rect->left | rect->top) & 3) return D3DERR_INVALIDCALL;
            offset = (size_t)(rect->top / 4) * pitch_ + (size_t)(rect->left / 4) * f.blockBytes;
        } else {
            offset = (size_t)rect->top * pitch_ + (size_t)rect->left * f.bytesPerPixel;
        }
    }
    locked_ = true;
    lockedRect->pBits = storage_.data() + offset;
    lockedRect->Pitch = pitch_;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    D3D_TRACE("Surface::UnlockRect()");
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

const char* Surface::Describe(std::string* out) const {
    char text[160];
    std::snprintf(text, sizeof(text), "surface %ux%u format %u pool %s", width_, height_,
                  (unsigned)format_, PoolName(pool_));
    *out = text;
    return out->c_str();
}

// ---------------------------------------------------------------- Texture

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : DeviceChild(device), format_(format), width_(width), height_(height) {
    pool_ = pool;
    data_.format = format;
    UINT w = width, h = height;
    for (UINT i = 0; i < levels && i < (UINT)sw::TextureData::kMaxLevels; ++i) {
        bool lockable = !(usage & D3DUSAGE_RENDERTARGET);
        Surface* s = new Surface(device, format, w, h, usage, pool, D3DRTYPE_SURFACE, this,
                                 lockable, 0);
        levels_.push_back(s);
        if (!s->Valid()) return;
        data_.levels[i] = s->Data();
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    data_.levelCount = (int)levels_.size();
    valid_ = true;
}

Texture::~Texture() {
    for (Surface* s : levels_) delete s;
}

HRESULT Texture::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 ||
        riid == IID_IDirect3DBaseTexture8 || riid == IID_IDirect3DTexture8) {
        AddRef();
        *object = static_cast<IDirect3DTexture8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Texture::AddRef() { return ++refs_; }

ULONG Texture::Release() {
    if (refs_.load() == 0) return 0;
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device) {
    return DeviceOf(device_, device);
}

DWORD Texture::SetLOD(DWORD lod) {
    DWORD old = lod_;
    if (pool_ == D3DPOOL_MANAGED) lod_ = std::min<DWORD>(lod, (DWORD)levels_.size() - 1);
    return old;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels_.size() || !desc) return D3DERR_INVALIDCALL;
    return levels_[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) {
    if (!surfaceLevel) return D3DERR_INVALIDCALL;
    *surfaceLevel = nullptr;
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::GetSurfaceLevel, &hr)) return hr;
    levels_[level]->AddRef();
    *surfaceLevel = levels_[level];
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    D3D_TRACE("Texture::LockRect(%u, 0x%x)", level, flags);
    if (level >= levels_.size()) {
        if (lockedRect) lockedRect->pBits = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return levels_[level]->LockRect(lockedRect, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}

const char* Texture::Describe(std::string* out) const {
    char text[160];
    std::snprintf(text, sizeof(text), "texture %ux%u format %u levels %u pool %s", width_,
                  height_, (unsigned)format_, (unsigned)levels_.size(), PoolName(pool_));
    *out = text;
    return out->c_str();
}

// ---------------------------------------------------------------- buffers

Buffer::Buffer(Device* device, UINT length, DWORD usage, D3DPOOL pool)
    : DeviceChild(device), usage_(usage) {
    pool_ = pool;
    try {
        storage_.assign(length, 0);
    } catch (const std::bad_alloc&) {
        storage_.clear();
    }
}

HRESULT Buffer::LockImpl(UINT offset, UINT size, BYTE** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    UINT length = (UINT)storage_.size();
    if (locked_ || offset > length || (size == 0 && offset == length && offset != 0))
        return D3DERR_INVALIDCALL;
    if (size == 0) size = length - offset;
    if (size > length - offset) return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_READONLY) &&
        ((usage_ & D3DUSAGE_WRITEONLY) || (flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE))))
        return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::Lock, &hr)) return hr;
    // Draws complete before they return, so a discarding lock may hand out the same memory.
    locked_ = true;
    *data = storage_.data() + offset;
    return D3D_OK;
}

HRESULT Buffer::UnlockImpl() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : Buffer(device, length, usage, pool), fvf_(fvf) {}

HRESULT VertexBuffer::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 ||
        riid == IID_IDirect3DVertexBuffer8) {
        AddRef();
        *object = static_cast<IDirect3DVertexBuffer8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG VertexBuffer::AddRef() { return ++refs_; }

ULONG VertexBuffer::Release() {
    if (refs_.load() == 0) return 0;
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** device) {
    return DeviceOf(device_, device);
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    D3D_TRACE("VertexBuffer::Lock(%u, %u, 0x%x)", offset, size, flags);
    return LockImpl(offset, size, data, flags);
}

HRESULT VertexBuffer::Unlock() {
    D3D_TRACE("VertexBuffer::Unlock()");
    return UnlockImpl();
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = Length();
    desc->FVF = fvf_;
    return D3D_OK;
}

const char* VertexBuffer::Describe(std::string* out) const {
    char text[160];
    std::snprintf(text, sizeof(text), "vertex buffer %u bytes fvf 0x%x pool %s", Length(), fvf_,
                  PoolName(pool_));
    *out = text;
    return out->c_str();
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool)
    : Buffer(device, length, usage, pool), format_(format) {}

HRESULT IndexBuffer::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 ||
        riid == IID_IDirect3DIndexBuffer8) {
        AddRef();
        *object = static_cast<IDirect3DIndexBuffer8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG IndexBuffer::AddRef() { return ++refs_; }

ULONG IndexBuffer::Release() {
    if (refs_.load() == 0) return 0;
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** device) {
    return DeviceOf(device_, device);
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    D3D_TRACE("IndexBuffer::Lock(%u, %u, 0x%x)", offset, size, flags);
    return LockImpl(offset, size, data, flags);
}

HRESULT IndexBuffer::Unlock() {
    D3D_TRACE("IndexBuffer::Unlock()");
    return UnlockImpl();
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = Length();
    return D3D_OK;
}

const char* IndexBuffer::Describe(std::string* out) const {
    char text[160];
    std::snprintf(text, sizeof(text), "index buffer %u bytes format %u pool %s", Length(),
                  (unsigned)format_, PoolName(pool_));
    *out = text;
    return out->c_str();
}

// Our objects are recognised by their concrete type: only this device's classes implement
// these interfaces in the process.
Texture* AsTexture(IDirect3DBaseTexture8* texture) { return dynamic_cast<Texture*>(texture); }
Surface* AsSurface(IDirect3DSurface8* surface) { return dynamic_cast<Surface*>(surface); }
Device* AsDevice(IDirect3DDevice8* device) { return dynamic_cast<Device*>(device); }

}  // namespace tessark::d3d8
