// The texture manager: a unique channel that collects the public textures of a scene at its one
// variable link position. A texture keeps the list index SetChild gave it, so entries are never
// sorted or compacted; a removed texture leaves an empty entry that a later texture may reuse,
// and a texture that leaves drops the empty entries at the end of the list.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

class KOX_PLUGIN_API Kox_TextureManagerChannel : public Zor_Channel {
public:
    Kox_TextureManagerChannel();
    ~Kox_TextureManagerChannel() override;

    // Slots 12-13: the number of linked textures and the texture at a list index (NULL for an
    // empty entry or an index out of range).
    virtual int GetTextureCount();
    virtual Zor_Channel* GetTexture(int index);
};
KOX_CHANNEL_TYPE(Kox_TextureManagerChannel, KOX_TEXTUREMANAGER_CHANNEL_GUID);
