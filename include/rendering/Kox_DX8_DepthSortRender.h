// Renders one scene: runs its camera, switches its lights on, draws its objects far to near,
// all opaque and then all transparent with alpha blending, and switches the lights off again.
// The render channel base owns the frame and calls RenderObjects.
#pragma once

#include <PluginKit.h>
#include <rendering/Kox_DX8_RenderChannel.h>

#include <vector>

// 7C0A1E01-5A00-4C00-8000-000000000120
inline constexpr GUID KOX_DX8_DEPTHSORTRENDER_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20}};

class KOX_PLUGIN_API Kox_DX8_DepthSortRender : public Kox_DX8_RenderChannel {
public:
    Kox_DX8_DepthSortRender();
    ~Kox_DX8_DepthSortRender() override;

    void RenderObjects() override;        // 12
    virtual void DoRenderWithSort();      // 15

    struct OrderEntry;
    struct SurfacesSeen;

private:
    // Kept from frame to frame: a frame of as many objects as before allocates nothing.
    std::vector<OrderEntry> order_;
    std::vector<OrderEntry> sortScratch_;
    std::vector<SurfacesSeen> surfacesSeen_;
    std::vector<const ChildInfo*> links_;
    bool sorting_ = false;
};
KOX_CHANNEL_TYPE(Kox_DX8_DepthSortRender, KOX_DX8_DEPTHSORTRENDER_GUID);
