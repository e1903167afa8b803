// Effect 5: an interactive water surface. The mesh is drawn with a bumped reflection of a cube
// map, the bump being the normal map of the water height-field simulation, whose waves come
// from its own motion, from the first texture (where the water may move) and from particles
// falling into it.
//
// Children: 0 the water mesh, 1 the material (its opacity becomes the pixel alpha), textures 0
// (starting height and mask), 1 (the shape of a drop) and 2 (the reflected environment, a cube
// texture bound to stage 3); Shader Info: Value 0 the bump scale (0.25) and the simulation's
// values, then particle objects.
#pragma once

#include <shadereffect/ShaderEffect.h>

class WaterSimulation;

class WaterEffect : public ShaderEffect {
public:
    WaterEffect();
    ~WaterEffect() override;                                        // 0

    bool Init() override;                                           // 2
    void Invalidate() override;                                     // 3
    void SetSurface(Kox_DX8_PixelShaderSurface* surface) override;  // 6
    void SetDevice(Kox_DX8_DirectGraphicsChannel* device) override; // 7
    void Render() override;                                         // 9
    const DWORD* GetDecl() override;                                // 12
    bool UsesPS() override;                                         // 13
    bool UsesComponent(int component) override;                     // 19
    const char* Description() override;                             // 28

    virtual void SetRenderStates();                                 // 33

    WaterSimulation* GetSimulation() const { return simulation_; }

protected:
    WaterSimulation* simulation_;
    bool initialised_;
};
