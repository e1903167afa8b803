// Plug-in entry points of the surface base.
#include <rendering/Kox_DX8_SurfaceChannel.h>

#include <cstring>

extern "C" KOX_RENDERING_API ChannelType* GetType() {
    static ChannelType type = MakeChannelType("DX8 Surface", KOX_DX8_SURFACE_GUID, KOX_DX8_SURFACE_GUID);
    return &type;
}

extern "C" KOX_RENDERING_API Zor_Channel* InitDLL() { return new Kox_DX8_SurfaceChannel(); }
