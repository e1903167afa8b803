// The Win32 font channel ("Win32 Font"): a font description that text channels build their
// glyphs or outlines from. Its time stamp changes whenever the font changes.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>
#include <wingdi_shim.h>

class KOX_PLUGIN_API Kox_Win32FontChannel : public Zor_Channel {
public:
    Kox_Win32FontChannel();
    ~Kox_Win32FontChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;

    virtual void SetFont(LOGFONTA font);  // 12
    virtual LOGFONTA GetFont();           // 13: the font, by value

protected:
    LOGFONTA font;  // face name always terminated inside its field
};
KOX_CHANNEL_TYPE(Kox_Win32FontChannel, KOX_WIN32FONT_CHANNEL_GUID);
