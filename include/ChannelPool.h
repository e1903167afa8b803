// Channel pools: the process's pool tree and the pools a channel stands for.
#pragma once

#include "ChancoreExport.h"
#include "Zor_List.h"

#include <cstdint>

class EngineInterface;
class Zor_Channel;

struct ChannelPoolItemInfo {
    int32_t poolItemIndex = -1;
    int32_t channelIndex = -1;
};

class CHANCORE_API ChannelPoolInfo {
public:
    ChannelPoolInfo();
    ~ChannelPoolInfo();

    Zor_List poolNames;  // Zor_String*, owned
    uint32_t stamp;
    Zor_List entries;    // ChannelPoolItemInfo*, owned
};

// One node of the pool tree: a path segment ("a" of "a@b") with the channels that joined it.
struct CHANCORE_API PoolItem {
    PoolItem();
    ~PoolItem();

    Zor_List subItems;  // PoolItem*, owned through the registry
    Zor_List channels;  // Zor_Channel*
    char name[20];
    PoolItem* parent;
    int32_t index;
};

class CHANCORE_API ChannelPoolManagement {
public:
    ChannelPoolManagement();
    ChannelPoolManagement(const ChannelPoolManagement&) = delete;
    ChannelPoolManagement& operator=(const ChannelPoolManagement&) = delete;
    virtual ~ChannelPoolManagement();

    void SetEngineInterface(EngineInterface* engine) { this->engine = engine; }
    uint32_t GetChangeStamp() const { return changeStamp; }
    uint32_t GetTimeStamp() const { return changeStamp; }
    void SetTimeStamp();

    PoolItem* CreatePoolItem(const char* path, Zor_Channel* channel);
    void ReleasePoolItem(const char* path, Zor_Channel* channel);
    PoolItem* GetPoolItem(const char* path);
    PoolItem* GetSubPoolItem(const char* segment, PoolItem* parent);
    PoolItem* CreateSubPoolItem(const char* segment, PoolItem* parent);
    void CleanUpItem(PoolItem* item);
    Zor_Channel* GetChannelFromPoolItemInfo(ChannelPoolItemInfo* info);
    int GetMainGroupPoolItemCount() { return mainItems.GetItemCount(); }
    PoolItem* GetPoolItemByIndex(int index) { return (PoolItem*)poolItems.GetItem(index); }

    static constexpr int maxSegment = 19;

protected:
    bool InListedGroup(Zor_Channel* channel);

    EngineInterface* engine;
    Zor_List mainItems;  // PoolItem*
    uint32_t changeStamp;
    Zor_List poolItems;  // PoolItem*
};
