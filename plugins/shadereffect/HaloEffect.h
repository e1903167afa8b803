// Effect 3: the mesh drawn pushed out along its normals in one colour whose alpha is the facing
// ratio. Shader Info: Value 0 the distance (0.5), Value Vector 0 the colour (0.9, 0.9, 0.9).
#pragma once

#include <shadereffect/ShaderEffect.h>

class HaloEffect : public ShaderEffect {
public:
    HaloEffect();
    ~HaloEffect() override;

    bool Init() override;
    void Render() override;
    const DWORD* GetDecl() override;
    bool UsesComponent(int component) override;
    const char* Description() override;
};
