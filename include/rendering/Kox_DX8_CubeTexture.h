// The cube texture channel ("DX8 CubeTexture"): a texture channel whose one stored image holds
// the six square faces of a cube map side by side, in the order +X, -X, +Y, -Y, +Z, -Z (so the
// image is six times as wide as it is high). It builds a one-level cube texture from the image
// lazily, on first use and again after every device loss, and binds it with SetTexture(stage).
// It stands in for a texture at link positions, so effects that reflect an environment take it
// wherever they take a texture. It keeps the texture channel's chunks and has no link positions;
// the desired size, mip levels, alpha and normal-map settings of the texture do not apply.
#pragma once

#include <rendering/Kox_DX8_Texture.h>

// 7C0A1E01-5A00-4C00-8000-0000000002F4
inline constexpr GUID KOX_DX8_CUBETEXTURE_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xF4}};

class KOX_PLUGIN_API Kox_DX8_CubeTexture : public Kox_DX8_Texture {
public:
    Kox_DX8_CubeTexture();
    ~Kox_DX8_CubeTexture() override;                                             // 0

    void InvalidateDeviceObjects() override;                                     // 12
    void Release() override;                                                     // 14
    void SetTexture(int stage) override;                                         // 15
    // Builds the cube from image file bytes it does not keep.
    bool LoadTextureFromMemory(char* data, int size) override;                   // 17
    // A face's description at that level (builds a missing cube first).
    D3DSURFACE_DESC GetTextureDescription(int level) override;                   // 21
    bool GetIfValidTexture() override;                                           // 24

    // As it is: NULL until built and after a device loss.
    virtual IDirect3DCubeTexture8* GetCubeTexture();                             // 53

protected:
    IDirect3DCubeTexture8* cubeTexture_;
};

KOX_CHANNEL_TYPE(Kox_DX8_CubeTexture, KOX_DX8_CUBETEXTURE_GUID);
