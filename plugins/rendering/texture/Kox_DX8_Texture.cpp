/*
 * Keeps the bytes of an image file in memory and builds a Direct3D 8 texture from them, as often
 * as the texture has been dropped. File loading, the buffer child and restoring all lead to
 * LoadTextureFromMemory, while alpha from a second image or from a linked texture is written into
 * the pixels afterwards. SetTexture ties this together when binding: it takes over new buffer
 * bytes, restores a missing texture, refreshes linked alpha and binds the texture or the bump map
 * derived from it. Loading a channel reads only bytes and settings, so the texture itself appears
 * on first use.
 */
#include <rendering/Kox_DX8_Texture.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_BufferChannel.h>
#include <values/Kox_FloatChannel.h>

#include <d3dx8tex.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

// The order of the rows is the child index used further down: GetChild(0) is the alpha texture, 1
// the bump scale and 2 the buffer.
const kox::Link kLinks[] = {
    {"Alpha Texture", "DX8 Texture", KOX_DX8_TEXTURE_GUID},
    {"Bumpmap Scale", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Load texture from buffer", "Buffer", KOX_BUFFER_CHANNEL_GUID},
};

// Texture stage states are passed as DWORD, so a float must go in by its bit pattern, not by
// conversion: 1.0f becomes 0x3F800000, where a cast would give 1.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A8R8G8B8 pixels of one locked level: byte 0 blue, 1 green, 2 red, 3 alpha.
class PixelAccessorA8R8G8B8 {
public:
    // Only the pointer and pitch of the lock are kept, so an accessor must not be used after its
    // level is unlocked.
    PixelAccessorA8R8G8B8(const D3DLOCKED_RECT& rect) : bits_((unsigned char*)rect.pBits), pitch_(rect.Pitch) {}

    uint32_t GetPixel(int x, int y) const {
        const unsigned char* p = At(x, y);
        return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }
    void SetPixel(int x, int y, uint32_t value) {
        unsigned char* p = At(x, y);
        p[0] = (unsigned char)value;
        p[1] = (unsigned char)(value >> 8);
        p[2] = (unsigned char)(value >> 16);
        p[3] = (unsigned char)(value >> 24);
    }
    // The weights add up to 1, so the result runs from 0 for black to 1 for white; pure green
    // gives 0.59.
    float GetLuminance(int x, int y) const {
        const float k = 1.0f / 255.0f;
        const unsigned char* p = At(x, y);
        const float r = p[2] * k, g = p[1] * k, b = p[0] * k;
        return 0.3f * r + 0.59f * g + 0.11f * b;
    }
    // Maps each component from -1..1 to 0..255, truncating: -1 gives 0, 0 gives 127 and 1 gives
    // 255. The flat normal (0, 0, 1) is therefore stored as 0xFF7F7FFF. Components must lie within
    // -1..1, since the mask would wrap anything beyond.
    void SetNormal(int x, int y, float nx, float ny, float nz) {
        const uint32_t r = (uint32_t)(int)((nx + 1.0f) * 127.5f) & 0xFF;
        const uint32_t g = (uint32_t)(int)((ny + 1.0f) * 127.5f) & 0xFF;
        const uint32_t b = (uint32_t)(int)((nz + 1.0f) * 127.5f) & 0xFF;
        SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
    }

private:
    // Does no bounds check; callers keep x and y inside the level. Rows lie pitch_ bytes apart,
    // which can be more than width * 4, so the address must be built from the pitch.
    unsigned char* At(int x, int y) const { return bits_ + (ptrdiff_t)y * pitch_ + (ptrdiff_t)x * 4; }
    unsigned char* bits_;
    int pitch_;
};

// Holds a texture and the levels locked on it; whatever is still locked is unlocked at the end.
class TextureLevelLock {
public:
    // Size of the per-level arrays. Twelve levels cover a full chain from 2048 down to 1;
    // LevelCount hides any levels beyond that, so the loops over it stay inside the arrays.
    static constexpr int maxLevels = 12;

    explicit TextureLevelLock(IDirect3DTexture8* texture) : texture_(texture) {
        // The extra reference keeps the texture alive until the destructor has unlocked its
        // levels, even if the owner lets go earlier.
        texture_->AddRef();
        levelCount_ = (int)texture_->GetLevelCount();
    }
    ~TextureLevelLock() {
        for (int i = 0; i < maxLevels; ++i)
            if (locked_[i]) texture_->UnlockRect((UINT)i);
        texture_->Release();
    }
    TextureLevelLock(const TextureLevelLock&) = delete;
    TextureLevelLock& operator=(const TextureLevelLock&) = delete;

    int LevelCount() const { return levelCount_ < maxLevels ? levelCount_ : maxLevels; }
    // Refuses a level that is out of range or already locked. locked_ is set only after LockRect
    // succeeds, so the destructor never unlocks a level whose lock failed. Rect and Desc hold
    // valid data for a level only once this has returned true for it.
    bool Lock(int level) {
        if (level < 0 || level >= LevelCount() || locked_[level]) return false;
        if (FAILED(texture_->GetLevelDesc((UINT)level, &desc_[level]))) return false;
        if (FAILED(texture_->LockRect((UINT)level, &rect_[level], nullptr, 0))) return false;
        locked_[level] = true;
        return true;
    }
    void Unlock(int level) {
        if (level < 0 || level >= maxLevels || !locked_[level]) return;
        texture_->UnlockRect((UINT)level);
        locked_[level] = false;
    }
    const D3DLOCKED_RECT& Rect(int level) const { return rect_[level]; }
    const D3DSURFACE_DESC& Desc(int level) const { return desc_[level]; }

private:
    IDirect3DTexture8* texture_;
    int levelCount_ = 0;
    bool locked_[maxLevels] = {};
    D3DLOCKED_RECT rect_[maxLevels] = {};
    D3DSURFACE_DESC desc_[maxLevels] = {};
};

// Alpha of every pixel of `target` = the brightness of the same pixel of `source`.
void WriteAlpha(const D3DLOCKED_RECT& target, const D3DLOCKED_RECT& source, UINT width, UINT height) {
    for (UINT y = 0; y < height; ++y) {
        unsigned char* t = (unsigned char*)target.pBits + (ptrdiff_t)y * target.Pitch;
        const unsigned char* s = (const unsigned char*)source.pBits + (ptrdiff_t)y * source.Pitch;
        // A plain average of the three colour bytes, not the weighted brightness of GetLuminance:
        // (30, 60, 90) gives an alpha of 60. The colour of the target stays as it was. Both sides
        // must have 4 bytes per pixel and at least width by height pixels, which the callers check
        // before locking.
        for (UINT x = 0; x < width; ++x, t += 4, s += 4) t[3] = (unsigned char)((s[0] + s[1] + s[2]) / 3);
    }
}

}  // namespace

// ---------------------------------------------------------------- construction

Kox_DX8_Texture::Kox_DX8_Texture() {
    SetChannelName("DX8 Texture");
    kox::DeclareLinks<kLinks>(*this);

    // -1 means that the texture holds no place in the manager's list; RegisterPublic and
    // UnregisterPublic both test for it.
    publicIndex_ = -1;
    texture_ = nullptr;
    bumpTexture_ = nullptr;
    textureBuffer_ = nullptr;
    bufferSize_ = 0;
    // Passed on to D3DX, where 0 asks for a full chain of mipmaps.
    mipMapLevels_ = 0;

    // The device-use base fetched the device channel and linked us under it.
    if (!directGraphics_ && engine) engine->showErrorMessage("Texture couldn't initialize Direct Graphics!");
    textureManager_ = engine ? engine->GetUniqueChannel(KOX_TEXTUREMANAGER_CHANNEL_GUID, nullptr) : nullptr;
    if (!textureManager_ && engine) engine->showErrorMessage("Couldn't initialize textureManager_ !");

    alphaBuffer_ = nullptr;
    alphaBufferSize_ = 0;
    thumbnail_ = nullptr;
    // Cast to UINT, -1 is D3DX_DEFAULT, which makes D3DX take the size from the image file.
    desiredHeight_ = -1;
    desiredWidth_ = -1;
    // Public by default, yet not registered here: that waits for a file load, a channel load or
    // SetIfPublicTexture. The short-lived textures of MakeTemporary take none of these paths and
    // so never enter the manager's list.
    ifPublicTexture_ = true;
    alphaTextureArgb_ = false;
    forceARGB_ = false;
    normalMapType_ = 0;
    isNormalMap_ = false;
    useTextureCompression_ = false;
    bufferTimeStamp_ = 0;
    useAlphaOnMipmap_ = false;
    alphaTimeStamp_ = 0;
    invalidData_ = false;
}

Kox_DX8_Texture::~Kox_DX8_Texture() {
    // The manager is a unique channel: it outlives every group, but not its engine.
    if (EngineInterface::IsLive(engine)) UnregisterPublic();
    publicIndex_ = -1;
    if (texture_) {
        // Release returns the references that remain, so a result other than 0 means something
        // else still holds the texture.
        if (texture_->Release() != 0 && EngineInterface::IsLive(engine))
            engine->showErrorMessage("Warning texture is not released memory bug: ", GetChannelName());
        texture_ = nullptr;
    }
    if (bumpTexture_) bumpTexture_->Release();
    bumpTexture_ = nullptr;
    delete thumbnail_;
    thumbnail_ = nullptr;
    delete[] textureBuffer_;
    textureBuffer_ = nullptr;
    bufferSize_ = 0;
    delete[] alphaBuffer_;
    alphaBuffer_ = nullptr;
    alphaBufferSize_ = 0;
}

void Kox_DX8_Texture::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DX8_D3DDEVICEUSE_GUID, list);
    AddChannelGuidDepend(KOX_TEXTUREMANAGER_CHANNEL_GUID, list);
}

// Needs a size above 0, which the callers check. The new block is allocated and filled before the
// old one is freed, so a failed allocation leaves the old bytes and size intact, and data may even
// point into the array being replaced.
bool Kox_DX8_Texture::ReplaceBytes(char*& array, int32_t& arraySize, const char* data, int size) {
    char* fresh = new (std::nothrow) char[(size_t)size];
    if (!fresh) return false;
    std::memcpy(fresh, data, (size_t)size);
    delete[] array;
    array = fresh;
    arraySize = size;
    return true;
}

// The index test makes a repeated call harmless; without it one texture would take two places in
// the list.
void Kox_DX8_Texture::RegisterPublic() {
    if (!textureManager_ || publicIndex_ != -1) return;
    publicIndex_ = textureManager_->SetChild(this, -1, -1);
}

// As an example, take the entries A, empty, B. When B leaves, its entry and the empty one before
// it both go and A remains. When A leaves instead, its entry stays as a gap, because B still holds
// index 2.
void Kox_DX8_Texture::UnregisterPublic() {
    if (publicIndex_ == -1) return;
    if (textureManager_) {
        textureManager_->RemoveChild(publicIndex_);
        // Empty entries at the end of the manager's list go, so that it shrinks back when the
        // textures of a scene leave; the others keep the indices their textures hold.
        for (int i = textureManager_->GetChildLinkPositionCount(0) - 1;
             i >= 0 && channelInternal.GetInternalChild(textureManager_, i) == nullptr; --i)
            channelInternal.RemoveChildPosition(textureManager_, i);
    }
    publicIndex_ = -1;
}

// Gives an unregistered channel that decodes into a single A8R8G8B8 level in system memory, scaled
// to the given size, for its pixels to be read. The caller owns it and must delete it; null means
// the allocation failed. The published words are put back before that test, so they are restored
// on failure too.
Kox_DX8_Texture* Kox_DX8_Texture::MakeTemporary(int width, int height) {
    // A channel takes its engine from the published words when it is made.
    EngineInterface* savedEngine = globalEngine;
    HINSTANCE savedInstance = globalDllInstance;
    globalEngine = engine;
    globalDllInstance = dllInstance;
    Kox_DX8_Texture* t = new (std::nothrow) Kox_DX8_Texture();
    globalEngine = savedEngine;
    globalDllInstance = savedInstance;
    if (!t) return nullptr;
    t->SetForceARGB(true);
    t->SetMipMapLevels(1);
    t->SetDesiredWidth(width);
    t->SetDesiredHeight(height);
    return t;
}

// ---------------------------------------------------------------- building

void Kox_DX8_Texture::Release() {
    if (texture_) texture_->Release();
    texture_ = nullptr;
    if (bumpTexture_) bumpTexture_->Release();
    bumpTexture_ = nullptr;
    delete thumbnail_;
    thumbnail_ = nullptr;
    // The linked alpha was written into the pixels just released, so its stamp is forgotten and
    // CheckAplhaRefresh applies it again to the next texture. The stored file bytes stay, as they
    // are the source for rebuilding.
    alphaTimeStamp_ = 0;
}

bool Kox_DX8_Texture::LoadTextureFromMemory(char* data, int size) {
    if (!data || size <= 0) return false;
    if (!directGraphics_) {
        if (engine) engine->showErrorMessage("directGraphics_==NULL");
        return false;
    }
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) {
        if (engine) engine->showErrorMessage("directGraphics_->GetDirect3dDevice()==NULL");
        return false;
    }
    // From here on the old texture is gone, even if the load fails below. Release leaves the byte
    // buffers alone, so data may be this channel's own textureBuffer_.
    Release();

    // Alpha writing and the normal map of type 1 work only on A8R8G8B8 pixels, so any of these
    // uses forces that format; otherwise D3DX takes the format from the file.
    const bool argb = alphaTextureArgb_ || forceARGB_ || isNormalMap_ || alphaBufferSize_ > 0;
    const D3DFORMAT wanted = argb ? D3DFMT_A8R8G8B8 : D3DFMT_UNKNOWN;
    // A lost device ends the load without a message and without setting invalidData_, so a later
    // RestoreTexture can try the same bytes again.
    if (device->TestCooperativeLevel() != D3D_OK) return false;

    auto create = [&](D3DFORMAT format, D3DPOOL pool) {
        IDirect3DTexture8* made = nullptr;
        HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            device, data, (UINT)size, (UINT)desiredWidth_, (UINT)desiredHeight_, (UINT)mipMapLevels_, 0,
            format, pool, D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0, nullptr, nullptr, &made);
        if (SUCCEEDED(hr)) texture_ = made;
        return hr;
    };

    HRESULT hr;
    // System memory is enough here, since such textures are made to have their pixels read or to
    // serve as thumbnails.
    if (forceARGB_) {
        hr = create(wanted, D3DPOOL_SYSTEMMEM);
    } else if (useTextureCompression_ && alphaBufferSize_ <= 0 && !isNormalMap_ && !LinkedAlphaToApply()) {
        // Stays a failure when there is no Direct3D object or the adapter cannot take DXT5, which
        // leads to the second attempt below in the file's own format.
        hr = E_FAIL;
        D3DDISPLAYMODE mode = {};
        IDirect3D8* d3d = directGraphics_->GetDirect3d();
        if (d3d && SUCCEEDED(device->GetDisplayMode(&mode)) &&
            SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5)))
            hr = create(D3DFMT_DXT5, D3DPOOL_MANAGED);
        if (FAILED(hr)) hr = create(D3DFMT_UNKNOWN, D3DPOOL_MANAGED);
    } else {
        hr = create(wanted, D3DPOOL_MANAGED);
    }

    if (SUCCEEDED(hr) && texture_) {
        // Null data selects alphaBuffer_. The temporaries made in that call have no alpha buffer
        // of their own, so their loads do not come back to this line.
        if (alphaBufferSize_ > 0) AddAlphaFromInternalBuffer(nullptr, 0);
        invalidData_ = false;
        SetTimeStamp();
        return true;
    }
    if (engine) {
        switch (hr) {
        case D3DERR_NOTAVAILABLE: engine->showErrorMessage("Device does not support method"); break;
        case D3DERR_INVALIDCALL: engine->showErrorMessage("D3DERR_INVALIDCALL"); break;
        case D3DERR_OUTOFVIDEOMEMORY: engine->showErrorMessage("D3DERR_OUTOFVIDEOMEMORY"); break;
        case E_OUTOFMEMORY: engine->showErrorMessage("E_OUTOFMEMORY"); break;
        case D3DXERR_INVALIDDATA:
            engine->showUserErrorMessage("The loaded texture is of an invalid data format :", GetChannelName());
            break;
        default: break;
        }
        engine->showErrorMessage("Kox_DX8_Texture::LoadTextureFromMemory Error loading texture!");
    }
    // Bytes that D3DX cannot decode would fail again at every bind, so this flag makes
    // RestoreTexture skip them. Other failures leave it alone and can be retried. A successful
    // load clears it.
    if (hr == D3DXERR_INVALIDDATA) invalidData_ = true;
    return false;
}

// Loads from the channel's own copy, so the caller may free data afterwards. The copy is kept even
// when the load fails, for instance on a lost device, and RestoreTexture can use it later.
bool Kox_DX8_Texture::LoadTextureFromMemoryAndCopyBuffer(char* data, int size) {
    if (!data || size < 1) return false;
    if (!ReplaceBytes(textureBuffer_, bufferSize_, data, size)) return false;
    return LoadTextureFromMemory(textureBuffer_, bufferSize_);
}

bool Kox_DX8_Texture::LoadTextureFromFile(char* path) {
    ZorChunkReader reader(engine);
    if (!path || !reader.LoadFile(path)) {
        if (engine) {
            engine->showErrorMessage("Kox_DX8_Texture::LoadTextureFromFile Couldn't load texture file");
            engine->showErrorMessage(path ? path : "");
        }
        return false;
    }
    // The old texture goes before the new bytes have been checked. Replacing an existing texture
    // also sets the normal map type back to 0, while a first load keeps the type set beforehand.
    if (texture_) {
        texture_->Release();
        texture_ = nullptr;
        normalMapType_ = 0;
    }
    if (bumpTexture_) bumpTexture_->Release();
    bumpTexture_ = nullptr;

    const int size = reader.GetBufferSize();
    const char* bytes = reader.GetBuffer();
    // A file of 5 bytes or less is refused with the old bytes still stored, so a later
    // RestoreTexture brings back the previous image.
    if (size <= 5 || !bytes) return false;
    if (!ReplaceBytes(textureBuffer_, bufferSize_, bytes, size)) return false;
    if (!LoadTextureFromMemory(textureBuffer_, bufferSize_)) {
        if (engine) engine->showErrorMessage("LoadTextureFromFile : failed to load : ", path);
        return false;
    }
    if (GetIfPublicTexture() && publicIndex_ == -1) RegisterPublic();
    SetTimeStamp();
    return true;
}

// Rebuilds the texture from the stored file bytes and does nothing without them or after they
// proved undecodable. The load also drops the bump map, which is why a normal map has to be made
// again here. If the load failed, CreateNormalMap finds no texture and returns.
void Kox_DX8_Texture::RestoreTexture() {
    if (!textureBuffer_ || invalidData_) return;
    if (LoadTextureFromMemory(textureBuffer_, bufferSize_)) alphaTimeStamp_ = 0;
    if (isNormalMap_) CreateNormalMap();
}

// Drops what was made on the device but keeps the file bytes and alpha bytes, from which the next
// SetTexture or GetTextureDescription rebuilds. The alpha stamp is left to RestoreTexture, which
// clears it.
void Kox_DX8_Texture::InvalidateDeviceObjects() {
    if (!texture_) return;
    texture_->Release();
    texture_ = nullptr;
    delete thumbnail_;
    thumbnail_ = nullptr;
    if (bumpTexture_) bumpTexture_->Release();
    bumpTexture_ = nullptr;
    invalidData_ = false;
}

// ---------------------------------------------------------------- binding

void Kox_DX8_Texture::SetTexture(int stage) {
    auto* scaleChild = kox::ChannelCast<Kox_FloatChannel>(GetChild(1));
    auto* buffer = kox::ChannelCast<Kox_BufferChannel>(GetChild(2));

    if (buffer && buffer->GetTimeStamp() != bufferTimeStamp_) {
        // Stored before the size is looked at, so an empty buffer or a failed load is not tried
        // again until the buffer child changes. The bytes are thus copied once per change, not at
        // every bind.
        bufferTimeStamp_ = (uint32_t)buffer->GetTimeStamp();
        const int size = buffer->GetBufferSize();
        if (size <= 0) {
            // The stored bytes no longer count; a texture already built stays.
            delete[] textureBuffer_;
            textureBuffer_ = nullptr;
            bufferSize_ = 0;
        } else if (const unsigned char* bytes = buffer->GetBuffer()) {
            if (ReplaceBytes(textureBuffer_, bufferSize_, (const char*)bytes, size)) RestoreTexture();
        }
    }

    float scale = 1.0f;
    if (scaleChild) scale = scaleChild->GetFloat();

    if (!directGraphics_) return;
    if (!texture_) RestoreTexture();

    if (isNormalMap_) {
        IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
        if (!bumpTexture_ || !device) return;
        const DWORD bits = FloatBits(scale);
        // The scale fills the diagonal of the bump matrix on stages 0 and 1, whatever stage the
        // map itself goes to; the two other matrix terms are left as they are.
        for (DWORD s = 0; s < 2; ++s) {
            directGraphics_->SetTextureStageState(s, D3DTSS_BUMPENVMAT00, bits);
            directGraphics_->SetTextureStageState(s, D3DTSS_BUMPENVMAT11, bits);
        }
        device->SetTexture((DWORD)stage, bumpTexture_);
        return;
    }
    if (!texture_) return;
    CheckAplhaRefresh();
    IDirect3DDevice8* device = directGraphics_ ? directGraphics_->GetDirect3dDevice() : nullptr;
    // texture_ is tested again because CheckAplhaRefresh may have reloaded the texture, and a
    // failed reload leaves it null.
    if (!device || !texture_) return;
    device->SetTexture((DWORD)stage, texture_);
}

// ---------------------------------------------------------------- accessors

void Kox_DX8_Texture::SetMipMapLevels(int levels) { mipMapLevels_ = levels; }
int Kox_DX8_Texture::GetMipMapLevels() { return mipMapLevels_; }

// Not a plain getter: it builds a missing texture first. On failure width and height are
// 0xFFFFFFFF and the rest is zero, so the format equals D3DFMT_UNKNOWN and the callers' format
// checks fail. Cast to int, the size becomes -1, which MakeTemporary passes on as the default
// size.
D3DSURFACE_DESC Kox_DX8_Texture::GetTextureDescription(int level) {
    if (!texture_) RestoreTexture();
    D3DSURFACE_DESC d;
    std::memset(&d, 0, sizeof d);
    if (texture_ && level >= 0 && SUCCEEDED(texture_->GetLevelDesc((UINT)level, &d))) return d;
    std::memset(&d, 0, sizeof d);
    d.Width = 0xFFFFFFFFu;
    d.Height = 0xFFFFFFFFu;
    return d;
}

bool Kox_DX8_Texture::GetIfValidTexture() { return texture_ != nullptr; }
void Kox_DX8_Texture::SetDesiredHeight(int height) { desiredHeight_ = height; }
void Kox_DX8_Texture::SetDesiredWidth(int width) { desiredWidth_ = width; }
int Kox_DX8_Texture::GetDesiredHeight() { return desiredHeight_; }
int Kox_DX8_Texture::GetDesiredWidth() { return desiredWidth_; }

// Hands over the stored file bytes, not the pixels, so the target decodes them with its own size
// and format and receives no alpha that was written in here. Without stored bytes the target
// refuses and the result is false. With copyBuffer the target keeps its own bytes and can restore
// itself later.
bool Kox_DX8_Texture::CopyOurselvesIntoTexture(Kox_DX8_Texture* target, bool copyBuffer) {
    if (!target) return false;
    if (copyBuffer) return target->LoadTextureFromMemoryAndCopyBuffer(textureBuffer_, bufferSize_);
    return target->LoadTextureFromMemory(textureBuffer_, bufferSize_);
}

bool Kox_DX8_Texture::GetIfPublicTexture() { return ifPublicTexture_; }

// Takes effect at once: the texture joins or leaves the manager's list here, whether or not an
// image is loaded.
void Kox_DX8_Texture::SetIfPublicTexture(bool isPublic) {
    ifPublicTexture_ = isPublic;
    if (isPublic) {
        RegisterPublic();
    } else {
        UnregisterPublic();
    }
}

void Kox_DX8_Texture::SetForceARGB(bool force) { forceARGB_ = force; }
IDirect3DTexture8* Kox_DX8_Texture::GetTexture() { return texture_; }
// Sets the flag only. The format it asks for comes with the next load, and the bump map with
// RestoreTexture or CreateNormalMap; until there is one, SetTexture binds nothing.
void Kox_DX8_Texture::SetIsNormalMap(bool normalMap) { isNormalMap_ = normalMap; }
bool Kox_DX8_Texture::GetIsNormalMap() { return isNormalMap_; }
void Kox_DX8_Texture::SetNormalMapType(int type) { normalMapType_ = type; }
int Kox_DX8_Texture::GetNormalMapType() { return normalMapType_; }
// Points into the channel's own storage and becomes invalid when the bytes are replaced or the
// channel is deleted.
char* Kox_DX8_Texture::GetTextureBuffer() { return textureBuffer_; }
int Kox_DX8_Texture::GetBufferSize() { return bufferSize_; }
void Kox_DX8_Texture::SetUseTextureCompression(bool compress) { useTextureCompression_ = compress; }
bool Kox_DX8_Texture::GetUseTextureCompression() { return useTextureCompression_; }
void Kox_DX8_Texture::SetUseAlphaOnMipmap(bool onMipmap) { useAlphaOnMipmap_ = onMipmap; }
bool Kox_DX8_Texture::GetUseAlphaOnMipmap() { return useAlphaOnMipmap_; }

// ---------------------------------------------------------------- pixel access and alpha

HRESULT Kox_DX8_Texture::LockTexture(int level, D3DLOCKED_RECT& rect) {
    // Does not restore a missing texture; it fails instead. Each successful lock needs an
    // UnlockTexture for the same level.
    if (!texture_) return D3DERR_INVALIDCALL;
    return texture_->LockRect((UINT)level, &rect, nullptr, 0);
}

void Kox_DX8_Texture::UnlockTexture(int level) {
    if (texture_) texture_->UnlockRect((UINT)level);
}

bool Kox_DX8_Texture::AddAlphaTexture(Kox_DX8_Texture* source) {
    if (!source) return false;
    const D3DSURFACE_DESC d = GetTextureDescription(0);
    // The source is decoded again at this texture's size, so that each pixel has its partner: a
    // 512 by 512 source is scaled to 128 by 128 for a texture of that size. Only level 0 receives
    // the alpha.
    Kox_DX8_Texture* temporary = MakeTemporary((int)d.Width, (int)d.Height);
    if (!temporary) return false;
    if (!source->CopyOurselvesIntoTexture(temporary, false)) {
        delete temporary;
        return false;
    }
    const D3DSURFACE_DESC d2 = temporary->GetTextureDescription(0);
    D3DLOCKED_RECT from = {}, to = {};
    // WriteAlpha steps 4 bytes per pixel over both images, so a different format or a smaller size
    // would make it run past the rows.
    bool ok = d.Format == D3DFMT_A8R8G8B8 && d2.Format == D3DFMT_A8R8G8B8 && d.Width == d2.Width &&
              d.Height == d2.Height;
    bool fromLocked = false;
    // fromLocked remembers that the first lock worked, so that the failure path unlocks the
    // temporary when only the second lock failed.
    if (ok) ok = fromLocked = temporary->LockTexture(0, from) == 0;
    if (ok) ok = LockTexture(0, to) == 0;
    if (!ok) {
        if (fromLocked) temporary->UnlockTexture(0);
        delete temporary;
        return false;
    }
    WriteAlpha(to, from, d.Width, d.Height);
    UnlockTexture(0);
    temporary->UnlockTexture(0);
    delete temporary;
    return true;
}

bool Kox_DX8_Texture::AddAlphaFromInternalBuffer(char* data, int size) {
    if (!data) {
        data = alphaBuffer_;
        size = alphaBufferSize_;
    }
    int levels = 1;
    // Without useAlphaOnMipmap_ only the top level gets the new alpha and the smaller levels keep
    // theirs.
    if (useAlphaOnMipmap_ && texture_) levels = (int)texture_->GetLevelCount();
    for (int i = 0; i < levels; ++i) {
        // The alpha image is decoded anew for each level at that level's size: for a 256 by 256
        // texture first at 256, then 128, then 64 and so on. A failure to decode or a mismatch
        // ends the loop, and levels already written keep their new alpha.
        const D3DSURFACE_DESC d = GetTextureDescription(i);
        Kox_DX8_Texture* temporary = MakeTemporary((int)d.Width, (int)d.Height);
        if (!temporary || !temporary->LoadTextureFromMemory(data, size)) {
            delete temporary;
            if (engine) engine->showErrorMessage("Unable to load texture");
            return false;
        }
        const D3DSURFACE_DESC d2 = temporary->GetTextureDescription(0);
        if (d2.Format != D3DFMT_A8R8G8B8 || d.Format != D3DFMT_A8R8G8B8 || d.Width != d2.Width ||
            d.Height != d2.Height) {
            delete temporary;
            return false;
        }
        D3DLOCKED_RECT from = {}, to = {};
        if (temporary->LockTexture(0, from) == 0) {
            if (LockTexture(i, to) == 0) {
                WriteAlpha(to, from, d.Width, d.Height);
                UnlockTexture(i);
            }
            temporary->UnlockTexture(0);
        }
        delete temporary;
    }
    return true;
}

// alphaTextureArgb_ is set once a linked alpha has been dealt with and nothing here clears it, so
// compression stays off even after the child is unlinked.
bool Kox_DX8_Texture::LinkedAlphaToApply() {
    // A compressed texture cannot take the alpha of an "Alpha Texture" child.
    return alphaTextureArgb_ || GetChild(0) != nullptr;
}

void Kox_DX8_Texture::CheckAplhaRefresh() {
    Zor_Channel* child = GetChild(0);
    if (!child) return;
    const uint32_t stamp = (uint32_t)child->GetTimeStamp();
    if (stamp == alphaTimeStamp_) return;
    // The first linked alpha may meet a texture in another format. The flag must be set before
    // RestoreTexture, because the load reads it to choose A8R8G8B8.
    if (!alphaTextureArgb_) {
        alphaTextureArgb_ = true;
        RestoreTexture();
    }
    if (!AddAlphaTexture(kox::ChannelCast<Kox_DX8_Texture>(child)) && engine)
        engine->showErrorMessage("Error applying alpha to texture : ", GetChannelName());
    // Must come last, since the reload above sets the stamp to 0. It is stored after a failure as
    // well, so a child that cannot be applied is reported once per change and not at every bind.
    alphaTimeStamp_ = stamp;
}

bool Kox_DX8_Texture::LoadALphaFromFile(char* path) {
    ZorChunkReader reader(engine);
    if (!path || !reader.LoadFile(path)) {
        if (engine) {
            engine->showErrorMessage("Kox_DX8_Texture::LoadALphaFromFile Couldn't load texture file");
            engine->showErrorMessage(path ? path : "");
        }
        return false;
    }
    const int size = reader.GetBufferSize();
    const char* bytes = reader.GetBuffer();
    if (size <= 5 || !bytes) return false;
    if (!ReplaceBytes(alphaBuffer_, alphaBufferSize_, bytes, size)) return false;
    // The texture is built again because the alpha bytes change the format it needs, and the load
    // then writes the alpha in. Without an image yet, the alpha bytes wait for the first load.
    RestoreTexture();
    return true;
}

bool Kox_DX8_Texture::GetIfUseBufferAlpha() { return alphaBufferSize_ > 0; }

// The old alpha sits in the pixels, so only a reload from the file bytes removes it. The buffer
// must be cleared first, or the load would apply it once more.
void Kox_DX8_Texture::ClearUseBufferAlpha() {
    alphaBufferSize_ = 0;
    delete[] alphaBuffer_;
    alphaBuffer_ = nullptr;
    RestoreTexture();
}

// ---------------------------------------------------------------- normal and bump maps

void Kox_DX8_Texture::CreateNormalMap() {
    if (!directGraphics_ || !texture_) return;
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return;
    D3DSURFACE_DESC d;
    if (FAILED(texture_->GetLevelDesc(0, &d))) return;
    // A second call replaces the map it made before.
    if (bumpTexture_) bumpTexture_->Release();
    bumpTexture_ = nullptr;

    // Type 0 gives signed height differences in V8U8 with one level; type 1, further down, gives
    // unit normals as colours with mipmaps.
    if (normalMapType_ == 0) {
        if (FAILED(device->CreateTexture(d.Width, d.Height, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &bumpTexture_))) {
            bumpTexture_ = nullptr;
            if (engine) engine->showErrorMessage("Kox_DX8_Texture::CreateNormalMap error creating bumpmap texture");
            return;
        }
        if (d.Format != D3DFMT_A8R8G8B8 && d.Format != D3DFMT_X8R8G8B8) return;
        D3DLOCKED_RECT src = {}, dst = {};
        if (FAILED(texture_->LockRect(0, &src, nullptr, 0))) return;
        if (FAILED(bumpTexture_->LockRect(0, &dst, nullptr, 0))) {
            texture_->UnlockRect(0);
            return;
        }
        const int W = (int)d.Width, H = (int)d.Height;
        // Only the blue byte is read, so the image is treated as a grey height map.
        auto blue = [&](int x, int y) { return (int)((const unsigned char*)src.pBits)[(ptrdiff_t)y * src.Pitch + x * 4]; };
        for (int y = 0; y < H; ++y) {
            // At the borders the pixel stands in for its missing neighbour. In the top row ya is
            // 0, so v becomes the pixel itself minus the one below; xl and xr do the same at the
            // sides.
            const int ya = y > 0 ? y - 1 : y, yb = y < H - 1 ? y + 1 : y;
            unsigned char* out = (unsigned char*)dst.pBits + (ptrdiff_t)y * dst.Pitch;
            for (int x = 0; x < W; ++x) {
                const int xl = x > 0 ? x - 1 : x, xr = x < W - 1 ? x + 1 : x;
                const int c = blue(x, y), l = blue(xl, y), r = blue(xr, y), a = blue(x, ya), b = blue(x, yb);
                // Normally the slope from left to right. A pixel lower than both neighbours uses
                // left minus itself instead: with 100, 90, 110 u is 10, where left minus right
                // would be -10.
                const int u = (c < l && c < r) ? l - c : l - r;
                const int v = a - b;
                // V8U8 holds signed bytes, so the low byte of a negative difference is stored as
                // it is: -10 becomes 0xF6.
                out[x * 2] = (unsigned char)(u & 0xFF);
                out[x * 2 + 1] = (unsigned char)(v & 0xFF);
            }
        }
        bumpTexture_->UnlockRect(0);
        texture_->UnlockRect(0);
        return;
    }
    // Type 1 decodes the file bytes again and so needs them stored; for any other type no bump map
    // is left.
    if (normalMapType_ != 1 || !textureBuffer_ || bufferSize_ <= 0) return;

    // Made with the same size and mipmap settings as the main texture, so that the levels of the
    // two correspond. The loop below then overwrites the decoded pixels with normals, level by
    // level.
    IDirect3DTexture8* made = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, textureBuffer_, (UINT)bufferSize_, (UINT)desiredWidth_, (UINT)desiredHeight_, (UINT)mipMapLevels_, 0,
        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0, nullptr, nullptr, &made);
    if (FAILED(hr) || !made) {
        if (engine) engine->showErrorMessage("Kox_DX8_Texture::CreateNormalMap error creating bumpmap texture");
        return;
    }
    bumpTexture_ = made;
    D3DSURFACE_DESC bd;
    if (FAILED(bumpTexture_->GetLevelDesc(0, &bd)) || bd.Format != D3DFMT_A8R8G8B8 || d.Format != D3DFMT_A8R8G8B8)
        return;

    // Both guards unlock their levels and give back their references however the function ends.
    TextureLevelLock source(texture_);
    TextureLevelLock target(bumpTexture_);
    const int levels = target.LevelCount() < source.LevelCount() ? target.LevelCount() : source.LevelCount();
    const float sixth = 1.0f / 6.0f;
    for (int i = 0; i < levels; ++i) {
        // If either lock fails the level is skipped and keeps its decoded pixels. Unlock ignores a
        // level that is not locked, so one call covers a failure on either side.
        if (!source.Lock(i) || !target.Lock(i)) {
            source.Unlock(i);
            continue;
        }
        PixelAccessorA8R8G8B8 in(source.Rect(i));
        PixelAccessorA8R8G8B8 out(target.Rect(i));
        const int Wi = (int)source.Desc(i).Width, Hi = (int)source.Desc(i).Height;
        const int Wb = (int)target.Desc(i).Width, Hb = (int)target.Desc(i).Height;
        // Coordinates wrap round, unlike the clamped borders of type 0, so the normals match up
        // when the texture is tiled. At a width of 256, -1 becomes 255 and 256 becomes 0; the
        // added Wi is needed because % of a negative number is negative or zero in C++.
        auto L = [&](int p, int q) { return in.GetLuminance(((p % Wi) + Wi) % Wi, ((q % Hi) + Hi) % Hi); };
        for (int y = 0; y < Hb; ++y) {
            for (int x = 0; x < Wb; ++x) {
                // The column to the right minus the column to the left, three pixels each.
                // Dividing by 6 averages the three rows and halves the distance of two pixels,
                // giving the slope per pixel: white on the right and black on the left give 0.5.
                const float dx = (L(x + 1, y - 1) + L(x + 1, y) + L(x + 1, y + 1) - L(x - 1, y - 1) - L(x - 1, y) -
                                  L(x - 1, y + 1)) * sixth;
                // The row above minus the row below, so a positive dy means brightness rises
                // towards the top of the image.
                const float dy = (L(x - 1, y - 1) + L(x, y - 1) + L(x + 1, y - 1) - L(x - 1, y + 1) - L(x, y + 1) -
                                  L(x + 1, y + 1)) * sixth;
                // The added 1 is the z part of the normal and keeps s at 1 or more, so the
                // division cannot fail. With dx 0.5 and dy 0, s is about 1.118 and the normal
                // (-0.447, 0, 0.894) is stored as red 70, green 127, blue 241.
                const float s = std::sqrt(dx * dx + dy * dy + 1.0f);
                out.SetNormal(x, y, -dx / s, -dy / s, 1.0f / s);
            }
        }
        source.Unlock(i);
        target.Unlock(i);
    }
}

// ---------------------------------------------------------------- thumbnails

Kox_DX8_Texture* Kox_DX8_Texture::CreateTumbNailTexture(int width, int height) {
    // One thumbnail is kept and reused while the size asked for stays the same. It belongs to this
    // channel: the caller must not delete it, and the pointer ends with a request for another
    // size, a reload or an invalidation.
    if (thumbnail_ && thumbnail_->GetDesiredWidth() == width && thumbnail_->GetDesiredHeight() == height)
        return thumbnail_;
    delete thumbnail_;
    thumbnail_ = nullptr;
    Kox_DX8_Texture* t = MakeTemporary(width, height);
    if (!t) return nullptr;
    t->LoadTextureFromMemory(textureBuffer_, bufferSize_);
    // Both alpha sources are applied in the same order as for the main texture, so a linked alpha
    // texture overwrites the alpha from the buffer.
    if (alphaBufferSize_ > 0) t->AddAlphaFromInternalBuffer(alphaBuffer_, alphaBufferSize_);
    if (Kox_DX8_Texture* alpha = kox::ChannelCast<Kox_DX8_Texture>(GetChild(0))) t->AddAlphaTexture(alpha);
    thumbnail_ = t;
    return t;
}

// ---------------------------------------------------------------- persistence

bool Kox_DX8_Texture::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    saver.SaveByte("TEUN", isNormalMap_ ? 1 : 0);
    saver.SaveInt32("TEXM", mipMapLevels_);
    saver.SaveInt32("TEXW", desiredWidth_);
    saver.SaveInt32("TEXH", desiredHeight_);
    saver.SaveByte("TEPU", ifPublicTexture_ ? 1 : 0);
    // The file bytes are saved, not the pixels, so the bump map and applied alpha are left to be
    // rebuilt after loading. The size goes before the data because ReadBytes needs it to bound the
    // block; without bytes neither chunk is written.
    if (bufferSize_ > 0 && textureBuffer_) {
        saver.SaveInt32("TEXS", bufferSize_);
        saver.SaveChunk("TEXT", textureBuffer_, (unsigned long)bufferSize_);
    }
    saver.SaveInt32("TENT", normalMapType_);
    saver.SaveByte("TECM", useTextureCompression_ ? 1 : 0);
    if (alphaBufferSize_ > 0 && alphaBuffer_) {
        saver.SaveInt32("TEAS", alphaBufferSize_);
        saver.SaveChunk("TEAT", alphaBuffer_, (unsigned long)alphaBufferSize_);
    }
    saver.SaveByte("TEAM", useAlphaOnMipmap_ ? 1 : 0);
    return true;
}

namespace {

// A size chunk and its data chunk into `array`. The data chunk is bounded by the size read
// before it and by its own block; no bytes are kept for a size of 5 or less or a missing block.
void ReadBytes(ZorChunkReader& reader, const char* sizeTag, const char* dataTag, char*& array, int32_t& arraySize) {
    int32_t size = 0;
    // Without a size chunk the array keeps its present bytes. Past this point they are freed, so
    // any later failure leaves the array empty with size 0.
    if (!reader.ReadInt32(sizeTag, &size)) return;
    delete[] array;
    array = nullptr;
    arraySize = 0;
    const unsigned char* block = nullptr;
    size_t blockSize = 0;
    if (!reader.TakeBlock(dataTag, &block, &blockSize) || size <= 5) return;
    // The smaller of the two counts wins: a stored size of 1000 with a block of 600 bytes keeps
    // 600, so the copy never reads past the block.
    const size_t n = blockSize < (size_t)size ? blockSize : (size_t)size;
    if (!block || n <= 5) return;
    char* fresh = new (std::nothrow) char[n];
    if (!fresh) return;
    std::memcpy(fresh, block, n);
    array = fresh;
    arraySize = (int32_t)n;
}

}  // namespace

bool Kox_DX8_Texture::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    // Done before anything is read, so the old texture, bump map and thumbnail cannot outlive the
    // settings they were built from.
    Release();
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    reader.ReadBool("TEUN", &isNormalMap_);
    reader.ReadInt32("TEXM", &mipMapLevels_);
    reader.ReadInt32("TEXW", &desiredWidth_);
    reader.ReadInt32("TEXH", &desiredHeight_);
    reader.ReadBool("TEPU", &ifPublicTexture_);
    ReadBytes(reader, "TEXS", "TEXT", textureBuffer_, bufferSize_);
    reader.ReadInt32("TENT", &normalMapType_);
    reader.ReadBool("TECM", &useTextureCompression_);
    ReadBytes(reader, "TEAS", "TEAT", alphaBuffer_, alphaBufferSize_);
    reader.ReadBool("TEAM", &useAlphaOnMipmap_);

    // No texture is built here. By the time SetTexture or GetTextureDescription first asks for
    // one, all the settings that decide its format, size and alpha have been read.
    if (GetIfPublicTexture() && textureManager_ && publicIndex_ == -1) RegisterPublic();
    SetTimeStamp();
    return true;
}

KOX_PLUGIN(Kox_DX8_Texture, "DX8 Texture", KOX_DX8_TEXTURE_GUID, KOX_DX8_TEXTURE_GUID);
