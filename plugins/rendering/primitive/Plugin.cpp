// Plug-in entry points of the primitive shapes.
#include <rendering/Kox_DX8_Primitive.h>

#include <cstring>

extern "C" KOX_RENDERING_API ChannelType* GetType() {
    static ChannelType type = MakeChannelType("DX8 Primitive", KOX_DX8_PRIMITIVE_GUID, KOX_DX8_OBJECTDATA_GUID);
    return &type;
}

extern "C" KOX_RENDERING_API Zor_Channel* InitDLL() { return new Kox_DX8_Primitive(); }
