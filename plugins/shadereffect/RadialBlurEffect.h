// Effect 12: the surface's first texture zoomed about a centre and added up over many passes,
// each weaker than the last, then drawn on the surface's object data. Shader Info: Value 0 the
// number of passes (64), Value 1 the alpha intensity (0.125), Value 2 the zoom step per pass
// (0.0075); Value Vector 0 the centre in texture coordinates (0.5, 0.5), Value Vector 1 the
// colour (1, 1, 1).
#pragma once

#include <shadereffect/ShaderEffect.h>

#include "FilterPasses.h"

class RadialBlurEffect : public ShaderEffect {
public:
    static constexpr float maxPasses = 256.0f;

    RadialBlurEffect();
    ~RadialBlurEffect() override;                                                  // 0

    bool Init() override;                                                          // 2
    void Invalidate() override;                                                    // 3
    void Render() override;                                                        // 9
    const DWORD* GetDecl() override;                                               // 12
    bool UsesPS() override;                                                        // 13
    bool UsesComponent(int component) override;                                    // 19
    const char* Description() override;                                            // 28

    virtual HRESULT RestoreStates();                                               // 33
    virtual HRESULT CreateTargets();                                               // 34

    // The pass count as used: a value from a file limited to 0..256, NaN as 0.
    static float ClampPasses(float passes);

protected:
    void ReleaseTargets();

    IDirect3DTexture8* target_;
    IDirect3DSurface8* targetSurface_;
    IDirect3DVertexBuffer8* quad_;
    DWORD stateBlock_;
    filter_passes::TargetSource targetSource_;
};
