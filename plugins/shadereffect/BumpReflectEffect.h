// Effect 0: bump-mapped reflection of a cube map. Texture 0 is the bump map, texture 1 the
// environment (a cube texture, bound to stage 3); Shader Info: Value 0 the bump scale (0.25).
// The pixel program's output alpha is pixel constant c7, which this effect leaves as it is.
#pragma once

#include <shadereffect/ShaderEffect.h>

class BumpReflectEffect : public ShaderEffect {
public:
    BumpReflectEffect();
    ~BumpReflectEffect() override;

    bool Init() override;
    void Render() override;
    const DWORD* GetDecl() override;
    bool UsesPS() override;
    bool UsesComponent(int component) override;
    const char* Description() override;
};
