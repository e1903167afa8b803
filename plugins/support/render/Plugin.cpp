// Plug-in entry points of the render channel base.
#include <rendering/Kox_DX8_RenderChannel.h>

#include <cstring>

extern "C" KOX_RENDERING_API ChannelType* GetType() {
    static ChannelType type = MakeChannelType("DX8 Render", KOX_DX8_RENDER_GUID, KOX_DX8_RENDER_GUID);
    return &type;
}

extern "C" KOX_RENDERING_API Zor_Channel* InitDLL() { return new Kox_DX8_RenderChannel(); }
