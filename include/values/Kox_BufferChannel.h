// The buffer channel ("Buffer"): a block of bytes, for example an image file a texture loads.
// Its time stamp changes whenever its contents change.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

#include <cstdint>

class KOX_PLUGIN_API Kox_BufferChannel : public Zor_Channel {
public:
    static constexpr int32_t maxBufferSize = 256 * 1024 * 1024;

    Kox_BufferChannel();
    ~Kox_BufferChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;

    // Slot 12: the bytes, NULL when the buffer is empty. Slot 13: their number.
    virtual unsigned char* GetBuffer();
    virtual int32_t GetBufferSize();
    // Slot 14: replaces the contents with a copy of `size` bytes (NULL or 0 empties the buffer);
    // false, and nothing changed, for a negative or too large size.
    virtual bool SetBuffer(const void* data, int32_t size);

protected:
    unsigned char* buffer;  // owned
    int32_t bufferSize;
};
KOX_CHANNEL_TYPE(Kox_BufferChannel, KOX_BUFFER_CHANNEL_GUID);
