/*
 * Holds a float together with its previous value and an optional default, and stores them in one
 * chunk; the default replaces the value only while loading, not when it is set.
 */
#include "values/Kox_FloatChannel.h"

#include "values/ValueChunks.h"

namespace {
}

Kox_FloatChannel::Kox_FloatChannel()
    : floatValue(0.0f), oldFloat(0.0f), defaultFloat(0.0f), defaultFloatSetting(false) {
    SetChannelName("Value");
    SetChildCreationCount(0);
}

Kox_FloatChannel::~Kox_FloatChannel() = default;

float Kox_FloatChannel::GetFloat() { return floatValue; }

float Kox_FloatChannel::GetOldFloat() { return oldFloat; }

void Kox_FloatChannel::SetFloat(float value) {
    // Must come before the assignment, or the previous value would be lost. Setting an equal value
    // still makes both the same and renews the time stamp.
    oldFloat = floatValue;
    floatValue = value;
    SetTimeStamp();
}

float Kox_FloatChannel::GetDefaultFloat() { return defaultFloat; }

void Kox_FloatChannel::SetDefaultFloat(float value) { defaultFloat = value; }

bool Kox_FloatChannel::GetDefaultFloatSetting() { return defaultFloatSetting; }

void Kox_FloatChannel::SetDefaultFloatSetting(bool useDefault) { defaultFloatSetting = useDefault; }

// "FLVA": value, default value, default setting (0 or 1) as three floats.
bool Kox_FloatChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    const float values[3] = {floatValue, defaultFloat, defaultFloatSetting ? 1.0f : 0.0f};
    return kox_values::SaveFloatChunk(saver, "FLVA", values, 3);
}

bool Kox_FloatChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    // The base part is read first because SaveChannel writes it first.
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    float values[3];
    switch (kox_values::LoadFloatChunk(reader, "FLVA", values, 3)) {
    case kox_values::ChunkRead::ok:
        defaultFloat = values[1];
        defaultFloatSetting = values[2] != 0.0f;
        // Stored 2, 5, 1 loads as 5; stored 2, 5, 0 loads as 2.
        floatValue = defaultFloatSetting ? defaultFloat : values[0];
        oldFloat = floatValue;
        break;
    case kox_values::ChunkRead::badSize:
        // A wrong size is only reported: the fields stay untouched and the load still succeeds.
        ReportError("Value channel: stored value has the wrong size, kept 0");
        break;
    case kox_values::ChunkRead::absent:
        break;
    }
    return true;
}

KOX_PLUGIN(Kox_FloatChannel, "Value", KOX_FLOAT_CHANNEL_GUID, KOX_FLOAT_CHANNEL_GUID);

