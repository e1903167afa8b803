/*
 * Stores one vector, (0, 0, 0) at first, and saves it as a chunk of three floats. Changes through
 * SetVector move the time stamp, by which others can notice them.
 */
#include "values/Kox_VectorChannel.h"

#include "values/ValueChunks.h"

namespace {
}

Kox_VectorChannel::Kox_VectorChannel() {
    vector.x = vector.y = vector.z = 0.0f;
    SetChannelName("Value Vector");
    SetChildCreationCount(0);
}

Kox_VectorChannel::~Kox_VectorChannel() = default;

D3DXVECTOR3 Kox_VectorChannel::GetVector() { return vector; }

// Stamps even when the value is the same as before.
void Kox_VectorChannel::SetVector(D3DXVECTOR3 value) {
    vector = value;
    SetTimeStamp();
}

bool Kox_VectorChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    const float values[3] = {vector.x, vector.y, vector.z};
    return kox_values::SaveFloatChunk(saver, "VCVA", values, 3);
}

bool Kox_VectorChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    float values[3];
    // A missing or wrongly sized chunk leaves the vector as it was and still counts as loaded, so
    // one bad value does not fail the channel. The local array is read in the ok case alone, as it
    // is not initialised.
    switch (kox_values::LoadFloatChunk(reader, "VCVA", values, 3)) {
    case kox_values::ChunkRead::ok:
        vector.x = values[0];
        vector.y = values[1];
        vector.z = values[2];
        break;
    case kox_values::ChunkRead::badSize:
        ReportError("Vector channel: stored vector has the wrong size, kept (0, 0, 0)");
        break;
    case kox_values::ChunkRead::absent:
        break;
    }
    return true;
}

KOX_PLUGIN(Kox_VectorChannel, "Value Vector", KOX_VECTOR_CHANNEL_GUID, KOX_VECTOR_CHANNEL_GUID);

