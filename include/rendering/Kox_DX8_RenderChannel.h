// Owner of a frame: CallChannel calls the channels linked "Before Scene" (render textures, which
// draw frames of their own into their targets), begins the scene, clears, lets RenderObjects
// draw, calls the channels linked as "Overlays" (screen text) inside the scene, ends it and
// presents when the back buffer is the target (a render channel drawn into a render texture
// presents nothing). A lost device (a failed Present or cooperative-level test) is handed to the
// device channel's ResetDevice, so the frame after a loss recovers. Render channels derive from
// it and replace RenderObjects. Virtual operations in their fixed slot order (12 on).
#pragma once

#include <Zor_Channel.h>
#include <d3d8.h>
#include <PluginKit.h>
#include <rendering/RenderingTypes.h>

class Kox_DX8_DirectGraphicsChannel;

class KOX_PLUGIN_API Kox_DX8_RenderChannel : public Zor_Channel {
public:
    // The two positions every render channel offers; a derived class that declares positions of
    // its own adds these after them and says where.
    static constexpr kox::Link beforeSceneLink = {
        .name = "Before Scene", .typeText = "", .type = wildcardTypeGuid, .variable = true, .linkOption = 0};
    static constexpr kox::Link overlaysLink = {
        .name = "Overlays", .typeText = "", .type = wildcardTypeGuid, .variable = true, .linkOption = 0};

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
    // Calls every channel linked at a position (nothing for -1).
    void CallLinked(int position);
    bool BackBufferIsTarget(IDirect3DDevice8* device);

    Kox_DX8_DirectGraphicsChannel* directGraphics_;  // NULL when there is no device channel
    int32_t runtimeFunctionType_;
    D3DCOLOR clearColor_;
    int32_t beforeScenePosition_;  // where beforeSceneLink was declared
    int32_t overlaysPosition_;     // where overlaysLink was declared
};
KOX_CHANNEL_TYPE(Kox_DX8_RenderChannel, KOX_DX8_RENDER_GUID);
