// Owner of a frame: CallChannel begins the scene, clears, lets RenderObjects draw, ends the
// scene and presents. A lost device (a failed Present or cooperative-level test) is handed to
// the device channel's ResetDevice, so the frame after a loss recovers. Render channels derive
// from it and replace RenderObjects. Virtual operations in their fixed slot order (12 on).
#pragma once

#include <Zor_Channel.h>
#include <d3d8.h>
#include <PluginKit.h>
#include <rendering/RenderingTypes.h>

class Kox_DX8_DirectGraphicsChannel;

class KOX_PLUGIN_API Kox_DX8_RenderChannel : public Zor_Channel {
public:
    Kox_DX8_RenderChannel();
    ~Kox_DX8_RenderChannel() override;

    void CallChannel() override;                          // 1
    void DoDependencyInit(Zor_List* list) override;       // 11

    virtual void RenderObjects();                         // 12
    virtual void SetRuntimeFunctionType(int type);        // 13
    virtual int GetRuntimeFunctionType();                 // 14

    // Colour the back buffer is cleared to at the start of each frame (0xAARRGGBB).
    void SetClearColor(D3DCOLOR color) { clearColor_ = color; }
    D3DCOLOR GetClearColor() const { return clearColor_; }

protected:
    Kox_DX8_DirectGraphicsChannel* directGraphics_;  // NULL when there is no device channel
    int32_t runtimeFunctionType_;
    D3DCOLOR clearColor_;
};
KOX_CHANNEL_TYPE(Kox_DX8_RenderChannel, KOX_DX8_RENDER_GUID);
