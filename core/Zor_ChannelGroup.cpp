#include "Zor_ChannelGroup.h"

#include "EngineInterface.h"
#include "Zor_Channel.h"

#include <cstring>

Zor_ChannelGroup::Zor_ChannelGroup() : Zor_ChannelGroup(globalEngine) {}

Zor_ChannelGroup::Zor_ChannelGroup(EngineInterface* engine)
    : readOnly(false), fileName(nullptr), poolName(nullptr), groupIndex(-1), startChannel(0),
      poolNr(-1), parameterChannel(nullptr), treeCount(-1), uniqueGroupGuid(zeroGuid),
      arrayGroup(false), releasing(false), engine(engine), parentWindow(nullptr),
      parameterCaller(nullptr) {
    CoCreateGuid(&uniqueGroupGuid);
}

Zor_ChannelGroup::~Zor_ChannelGroup() {
    releasing = true;
    Release();
    delete fileName;
    delete poolName;
}

void Zor_ChannelGroup::Release() {
    // Unlink first so no channel is left pointing at a deleted one.
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (!c) continue;
        for (int j = 0; j < channels.GetItemCount(); ++j) {
            Zor_Channel* other = (Zor_Channel*)channels.GetItem(j);
            if (other && other != c) channelInternal.RemoveChild(other, c);
        }
    }
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        channels.SetItem(nullptr, i);
        delete c;
    }
    channels.ReleaseItems();
    for (int i = 0; i < channelRequests.GetItemCount(); ++i)
        delete (ChannelRequestInfo*)channelRequests.GetItem(i);
    channelRequests.ReleaseItems();
    for (int i = 0; i < parameterInfos.GetItemCount(); ++i)
        delete (ParameterInterfaceInfo*)parameterInfos.GetItem(i);
    parameterInfos.ReleaseItems();
}

bool Zor_ChannelGroup::SaveChannelGroup(ZorFileSaver&) { return false; }
bool Zor_ChannelGroup::SaveChannelGroup(const char*) { return false; }
bool Zor_ChannelGroup::LoadChannelGroupFromFile(const char*, bool) { return false; }
bool Zor_ChannelGroup::LoadChannelGroupFromBuffer(const char*, int, char*, bool) { return false; }
bool Zor_ChannelGroup::LoadChannelGroup(ZorChunkReader&, bool) { return false; }

int Zor_ChannelGroup::GetGroupIndex() { return groupIndex; }
void Zor_ChannelGroup::SetGroupIndex(int index) { groupIndex = index; }

void Zor_ChannelGroup::AddChannelRequest(ChannelRequestInfo request) {
    ChannelRequestInfo* copy = new ChannelRequestInfo(request);
    if (channelRequests.AddItemOrNULL(copy) < 0) delete copy;
}

void Zor_ChannelGroup::CheckPublicChannels() {
    if (!engine || !engine->GetEngineInterfaceExt()) return;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (c && (c->GetChannelInterfaceType() == KOX_PUBLIC ||
                  c->GetChannelInterfaceType() == KOX_PUBLICCUSTOMCHANNELGET))
            engine->GetEngineInterfaceExt()->CheckChannelRequest(this, poolNr, c);
    }
}

void Zor_ChannelGroup::CheckRequestListForIndex(int index) {
    Zor_Channel* arrived = GetChannel(index);
    if (!arrived) return;
    for (int i = 0; i < channelRequests.GetItemCount(); ++i) {
        ChannelRequestInfo* r = (ChannelRequestInfo*)channelRequests.GetItem(i);
        if (!r || r->targetIndex != index) continue;
        if (!channelInternal.CheckChannelRequest(r->requester, r->targetIndex, r->linkPosition, arrived,
                                                 r->linkIndex))
            continue;
        delete r;
        channelRequests.SetItem(nullptr, i);
        i = -1;  // completing a link may change the list: scan again from the start
    }
}

int Zor_ChannelGroup::AddChannel(Zor_Channel* channel) {
    if (!channel) return -1;
    int index = channels.AddItemOrNULL(channel);
    if (index < 0) return -1;
    channelInternal.SetChannelIDIndexNr(channel, index);
    channelInternal.SetChannelGroup(channel, this);
    return index;
}

bool Zor_ChannelGroup::RemoveChannel(Zor_Channel* channel) {
    if (!channel) return false;
    for (int i = 0; i < channels.GetItemCount(); ++i)
        if (channels.GetItem(i) == channel) return RemoveChannel(i);
    return false;
}

bool Zor_ChannelGroup::RemoveChannel(int index) {
    Zor_Channel* c = GetChannel(index);
    if (!c) return false;
    channels.SetItem(nullptr, index);
    if (!releasing)
        for (int i = 0; i < channels.GetItemCount(); ++i) {
            Zor_Channel* other = (Zor_Channel*)channels.GetItem(i);
            if (other) channelInternal.RemoveChild(other, c);
        }
    delete c;
    return true;
}

bool Zor_ChannelGroup::TransferChannel(int index, Zor_ChannelGroup* target) {
    Zor_Channel* c = GetChannel(index);
    if (!c || !target || target == this) return false;
    channels.SetItem(nullptr, index);
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* other = (Zor_Channel*)channels.GetItem(i);
        if (other) channelInternal.RemoveChild(other, c);
    }
    target->AddChannel(c);
    return true;
}

int Zor_ChannelGroup::GetChannelCount() { return channels.GetItemCount(); }

Zor_Channel* Zor_ChannelGroup::GetChannel(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (c && c->GetChannelName() && _stricmp(c->GetChannelName(), name) == 0) return c;
    }
    return nullptr;
}

Zor_Channel* Zor_ChannelGroup::GetChannel(int index) { return (Zor_Channel*)channels.GetItem(index); }

void Zor_ChannelGroup::SetChannel(Zor_Channel* channel, int index) {
    if (index < 0) return;
    channels.SetItem(channel, index);
    if (channel && channels.GetItem(index) == channel) {
        channelInternal.SetChannelIDIndexNr(channel, index);
        channelInternal.SetChannelGroup(channel, this);
    }
}

const char* Zor_ChannelGroup::GetChannelGroupFileName() { return fileName ? fileName->GetString() : nullptr; }

bool Zor_ChannelGroup::GetIfChannelInGroup(Zor_Channel* channel) {
    if (!channel) return false;
    for (int i = 0; i < channels.GetItemCount(); ++i)
        if (channels.GetItem(i) == channel) return true;
    return false;
}

Zor_Channel* Zor_ChannelGroup::GetPublicChannel(PublicCallInfo* info) {
    if (!info) return nullptr;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (!c) continue;
        int t = c->GetChannelInterfaceType();
        if ((t == KOX_PUBLIC || t == KOX_PUBLICCUSTOMCHANNELGET) && c->GetChannelName() &&
            _stricmp(c->GetChannelName(), info->channelName) == 0)
            return c;
    }
    return nullptr;
}

void Zor_ChannelGroup::CheckPublicChannelRemoval(Zor_Channel* channel, int value) {
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (c && c->GetChannelInterfaceType() == KOX_PUBLICCALL)
            channelInternal.CheckPublicChannelInstanceRemoval(c, channel, value);
    }
}

void Zor_ChannelGroup::CallStartChannel() {
    IncreaseTreeCount();
    Zor_Channel* start = GetChannel(startChannel == -1 ? 0 : startChannel);
    if (start) start->CallChannel();
}

void Zor_ChannelGroup::SetStartChannel(int index) { startChannel = index; }
int Zor_ChannelGroup::GetStartChannel() { return startChannel; }
int Zor_ChannelGroup::GetPoolNr() { return poolNr; }
void Zor_ChannelGroup::SetPoolNr(int number) { poolNr = number; }
const char* Zor_ChannelGroup::GetPoolName() { return poolName ? poolName->GetString() : nullptr; }

void Zor_ChannelGroup::SetPoolName(const char* name) {
    if (!poolName) poolName = new Zor_String;
    poolName->SetString(name);
}

Zor_Channel* Zor_ChannelGroup::GetParameterChannel(int index) {
    return parameterCaller ? parameterCaller->GetChild(index) : nullptr;
}

void Zor_ChannelGroup::SetParameterChannel(Zor_Channel* channel) { parameterCaller = channel; }
int Zor_ChannelGroup::GetParameterCount() { return parameterInfos.GetItemCount(); }

ParameterInterfaceInfo Zor_ChannelGroup::GetParameterInfo(int index) {
    ParameterInterfaceInfo* p = (ParameterInterfaceInfo*)parameterInfos.GetItem(index);
    return p ? *p : ParameterInterfaceInfo();
}

void Zor_ChannelGroup::SetParameterInfo(ParameterInterfaceInfo info, int index) {
    if (index < 0) return;
    ParameterInterfaceInfo* p = (ParameterInterfaceInfo*)parameterInfos.GetItem(index);
    if (p) {
        *p = info;
        return;
    }
    p = new ParameterInterfaceInfo(info);
    parameterInfos.SetItem(p, index);
    if (parameterInfos.GetItem(index) != p) delete p;
}

int Zor_ChannelGroup::AddParameterInfo(ParameterInterfaceInfo info) {
    ParameterInterfaceInfo* p = new ParameterInterfaceInfo(info);
    int index = parameterInfos.AddItemOrNULL(p);
    if (index < 0) delete p;
    return index;
}

void Zor_ChannelGroup::RemoveParameterInfo(int index) {
    delete (ParameterInterfaceInfo*)parameterInfos.GetItem(index);
    parameterInfos.SetItem(nullptr, index);
}

bool Zor_ChannelGroup::CheckDuplicatePublicChannelName(Zor_Channel* channel) {
    if (!channel || !channel->GetChannelName()) return false;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (!c || c == channel || !c->GetChannelName()) continue;
        int t = c->GetChannelInterfaceType();
        if ((t == KOX_PUBLIC || t == KOX_PUBLICCUSTOMCHANNELGET) &&
            _stricmp(c->GetChannelName(), channel->GetChannelName()) == 0)
            return true;
    }
    return false;
}

void Zor_ChannelGroup::CheckInterfaceChange(const char*) {}
GUID Zor_ChannelGroup::GetUniqueGroupGuid() { return uniqueGroupGuid; }

void Zor_ChannelGroup::SetChannelGroupFileName(const char* name) {
    if (!fileName) fileName = new Zor_String;
    fileName->SetString(name);
}

bool Zor_ChannelGroup::GetIfArrayGroup() { return arrayGroup; }
void Zor_ChannelGroup::SetIfArrayGroup(bool isArray) { arrayGroup = isArray; }
HWND Zor_ChannelGroup::GetParentWindow() { return parentWindow; }
void Zor_ChannelGroup::SetParentWindow(HWND window) { parentWindow = window; }
bool Zor_ChannelGroup::GetReadOnly() { return readOnly; }
void Zor_ChannelGroup::SetReadOnly(bool value) { readOnly = value; }

int Zor_ChannelGroup::GetTreeCalculateCount() {
    int engineCount = engine ? engine->GetTreeCalculateCount() : 0;
    return engineCount + treeCount;
}

void Zor_ChannelGroup::IncreaseTreeCount() { treeCount = treeCount >= 30000 ? 0 : treeCount + 1; }
