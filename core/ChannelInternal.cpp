#include "EngineInterface.h"
#include "Zor_Channel.h"
#include "Zor_ChannelGroup.h"

#include <cstring>

CHANCORE_API ChannelInternal channelInternal;

namespace {
ChildInfo* Entry(Zor_Channel* channel, Zor_List& list, int index) {
    (void)channel;
    return (ChildInfo*)list.GetItem(index);
}
}  // namespace

ChannelInternal::ChannelInternal() = default;
ChannelInternal::~ChannelInternal() = default;

int ChannelInternal::SetChildByType(Zor_Channel* channel, Zor_Channel* child, int target) {
    if (!channel || !child) return -1;
    int count = GetChildCreationCount(channel);
    for (int n = 0; n < count; ++n) {
        ChildCreation* d = GetChildCreateType(channel, n);
        if (!d) continue;
        if (d->acceptedType.type != wildcardTypeGuid && !child->GetChannelType().Matches(d->acceptedType.type))
            continue;
        ChildInfo* header = d->header;
        if (!header) continue;
        if (header->isVariable) {
            int index = target;
            if (target == -1) {
                int first = header->listIndex - header->position;
                for (int k = 0; k < header->position; ++k) {
                    ChildInfo* e = Entry(channel, channel->children, first + k);
                    if (e && !e->channel) {
                        index = k;
                        break;
                    }
                }
            }
            return channel->SetChild(child, index, n);
        }
        if (!header->channel) return channel->SetChild(child, 0, n);
    }
    return -1;
}

void ChannelInternal::RemoveChildPosition(Zor_Channel* channel, int index) {
    if (!channel) return;
    ChildInfo* e = Entry(channel, channel->children, index);
    if (!e) return;
    e->channel = nullptr;
    if (!e->isHeader) {
        delete e;
        channel->children.RemoveItem(index);
    }
    RecalculateNodeOffsets(channel);
}

void ChannelInternal::RemoveChild(Zor_Channel* channel, Zor_Channel* target) {
    if (!channel || !target) return;
    for (int i = 0; i < channel->children.GetItemCount(); ++i) {
        ChildInfo* e = Entry(channel, channel->children, i);
        if (e && e->channel == target) e->channel = nullptr;
    }
}

void ChannelInternal::RecalculateNodeOffsets(Zor_Channel* channel) {
    if (!channel) return;
    int counter = 0;
    for (int i = 0; i < channel->children.GetItemCount(); ++i) {
        ChildInfo* e = Entry(channel, channel->children, i);
        if (!e) continue;
        e->listIndex = i;
        e->position = counter;
        if (e->isHeader) {
            if (!e->isVariable) e->position = 0;
            counter = 0;
        } else {
            ++counter;
        }
    }
}

void ChannelInternal::SortChilderen(Zor_Channel* channel) {
    if (!channel) return;
    for (int i = 0; i < channel->children.GetItemCount();) {
        ChildInfo* e = Entry(channel, channel->children, i);
        if (e && !e->isHeader && !e->channel) {
            delete e;
            channel->children.RemoveItem(i);
            i = 0;
            continue;
        }
        ++i;
    }
    RecalculateNodeOffsets(channel);
}

int ChannelInternal::GetChildCreationCount(Zor_Channel* channel) {
    if (!channel) return 0;
    if (channel->interfaceType == KOX_PUBLICCALL && channel->publicCallUnresolved) return 1;
    return channel->childCreations.GetItemCount();
}

int ChannelInternal::GetChildLinkPosition(Zor_Channel* channel, int index) {
    if (!channel) return -1;
    ChildInfo* e = Entry(channel, channel->children, index);
    return e ? e->linkIndex : -1;
}

bool ChannelInternal::CheckChannelRequest(Zor_Channel* channel, int targetIndex, int runIndex,
                                          Zor_Channel* arrived, int linkPosition) {
    if (!channel || !arrived || !channel->pendingLinks) return false;
    for (int i = 0; i < channel->pendingLinks->GetItemCount(); ++i) {
        PendingLinkInfo* p = (PendingLinkInfo*)channel->pendingLinks->GetItem(i);
        if (!p || p->targetIndex != targetIndex || p->runIndex != runIndex) continue;
        if (linkPosition == -1)
            channel->SetChild(arrived, -1, -1);
        else
            channel->SetChild(arrived, runIndex, linkPosition);
        delete p;
        channel->pendingLinks->RemoveItem(i);
        if (channel->pendingLinks->GetItemCount() == 0) {
            delete channel->pendingLinks;
            channel->pendingLinks = nullptr;
        }
        return true;
    }
    return false;
}

void ChannelInternal::SetChannelIDIndexNr(Zor_Channel* channel, int index) {
    if (channel) channel->channelIDIndexNr = index;
}

void ChannelInternal::CheckIndexNrRemoval(Zor_Channel* channel, int index) {
    if (!channel) return;
    for (int i = 0; i < channel->children.GetItemCount(); ++i) {
        ChildInfo* e = Entry(channel, channel->children, i);
        if (e && e->channel && e->channel->channelIDIndexNr == index) e->channel = nullptr;
    }
}

void ChannelInternal::SetChannelGroup(Zor_Channel* channel, Zor_ChannelGroup* group) {
    if (channel) channel->channelGroup = group;
}

bool ChannelInternal::GetIfExternalChild(Zor_Channel* channel, int index) {
    if (!channel) return false;
    ChildInfo* e = Entry(channel, channel->children, index);
    if (!e || !e->channel) return false;
    int t = e->channel->interfaceType;
    return t >= KOX_PUBLICCALL && t <= KOX_PUBLICCUSTOMCHANNELGET;
}

bool ChannelInternal::SetPublicCallInfo(Zor_Channel* channel, PublicCallInfo info) {
    if (!channel || !channel->publicCallInfo) return false;
    info.childCreation.header = channel->publicCallInfo->childCreation.header;
    *channel->publicCallInfo = info;
    if (channel->engine && channel->engine->GetEngineInterfaceExt())
        channel->engine->GetEngineInterfaceExt()->CheckPublicCallChannelRemoval(channel);
    delete channel->publicChannels;
    channel->publicChannels = nullptr;
    delete channel->publicChannelRequests;
    channel->publicChannelRequests = nullptr;
    return true;
}

PublicCallInfo ChannelInternal::GetPublicCallInfo(Zor_Channel* channel) {
    PublicCallInfo result;
    if (!channel || !channel->publicCallInfo) return result;
    const PublicCallInfo& p = *channel->publicCallInfo;
    std::memcpy(result.channelName, p.channelName, sizeof result.channelName);
    std::memcpy(result.poolName, p.poolName, sizeof result.poolName);
    std::memcpy(result.groupFile, p.groupFile, sizeof result.groupFile);
    result.requestedPublicChannelNr = p.requestedPublicChannelNr;
    result.autoLoadGroup = p.autoLoadGroup;
    result.dynamicAutoLoadGroup = p.dynamicAutoLoadGroup;
    return result;
}

void ChannelInternal::SetAutoLoadGroup(Zor_Channel* channel, bool value) {
    if (!channel || !channel->publicCallInfo) return;
    channel->publicCallInfo->autoLoadGroup = value;
    if (value) channel->publicCallInfo->dynamicAutoLoadGroup = 0;
}

void ChannelInternal::SetDynamicAutoLoadGroup(Zor_Channel* channel, bool value) {
    if (!channel || !channel->publicCallInfo) return;
    channel->publicCallInfo->dynamicAutoLoadGroup = value ? 1 : 0;
    if (value) channel->publicCallInfo->autoLoadGroup = false;
}

bool ChannelInternal::GetAutoLoadGroup(Zor_Channel* channel) {
    return channel && channel->publicCallInfo && channel->publicCallInfo->autoLoadGroup;
}

bool ChannelInternal::GetDynamicAutoLoadGroup(Zor_Channel* channel) {
    return channel && channel->publicCallInfo && channel->publicCallInfo->dynamicAutoLoadGroup != 0;
}

void ChannelInternal::CheckPublicChannelInstanceRemoval(Zor_Channel* call, Zor_Channel* removed,
                                                        int instance) {
    if (!call || !call->publicChannels) return;
    if (call->publicChannels->GetItem(instance) == removed) call->publicChannels->SetItem(nullptr, instance);
}

bool ChannelInternal::CheckPublicChannelRequest(Zor_Channel*, Zor_Channel*, int, const char*) {
    return false;
}

void ChannelInternal::SetRequestedPublicChannelNr(Zor_Channel* channel, int number) {
    if (channel && channel->interfaceType == KOX_PUBLICCALL && channel->publicCallInfo)
        channel->publicCallInfo->requestedPublicChannelNr = number;
}

void ChannelInternal::DoPublicChannelNameCheck(Zor_Channel*) {}

ParameterInfo* ChannelInternal::GetParameterInfo(Zor_Channel* channel) {
    return channel ? channel->parameterInfo : nullptr;
}

void ChannelInternal::SetParameterInfo(Zor_Channel* channel, int index) {
    if (channel && channel->parameterInfo) channel->parameterInfo->parameterIndex = index;
}

void ChannelInternal::SetParameterInfo(Zor_Channel* channel, ParameterInfo info) {
    if (channel && channel->parameterInfo) *channel->parameterInfo = info;
}

int ChannelInternal::GetChannelGetChildTime(Zor_Channel* channel) {
    return channel ? (int)channel->callingTime : 0;
}

void ChannelInternal::UpdateCallingTime(Zor_Channel* channel) {
    if (channel && channel->channelGroup && channel->channelGroup->GetGroupIndex() != -1)
        channel->callingTime = GetTickCount();
}

bool ChannelInternal::GetIgnoreTreeCount(Zor_Channel* channel) {
    return channel && channel->ignoreTreeCount;
}

void ChannelInternal::SetIgnoreTreeCount(Zor_Channel* channel, bool value) {
    if (channel) channel->ignoreTreeCount = value;
}

void ChannelInternal::GetChannelDepenency(Zor_Channel* channel, Zor_List* list) {
    if (!channel || !list) return;
    ChannelType type = channel->GetChannelType();
    for (int i = 0; i < list->GetItemCount(); ++i) {
        ChannelDependency* d = (ChannelDependency*)list->GetItem(i);
        if (d && d->type == type.type) return;
    }
    ChannelDependency* own = new ChannelDependency;
    own->type = type.type;
    if (list->AddItem(own) < 0) {
        delete own;
        return;
    }
    if (type.baseType != type.type && !IsZeroGuid(type.baseType) && channel->engine) {
        Zor_Channel* base = channel->engine->InitChannelFromType(type.baseType, nullptr, false);
        if (base) {
            GetChannelDepenency(base, list);
            delete base;
        }
    }
    channel->DoDependencyInit(list);
}

void ChannelInternal::ReleaseChilderen(Zor_Channel* channel) {
    if (!channel) return;
    for (int i = 0; i < channel->children.GetItemCount(); ++i)
        delete (ChildInfo*)channel->children.GetItem(i);
    channel->children.ReleaseItems();
    for (int i = 0; i < channel->childCreations.GetItemCount(); ++i)
        delete (ChildCreation*)channel->childCreations.GetItem(i);
    channel->childCreations.ReleaseItems();
}

ChildInfo* ChannelInternal::GetChildInfo(Zor_Channel* channel, int index) {
    return channel ? Entry(channel, channel->children, index) : nullptr;
}

ChildCreation* ChannelInternal::GetChildCreateType(Zor_Channel* channel, int position) {
    if (!channel) return nullptr;
    if (channel->interfaceType == KOX_PUBLICCALL && channel->publicCallInfo &&
        channel->publicCallUnresolved && position == 0)
        return &channel->publicCallInfo->childCreation;
    return (ChildCreation*)channel->childCreations.GetItem(position);
}

Zor_Channel* ChannelInternal::GetInternalChild(Zor_Channel* channel, int index) {
    ChildInfo* e = GetChildInfo(channel, index);
    return e ? e->channel : nullptr;
}

Zor_Channel* ChannelInternal::GetPublicChannelForPublicCall(Zor_Channel* call, bool) {
    if (!call || !call->publicCallInfo || !call->publicChannels) return nullptr;
    return (Zor_Channel*)call->publicChannels->GetItem(call->publicCallInfo->requestedPublicChannelNr);
}

void ChannelInternal::SetTreeCountMode(Zor_Channel* channel, uint8_t mode) {
    if (channel) channel->treeCountMode = mode;
}
uint8_t ChannelInternal::GetTreeCountMode(Zor_Channel* channel) { return channel ? channel->treeCountMode : 0; }
uint8_t ChannelInternal::GetTreeRecalculateCount(Zor_Channel* channel) {
    return channel ? channel->treeRecalculateCount : 0;
}
