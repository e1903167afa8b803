// A channel group: the channels of one group file in an indexed array with holes, its start
// channel, pool identity and parameter slots.
#pragma once

#include "ChancoreExport.h"
#include "ChannelType.h"
#include "Zor_List.h"
#include "Zor_String.h"

#include <windows.h>

#include <cstdint>

class EngineInterface;
class Zor_Channel;
class ZorChunkReader;
class ZorFileSaver;
class SmartChannel;

// A link waiting for a channel that is not loaded yet.
struct ChannelRequestInfo {
    int32_t targetIndex = -1;
    int32_t linkPosition = 0;
    Zor_Channel* requester = nullptr;
    int32_t linkIndex = 0;
};

class CHANCORE_API Zor_ChannelGroup {
public:
    Zor_ChannelGroup();
    explicit Zor_ChannelGroup(EngineInterface* engine);
    Zor_ChannelGroup(const Zor_ChannelGroup&) = delete;
    Zor_ChannelGroup& operator=(const Zor_ChannelGroup&) = delete;

    // Virtual operations in slot order 0-47.
    virtual ~Zor_ChannelGroup();
    virtual void Release();
    virtual bool SaveChannelGroup(ZorFileSaver& saver);
    virtual bool SaveChannelGroup(const char* path);
    virtual bool LoadChannelGroupFromFile(const char* path, bool takePoolName);
    virtual bool LoadChannelGroupFromBuffer(const char* name, int size, char* data, bool takePoolName);
    virtual bool LoadChannelGroup(ZorChunkReader& reader, bool takePoolName);
    virtual int GetGroupIndex();
    virtual void SetGroupIndex(int index);
    virtual void AddChannelRequest(ChannelRequestInfo request);
    virtual void CheckPublicChannels();
    virtual void CheckRequestListForIndex(int index);
    virtual int AddChannel(Zor_Channel* channel);
    virtual bool RemoveChannel(Zor_Channel* channel);
    virtual bool RemoveChannel(int index);
    virtual bool TransferChannel(int index, Zor_ChannelGroup* target);
    virtual int GetChannelCount();
    virtual Zor_Channel* GetChannel(const char* name);
    virtual Zor_Channel* GetChannel(int index);
    virtual void SetChannel(Zor_Channel* channel, int index);
    virtual const char* GetChannelGroupFileName();
    virtual bool GetIfChannelInGroup(Zor_Channel* channel);
    virtual Zor_Channel* GetPublicChannel(PublicCallInfo* info);
    virtual void CheckPublicChannelRemoval(Zor_Channel* channel, int value);
    virtual void CallStartChannel();
    virtual void SetStartChannel(int index);
    virtual int GetStartChannel();
    virtual int GetPoolNr();
    virtual void SetPoolNr(int number);
    virtual const char* GetPoolName();
    virtual void SetPoolName(const char* name);
    virtual Zor_Channel* GetParameterChannel(int index);
    virtual void SetParameterChannel(Zor_Channel* channel);
    virtual int GetParameterCount();
    virtual ParameterInterfaceInfo GetParameterInfo(int index);
    virtual void SetParameterInfo(ParameterInterfaceInfo info, int index);
    virtual int AddParameterInfo(ParameterInterfaceInfo info);
    virtual void RemoveParameterInfo(int index);
    virtual bool CheckDuplicatePublicChannelName(Zor_Channel* channel);
    virtual void CheckInterfaceChange(const char* poolName);
    virtual GUID GetUniqueGroupGuid();
    virtual void SetChannelGroupFileName(const char* name);
    virtual bool GetIfArrayGroup();
    virtual void SetIfArrayGroup(bool isArray);
    virtual HWND GetParentWindow();
    virtual void SetParentWindow(HWND window);
    virtual bool GetReadOnly();
    virtual void SetReadOnly(bool readOnly);

    int GetTreeCalculateCount();
    void IncreaseTreeCount();
    EngineInterface* GetEngine() { return engine; }

    // Highest slot index a group accepts (from a file or SetChannel).
    static constexpr int maxChannelIndex = 1 << 20;

protected:
    void FreeRequests();

    bool readOnly;
    Zor_List channels;         // Zor_Channel*, owned; index = channelIDIndexNr
    Zor_List channelRequests;  // stays empty: the requests live in requestIndex
    Zor_String* fileName;
    Zor_String* poolName;
    int32_t groupIndex;
    int32_t startChannel;
    int32_t poolNr;
    SmartChannel* parameterChannel;
    Zor_List parameterInfos;   // ParameterInterfaceInfo*, owned
    int32_t treeCount;
    GUID uniqueGroupGuid;
    bool arrayGroup;
    bool releasing;
    EngineInterface* engine;
    HWND parentWindow;

private:
    // Every write into `channels` goes through here, so the slot index stays right.
    void PutChannel(Zor_Channel* channel, int index);

    // The open link requests by slot, chained per target index, oldest first.
    struct RequestIndex;
    RequestIndex* requestIndex;
    // The slot of each channel and the first slot that may be a hole; made by the first
    // AddChannel, so a group filled from a file never pays for it.
    struct SlotIndex;
    SlotIndex* slotIndex;
};
