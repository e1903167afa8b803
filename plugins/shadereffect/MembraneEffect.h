// Effect 1: a view-dependent gradient. The facing ratio between the surface normal and the
// direction to the camera becomes the texture coordinate of the gradient texture (texture
// child 0), drawn with the surface's own texture stages (no pixel program).
#pragma once

#include <shadereffect/ShaderEffect.h>

class MembraneEffect : public ShaderEffect {
public:
    MembraneEffect();
    ~MembraneEffect() override;

    bool Init() override;
    void Render() override;
    const DWORD* GetDecl() override;
    bool UsesComponent(int component) override;
    const char* Description() override;
};
