// Plug-in entry points of the cube texture channel.
#include <rendering/Kox_DX8_CubeTexture.h>

#include <cstring>

// The static record is refilled with the same values on each call, and callers all share its
// address.
extern "C" KOX_RENDERING_API ChannelType* GetType() {
    static ChannelType type;
    std::memset(type.name, 0, sizeof type.name);
    std::strcpy(type.name, "DX8 CubeTexture");
    type.type = KOX_DX8_CUBETEXTURE_GUID;
    type.baseType = KOX_DX8_TEXTURE_GUID;
    type.mainVersion = 1;
    type.interfaceVersion = 50;
    type.channelVersion = 1;
    type.typeFlag = 0;
    type.reservedFlag = 0;
    return &type;
}

// The new channel belongs to the caller; nothing here keeps a pointer to it.
extern "C" KOX_RENDERING_API Zor_Channel* InitDLL() { return new Kox_DX8_CubeTexture(); }
