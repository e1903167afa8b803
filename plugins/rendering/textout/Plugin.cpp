// Plug-in entry points of the screen text.
#include <rendering/Kox_DX8_TextOutChannel.h>

#include <cstring>

// Refills one static record on each call and returns its address, so the caller must not free it.
extern "C" KOX_RENDERING_API ChannelType* GetType() {
    static ChannelType type;
    std::strcpy(type.name, "DX8 Textout");
    type.type = KOX_DX8_TEXTOUT_GUID;
    type.baseType = KOX_DX8_TEXTOUT_GUID;
    type.mainVersion = 1;
    type.interfaceVersion = 50;
    type.channelVersion = 1;
    type.typeFlag = 0;
    type.reservedFlag = 0;
    return &type;
}

// Each call makes a new channel and keeps no pointer to it.
extern "C" KOX_RENDERING_API Zor_Channel* InitDLL() { return new Kox_DX8_TextOutChannel(); }
