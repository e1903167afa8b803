// What the image filter and radial blur effects share: the full-target quad, its transform,
// the stage setup of their passes, the source texture and the render targets they draw into.
#pragma once

#include <d3d8.h>
#include <d3dx8math.h>

#include "ReleaseInterface.h"

class Kox_DX8_DirectGraphicsChannel;
class Kox_DX8_PixelShaderSurface;
class Kox_DX8_Texture;
class Zor_Channel;

namespace filter_passes {

// Four vertices of 20 bytes (x, y, z, u, v), drawn as a fan of two triangles.
constexpr UINT kQuadBytes = 80;
constexpr UINT kQuadStride = 20;
constexpr DWORD kQuadUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

// The quad's vertex declaration: v0 position, v1 texture coordinates, the layout the effects'
// component choice (position, u and v) gives the surface's mesh too.
extern const DWORD kQuadDeclaration[];
bool UsesQuadComponent(int component);

// The quad's transform for c0..c3 (transposed), mapping its corners onto the whole target.
D3DXMATRIX QuadTransform();

// The source the passes filter: the surface's first texture child of exactly the texture type,
// its Direct3D texture (NULL when it holds none) and that texture's level-0 size.
struct Source {
    Kox_DX8_Texture* channel = nullptr;
    IDirect3DTexture8* texture = nullptr;
    D3DSURFACE_DESC desc = {};
};
Source FindSource(Kox_DX8_PixelShaderSurface* surface);

// What the render targets were last made for, so a new or resized source makes them again and
// one whose targets cannot be made is not tried again every frame.
class TargetSource {
public:
    bool Differs(const Source& source) const {
        return source.texture && (source.texture != texture_ || source.desc.Width != width_ ||
                                  source.desc.Height != height_);
    }
    void Note(const Source& source) {
        texture_ = source.texture;  // compared only, never used
        width_ = source.desc.Width;
        height_ = source.desc.Height;
    }
    void Forget() { Note(Source()); }

private:
    IDirect3DTexture8* texture_ = nullptr;
    UINT width_ = 0, height_ = 0;
};

// The whole device state, captured before the passes into a block made on first use.
void CaptureState(IDirect3DDevice8* device, DWORD* block);
void DeleteState(IDirect3DDevice8* device, DWORD* block);
// Puts the captured state back; the device's result (D3D_OK without a block or device).
HRESULT ApplyState(IDirect3DDevice8* device, DWORD block);

// After the passes: the surface's object data (child 0) draws itself through the fixed-function
// path with `shown` on stage 0 and the viewport as it was. False without object data.
bool DrawObject(IDirect3DDevice8* device, Kox_DX8_DirectGraphicsChannel* deviceChannel,
                Zor_Channel* child, IDirect3DTexture8* shown, const D3DVIEWPORT8& viewport);

// Stages 0..3 sample linearly and clamped with every colour and alpha operation off, then
// stage 0 selects its texture: the pixel program does the rest.
void SetPassStageStates(IDirect3DDevice8* device);

// The device's render target and depth surface while passes draw elsewhere. Restore puts them
// back and drops the references GetRenderTarget and GetDepthStencilSurface took.
class SavedTargets {
public:
    SavedTargets() = default;
    ~SavedTargets() { Release(); }
    SavedTargets(const SavedTargets&) = delete;
    SavedTargets& operator=(const SavedTargets&) = delete;

    void Take(IDirect3DDevice8* device);
    HRESULT Restore(IDirect3DDevice8* device);

private:
    void Release();
    IDirect3DSurface8* colour_ = nullptr;
    IDirect3DSurface8* depth_ = nullptr;
};

// A render-target texture of the given size with its level-0 surface. On failure both stay
// NULL and *failure names what failed, for the effect to report.
HRESULT CreateTarget(IDirect3DDevice8* device, UINT width, UINT height, IDirect3DTexture8** texture,
                     IDirect3DSurface8** surface, const char** failure);

// The quad buffer, written; on failure NULL, with *failure set as for CreateTarget.
HRESULT CreateQuad(IDirect3DDevice8* device, IDirect3DVertexBuffer8** quad, const char** failure);

}  // namespace filter_passes
