// The shader-info channel ("DX8 ShaderInfo"): a container whose children are the parameters of
// a surface's shader effect. Position 0 takes any number of channels of any type.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

class KOX_PLUGIN_API Kox_DX8_ShaderInfoChannel : public Zor_Channel {
public:
    Kox_DX8_ShaderInfoChannel();
    ~Kox_DX8_ShaderInfoChannel() override;
};
KOX_CHANNEL_TYPE(Kox_DX8_ShaderInfoChannel, KOX_SHADERINFO_CHANNEL_GUID);
