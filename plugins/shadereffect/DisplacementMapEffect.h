// Effect 11: environment mapping. A per-vertex Fresnel-like term in the diffuse colour and the
// reflection vector as the coordinates of a cube texture on stage 1. VertexFloat samples a height
// from the surface's third texture, which this effect's own layout does not use.
#pragma once

#include <shadereffect/ShaderEffect.h>

class DisplacementMapEffect : public ShaderEffect {
public:
    DisplacementMapEffect();
    ~DisplacementMapEffect() override;

    bool Init() override;
    void Render() override;
    const DWORD* GetDecl() override;
    bool UsesComponent(int component) override;
    // The blue byte / 256 of the third texture's texel at the vertex's set-1 coordinates, wrapped
    // into 0..1; 0 for every missing piece.
    float VertexFloat(int vertex) override;
    const char* Description() override;
};
