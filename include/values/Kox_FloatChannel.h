// The float value channel (type "Value") and base of the value-producing channels.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

class KOX_PLUGIN_API Kox_FloatChannel : public Zor_Channel {
public:
    Kox_FloatChannel();
    ~Kox_FloatChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;

    // Slots 12-18.
    virtual float GetFloat();
    virtual float GetOldFloat();  // the value before the last SetFloat
    virtual void SetFloat(float value);
    virtual float GetDefaultFloat();
    virtual void SetDefaultFloat(float value);
    // When set, a loaded channel starts from its default value instead of the stored one.
    virtual bool GetDefaultFloatSetting();
    virtual void SetDefaultFloatSetting(bool useDefault);

protected:
    float floatValue;  // the current value; derived classes overwrite it at each recomputation
    float oldFloat;
    float defaultFloat;
    bool defaultFloatSetting;
};
KOX_CHANNEL_TYPE(Kox_FloatChannel, KOX_FLOAT_CHANNEL_GUID);
