// One Direct3D light: colours, attenuation, range, cone and type from its children (or stored
// fallback values where a child is missing), placed by its "Light Pos" matrix, and switched on
// and off through the light manager. Virtual operations are declared in their fixed slot order
// (12 on); the light manager reaches slots 20 to 22.
#pragma once

#include <Zor_Channel.h>
#include <d3d8.h>
#include <d3dx8math.h>
#include <PluginKit.h>
#include <rendering/RenderingTypes.h>  // KOX_DX8_LIGHTINSTANCE_GUID

class Kox_DX8_LightManagerChannel;

class KOX_PLUGIN_API Kox_DX8_LightInstanceChannel : public Zor_Channel {
public:
    Kox_DX8_LightInstanceChannel();
    ~Kox_DX8_LightInstanceChannel() override;

    void CallChannel() override;                                                   // 1
    void OneTimeInitialize() override;                                             // 2
    bool SaveChannel(ZorFileSaver& saver) override;                                // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;    // 6
    void DoDependencyInit(Zor_List* list) override;                                // 11

    virtual void Calculate();                                                      // 12
    virtual float GetChannelValue(int position);                                   // 13
    virtual void SetChannelValue(float value, int position);                       // 14
    virtual float GetVectorValue(int position, int component);                     // 15
    virtual void SetVectorValue(int position, D3DXVECTOR3 value);                  // 16
    virtual void SetLightColor(DWORD colour);                                      // 17: COLORREF
    virtual void EnableLight();                                                    // 18
    virtual void DisableLight();                                                   // 19
    virtual void SetLightID(int id);                                               // 20
    virtual int GetLightID();                                                      // 21
    virtual D3DLIGHT8 GetLightInfo();                                              // 22
    virtual int GetLightType();                                                    // 23
    virtual void SetLightType(int type);                                           // 24
    virtual D3DXVECTOR3 GetDeltaMovement();                                        // 25
    virtual D3DXVECTOR3 GetPosition();                                             // 26

    bool GetIfEnabled() const { return enabled_; }

protected:
    // Index into fallbackVectors_ of a vector position (1, 2, 8, 9), else -1.
    static int VectorIndex(int position);

    D3DLIGHT8 light_;
    Kox_DX8_LightManagerChannel* lightManager_;
    int32_t lightId_;
    bool positionKnown_;
    D3DXVECTOR3 lastPosition_;
    D3DXVECTOR3 deltaMovement_;
    bool enabled_;
    float fallbackValues_[8];
    D3DXVECTOR3 fallbackVectors_[4];
};
KOX_CHANNEL_TYPE(Kox_DX8_LightInstanceChannel, KOX_DX8_LIGHTINSTANCE_GUID);
