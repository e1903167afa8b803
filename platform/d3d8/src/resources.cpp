// Surfaces, textures and vertex/index buffers.
#include <cstdio>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "src/device.h"

namespace tessark::d3d8 {

namespace {
// Used only for the text of the Describe methods; a pool outside the three named ones prints as a
// question mark.
const char* PoolName(D3DPOOL pool) {
    switch (pool) {
    case D3DPOOL_DEFAULT: return "DEFAULT";
    case D3DPOOL_MANAGED: return "MANAGED";
    case D3DPOOL_SYSTEMMEM: return "SYSTEMMEM";
    default: return "?";
    }
}
}  // namespace

// One 64-bit counter carries two counts: the application's references in the low 32 bits and the
// internal holds from bit 32 up. Two references and one hold read 0x100000002. Keeping both in one
// atomic lets a single operation tell whether anything at all still needs the object.
constexpr uint64_t kPublic = 0xFFFFFFFFu, kHold = uint64_t(1) << 32;

// The device is referenced once per child that has public references, not once per reference.
// Texture levels start with a count of 0 and so take none.
DeviceChild::DeviceChild(Device* device, ULONG publicRefs) : device_(device), counts_(publicRefs) {
    switches.liveObjects++;
    device_->AddChild(this);
    if (publicRefs) device_->ChildTakesReference();
}

// The device must still exist here, because the child takes itself off the device's list.
DeviceChild::~DeviceChild() {
    switches.liveObjects--;
    device_->RemoveChild(this);
}

// Only the low half is returned, so internal holds never show in the count the application sees.
ULONG DeviceChild::AddRefPublic() {
    const uint64_t old = counts_.fetch_add(1);
    // Back in the application's hands (GetTexture and the like): it holds its device again.
    if ((old & kPublic) == 0) device_->ChildTakesReference();
    return ULONG((old & kPublic) + 1);
}

// Dropping the last public reference gives the device reference back even when a hold keeps the
// object alive. A bound texture going from 0x100000001 to 0x100000000 is not deleted, but it no
// longer keeps its device.
ULONG DeviceChild::ReleasePublic() {
    uint64_t old = counts_.load();
    // The exchange loop tests for zero and subtracts as one step. A plain subtraction at a public
    // count of zero would borrow from the holds: 0x100000000 minus 1 is 0xFFFFFFFF, one hold lost
    // and a huge public count in its place.
    do {
        if ((old & kPublic) == 0) return 0;  // over-release: ignored rather than freeing twice
    } while (!counts_.compare_exchange_weak(old, old - 1));
    const uint64_t now = old - 1;
    if (now & kPublic) return ULONG(now & kPublic);
    // Copied to a local because device_ is gone once the object is deleted, and the device may
    // only be let go after the child's destructor has used it.
    Device* device = device_;
    if (now == 0) delete this;
    device->ChildDropsReference();  // may end the device
    return 0;
}

void DeviceChild::Hold() { counts_.fetch_add(kHold); }

// fetch_sub returns the value from before the subtraction, so a result equal to kHold means this
// was the last hold and the public half was already zero. No device reference is dropped here;
// ReleasePublic did that when the public count reached zero.
void DeviceChild::Unhold() {
    if (counts_.fetch_sub(kHold) == kHold) delete this;
}

// Null is accepted, so an empty slot can be passed as it is.
void HoldChild(DeviceChild* value) {
    if (value) value->Hold();
}

void UnholdChild(DeviceChild* value) {
    if (value) value->Unhold();
}

namespace {
// A child outliving its device's last reference gets no device back.
HRESULT DeviceOf(Device* owner, IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (owner->Released()) return D3DERR_INVALIDCALL;
    // The reference added here belongs to the caller, who must release it.
    owner->AddRef();
    *device = owner;
    return D3D_OK;
}
}  // namespace

// ---------------------------------------------------------------- Surface

Surface::Surface(Device* device, D3DFORMAT format, UINT width, UINT height, DWORD usage,
                 D3DPOOL pool, D3DRESOURCETYPE type, IDirect3DBaseTexture8* container,
                 DeviceChild* containerChild, bool lockable, ULONG initialRefs, uint8_t* levelBits)
    : DeviceChild(device, initialRefs), format_(format), width_(width), height_(height),
      usage_(usage), type_(type), container_(container), containerChild_(containerChild),
      lockable_(lockable) {
    pool_ = pool;
    // A constructor has no result to return, so a failed layout or allocation shows only in bits_
    // not being assigned; LockRect tests bits_ for that.
    if (!SurfaceLayout(format, width, height, &pitch_, &size_)) return;
    // A texture level borrows its part of the texture's single block and leaves its own storage_
    // empty.
    if (levelBits) {
        bits_ = levelBits;
        return;
    }
    try {
        // A surface on its own owns its pixels, and they start out as zero bytes.
        storage_.assign(size_, 0);
        bits_ = storage_.data();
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

// A texture's level has its texture's count: references to it are references to the texture.
ULONG Surface::AddRefPublic() {
    return containerChild_ ? containerChild_->AddRefPublic() : DeviceChild::AddRefPublic();
}

ULONG Surface::ReleasePublic() {
    return containerChild_ ? containerChild_->ReleasePublic() : DeviceChild::ReleasePublic();
}

// Holds on a level are passed on like references, so the level's own counter stays at the 0 it was
// built with and never triggers a delete. TextureObject::Destroy ends its life instead.
void Surface::Hold() {
    if (containerChild_) containerChild_->Hold();
    else DeviceChild::Hold();
}

void Surface::Unhold() {
    if (containerChild_) containerChild_->Unhold();
    else DeviceChild::Unhold();
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device) {
    return DeviceOf(device_, device);
}

HRESULT Surface::GetContainer(REFIID riid, void** container) {
    if (!container) return D3DERR_INVALIDCALL;
    // A texture level names its texture as the container, while a surface on its own names the
    // device, as long as the application still has references to that device.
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
    desc->Size = (UINT)size_;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

// The checks come first, and only a lock that will succeed marks the texture dirty, sets locked_
// and fills in the result. Only one lock per surface can be open at a time.
HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    D3D_TRACE("Surface::LockRect(%s, 0x%x)", rect ? "rect" : "NULL", flags);
    if (!lockedRect) return D3DERR_INVALIDCALL;
    // The cast is unchecked: whatever is passed as containerChild must be a TextureObject, as it
    // is for the levels made by Build.
    TextureObject* texture = containerChild_ ? static_cast<TextureObject*>(containerChild_) : nullptr;
    if (texture) {
        // Texture levels as Direct3D 8 locks them: a refused lock leaves the out values alone,
        // DEFAULT-pool textures lock only when DYNAMIC, and rectangles are taken as given.
        if (!lockable_ || locked_ || !bits_ ||
            (pool_ == D3DPOOL_DEFAULT && !(texture->UsageOf() & D3DUSAGE_DYNAMIC)))
            return D3DERR_INVALIDCALL;
    } else {
        // A surface on its own clears the out values before its checks, so here a refused lock
        // leaves a null pointer and a zero pitch.
        lockedRect->pBits = nullptr;
        lockedRect->Pitch = 0;
        if (!lockable_ || locked_ || !bits_) return D3DERR_INVALIDCALL;
    }
    HRESULT hr;
    // A failure injected by a test returns before locked_ or the dirty rectangle changes, so the
    // surface can be locked again afterwards.
    if (InjectedFailure(d3d8test::Call::Lock, &hr)) return hr;
    FormatInfo f;
    GetFormatInfo(format_, &f);
    size_t offset = 0;
    if (rect) {
        LONG left = rect->left, top = rect->top;
        if (texture) {
            // Not checked, but the pointer handed out stays inside the level.
            left = std::clamp<LONG>(left, 0, (LONG)width_ - 1);
            top = std::clamp<LONG>(top, 0, (LONG)height_ - 1);
            // Block formats are addressed in blocks of 4 by 4 texels, so the corner moves back to
            // the start of its block: 7 becomes 4.
            if (f.blockBytes) left &= ~3, top &= ~3;
        } else if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
                   rect->top >= rect->bottom || (UINT)rect->right > width_ ||
                   (UINT)rect->bottom > height_ || (f.blockBytes && ((rect->left | rect->top) & 3))) {
            // A surface on its own refuses empty, reversed or overhanging rectangles. In block
            // formats the left and top edges must also be multiples of 4; the right and bottom
            // edges are not tested for that.
            return D3DERR_INVALIDCALL;
        }
        // In block formats the pitch spans one row of blocks. With 8-byte blocks and a pitch of
        // 64, left 8 and top 4 give 1 * 64 + 2 * 8 = 80 bytes.
        offset = f.blockBytes ? (size_t)(top / 4) * pitch_ + (size_t)(left / 4) * f.blockBytes
                              : (size_t)top * pitch_ + (size_t)left * f.bytesPerPixel;
    }
    // The rectangle is passed on as the caller gave it, not with the adjusted corner, because
    // MarkDirty does its own clamping. A null rectangle marks the whole face.
    if (texture && !(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE)))
        texture->MarkDirty(face_, level_, rect);
    locked_ = true;
    lockedRect->pBits = bits_ + offset;
    lockedRect->Pitch = pitch_;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    D3D_TRACE("Surface::UnlockRect()");
    if (!locked_) return containerChild_ ? D3D_OK : D3DERR_INVALIDCALL;  // levels: always
    locked_ = false;
    return D3D_OK;
}

// The returned pointer refers to the text inside *out and lasts only until that string is changed
// or destroyed.
const char* Surface::Describe(std::string* out) const {
    char text[160];
    std::snprintf(text, sizeof(text), "surface %ux%u format %u pool %s", width_, height_,
                  (unsigned)format_, PoolName(pool_));
    *out = text;
    return out->c_str();
}

// ---------------------------------------------------------------- textures

Surface* TextureObject::Level(UINT face, UINT level) const {
    if (face >= faceCount_ || level >= levelCount_) return nullptr;
    // Faces follow one another, each with all its levels: with 4 levels, level 1 of face 2 is at
    // index 2 * 4 + 1 = 9.
    return surfaces_[face * levelCount_ + level];
}

// Works in two passes. The first measures every level of every face and notes its offset, so that
// one allocation covers them all; the second creates the surfaces that point into that block. From
// then on storage_ must not be resized, or each level's pointer would dangle.
bool TextureObject::Build(IDirect3DBaseTexture8* self, UINT faces, UINT width, UINT height,
                          UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    pool_ = pool;
    format_ = format;
    width_ = width;
    height_ = height;
    usage_ = usage;
    faceCount_ = faces;
    // cubeFaces_ reserves kMaxLevels entries per face, so a longer chain would run into the next
    // face.
    levels = std::min<UINT>(levels, (UINT)sw::TextureData::kMaxLevels);
    data_.format = format;
    // Each face's levels lie one after the other in one block, as Direct3D 8 lays them out.
    std::vector<size_t> offsets;
    size_t total = 0;
    for (UINT f = 0; f < faces; ++f)
        for (UINT i = 0, w = width, h = height; i < levels; ++i) {
            int pitch;
            size_t size;
            if (!SurfaceLayout(format, w, h, &pitch, &size)) return false;
            offsets.push_back(total);
            total += size;
            // A side stops shrinking at 1 while the other goes on halving: 8x2, 4x1, 2x1, 1x1.
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    try {
        storage_.assign(total, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Sized in full before the loop, because data_ later keeps a pointer to its first element. The
    // stride is kMaxLevels per face, unlike surfaces_, which is packed by the actual level count.
    if (faces > 1) cubeFaces_.assign(size_t(faces) * sw::TextureData::kMaxLevels, sw::SurfaceData());
    // Levels of a render target texture are created as not lockable, so LockRect refuses them
    // whatever the pool.
    const bool lockable = !(usage & D3DUSAGE_RENDERTARGET);
    for (UINT f = 0; f < faces; ++f) {
        UINT w = width, h = height;
        for (UINT i = 0; i < levels; ++i) {
            Surface* s = new Surface(device_, format, w, h, usage, pool, D3DRTYPE_SURFACE, self,
                                     this, lockable, 0, storage_.data() + offsets[f * levels + i]);
            // The level remembers its face and index so that LockRect can tell MarkDirty which
            // part of the texture is being written.
            s->SetPlace(f, i);
            surfaces_.push_back(s);
            // The level list in data_ describes face 0; a cube texture additionally lists all its
            // faces in cubeFaces_.
            if (f == 0) data_.levels[i] = s->Data();
            if (faces > 1) cubeFaces_[f * sw::TextureData::kMaxLevels + i] = s->Data();
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        // A new texture is dirty all over.
        dirty_[f] = RECT{0, 0, (LONG)width, (LONG)height};
    }
    levelCount_ = levels;
    data_.levelCount = (int)levels;
    data_.cubeFaces = faces > 1 ? cubeFaces_.data() : nullptr;
    return true;
}

// Each face keeps a single dirty rectangle, measured in texels of level 0 whichever level was
// written.
void TextureObject::MarkDirty(UINT face, UINT level, const RECT* rect) {
    if (face >= faceCount_) return;
    RECT r = {0, 0, (LONG)width_, (LONG)height_};
    if (rect) {
        // In level-0 texels, inside the texture.
        const int64_t scale = int64_t(1) << std::min<UINT>(level, 30);
        auto at = [&](LONG v, LONG limit) { return (LONG)std::clamp<int64_t>(v * scale, 0, limit); };
        r = RECT{at(rect->left, r.right), at(rect->top, r.bottom), at(rect->right, r.right),
                 at(rect->bottom, r.bottom)};
        // A rectangle with nothing left after clamping must not stretch the dirty area.
        if (r.left >= r.right || r.top >= r.bottom) return;
    }
    RECT& d = dirty_[face];
    // An empty dirty rectangle is replaced rather than merged, since merging would pull its corner
    // into the result.
    if (d.left >= d.right || d.top >= d.bottom) {
        d = r;
    } else {
        // The result is the bounding box of both, which may cover clean texels: (0,0)-(4,4) joined
        // with (8,8)-(12,12) gives (0,0)-(12,12).
        d = RECT{std::min(d.left, r.left), std::min(d.top, r.top), std::max(d.right, r.right),
                 std::max(d.bottom, r.bottom)};
    }
}

// Levels have no count of their own that could free them, so the texture deletes them here.
// Clearing the list makes a second call harmless.
void TextureObject::Destroy() {
    for (Surface* s : surfaces_) delete s;
    surfaces_.clear();
}

const char* TextureObject::DescribeAs(const char* kind, std::string* out) const {
    char text[160];
    std::snprintf(text, sizeof(text), "%s %ux%u format %u levels %u pool %s", kind, width_,
                  height_, (unsigned)format_, levelCount_, PoolName(pool_));
    *out = text;
    return out->c_str();
}

template <typename Interface>
HRESULT TextureBase<Interface>::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    // The interface is fixed per instantiation, so a cube texture does not answer to the plain
    // texture's identifier, nor the other way round.
    const GUID& own = std::is_same_v<Interface, IDirect3DCubeTexture8> ? IID_IDirect3DCubeTexture8
                                                                       : IID_IDirect3DTexture8;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 ||
        riid == IID_IDirect3DBaseTexture8 || riid == own) {
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

template <typename Interface>
HRESULT TextureBase<Interface>::GetDevice(IDirect3DDevice8** device) {
    return DeviceOf(device_, device);
}

template <typename Interface>
DWORD TextureBase<Interface>::SetLOD(DWORD lod) {
    DWORD old = lod_;
    // Only managed textures store a level of detail, limited to the last level: with 5 levels a
    // request for 9 stores 4. For other pools the call changes nothing and returns the current
    // value.
    if (pool_ == D3DPOOL_MANAGED) lod_ = std::min<DWORD>(lod, levelCount_ - 1);
    return old;
}

template <typename Interface>
HRESULT TextureBase<Interface>::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    // Face 0 can speak for every face, because Build gives them all the same sizes and format.
    Surface* s = Level(0, level);
    if (!s || !desc) return D3DERR_INVALIDCALL;
    return s->GetDesc(desc);
}

template <typename Interface>
HRESULT TextureBase<Interface>::LevelSurface(UINT face, UINT level, IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    Surface* s = Level(face, level);
    if (!s) return D3DERR_INVALIDCALL;
    HRESULT hr;
    // *out is already null at this point, so an injected failure hands out no surface and takes no
    // reference.
    if (InjectedFailure(d3d8test::Call::GetSurfaceLevel, &hr)) return hr;
    s->AddRef();
    *out = s;
    return D3D_OK;
}

template <typename Interface>
HRESULT TextureBase<Interface>::Lock(UINT face, UINT level, D3DLOCKED_RECT* lockedRect,
                                     const RECT* rect, DWORD flags) {
    if (faceCount_ > 1) D3D_TRACE("CubeTexture::LockRect(%u, %u, 0x%x)", face, level, flags);
    else D3D_TRACE("Texture::LockRect(%u, 0x%x)", level, flags);
    Surface* s = Level(face, level);
    if (!s) {
        // A level that does not exist clears pBits but leaves Pitch alone, whereas a refused lock
        // on an existing level touches neither.
        if (lockedRect) lockedRect->pBits = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return s->LockRect(lockedRect, rect, flags);
}

template <typename Interface>
HRESULT TextureBase<Interface>::Unlock(UINT face, UINT level) {
    Surface* s = Level(face, level);
    return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

// The template's member bodies are defined here and not in a header, so these instantiations
// supply them to the rest of the program. Another interface type would need its own line.
template class TextureBase<IDirect3DTexture8>;
template class TextureBase<IDirect3DCubeTexture8>;

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : TextureBase(device) {
    Build(this, 1, width, height, levels, usage, format, pool);
}

CubeTexture::CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool)
    : TextureBase(device) {
    // A cube texture is the same build with six square faces, so the edge serves as both width and
    // height.
    Build(this, 6, edge, edge, levels, usage, format, pool);
}

// ---------------------------------------------------------------- buffers

Buffer::Buffer(Device* device, uint8_t* bytes, UINT length, DWORD usage, D3DPOOL pool)
    : DeviceChild(device, 1), bytes_(bytes), length_(length), usage_(usage) {
    pool_ = pool;
}

// Both buffer kinds lock through here. The flags are ignored, and the pointer handed out goes
// straight into the buffer's memory, not to a copy.
HRESULT Buffer::LockImpl(UINT offset, UINT size, BYTE** data, DWORD) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    const UINT length = length_;
    // Asking for the rest of the buffer from its very end is refused, as nothing is left; offset 0
    // is exempt, so an empty buffer can still be locked.
    if (locked_ || offset > length || (size == 0 && offset == length && offset != 0))
        return D3DERR_INVALIDCALL;
    // A size of 0 means everything from the offset to the end.
    if (size == 0) size = length - offset;
    // Compared by subtraction because offset + size could wrap. With length 100, offset 40 and
    // size 0xFFFFFFF0 the sum would wrap to 24 and pass, while 100 - 40 = 60 refuses it. The
    // earlier test on offset keeps the subtraction from going below zero.
    if (size > length - offset) return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::Lock, &hr)) return hr;
    // Draws complete before they return, so a discarding lock may hand out the same memory.
    locked_ = true;
    *data = bytes_ + offset;
    return D3D_OK;
}

HRESULT Buffer::UnlockImpl() {
    // Unlike a texture level, a buffer that is not locked reports an error when unlocked.
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

VertexBuffer::VertexBuffer(Device* device, uint8_t* bytes, UINT length, DWORD usage, DWORD fvf,
                           D3DPOOL pool)
    : Buffer(device, bytes, length, usage, pool), fvf_(fvf) {}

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
    // A vertex buffer has no pixel format, so this fixed value is reported; the layout of its
    // vertices is given by FVF.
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

IndexBuffer::IndexBuffer(Device* device, uint8_t* bytes, UINT length, DWORD usage,
                         D3DFORMAT format, D3DPOOL pool)
    : Buffer(device, bytes, length, usage, pool), format_(format) {}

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
    // The format given at creation is reported, as it tells the size of one index.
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
// Accepts both texture kinds, whereas AsTexture returns null for a cube texture.
TextureObject* AsTextureObject(IDirect3DBaseTexture8* texture) {
    // Binding a texture asks this once or twice per draw: our own kinds are told by their
    // exact type, cheaper than searching the hierarchy; anything else is searched.
    if (!texture) return nullptr;
    // typeid on a dereferenced pointer gives the object's real type, but throws std::bad_typeid
    // for null, which is why null is turned away first.
    const std::type_info& kind = typeid(*texture);
    if (kind == typeid(Texture)) return static_cast<Texture*>(texture);
    if (kind == typeid(CubeTexture)) return static_cast<CubeTexture*>(texture);
    return dynamic_cast<TextureObject*>(texture);
}
// Both buffer classes are final: the exact type is the whole answer, and a foreign object is
// refused without searching its hierarchy.
VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer8* buffer) {
    // The null test has to stand before typeid, which would throw on a null pointer.
    return buffer && typeid(*buffer) == typeid(VertexBuffer) ? static_cast<VertexBuffer*>(buffer) : nullptr;
}
IndexBuffer* AsIndexBuffer(IDirect3DIndexBuffer8* buffer) {
    return buffer && typeid(*buffer) == typeid(IndexBuffer) ? static_cast<IndexBuffer*>(buffer) : nullptr;
}
// A null pointer or a foreign implementation both come back as null, so callers have one case to
// check.
Surface* AsSurface(IDirect3DSurface8* surface) { return dynamic_cast<Surface*>(surface); }
Device* AsDevice(IDirect3DDevice8* device) { return dynamic_cast<Device*>(device); }

}  // namespace tessark::d3d8
