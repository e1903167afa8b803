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

class CHANCORE_API ChannelPoolManagement {
public:
    ChannelPoolManagement();
    ChannelPoolManagement(const ChannelPoolManagement&) = delete;
    ChannelPoolManagement& operator=(const ChannelPoolManagement&) = delete;
    virtual ~ChannelPoolManagement();

    void SetEngineInterface(EngineInterface* engine) { this->engine = engine; }
    uint32_t GetChangeStamp() const { return changeStamp; }

protected:
    EngineInterface* engine;
    Zor_List mainItems;  // PoolItem*
    uint32_t changeStamp;
    Zor_List poolItems;  // PoolItem*
};
