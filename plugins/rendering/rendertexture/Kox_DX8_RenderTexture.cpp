/*
 * Draws child channels into a texture that can then be bound like an ordinary picture.
 * LoadTextureFromMemory makes the empty render target; CallChannel points the device at it, runs
 * the children and puts the outer target, matrices, viewport and fog back; SetTexture binds the
 * result. Pixels are read through a separate copy made by LockTexture. On device loss
 * InvalidateDeviceObjects keeps the pixels in savedImage_ and drops the device objects, and
 * RestoreTexture later rebuilds the target from them. The outer frame's surfaces are members
 * because a loss can arrive in the middle of CallChannel.
 */
#include <rendering/Kox_DX8_RenderTexture.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <EngineInterface.h>

#include <d3dx8tex.h>

#include <cstring>
#include <iterator>
#include <new>

namespace {

const kox::Link kLinks[] = {
    {.name = "Call childs", .typeText = "", .type = wildcardTypeGuid, .variable = true, .linkOption = 0},
};

// Render states a camera drawn in here sets for its own frame and the outer frame needs back.
constexpr D3DRENDERSTATETYPE kFogStates[] = {D3DRS_FOGENABLE, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART,
                                             D3DRS_FOGEND,    D3DRS_FOGDENSITY,   D3DRS_FOGCOLOR};

// Takes the pointer by reference so the caller's own variable becomes null, which makes a second
// release of the same member a no-op.
template <class T>
void ReleaseCom(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

Kox_DX8_RenderTexture::Kox_DX8_RenderTexture()
    : pOldRenderSurf_(nullptr), pDepthSurf_(nullptr), pRenderSurf_(nullptr), pImageCopy_(nullptr),
      savedImage_(nullptr), savedImageSize_(0), hasSavedImage_(false), savedFormat_(D3DFMT_UNKNOWN),
      savedPitch_(0), savedRect_{0, 0, 0, 0} {
    // The texture's own positions give way to the one list of channels drawn into it.
    kox::DeclareLinks<kLinks>(*this);
}

Kox_DX8_RenderTexture::~Kox_DX8_RenderTexture() {
    delete[] savedImage_;
    savedImage_ = nullptr;
    savedImageSize_ = 0;
    hasSavedImage_ = false;
    // The level surface holds a reference that keeps its texture alive, so it goes first;
    // otherwise the count checked below could not reach zero.
    ReleaseCom(pRenderSurf_);
    if (texture_) {
        // IsLive guards against an engine that is already gone when this channel is destroyed.
        if (texture_->Release() != 0 && EngineInterface::IsLive(engine))
            engine->showErrorMessage("Error releasing Kox_DX8_RenderTexture texture texture mem leak!");
        texture_ = nullptr;
    }
    ReleaseCom(pImageCopy_);
}

// ---------------------------------------------------------------- the render target

bool Kox_DX8_RenderTexture::LoadTextureFromMemory(char*, int) {
    // Both arguments are ignored: there is no picture to decode, so this builds an empty target of
    // the desired size. The old surface and texture are released before anything can fail, so
    // after a false result texture_ is null and SetTexture or CallChannel will try again.
    if (!directGraphics_) return false;
    ReleaseCom(pRenderSurf_);
    if (texture_) {
        if (texture_->Release() != 0 && engine)
            engine->showErrorMessage("Error releasing Kox_DX8_RenderTexture texture texture mem leak!");
        texture_ = nullptr;
    }
    ReleaseCom(bumpTexture_);

    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return false;
    D3DDISPLAYMODE mode = {};
    device->GetDisplayMode(&mode);
    // A lost device cannot create default-pool resources, so the attempt ends here and is left to
    // a later RestoreTexture.
    if (device->TestCooperativeLevel() != D3D_OK) {
        if (engine) engine->showErrorMessage("GetDirect3dDevice()->TestCooperativeLevel() device is lost");
        return false;
    }

    // A desired size of -1 means 128. A side larger than the back buffer becomes half the back
    // buffer's side, not the full side: 2048 wanted with a 1024 wide buffer gives 512. CallChannel
    // pairs this target with the current depth surface, which must not be smaller than the target.
    int w = desiredWidth_ == -1 ? 128 : desiredWidth_;
    int h = desiredHeight_ == -1 ? 128 : desiredHeight_;
    if (directGraphics_->GetBackBufferHeight() != 0) {
        const int bw = directGraphics_->GetBackBufferWidth(), bh = directGraphics_->GetBackBufferHeight();
        if (w > bw) w = bw / 2;
        if (h > bh) h = bh / 2;
    } else {
        // With no back buffer height the window's client area is the limit. Without an engine the
        // rectangle stays zero, both sides shrink to 0 and the minimum of 16 below takes over.
        RECT client = {0, 0, 0, 0};
        if (engine) GetClientRect(engine->GetWindowHandle(), &client);
        if (w > client.right) w = client.right / 2;
        if (h > client.bottom) h = client.bottom / 2;
    }
    if (w < 16) w = 16;
    if (h < 16) h = 16;

    IDirect3DTexture8* made = nullptr;
    // The target uses the display format, a single level and the default pool, which render
    // targets require. D3DX may adjust the size to what the device supports, so later code reads
    // the real size from the texture description.
    const HRESULT hr =
        D3DXCreateTexture(device, (UINT)w, (UINT)h, 1, D3DUSAGE_RENDERTARGET, mode.Format, D3DPOOL_DEFAULT, &made);
    if (SUCCEEDED(hr) && made) {
        texture_ = made;
        // Without a level surface the texture still counts as loaded, but CallChannel returns
        // early because pRenderSurf_ is null.
        if (FAILED(texture_->GetSurfaceLevel(0, &pRenderSurf_))) {
            pRenderSurf_ = nullptr;
            if (engine) engine->showErrorMessage("Kox_DX8_Texture::GetSurfaceLevel(0, pRenderSurf_)");
        }
        delete thumbnail_;
        thumbnail_ = nullptr;
        return true;
    }
    if (engine) {
        switch (hr) {
        case D3DERR_NOTAVAILABLE: engine->showErrorMessage("Device does not support method"); break;
        case D3DERR_INVALIDCALL: engine->showErrorMessage("D3DERR_INVALIDCALL"); break;
        case D3DERR_OUTOFVIDEOMEMORY: engine->showErrorMessage("D3DERR_OUTOFVIDEOMEMORY"); break;
        case D3DXERR_INVALIDDATA: engine->showErrorMessage("D3DXERR_INVALIDDATA"); break;
        case E_OUTOFMEMORY: engine->showErrorMessage("E_OUTOFMEMORY"); break;
        default: break;
        }
        engine->showErrorMessage("Kox_DX8_Texture::LoadTextureFromMemory Error loading texture2!");
    }
    return false;
}

bool Kox_DX8_RenderTexture::LoadTextureFromFile(char*) { return LoadTextureFromMemory(nullptr, 0); }

void Kox_DX8_RenderTexture::RestoreTexture() {
    if (!LoadTextureFromMemory(nullptr, 0)) return;
    // Bytes the saved picture must hold: pitch times rows, for example 1024 * 256 = 262144. A
    // pitch of zero or less gives 0 and skips the upload, as does a saved block shorter than this,
    // since D3DX would read past its end.
    const size_t needed = (size_t)(savedPitch_ > 0 ? savedPitch_ : 0) * (size_t)savedRect_.bottom;
    if (hasSavedImage_ && savedImage_ && pRenderSurf_ && needed > 0 && needed <= savedImageSize_)
        D3DXLoadSurfaceFromMemory(pRenderSurf_, nullptr, nullptr, savedImage_, savedFormat_, (UINT)savedPitch_,
                                  nullptr, &savedRect_, D3DX_DEFAULT, 0);
}

void Kox_DX8_RenderTexture::SetTexture(int stage) {
    if (!directGraphics_) return;
    // The texture is rebuilt on first use after a loss; if that fails, the stage keeps whatever
    // was bound.
    if (!texture_) {
        RestoreTexture();
        if (!texture_) return;
    }
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return;
    if (FAILED(device->SetTexture((DWORD)stage, texture_)) && engine)
        engine->showErrorMessage("Kox_DX8_Texture::SetTexture(lvl, texture_)");
}

// ---------------------------------------------------------------- drawing the children

void Kox_DX8_RenderTexture::CallChannel() {
    // Nothing on the device has been touched yet at these early returns, so they need no
    // restoring.
    if (!CheckRenderCount()) return;
    if (!directGraphics_) return;
    D3DVIEWPORT8 viewport = directGraphics_->GetViewPort();
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return;
    if (!texture_) {
        RestoreTexture();
        if (!texture_) {
            RestoreTexture();
            viewport = directGraphics_->GetViewPort();
        }
    }
    if (!pRenderSurf_) return;

    D3DMATRIX view, projection;
    // From here on the outer frame's state is collected, since a camera among the children
    // overwrites it.
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    const ProjectionInfo projectionInfo = directGraphics_->GetProjectionInformation();
    DWORD fog[std::size(kFogStates)];
    for (size_t i = 0; i < std::size(kFogStates); ++i) fog[i] = directGraphics_->GetCachedRenderState(kFogStates[i]);

    // GetRenderTarget and GetDepthStencilSurface add a reference to what they return. Holding them
    // in members lets InvalidateDeviceObjects release them if a child triggers a reset.
    if (FAILED(device->GetRenderTarget(&pOldRenderSurf_))) {
        pOldRenderSurf_ = nullptr;
        if (engine) engine->showErrorMessage("Kox_DX8_Texture::GetRenderTarget");
    }
    if (FAILED(device->GetDepthStencilSurface(&pDepthSurf_))) {
        pDepthSurf_ = nullptr;
        if (engine) engine->showErrorMessage("Kox_DX8_Texture::GetDepthStencilSurface");
    }
    // The children share the outer frame's depth surface; no depth buffer is created for the
    // texture.
    if (FAILED(device->SetRenderTarget(pRenderSurf_, pDepthSurf_)) && engine)
        engine->showErrorMessage("Kox_DX8_Texture::SetRenderTarget ( pRenderSurf_ , pDepthSurf_ )");

    for (int i = 0; i < GetChildCount(); ++i)
        if (Zor_Channel* child = GetChild(i)) child->CallChannel();

    // A child that met a lost device had it reset, or made anew: the target went back then (see
    // InvalidateDeviceObjects), and the old device is not to be touched again.
    IDirect3DDevice8* now = directGraphics_->GetDirect3dDevice();
    // After an invalidation pOldRenderSurf_ is already null, so the target is not set twice.
    if (pOldRenderSurf_ && now == device) device->SetRenderTarget(pOldRenderSurf_, pDepthSurf_);
    ReleaseCom(pOldRenderSurf_);
    ReleaseCom(pDepthSurf_);
    if (!now) return;

    now->SetTransform(D3DTS_VIEW, &view);
    now->SetTransform(D3DTS_PROJECTION, &projection);
    directGraphics_->SetViewPort(viewport);
    // The outer camera's zoom, frustum and fog, which culling and drawing after here rely on.
    directGraphics_->SetProjectionMatrix(projectionInfo.near, projectionInfo.far, projectionInfo.factor,
                                         projectionInfo.zoom);
    // The exact matrix read at the start goes in again after SetProjectionMatrix, so the device
    // ends with it whatever that call set. The frustum planes are computed only once view and
    // projection are back.
    now->SetTransform(D3DTS_PROJECTION, &projection);
    directGraphics_->CalcFrustumPlanes();
    // Fog goes back through the same object its cached values were read from, so that cache and
    // the device stay in step.
    for (size_t i = 0; i < std::size(kFogStates); ++i) directGraphics_->SetRenderState(kFogStates[i], fog[i]);
}

// ---------------------------------------------------------------- reading the picture

HRESULT Kox_DX8_RenderTexture::LockTexture(int, D3DLOCKED_RECT& rect) {
    // A default-pool render target cannot be locked, so the pixels are copied to an image surface
    // and that is locked for reading. Writes to it would not reach the texture. The level argument
    // is ignored, and a successful call must be paired with UnlockTexture.
    ReleaseCom(pImageCopy_);
    const D3DSURFACE_DESC d = GetTextureDescription(0);
    IDirect3DDevice8* device = directGraphics_ ? directGraphics_->GetDirect3dDevice() : nullptr;
    if (!device || !pRenderSurf_ || FAILED(device->CreateImageSurface(d.Width, d.Height, d.Format, &pImageCopy_))) {
        pImageCopy_ = nullptr;
        if (engine) engine->showErrorMessage("CreateImageSurface failed");
        return D3DERR_INVALIDCALL;
    }
    const RECT whole = {0, 0, (LONG)d.Width, (LONG)d.Height};
    if (FAILED(device->CopyRects(pRenderSurf_, &whole, 1, pImageCopy_, nullptr))) {
        if (engine) engine->showErrorMessage("Couldn'y copy backbuffer");
        return D3DERR_INVALIDCALL;
    }
    return pImageCopy_->LockRect(&rect, nullptr, D3DLOCK_READONLY);
}

void Kox_DX8_RenderTexture::UnlockTexture(int) {
    // Only the lock ends here. The copy stays for GetImageCopy until the next LockTexture, an
    // invalidation or the destructor.
    if (pImageCopy_) pImageCopy_->UnlockRect();
}

// No reference is added: the pointer is borrowed, is null before the first LockTexture, and dies
// with the copy.
IDirect3DSurface8* Kox_DX8_RenderTexture::GetImageCopy() { return pImageCopy_; }

HRESULT Kox_DX8_RenderTexture::CopyRenderImage(RECT* rect, IDirect3DSurface8* destination) {
    IDirect3DDevice8* device = directGraphics_ ? directGraphics_->GetDirect3dDevice() : nullptr;
    // CopyRects converts no formats, so the destination must have the target's format. With no
    // destination points given, the rectangle lands at its source position.
    if (!device || !pRenderSurf_ || !destination || FAILED(device->CopyRects(pRenderSurf_, rect, 1, destination, nullptr))) {
        if (engine) engine->showErrorMessage("Couldn'y copy backbuffer");
    }
    return 0;
}

void Kox_DX8_RenderTexture::CheckAplhaRefresh() {}
bool Kox_DX8_RenderTexture::GetIfPublicTexture() { return false; }

// ---------------------------------------------------------------- device loss

void Kox_DX8_RenderTexture::InvalidateDeviceObjects() {
    // Told while the children draw: the window's target goes back first and the surfaces kept
    // for it are let go, or they would hold the device and its reset would be refused.
    if (pOldRenderSurf_) {
        IDirect3DDevice8* device = nullptr;
        // GetDevice asks the surface for the device it belongs to and adds a reference, hence the
        // Release.
        if (SUCCEEDED(pOldRenderSurf_->GetDevice(&device)) && device) {
            device->SetRenderTarget(pOldRenderSurf_, pDepthSurf_);
            device->Release();
        }
    }
    ReleaseCom(pOldRenderSurf_);
    ReleaseCom(pDepthSurf_);
    // With no texture there is nothing new to save, and an earlier saved picture stays available
    // to RestoreTexture.
    if (!texture_) return;
    const D3DSURFACE_DESC d = GetTextureDescription(0);
    D3DLOCKED_RECT rect = {};
    if (d.Size > 0 && LockTexture(0, rect) == 0) {
        // Never more than the locked copy holds.
        const size_t held = rect.Pitch > 0 ? (size_t)rect.Pitch * d.Height : 0;
        const size_t n = held < d.Size ? held : d.Size;
        // A failed allocation yields null instead of throwing, so the releases below still run and
        // the previous saved picture remains intact.
        unsigned char* copy = n ? new (std::nothrow) unsigned char[n] : nullptr;
        if (copy) {
            std::memcpy(copy, rect.pBits, n);
            delete[] savedImage_;
            savedImage_ = copy;
            savedImageSize_ = (uint32_t)n;
            savedFormat_ = d.Format;
            savedPitch_ = rect.Pitch;
            savedRect_ = {0, 0, (LONG)d.Width, (LONG)d.Height};
            hasSavedImage_ = true;
        }
        UnlockTexture(0);
    }
    // Reset fails while default-pool objects exist, so the target's surface and texture must go
    // even when saving the pixels did not work.
    ReleaseCom(pRenderSurf_);
    ReleaseCom(pImageCopy_);
    ReleaseCom(texture_);
    delete thumbnail_;
    thumbnail_ = nullptr;
    ReleaseCom(bumpTexture_);
}

KOX_PLUGIN(Kox_DX8_RenderTexture, "DX8 RenderTexture", KOX_DX8_RENDERTEXTURE_GUID, KOX_DX8_TEXTURE_GUID, 3);
