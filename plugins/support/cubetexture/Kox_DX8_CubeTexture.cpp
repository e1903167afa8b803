/*
 * Turns one picture holding six square faces side by side into a Direct3D 8 cube texture and binds
 * it to a texture stage. LoadTextureFromMemory checks the picture and the device, decodes the
 * whole strip into a 32-bit system surface, and has CopyFace move each face into the cube.
 * SetTexture and GetTextureDescription call RestoreTexture first when no cube exists. The cube
 * pointer is null until a load has fully succeeded, and becomes null again on Release, on device
 * invalidation and at the start of the next load.
 */
#include <rendering/Kox_DX8_CubeTexture.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <EngineInterface.h>

#include <d3dx8tex.h>

#include <cstring>

namespace {

constexpr int kFaces = 6;

// The switch only adds a specific line: the general message at the end follows for every code,
// including those without a case, such as D3DXERR_INVALIDDATA.
void ReportFailure(EngineInterface* engine, HRESULT hr) {
    if (!engine) return;
    switch (hr) {
    case D3DERR_NOTAVAILABLE: engine->showErrorMessage("Device does not support method"); break;
    case D3DERR_INVALIDCALL: engine->showErrorMessage("D3DERR_INVALIDCALL"); break;
    case D3DERR_OUTOFVIDEOMEMORY: engine->showErrorMessage("D3DERR_OUTOFVIDEOMEMORY"); break;
    case E_OUTOFMEMORY: engine->showErrorMessage("E_OUTOFMEMORY"); break;
    default: break;
    }
    engine->showErrorMessage("Kox_DX8_CubeTexture::LoadTextureFromMemory Error loading cube texture!");
}

// Copies face `face` of the strip in `image` (edge x 6 edge pixels, 32 bits each) into level 0.
HRESULT CopyFace(IDirect3DCubeTexture8* cube, int face, const D3DLOCKED_RECT& image, UINT edge) {
    D3DLOCKED_RECT target = {};
    // The face index is cast straight to the Direct3D enum, so the strip reads +X, -X, +Y, -Y, +Z,
    // -Z from left to right.
    HRESULT hr = cube->LockRect((D3DCUBEMAP_FACES)face, 0, &target, nullptr, 0);
    if (FAILED(hr)) return hr;
    // Faces lie side by side, so a face starts partway into the first row: with edge 128, face 2
    // begins 2 * 128 * 4 = 1024 bytes in.
    const unsigned char* from = static_cast<const unsigned char*>(image.pBits) + (size_t)face * edge * 4;
    unsigned char* to = static_cast<unsigned char*>(target.pBits);
    // Copied row by row because the two surfaces may have different pitches, and the strip's pitch
    // spans all six faces.
    for (UINT y = 0; y < edge; ++y)
        std::memcpy(to + (ptrdiff_t)y * target.Pitch, from + (ptrdiff_t)y * image.Pitch, (size_t)edge * 4);
    return cube->UnlockRect((D3DCUBEMAP_FACES)face, 0);
}

}  // namespace

Kox_DX8_CubeTexture::Kox_DX8_CubeTexture() : cubeTexture_(nullptr) {
    SetChannelName("DX8 CubeTexture");
    // The texture's alpha, bump-scale and buffer links mean nothing for a cube.
    SetChildCreationCount(0);
}

Kox_DX8_CubeTexture::~Kox_DX8_CubeTexture() {
    if (cubeTexture_) {
        // Release returns the references still left; anything but 0 means another holder keeps the
        // cube alive.
        if (cubeTexture_->Release() != 0 && EngineInterface::IsLive(engine))
            engine->showErrorMessage("Warning texture is not released memory bug: ", GetChannelName());
        cubeTexture_ = nullptr;
    }
}

void Kox_DX8_CubeTexture::Release() {
    Kox_DX8_Texture::Release();
    if (cubeTexture_) cubeTexture_->Release();
    cubeTexture_ = nullptr;
}

void Kox_DX8_CubeTexture::InvalidateDeviceObjects() {
    Kox_DX8_Texture::InvalidateDeviceObjects();
    // Without a cube this stops here, so a mark set by a refused picture is not cleared below.
    if (!cubeTexture_) return;
    cubeTexture_->Release();
    cubeTexture_ = nullptr;
    invalidData_ = false;
}

bool Kox_DX8_CubeTexture::LoadTextureFromMemory(char* data, int size) {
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
    // The old cube goes before anything is tried, so a load that fails after this point leaves the
    // channel without a texture.
    Release();
    // A lost device says nothing about the picture, so invalidData_ is not set here.
    if (device->TestCooperativeLevel() != D3D_OK) return false;

    // A picture that cannot be a cube is refused once; the bytes stay for saving.
    D3DXIMAGE_INFO info = {};
    HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, (UINT)size, &info);
    if (FAILED(hr)) {
        invalidData_ = true;
        if (engine) {
            engine->showUserErrorMessage("The loaded texture is of an invalid data format :", GetChannelName());
            ReportFailure(engine, hr);
        }
        return false;
    }
    const UINT edge = info.Height;
    // Dividing avoids the overflow that edge * 6 could have. 768 x 128 passes (768 / 6 = 128,
    // remainder 0); 770 x 128 also divides to 128 but is refused for its remainder of 2.
    if (edge == 0 || info.Width / kFaces != edge || info.Width % kFaces != 0) {
        invalidData_ = true;
        if (engine) {
            engine->showUserErrorMessage(
                "A cube texture needs six square faces side by side, six times as wide as high :", GetChannelName());
            ReportFailure(engine, D3DXERR_INVALIDDATA);
        }
        return false;
    }
    D3DCAPS8 caps = {};
    device->GetDeviceCaps(&caps);
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP)) {
        // Said once: the device will not learn cube maps by being asked again.
        invalidData_ = true;
        if (engine) engine->showErrorMessage("This 3D device has no cube texture support");
        return false;
    }

    IDirect3DSurface8* image = nullptr;
    // The surface has the picture's own size, so no scaling filter is needed, and its format makes
    // D3DX convert the source to the 4 bytes per pixel CopyFace counts on.
    hr = device->CreateImageSurface(info.Width, edge, D3DFMT_A8R8G8B8, &image);
    if (SUCCEEDED(hr))
        hr = D3DXLoadSurfaceFromFileInMemory(image, nullptr, nullptr, data, (UINT)size, nullptr, D3DX_FILTER_NONE, 0,
                                             nullptr);
    IDirect3DCubeTexture8* cube = nullptr;
    if (SUCCEEDED(hr)) {
        hr = device->CreateCubeTexture(edge, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube);
        // The fallback format lacks alpha but is also 32 bits wide, so the same copy works for
        // both.
        if (FAILED(hr)) hr = device->CreateCubeTexture(edge, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube);
    }
    if (SUCCEEDED(hr)) {
        D3DLOCKED_RECT pixels = {};
        hr = image->LockRect(&pixels, nullptr, D3DLOCK_READONLY);
        if (SUCCEEDED(hr)) {
            // The loop ends at the first face that fails; the strip is unlocked either way.
            for (int face = 0; SUCCEEDED(hr) && face < kFaces; ++face) hr = CopyFace(cube, face, pixels, edge);
            image->UnlockRect();
        }
    }
    // The strip is only a staging copy and is released on success and failure alike.
    if (image) image->Release();
    if (FAILED(hr)) {
        if (cube) cube->Release();
        ReportFailure(engine, hr);
        return false;
    }
    // Stored only once all six faces are filled, so other methods never see a half-built cube.
    cubeTexture_ = cube;
    invalidData_ = false;
    SetTimeStamp();
    return true;
}

void Kox_DX8_CubeTexture::SetTexture(int stage) {
    if (!directGraphics_) return;
    if (!cubeTexture_) RestoreTexture();
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    // If restoring gave no cube, the stage keeps whatever was bound to it before.
    if (!cubeTexture_ || !device) return;
    device->SetTexture((DWORD)stage, cubeTexture_);
}

// Width and height of 0xFFFFFFFF mark a failed query. Level 0 is the only one that succeeds, since
// the cube is created with a single level.
D3DSURFACE_DESC Kox_DX8_CubeTexture::GetTextureDescription(int level) {
    if (!cubeTexture_) RestoreTexture();
    D3DSURFACE_DESC d;
    std::memset(&d, 0, sizeof d);
    if (cubeTexture_ && level >= 0 && SUCCEEDED(cubeTexture_->GetLevelDesc((UINT)level, &d))) return d;
    // Cleared again because the failed call may have written part of the structure.
    std::memset(&d, 0, sizeof d);
    d.Width = 0xFFFFFFFFu;
    d.Height = 0xFFFFFFFFu;
    return d;
}

bool Kox_DX8_CubeTexture::GetIfValidTexture() { return cubeTexture_ != nullptr; }

// No reference is added for the caller: the pointer holds only until the next load, Release or
// device invalidation, and unlike SetTexture this does not try to restore a missing cube.
IDirect3DCubeTexture8* Kox_DX8_CubeTexture::GetCubeTexture() { return cubeTexture_; }

KOX_PLUGIN(Kox_DX8_CubeTexture, "DX8 CubeTexture", KOX_DX8_CUBETEXTURE_GUID, KOX_DX8_TEXTURE_GUID);
