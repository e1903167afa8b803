// What the image filter and radial blur effects share: the full-target quad, its transform,
// the stage setup of their passes, the source texture and the render targets they draw into.
#pragma once

#include <d3d8.h>
#include <d3dx8math.h>

#include "ReleaseInterface.h"

class Kox_DX8_PixelShaderSurface;
class Kox_DX8_Texture;

namespace filter_passes {

// Four vertices of 20 bytes (x, y, z, u, v), drawn as a fan of two triangles.
constexpr UINT kQuadBytes = 80;
constexpr UINT kQuadStride = 20;
constexpr DWORD kQuadUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

// The quad's transform for c0..c3 (transposed), mapping its corners onto the whole target.
D3DXMATRIX QuadTransform();

// The surface's first texture child of exactly the texture type, or NULL.
Kox_DX8_Texture* SourceTexture(Kox_DX8_PixelShaderSurface* surface);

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
