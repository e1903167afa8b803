// The pixel-shader surface ("DX8 ShaderSurface"): a surface that draws its object data through
// one of fifteen numbered shader effects instead of the fixed-function pipeline. Other channels
// reach the effect through GetCurrentShaderClass.
//
// Link positions: 0 "ObjectData" (object data, or a skinned mesh for effects that skin),
// 1 "DX8 Material", 2 "Textures" (any number, bound to stages 0, 1, 2 ... in link order),
// 3 "Shader Info" (created with the surface; its children parameterise the effect).
// Virtual operations are declared in their fixed slot order (70 on after the surface base).
#pragma once

#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <shadereffect/ShaderEffectTypes.h>

#include <cstdint>

class ShaderEffect;

class KOX_PLUGIN_API Kox_DX8_PixelShaderSurface : public Kox_DX8_SurfaceChannel {
public:
    static constexpr int effectNumberCount = 15;  // effect numbers 0 to 14
    static constexpr int maxTextureStages = 7;

    Kox_DX8_PixelShaderSurface();
    ~Kox_DX8_PixelShaderSurface() override;                                       // 0

    bool SaveChannel(ZorFileSaver& saver) override;                               // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;   // 6
    void InvalidateDeviceObjects() override;                                      // 12
    // The effect forgets the device channel as well.
    void InvalidateDirectGraphics() override;                                     // 13
    void DoDrawSurface(bool resetStages) override;                                // 15

    virtual void Release();                                                       // 70
    virtual void DoShaderEffect();                                                // 71
    virtual bool GetVertexShaderSupport();                                        // 72
    // Deletes the current effect and creates the one of that number; the same number again
    // keeps the effect. A number without an effect class is kept (and saved) with no effect.
    virtual void SetShaderEffect(int number);                                     // 73
    virtual int GetShaderEffect();                                                // 74
    virtual void SetDebugMode(bool debug);                                        // 75
    virtual bool GetDebugMode();                                                  // 76
    virtual const char* GetShaderErrorCode();                                     // 77
    virtual const char* GetShaderDesctiption();                                   // 78
    virtual ShaderEffect* GetCurrentShaderClass();                                // 79
    virtual void SetUseUpdateMatrix(bool use);                                    // 80
    virtual bool GetUseUpdateMatrix();                                            // 81

protected:
    void CheckCaps();
    // Reads the device's value and sets it through the device channel only when it differs.
    void BringStageState(IDirect3DDevice8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                         DWORD value);
    void BringRenderState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state, DWORD value);

    int32_t shaderEffect_;
    bool vertexShaderSupport_;
    ShaderEffect* currentShaderClass_;
    bool capsChecked_;
    bool useUpdateMatrix_;
};
KOX_CHANNEL_TYPE(Kox_DX8_PixelShaderSurface, KOX_DX8_PIXELSHADERSURFACE_GUID);
