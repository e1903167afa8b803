// The vector value channel (type "Value Vector").
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>
#include <d3dx8math.h>

class KOX_PLUGIN_API Kox_VectorChannel : public Zor_Channel {
public:
    Kox_VectorChannel();
    ~Kox_VectorChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;

    // Slots 12-13.
    virtual D3DXVECTOR3 GetVector();
    // The argument is the channel's own copy, so changing the caller's vector afterwards has no
    // effect until this is called again.
    virtual void SetVector(D3DXVECTOR3 value);

protected:
    // Protected, so a derived class can write it without going through SetVector.
    D3DXVECTOR3 vector;
};
KOX_CHANNEL_TYPE(Kox_VectorChannel, KOX_VECTOR_CHANNEL_GUID);
