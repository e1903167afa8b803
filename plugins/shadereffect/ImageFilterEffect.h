// Effects 7, 8 and 9: blur (mode 0), sharpen (mode 1) and edge detection (mode 2) of the
// surface's first texture in three full-target passes, after which the surface's object data
// draws itself with the filtered image on stage 0. Shader Info (blur only): Value 0, the
// blurriness 0..4 (4).
#pragma once

#include <shadereffect/ShaderEffect.h>

#include "FilterPasses.h"

class ImageFilterEffect : public ShaderEffect {
public:
    enum Mode : int32_t { Blur = 0, Sharpen = 1, EdgeDetect = 2 };
    static constexpr int targetCount = 3;

    explicit ImageFilterEffect(int mode);
    ~ImageFilterEffect() override;                                                 // 0

    bool Init() override;                                                          // 2
    void Invalidate() override;                                                    // 3
    void Render() override;                                                        // 9
    const DWORD* GetDecl() override;                                               // 12
    bool UsesPS() override;                                                        // 13
    bool UsesComponent(int component) override;                                    // 19
    const char* Description() override;                                            // 28

    // c8..c27: the five offset sets of each of the four stages for a source of that size.
    virtual void SetTexelOffsets(int width, int height);                           // 33
    // Puts back the device state captured before the passes.
    virtual HRESULT RestoreStates();                                               // 34
    // The three targets at the source's size and the quad; E_FAIL without a usable source.
    virtual HRESULT CreateTargets();                                               // 35

protected:
    void ReleaseTargets();
    bool TargetsReady() const;

    IDirect3DTexture8* targets_[targetCount];
    IDirect3DSurface8* targetSurfaces_[targetCount];
    IDirect3DVertexBuffer8* quad_;
    DWORD stateBlock_;
    int32_t mode_;
    filter_passes::TargetSource targetSource_;
};
