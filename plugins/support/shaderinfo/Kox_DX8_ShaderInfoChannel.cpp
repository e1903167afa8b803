#include "values/Kox_DX8_ShaderInfoChannel.h"

namespace {
ChannelType channelType;
}

Kox_DX8_ShaderInfoChannel::Kox_DX8_ShaderInfoChannel() {
    SetChannelName("DX8 ShaderInfo");
    SetChildCreationCount(1);
    SetChildCreateType(kox_values::MakeLink("Shader Parameters", "All types", wildcardTypeGuid, -1), 0);
}

Kox_DX8_ShaderInfoChannel::~Kox_DX8_ShaderInfoChannel() = default;

KOX_VALUES_EXTERN_C Zor_Channel* InitDLL() { return new Kox_DX8_ShaderInfoChannel(); }

KOX_VALUES_EXTERN_C ChannelType* GetType() {
    kox_values::FillChannelType(channelType, "DX8 ShaderInfo", KOX_SHADERINFO_CHANNEL_GUID,
                                KOX_SHADERINFO_CHANNEL_GUID);
    return &channelType;
}
