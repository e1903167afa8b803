#include "ChannelPool.h"

#include "EngineInterface.h"
#include "Zor_Channel.h"
#include "Zor_ChannelGroup.h"
#include "Zor_String.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> Segments(const char* path) {
    std::vector<std::string> out;
    std::string p = path;
    size_t start = 0;
    for (;;) {
        size_t at = p.find('@', start);
        std::string segment = p.substr(start, at == std::string::npos ? std::string::npos : at - start);
        out.push_back(segment.substr(0, ChannelPoolManagement::maxSegment));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

int IndexOf(Zor_List& list, void* item) {
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItem(i) == item) return i;
    return -1;
}

bool SameText(const char* a, const char* b) { return a && b && _stricmp(a, b) == 0; }

int FindName(Zor_List* names, const char* path) {
    for (int i = 0; names && i < names->GetItemCount(); ++i) {
        Zor_String* s = (Zor_String*)names->GetItem(i);
        if (s && SameText(s->GetString(), path)) return i;
    }
    return -1;
}
}  // namespace

ChannelPoolInfo::ChannelPoolInfo() : stamp(0) {}
ChannelPoolInfo::~ChannelPoolInfo() {
    for (int i = 0; i < poolNames.GetItemCount(); ++i) delete (Zor_String*)poolNames.GetItem(i);
    for (int i = 0; i < entries.GetItemCount(); ++i) delete (ChannelPoolItemInfo*)entries.GetItem(i);
}

PoolItem::PoolItem() : name{}, parent(nullptr), index(-1) {}
PoolItem::~PoolItem() = default;

ChannelPoolManagement::ChannelPoolManagement() : engine(nullptr), changeStamp((uint32_t)crt_rand()) {}

ChannelPoolManagement::~ChannelPoolManagement() {
    for (int i = 0; i < poolItems.GetItemCount(); ++i) delete (PoolItem*)poolItems.GetItem(i);
}

void ChannelPoolManagement::SetTimeStamp() { changeStamp += GetTickCount() + 1u; }

bool ChannelPoolManagement::InListedGroup(Zor_Channel* channel) {
    if (channel->GetChannelGroup() && channel->GetChannelGroup()->GetGroupIndex() != -1) return true;
    if (engine) engine->showErrorMessage("Error non channel group channel is not allowed to be a pool channel!");
    return false;
}

PoolItem* ChannelPoolManagement::GetSubPoolItem(const char* segment, PoolItem* parent) {
    if (!segment) return nullptr;
    std::string name = std::string(segment).substr(0, maxSegment);
    Zor_List& list = parent ? parent->subItems : mainItems;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        PoolItem* item = (PoolItem*)list.GetItem(i);
        if (item && SameText(item->name, name.c_str())) return item;
    }
    return nullptr;
}

PoolItem* ChannelPoolManagement::CreateSubPoolItem(const char* segment, PoolItem* parent) {
    if (PoolItem* found = GetSubPoolItem(segment, parent)) return found;
    if (!segment) return nullptr;
    PoolItem* item = new PoolItem;
    std::strncpy(item->name, segment, maxSegment);
    item->parent = parent;
    (parent ? parent->subItems : mainItems).AddItem(item);
    item->index = poolItems.AddItemOrNULL(item);
    return item;
}

PoolItem* ChannelPoolManagement::GetPoolItem(const char* path) {
    if (!path) return nullptr;
    PoolItem* item = nullptr;
    for (const std::string& segment : Segments(path)) {
        item = GetSubPoolItem(segment.c_str(), item);
        if (!item) return nullptr;
    }
    return item;
}

PoolItem* ChannelPoolManagement::CreatePoolItem(const char* path, Zor_Channel* channel) {
    if (!channel || !InListedGroup(channel) || !path) return nullptr;
    PoolItem* item = nullptr;
    for (const std::string& segment : Segments(path)) item = CreateSubPoolItem(segment.c_str(), item);
    if (!item) return nullptr;
    if (IndexOf(item->channels, channel) >= 0) return item;
    item->channels.AddItem(channel);
    channelInternal.AddChannelToPool(channel, path);
    SetTimeStamp();
    return item;
}

void ChannelPoolManagement::ReleasePoolItem(const char* path, Zor_Channel* channel) {
    if (!channel || !InListedGroup(channel) || !path) return;
    if (PoolItem* item = GetPoolItem(path)) {
        int at = IndexOf(item->channels, channel);
        if (at >= 0) item->channels.RemoveItem(at);
        if (item->channels.GetItemCount() == 0 && item->subItems.GetItemCount() == 0) CleanUpItem(item);
    }
    channelInternal.RemoveChannelFromPool(channel, path);
    SetTimeStamp();
}

void ChannelPoolManagement::CleanUpItem(PoolItem* item) {
    while (item) {
        PoolItem* parent = item->parent;
        for (int i = 0; i < poolItems.GetItemCount(); ++i)
            if (poolItems.GetItem(i) == item) poolItems.SetItem(nullptr, i);
        Zor_List& siblings = parent ? parent->subItems : mainItems;
        int at = IndexOf(siblings, item);
        if (at >= 0) siblings.RemoveItem(at);
        delete item;
        if (!parent || parent->channels.GetItemCount() > 0 || parent->subItems.GetItemCount() > 0) return;
        item = parent;
    }
}

Zor_Channel* ChannelPoolManagement::GetChannelFromPoolItemInfo(ChannelPoolItemInfo* info) {
    if (!info) return nullptr;
    PoolItem* item = (PoolItem*)poolItems.GetItem(info->poolItemIndex);
    return item ? (Zor_Channel*)item->channels.GetItem(info->channelIndex) : nullptr;
}

// ---------------------------------------------------------------- ChannelInternal pool operations
void ChannelInternal::AddChannelToPool(Zor_Channel* channel, const char* path) {
    if (!channel || !path) return;
    if (!channel->poolMemberships) channel->poolMemberships = new Zor_List;
    if (FindName(channel->poolMemberships, path) >= 0) return;
    Zor_String* s = new Zor_String;
    s->SetString(path);
    if (channel->poolMemberships->AddItem(s) < 0) delete s;
}

void ChannelInternal::RemoveChannelFromPool(Zor_Channel* channel, const char* path) {
    if (!channel || !path) return;
    int at = FindName(channel->poolMemberships, path);
    if (at < 0) return;
    delete (Zor_String*)channel->poolMemberships->GetItem(at);
    channel->poolMemberships->RemoveItem(at);
}

void ChannelInternal::AddPoolToChannel(Zor_Channel* channel, const char* path) {
    if (!channel || !path) return;
    if (!channel->poolInfo) channel->poolInfo = new ChannelPoolInfo;
    if (FindName(&channel->poolInfo->poolNames, path) < 0) {
        Zor_String* s = new Zor_String;
        s->SetString(path);
        if (channel->poolInfo->poolNames.AddItem(s) < 0) delete s;
    }
    channel->poolInfo->stamp = 0;
}

void ChannelInternal::RemovePoolFromChannel(Zor_Channel* channel, const char* path) {
    if (!channel || !path || !channel->poolInfo) return;
    int at = FindName(&channel->poolInfo->poolNames, path);
    if (at >= 0) {
        delete (Zor_String*)channel->poolInfo->poolNames.GetItem(at);
        channel->poolInfo->poolNames.RemoveItem(at);
    }
    channel->poolInfo->stamp = 0;
}

ChannelPoolInfo* ChannelInternal::GetChannelPoolInfo(Zor_Channel* channel) {
    return channel ? channel->poolInfo : nullptr;
}

void ChannelInternal::RecalculateChannelPoolInfo(Zor_Channel* channel) {
    if (!channel || !channel->poolInfo) return;
    Zor_List& entries = channel->poolInfo->entries;
    for (int i = 0; i < entries.GetItemCount(); ++i) delete (ChannelPoolItemInfo*)entries.GetItem(i);
    entries.ReleaseItems();
    ChannelPoolManagement* pools = channel->engine && channel->engine->GetEngineInterfaceExt()
                                       ? channel->engine->GetEngineInterfaceExt()->GetChannelPoolManagement()
                                       : nullptr;
    if (!pools) return;
    for (int i = 0; i < channel->poolInfo->poolNames.GetItemCount(); ++i) {
        Zor_String* name = (Zor_String*)channel->poolInfo->poolNames.GetItem(i);
        if (PoolItem* item = name ? pools->GetPoolItem(name->GetString()) : nullptr)
            AddChannelsFromPoolToPoolInfo(channel, item);
    }
}

void ChannelInternal::AddChannelsFromPoolToPoolInfo(Zor_Channel* channel, PoolItem* item) {
    if (!channel || !item || !channel->poolInfo) return;
    GUID wanted = channel->GetChannelType().baseType;
    for (int k = 0; k < item->channels.GetItemCount(); ++k) {
        Zor_Channel* member = (Zor_Channel*)item->channels.GetItem(k);
        if (!member) continue;
        ChannelType t = member->GetChannelType();
        if (t.baseType != wanted && t.type != wanted) continue;
        ChannelPoolItemInfo* entry = new ChannelPoolItemInfo{item->index, k};
        if (channel->poolInfo->entries.AddItem(entry) < 0) delete entry;
    }
    for (int i = 0; i < item->subItems.GetItemCount(); ++i)
        AddChannelsFromPoolToPoolInfo(channel, (PoolItem*)item->subItems.GetItem(i));
}
