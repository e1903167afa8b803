// Effect 6: per-pixel bump mapping with a normal map and a two-dimensional light map. The vertex
// program puts the light direction and the half-angle vector into each vertex's tangent space;
// the pixel program looks the light map up at (N . L, N . H) with N from the normal map: its
// colour lights the base colour, its alpha squared adds the highlight. Takes plain object data
// or a skinned mesh; builds its own tangents for its 68- and 100-byte vertices.
// Textures: link 0 colour (stage 0), link 1 normal map (stage 1), link 2 light map (stage 3).
// Shader Info: Value 0 bump scale (0.25), Value Vector 0 light direction (0, 0, -1).
#pragma once

#include <shadereffect/ShaderEffect.h>

class Dot3BumpEffect : public ShaderEffect {
public:
    Dot3BumpEffect();
    ~Dot3BumpEffect() override;

    bool Init() override;
    void Render() override;
    const DWORD* GetDecl() override;
    bool UsesPS() override;
    HRESULT TangentBasis(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices) override;
    bool UsesComponent(int component) override;
    const DWORD* GetSkinDecl() override;
    bool SupportsSkinning() override;
    const char* Description() override;

    virtual HRESULT BuildTangentsPlain(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices);    // 33
    virtual HRESULT BuildTangentsSkinned(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices);  // 34
};
