/*
 * Remembers a channel with its group's GUID and both indexes, and hands a grouped channel out only
 * while the engine still finds it at that place. SetChannel records the place, GetInternalChannel
 * looks it up again, and GetChannel then resolves the result by interface type.
 */
#include "SmartChannel.h"

#include "ChannelType.h"
#include "EngineInterface.h"
#include "Zor_Channel.h"
#include "Zor_ChannelGroup.h"

SmartChannel::SmartChannel() : SmartChannel(EngineInterface::LiveGlobalEngine()) {}

SmartChannel::SmartChannel(EngineInterface* engine)
    : groupGuid(zeroGuid), groupIndex(-1), channelIndex(-1), channel(nullptr), engine(engine) {}

SmartChannel::~SmartChannel() { channel = nullptr; }

bool SmartChannel::SetChannel(Zor_Channel* c) {
    channel = nullptr;
    groupIndex = -1;
    if (!c) return false;
    channel = c;
    Zor_ChannelGroup* group = c->GetChannelGroup();
    if (!group) return false;
    groupGuid = group->GetUniqueGroupGuid();
    groupIndex = group->GetGroupIndex();
    channelIndex = c->GetChannelIDIndexNr();
    return true;
}

Zor_Channel* SmartChannel::GetInternalChannel() {
    if (!channel) return nullptr;
    EngineInterface* e = engine ? engine : EngineInterface::LiveGlobalEngine();
    if (!e) return nullptr;
    Zor_ChannelGroup* group = e->GetChannelGroup(groupIndex);
    // A groupIndex of -1 means the channel had no group when it was set, so there is no place to
    // check.
    if (!group) return groupIndex == -1 ? channel : nullptr;
    if (group->GetUniqueGroupGuid() != groupGuid) return nullptr;
    // The pointers are compared, not followed, so a channel gone from its slot yields NULL without
    // being read.
    return group->GetChannel(channelIndex) == channel ? channel : nullptr;
}

Zor_Channel* SmartChannel::GetChannel() {
    Zor_Channel* c = GetInternalChannel();
    if (!c) return nullptr;
    switch (c->GetChannelInterfaceType()) {
        case KOX_NORMAL:
        case KOX_PUBLIC: return c;
        case KOX_PUBLICCALL: return channelInternal.GetPublicChannelForPublicCall(c, false);
        case KOX_CUSTOMCHANNELGET:
        case KOX_PUBLICCUSTOMCHANNELGET: return c->GetChannelFromChannel(nullptr, nullptr);
        default: return nullptr;
    }
}
