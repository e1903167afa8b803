// How the scene is seen: fog render states, the projection (default perspective with a zoom
// factor, one from a projection-parameter channel, or any matrix channel's matrix), the view
// (the inverse of the camera matrix child) and the frustum planes, all through the device
// channel. Float settings come from linked value channels or from stored fallback values.
// Virtual operations are declared in their fixed slot order (12 on).
#pragma once

#include <Zor_Channel.h>
#include <d3d8.h>
#include <d3dx8math.h>
#include <PluginKit.h>

class Kox_DX8_DirectGraphicsChannel;
class Kox_FloatChannel;

// 7C0A1E01-5A00-4C00-8000-000000000117
inline constexpr GUID KOX_DX8_CAMERA_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x17}};

// While this unique float holds 1.0 or more, cameras in listed groups stand aside.
inline constexpr const char* kCameraSingletonName = "CameraUseSingletonUUTTYTT";

class KOX_PLUGIN_API Kox_DX8_CameraChannel : public Zor_Channel {
public:
    static constexpr int fallbackCount = 10;

    Kox_DX8_CameraChannel();
    ~Kox_DX8_CameraChannel() override;

    void CallChannel() override;                                                   // 1
    void OneTimeInitialize() override;                                             // 2
    bool SaveChannel(ZorFileSaver& saver) override;                                // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;    // 6
    void DoDependencyInit(Zor_List* list) override;                                // 11

    virtual float GetChannelValue(int position);                                   // 12
    virtual void SetChannelValue(int position, float value);                       // 13
    virtual void UpdateCameraInfo();                                               // 14
    virtual void SetUseFog(bool use);                                              // 15
    virtual bool GetUseFog();                                                      // 16
    virtual int GetFogMode();                                                      // 17
    virtual void SetFogMode(int mode);                                             // 18
    virtual float GetFogStart();                                                   // 19
    virtual void SetFogStart(float start);                                         // 20
    virtual float GetFogEnd();                                                     // 21
    virtual void SetFogEnd(float end);                                             // 22
    virtual float GetFogDensity();                                                 // 23
    virtual void SetFogDensity(float density);                                     // 24
    virtual DWORD GetFogColor();                                                   // 25: 0x00RRGGBB
    virtual DWORD GetRGBFogColor();                                                // 26: COLORREF
    virtual void SetFogColor(DWORD colorref);                                      // 27
    virtual float GetZoomFactor();                                                 // 28
    virtual void SetZoomFactor(float zoom);                                        // 29

protected:
    Kox_DX8_DirectGraphicsChannel* directGraphics_;
    D3DXMATRIX* cameraMatrix_;  // owned; holds the view once inverted
    bool useFog_;
    int32_t fogMode_;
    float fogStart_;
    float fogEnd_;
    float fogDensity_;
    DWORD fogColor_;
    float zoomFactor_;
    float fallbackValues_[fallbackCount];
    Kox_FloatChannel* singletonSwitch_;
};
KOX_CHANNEL_TYPE(Kox_DX8_CameraChannel, KOX_DX8_CAMERA_GUID);
