// A texture whose picture is drawn: once per tree count CallChannel makes level 0 of the texture
// the render target, calls every channel linked under "Call childs" and puts the previous target,
// transforms and viewport back. It binds like any texture. Its texture lives in the default pool,
// so the rendered pixels are kept in memory across a device loss and written back on rebuild.
#pragma once

#include <PluginKit.h>
#include <rendering/Kox_DX8_Texture.h>

// 7C0A1E01-5A00-4C00-8000-000000000104
inline constexpr GUID KOX_DX8_RENDERTEXTURE_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04}};

class KOX_PLUGIN_API Kox_DX8_RenderTexture : public Kox_DX8_Texture {
public:
    Kox_DX8_RenderTexture();
    ~Kox_DX8_RenderTexture() override;                                            // 0

    void CallChannel() override;                                                  // 1
    void InvalidateDeviceObjects() override;                                      // 12
    void SetTexture(int stage) override;                                          // 15
    bool LoadTextureFromFile(char* path) override;                                // 16
    // Ignores its arguments: creates the render-target texture.
    bool LoadTextureFromMemory(char* data, int size) override;                    // 17
    // Locks a system-memory copy of the rendered picture (read only); the level is ignored.
    HRESULT LockTexture(int level, D3DLOCKED_RECT& rect) override;                // 22
    void UnlockTexture(int level) override;                                       // 23
    void RestoreTexture() override;                                               // 29
    void CheckAplhaRefresh() override;                                            // 33
    bool GetIfPublicTexture() override;                                           // 34

    // The copy made by the last LockTexture (NULL before).
    virtual IDirect3DSurface8* GetImageCopy();                                    // 53
    virtual HRESULT CopyRenderImage(RECT* rect, IDirect3DSurface8* destination);  // 54

protected:
    IDirect3DSurface8* pOldRenderSurf_;
    IDirect3DSurface8* pDepthSurf_;
    IDirect3DSurface8* pRenderSurf_;
    IDirect3DSurface8* pImageCopy_;
    unsigned char* savedImage_;
    uint32_t savedImageSize_;
    bool hasSavedImage_;
    D3DFORMAT savedFormat_;
    int32_t savedPitch_;
    RECT savedRect_;
};
KOX_CHANNEL_TYPE(Kox_DX8_RenderTexture, KOX_DX8_RENDERTEXTURE_GUID);
