#include "values/Kox_TextureManagerChannel.h"

namespace {
ChannelType channelType;
}

Kox_TextureManagerChannel::Kox_TextureManagerChannel() {
    SetChannelName("Texture Manager");
    SetChildCreationCount(1);
    SetChildCreateType(kox_values::MakeLink("Textures", "DX8 Texture", KOX_TEXTURE_CHANNEL_GUID, -1), 0);
}

Kox_TextureManagerChannel::~Kox_TextureManagerChannel() = default;

int Kox_TextureManagerChannel::GetTextureCount() {
    int count = 0;
    for (int i = 0; i < GetChildLinkPositionCount(0); ++i)
        if (channelInternal.GetInternalChild(this, i) != nullptr) ++count;
    return count;
}

Zor_Channel* Kox_TextureManagerChannel::GetTexture(int index) {
    if (index < 0 || index >= GetChildLinkPositionCount(0)) return nullptr;
    return channelInternal.GetInternalChild(this, index);
}

KOX_VALUES_EXTERN_C Zor_Channel* InitDLL() { return new Kox_TextureManagerChannel(); }

KOX_VALUES_EXTERN_C ChannelType* GetType() {
    kox_values::FillChannelType(channelType, "Texture Manager", KOX_TEXTUREMANAGER_CHANNEL_GUID,
                                KOX_TEXTUREMANAGER_CHANNEL_GUID);
    return &channelType;
}
