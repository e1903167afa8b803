// Plug-in entry points of the 3D text.
#include <rendering/Kox_DX8_3DText.h>

#include <cstring>

// The record is static so that the returned pointer stays valid after the call; repeated calls
// refill the same record with the same values.
extern "C" KOX_RENDERING_API ChannelType* GetType() {
    static ChannelType type;
    std::strcpy(type.name, "DX8 3DText");
    type.type = KOX_DX8_3DTEXT_GUID;
    type.baseType = KOX_DX8_OBJECTDATA_GUID;
    type.mainVersion = 1;
    type.interfaceVersion = 50;
    type.channelVersion = 1;
    type.typeFlag = 0;
    type.reservedFlag = 0;
    return &type;
}

extern "C" KOX_RENDERING_API Zor_Channel* InitDLL() { return new Kox_DX8_3DText(); }
