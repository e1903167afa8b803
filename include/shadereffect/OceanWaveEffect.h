// Effect 13: an animated ocean that needs no mesh of its own. A wind-driven wave spectrum is
// turned each draw into a 65 x 65 grid, drawn as a 2 x 2 block of 512-unit tiles around the
// surface's origin; the vertex program adds an earth-curvature drop and a Fresnel term, the
// pixel program reflects a cube texture (the surface's first texture) through a bump texture
// made from the same waves and blends two water colours.
//
// Shader Info: Value 0 time, 1 environment intensity (4), 2 bump repeat per tile (10), 3 wind
// direction (pi/2), 4 wind speed (16), 5 wave height (256), 6 wind influence (2), 7 choppiness
// (0.015), 8 small-wave suppression (0.00005); Value Vector 0 the surface colour, 1 the water
// colour. A change of Values 3 to 8 makes the spectrum again (seed 4357).
//
// Other channels reach the effect through the surface: OceanWaveEffect::FromSurface(surface).
#pragma once

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <shadereffect/ShaderEffect.h>

class OceanSpectrum;

class KOX_PLUGIN_API OceanWaveEffect : public ShaderEffect {
public:
    static constexpr int effectNumber = 13;
    static constexpr unsigned spectrumSeed = 4357;

    OceanWaveEffect();
    ~OceanWaveEffect() override;                                                   // 0

    bool Init() override;                                                          // 2
    void Invalidate() override;                                                    // 3
    void Render() override;                                                        // 9
    const DWORD* GetDecl() override;                                               // 12
    bool UsesComponent(int component) override;                                    // 19
    const char* Description() override;                                            // 28

    // The slope field as signed normals in the bump texture.
    virtual void FillBumpTexture();                                                // 33
    // Reads the parameters, makes the spectrum again when a wave parameter changed (seen by
    // the next draw) and uploads the constants of tile (tileX, tileZ).
    virtual void SetTileConstants(int tileX, int tileZ);                           // 34
    // The ocean's height under a world position: writes outPosition->y (x and z untouched) and
    // the normal there. Nothing is written outside the 2 x 2 tiles.
    virtual void GetHeightAt(D3DXVECTOR3 position, D3DXVECTOR3* outPosition,
                             D3DXVECTOR3* outNormal);                              // 35
    // The vertical line through (x, z), grid units, against one grid triangle.
    virtual bool IntersectCellTriangle(int c0, int r0, int c1, int r1, int c2, int r2, float x,
                                       float y, float z, D3DXVECTOR3* out);        // 36

    // The surface's ocean, or NULL when its current effect is another one.
    static OceanWaveEffect* FromSurface(Kox_DX8_PixelShaderSurface* surface) {
        if (!surface || surface->GetShaderEffect() != effectNumber) return nullptr;
        return static_cast<OceanWaveEffect*>(surface->GetCurrentShaderClass());
    }

protected:
    OceanSpectrum* spectrum_;
    IDirect3DVertexBuffer8* gridVertices_;
    IDirect3DIndexBuffer8* gridIndices_;
    IDirect3DTexture8* bumpTexture_;
    float windDirection_;
    float windSpeed_;
    float waveHeight_;
    float windInfluence_;
    float choppiness_;
    float suppression_;
};
