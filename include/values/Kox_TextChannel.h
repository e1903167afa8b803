// The text value channel (type "Text"). Its time stamp changes exactly when its text changes.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

class KOX_PLUGIN_API Kox_TextChannel : public Zor_Channel {
public:
    static constexpr int maxTextLength = 65534;

    Kox_TextChannel();
    ~Kox_TextChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;

    // Slot 12: the text, NUL-terminated, or NULL when there is none.
    virtual char* GetText();
    // Slot 13: a copy of at most maxTextLength characters; NULL removes the text.
    virtual void SetText(const char* newText);

protected:
    char* text;  // owned
};
KOX_CHANNEL_TYPE(Kox_TextChannel, KOX_TEXT_CHANNEL_GUID);
