/*
 * Offers a variable list of linked textures by index. The texture link is the sole link, so an
 * index into the internal children is also the position in that link.
 */
#include "values/Kox_TextureManagerChannel.h"

Kox_TextureManagerChannel::Kox_TextureManagerChannel() {
    SetChannelName("Texture Manager");
    static const kox::Link links[] = {
        {.name = "Textures", .typeText = "DX8 Texture", .type = KOX_TEXTURE_CHANNEL_GUID, .variable = true}};
    kox::DeclareLinks(*this, links);
}

Kox_TextureManagerChannel::~Kox_TextureManagerChannel() = default;

// Counts filled positions, whereas GetTexture goes by position: with three positions and the
// middle one empty, the count is 2 and the last texture has index 2.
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

KOX_PLUGIN(Kox_TextureManagerChannel, "Texture Manager", KOX_TEXTUREMANAGER_CHANNEL_GUID, KOX_TEXTUREMANAGER_CHANNEL_GUID);

