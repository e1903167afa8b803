/*
 * Registers a channel that adds no behaviour here beyond one link, "Shader Parameters", which
 * takes a variable number of children of the wildcard type.
 */
#include "values/Kox_DX8_ShaderInfoChannel.h"

namespace {
}

Kox_DX8_ShaderInfoChannel::Kox_DX8_ShaderInfoChannel() {
    SetChannelName("DX8 ShaderInfo");
    static const kox::Link links[] = {
        {.name = "Shader Parameters", .typeText = "All types", .type = wildcardTypeGuid, .variable = true}};
    kox::DeclareLinks(*this, links);
}

Kox_DX8_ShaderInfoChannel::~Kox_DX8_ShaderInfoChannel() = default;

KOX_PLUGIN(Kox_DX8_ShaderInfoChannel, "DX8 ShaderInfo", KOX_SHADERINFO_CHANNEL_GUID, KOX_SHADERINFO_CHANNEL_GUID);

