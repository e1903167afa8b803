/*
 * Keeps one heap-allocated byte block in a channel and carries it through saving and loading.
 * After construction SetBuffer is the one place that replaces the block, and LoadChannel goes
 * through it too, so buffer and bufferSize change together and size 0 goes with a null pointer.
 * Saving and loading both run the base channel's part first and the optional BUVA chunk second;
 * the two orders must match.
 */
#include "values/Kox_BufferChannel.h"

#include <ZorChunkReader.h>

#include <cstring>
#include <new>

namespace {
}

Kox_BufferChannel::Kox_BufferChannel() : buffer(nullptr), bufferSize(0) {
    SetChannelName("Buffer");
    SetChildCreationCount(0);
}

Kox_BufferChannel::~Kox_BufferChannel() { delete[] buffer; }

unsigned char* Kox_BufferChannel::GetBuffer() { return buffer; }

int32_t Kox_BufferChannel::GetBufferSize() { return bufferSize; }

bool Kox_BufferChannel::SetBuffer(const void* data, int32_t size) {
    if (size < 0 || size > maxBufferSize) {
        ReportError("Buffer channel: buffer size out of range");
        return false;
    }
    // A null source empties the buffer whatever the size says: SetBuffer(nullptr, 16) ends with
    // size 0.
    if (data == nullptr) size = 0;
    unsigned char* copy = nullptr;
    if (size > 0) {
        copy = new (std::nothrow) unsigned char[size];
        if (copy == nullptr) {
            ReportError("Buffer channel: out of memory");
            return false;
        }
        std::memcpy(copy, data, (size_t)size);
    }
    // Freed only once the copy is complete, so a failed allocation keeps the previous content and
    // data may point into the current buffer.
    delete[] buffer;
    buffer = copy;
    bufferSize = size;
    uint32_t before = timeStamp;
    SetTimeStamp();
    // If SetTimeStamp gives the same value again, the increment still makes the change visible to
    // a comparison of stamps.
    if (timeStamp == before) ++timeStamp;
    return true;
}

// "BUVA": the bytes as one block; an empty buffer writes no chunk.
bool Kox_BufferChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    if (bufferSize == 0) return true;
    return saver.SaveChunk("BUVA", buffer, (unsigned long)bufferSize);
}

bool Kox_BufferChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    if (!reader.GetInfoIfTag("BUVA")) return true;
    size_t size = 0;
    const unsigned char* block = reader.CurrentBlock(&size);
    if (block == nullptr || size == 0) return true;
    if (size > (size_t)maxBufferSize) {
        ReportError("Buffer channel: stored buffer too large, left empty");
        return true;
    }
    SetBuffer(block, (int32_t)size);
    return true;
}

KOX_PLUGIN(Kox_BufferChannel, "Buffer", KOX_BUFFER_CHANNEL_GUID, KOX_BUFFER_CHANNEL_GUID);

