// Plug-in entry points of the object data.
#include <rendering/Kox_DX8_ObjectDataChannel.h>

#include <cstring>

extern "C" KOX_RENDERING_API ChannelType* GetType() {
    // The static is built on the first call, so later calls return a pointer to the same
    // descriptor.
    static ChannelType type = MakeChannelType("DX8 3D ObjectData", KOX_DX8_OBJECTDATA_GUID, KOX_DX8_OBJECTDATA_GUID);
    return &type;
}

extern "C" KOX_RENDERING_API Zor_Channel* InitDLL() { return new Kox_DX8_ObjectDataChannel(); }
