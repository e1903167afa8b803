// A checked weak reference to a channel: handed out only while the channel is still in the
// group slot it had when the reference was set.
#pragma once

#include "ChancoreExport.h"

#include <windows.h>

#include <cstdint>

class EngineInterface;
class Zor_Channel;

class CHANCORE_API SmartChannel {
public:
    SmartChannel();
    explicit SmartChannel(EngineInterface* engine);
    SmartChannel(const SmartChannel&) = default;
    SmartChannel& operator=(const SmartChannel&) = default;

    // Virtual operations in slot order 0-3.
    virtual ~SmartChannel();
    virtual bool SetChannel(Zor_Channel* channel);
    virtual Zor_Channel* GetInternalChannel();
    virtual Zor_Channel* GetChannel();

private:
    GUID groupGuid;
    int32_t groupIndex;
    int32_t channelIndex;
    Zor_Channel* channel;
    EngineInterface* engine;
};
