// Effect 2: the mesh drawn as a stack of alpha-blended shells pushed out along its normals, so
// that a texture with alpha looks like fur or grass. Takes plain object data or a skinned mesh.
// Shader Info: Value 0 shell count (8), Value 1 spacing (0.005), Value 2 base layer when >= 1
// (1), Value Vector 0 light direction (0, 0, -1), Value Vector 1 hair direction (0, 0, 0).
#pragma once

#include <shadereffect/ShaderEffect.h>

class FurEffect : public ShaderEffect {
public:
    FurEffect();
    ~FurEffect() override;

    bool Init() override;
    void Render() override;
    const DWORD* GetDecl() override;
    bool UsesComponent(int component) override;
    const DWORD* GetSkinDecl() override;
    bool SupportsSkinning() override;
    const char* Description() override;
};
