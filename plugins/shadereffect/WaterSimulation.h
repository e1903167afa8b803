// The water effect's height field, simulated on the device: heights, velocities and forces live
// in six render-target textures as colours (0.5 means zero), and each step draws a full-target
// quad through the simulation's pixel programs. A step ends in a normal map the water effect
// bumps its reflection with. Particles linked under the surface's "Shader Info" that cross the
// water mesh during a step leave drops in the velocity field and bounce off the water.
//
// Texture roles: 0 and 4 heights (ping-pong), 1 and 2 velocities (ping-pong), 3 the first
// partial force and, after a step, the normal map, 5 the total force. All six are the size of
// the surface's first texture, whose colour is the starting height and whose alpha marks where
// the water may not move. Steps are paced by a private time-step channel: one step once its
// counts add up to 20 (any excess is dropped), at most one per draw.
//
// The simulation's programs live in the effect's slots: vertex program 1 (TEXCOORDOFFSET.TXT)
// and pixel programs 1 to 6. Virtual operations are declared in their fixed slot order.
#pragma once

#include <d3d8.h>
#include <d3dx8math.h>

#include <cstdint>
#include <vector>

class EngineInterface;
class Zor_Channel;
class ShaderEffect;
class Kox_DX8_PixelShaderSurface;
class Kox_DX8_DirectGraphicsChannel;
class Kox_DX8_ParticleObject;
class Kox_DX8_Texture;

// One splash: x and y across the texture (0 to 1; x mirrored), the quad drawn at 1 / size of
// the target's half extent.
struct WaterDrop {
    float x;
    float y;
    float size;
};

class WaterSimulation {
public:
    static constexpr int textureCount = 6;
    static constexpr uint32_t stepCount = 20;  // time-step counts per simulation step

    WaterSimulation();
    WaterSimulation(const WaterSimulation&) = delete;
    WaterSimulation& operator=(const WaterSimulation&) = delete;

    virtual ~WaterSimulation();                                     // 0
    virtual void ReleaseAll();                                      // 1
    // Render targets, the quad and the held back-buffer and depth surfaces; Init makes them anew.
    virtual void ReleaseDeviceObjects();                            // 2
    virtual void SetSurface(Kox_DX8_PixelShaderSurface* surface);   // 3
    virtual void SetEffect(ShaderEffect* effect);                   // 4
    virtual void SetDevice(Kox_DX8_DirectGraphicsChannel* device);  // 5
    // Once per draw: runs one step when its counts are due.
    virtual void Tick();                                            // 6
    // 0 on success; non-zero when a program, the quad or the first texture is not there.
    // Restarts the water from the first texture with zero velocity.
    virtual int Init();                                             // 7
    virtual HRESULT CreateTextures();                               // 8
    virtual void SetTexelOffsets(int width, int height);            // 9
    virtual void SetBlurOffsets();                                  // 10
    virtual void SetSimulationStates();                             // 11
    virtual HRESULT DoSingleTimeStep();                             // 12
    virtual void AddDrop(float x, float y, float size);             // 13
    virtual void AddParticleDrops(Kox_DX8_ParticleObject* particles);  // 14
    virtual void DrawDrops();                                       // 15
    virtual void ApplyMask();                                       // 16
    virtual HRESULT CreateNormalMap();                              // 17

    // The texture the effect binds to stage 0 (NULL before Init).
    IDirect3DTexture8* GetNormalMap() const { return Role(normalMapIndex_); }
    // The height field the last step ended with, and any texture by its role (0 to 5).
    IDirect3DTexture8* GetHeightMap() const { return Role(heightIndex_); }
    IDirect3DTexture8* GetRoleTexture(int role) const { return Role(role); }
    // Drops collected for the step under way.
    const std::vector<WaterDrop>& GetDrops() const { return drops_; }
    void SetEngine(EngineInterface* engine) { engine_ = engine; }

protected:
    IDirect3DTexture8* Role(int index) const {
        return index >= 0 && index < textureCount ? textures_[index] : nullptr;
    }
    IDirect3DDevice8* Device();
    // The surface's first texture when it is a texture channel.
    Kox_DX8_Texture* FirstTexture();
    Zor_Channel* ShaderInfo();
    bool TargetsReady() const;
    void ReleaseTargets();
    // Takes the device back to the render target and depth surface held since Init.
    void RestoreBackBuffer();
    void ReportError(const char* text);

    // Device calls of a step: each failure is reported and the step goes on.
    void Check(HRESULT hr, const char* what);
    void SetTarget(int index);
    void SetPixelProgram(int index);
    void SetStage(DWORD stage, IDirect3DBaseTexture8* texture);
    void SetOffsetSet(int set);
    void SetPixelConstant(DWORD reg, float x, float y, float z, float w);
    void SetVertexConstant(DWORD reg, float x, float y, float z, float w);
    void SetTransform(const D3DXMATRIX& transposed);
    HRESULT Draw();

    EngineInterface* engine_;
    Kox_DX8_PixelShaderSurface* surface_;
    ShaderEffect* effect_;
    Kox_DX8_DirectGraphicsChannel* deviceChannel_;
    IDirect3DSurface8* backBuffer_;
    IDirect3DSurface8* depthBuffer_;
    IDirect3DTexture8* textures_[textureCount];
    IDirect3DSurface8* surfaces_[textureCount];
    IDirect3DVertexBuffer8* quadBuffer_;
    float perTexelWidth_;
    float perTexelHeight_;
    float blurDistance_;
    int32_t phase_;
    IDirect3DTexture8* sourceTexture_;
    int32_t heightIndex_;
    int32_t otherHeightIndex_;
    int32_t normalMapIndex_;
    int32_t oldVelocityIndex_;
    int32_t newVelocityIndex_;
    int32_t forceIndex_;
    int32_t totalForceIndex_;
    float equilibriumFactor_;
    float normalScale_;
    float forceFactor_;
    float velocityFactor_;
    float bounceFactor_;
    float splashFactor_;
    D3DXMATRIX quadTransform_;
    std::vector<WaterDrop> drops_;
    uint32_t stepAccumulator_;
    Zor_Channel* timeStep_;
    bool initialised_;
    // Each said once until the cause goes away.
    bool timeStepReported_;
    bool targetsReported_;
};
