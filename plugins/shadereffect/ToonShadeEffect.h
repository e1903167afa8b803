// Effect 4: cartoon shading. N . L picks the colour of a shading ramp (stage 0) and N . E the
// texel of an edge image (stage 1), both through the surface's own texture stages; the texture
// factor carries the surface colour. Takes plain object data or a skinned mesh.
// Shader Info: Value Vector 0 light direction (1, 0, -1), Value Vector 1 surface colour, 0..1
// per component (0x00969696).
#pragma once

#include <shadereffect/ShaderEffect.h>

class ToonShadeEffect : public ShaderEffect {
public:
    ToonShadeEffect();
    ~ToonShadeEffect() override;

    bool Init() override;
    void Render() override;
    const DWORD* GetDecl() override;
    bool UsesComponent(int component) override;
    const DWORD* GetSkinDecl() override;
    bool SupportsSkinning() override;
    const char* Description() override;
};
