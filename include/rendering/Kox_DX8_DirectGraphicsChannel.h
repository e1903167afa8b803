// The one owner of the Direct3D 8 device. Drawing channels fetch it as a unique channel (type
// KOX_DX8_DIRECTGRAPHICS_GUID) or through their device-use base, and call the device through
// GetDirect3dDevice on every use: that fetch also drives the restore after a lost device.
// Virtual operations are declared in their fixed slot order (12 on); other plug-ins call them.
#pragma once

#include <Zor_Channel.h>
#include <d3d8.h>
#include <d3dx8math.h>
#include <PluginKit.h>
#include <rendering/PointerSet.h>
#include <rendering/RenderingTypes.h>

class Kox_DX8_D3DDeviceUse;

class KOX_PLUGIN_API Kox_DX8_DirectGraphicsChannel : public Zor_Channel {
public:
    static constexpr int renderStateCount = 174;   // render-state numbers 0 to 173
    static constexpr int textureStageCount = 8;
    static constexpr int textureStateCount = 30;   // stage-state types 0 to 29

    Kox_DX8_DirectGraphicsChannel();
    ~Kox_DX8_DirectGraphicsChannel() override;

    virtual void SetFullScreenDeviceMode(D3DDISPLAYMODE mode, int adapter,
                                         bool allowHardwareVertexProcessing, bool fullScreen);  // 12
    virtual bool CreateD3D();                                                     // 13
    virtual IDirect3D8* GetDirect3d();                                            // 14
    virtual IDirect3DDevice8* GetDirect3dDevice();                                // 15
    virtual void SetProjectionMatrix(D3DXMATRIX& matrix);                         // 16
    virtual void SetProjectionMatrix(float nearPlane, float farPlane, float factor,
                                     float zoom);                                 // 17
    virtual float GetCurrentZoomFactor();                                         // 18
    virtual void SetBackBufferSize(int width, int height);                        // 19
    virtual int GetBackBufferWidth();                                             // 20
    virtual int GetBackBufferHeight();                                            // 21
    virtual void SetWindowMode(bool windowed);                                    // 22
    virtual bool GetWindowMode();                                                 // 23
    virtual bool GetUseStencilBuffer();                                           // 24
    virtual void SetWindowHandle(HWND window);                                    // 25
    virtual bool ResetDevice();                                                   // 26
    virtual void InvalidateDeviceObjects();                                       // 27
    virtual bool SetDeviceStates();                                               // 28
    virtual void SetRenderState(DWORD state, DWORD value);                        // 29
    virtual void SetMultiSampleCount(int count);                                  // 30
    virtual D3DXVECTOR3 GetScreenCoordsFromVector(D3DXVECTOR3 v);                 // 31
    virtual D3DXVECTOR3 GetScreenPresentCoordsFromVector(D3DXVECTOR3 v);          // 32
    virtual void GetViewPortScalingMatrix(D3DXMATRIX& out);                       // 33
    virtual RECT GetViewPortRect();                                               // 34
    virtual D3DXVECTOR3 TransformPositionTo3DSpace(D3DXVECTOR3 v);                // 35
    virtual D3DVIEWPORT8 GetViewPort();                                           // 36
    virtual void SetViewPort(D3DVIEWPORT8 viewport);                              // 37
    virtual D3DXMATRIX GetProjectionMatrix();                                     // 38
    virtual D3DXMATRIX GetCameraMatrix();                                         // 39
    virtual D3DXMATRIX GetWorldMatrix();                                          // 40
    virtual void SetDestinationCoords(int x, int y);                              // 41
    virtual POINT GetDestinationCoords();                                         // 42
    virtual void SetDeviceType(D3DDEVTYPE type);                                  // 43
    virtual D3DDEVTYPE GetDeviceType();                                           // 44
    virtual D3DCAPS8 GetDeviceCaps();                                             // 45
    virtual void CheckDeviceRestore();                                            // 46
    virtual void CalcFrustumPlanes();                                             // 47
    virtual bool CheckAABBVisible(D3DXVECTOR3& min, D3DXVECTOR3& max);            // 48
    virtual ProjectionInfo GetProjectionInformation();                            // 49
    virtual HWND GetPresentWindow();                                              // 50
    virtual void SetPresentWindow(HWND window);                                   // 51
    virtual void SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                      DWORD value);                               // 52
    virtual D3DXPLANE GetViewFrustumPlane(int index);                             // 53
    virtual void DrawLine(D3DXVECTOR3 from, D3DXVECTOR3 to);                      // 54

    // The DirectX version code (major * 256 + minor; 0x801 for 8.1 or later, 0 for none).
    static DWORD GetDirectXVersion();
    // Tests replace the probe; NULL restores the real one.
    typedef DWORD (*VersionProbe)();
    static void SetDirectXVersionProbe(VersionProbe probe);

    // Device users announce themselves here (their base does it); only they are told of resets
    // among the channels linked under "Textures", which may hold any type.
    void AddDeviceUser(Kox_DX8_D3DDeviceUse* user);
    void RemoveDeviceUser(Kox_DX8_D3DDeviceUse* user);
    bool IsDeviceUser(Zor_Channel* channel) const;
    int DeviceUserCount() const { return (int)deviceUsers_.Size(); }

    // As last used to create or reset the device.
    D3DPRESENT_PARAMETERS GetPresentParameters() const { return presentParameters_; }
    // Cache contents, for inspection.
    DWORD GetCachedRenderState(DWORD state) const;
    DWORD GetCachedTextureStageState(DWORD stage, DWORD type) const;

private:
    void ChooseDepthFormat(UINT adapter, D3DFORMAT format, D3DFORMAT* depthFormat);
    bool FindMultiSampleType(UINT adapter, D3DFORMAT format, BOOL windowed,
                             D3DMULTISAMPLE_TYPE* type);
    void ReleaseDevice();
    void ReleaseDirect3D();
    void InvalidateLinkedChannels(bool forgetDevice);

    IDirect3D8* direct3D_;
    IDirect3DDevice8* d3dDevice_;
    float currentZoomFactor_;
    int32_t windowed_;
    int32_t backBufferWidth_;
    int32_t backBufferHeight_;
    D3DPRESENT_PARAMETERS presentParameters_;
    HWND deviceWindow_;
    int32_t destinationX_;
    int32_t destinationY_;
    D3DDISPLAYMODE fullScreenMode_;
    D3DDEVTYPE deviceType_;
    D3DCAPS8 caps_;
    DWORD lastRestoreTry_;
    RECT savedWindowRect_;
    LONG savedWindowStyle_;
    D3DXPLANE frustumPlanes_[6];
    ProjectionInfo projectionInfo_;
    HWND presentWindow_;
    bool useStencilBuffer_;
    DWORD renderStateCache_[renderStateCount];
    DWORD textureStageCache_[textureStageCount][textureStateCount];
    int32_t multiSampleCount_;
    // Kept apart from the members above, which others may rely on in this order.
    bool savedWindowStyleValid_;  // a style that was never saved is never restored
    bool deviceWindowGiven_;      // a window from SetWindowHandle survives re-creation
    bool switchingMode_;          // no restore while a full-screen switch runs
    kox::PointerSet deviceUsers_;
};
KOX_CHANNEL_TYPE(Kox_DX8_DirectGraphicsChannel, KOX_DX8_DIRECTGRAPHICS_GUID);
