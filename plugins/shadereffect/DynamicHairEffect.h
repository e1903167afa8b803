// Effect 10: the membrane's view-dependent gradient with a fixed light, switching its surface to
// alpha-blended, textured drawing when it is initialised (the settings stay on the surface).
#pragma once

#include <shadereffect/ShaderEffect.h>

class DynamicHairEffect : public ShaderEffect {
public:
    DynamicHairEffect();
    ~DynamicHairEffect() override;

    bool Init() override;
    void Render() override;
    const DWORD* GetDecl() override;
    bool UsesComponent(int component) override;
    const char* Description() override;
};
