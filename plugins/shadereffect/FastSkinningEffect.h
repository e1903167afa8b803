// Effect 14: rigid skinning of a skinned mesh; every vertex follows the one bone with the largest
// weight. It draws skinned meshes only. Shader Info: Value Vector 0 light direction (1, 0, -1).
#pragma once

#include <shadereffect/ShaderEffect.h>

class FastSkinningEffect : public ShaderEffect {
public:
    FastSkinningEffect();
    ~FastSkinningEffect() override;

    bool Init() override;
    void Render() override;
    const DWORD* GetDecl() override;
    bool UsesComponent(int component) override;
    const DWORD* GetSkinDecl() override;
    bool SupportsSkinning() override;
    const char* Description() override;
    // The bone register of the strongest influence; a tie goes to the earlier influence.
    int WriteSkinData(const float* eight, float* out) override;
    int SkinDataSize() override;
};
