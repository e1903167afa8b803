// The installed channel types, persisted in "channel.lst" and completed by a directory scan.
#pragma once

#include "ChancoreExport.h"
#include "ChannelType.h"
#include "Zor_List.h"
#include "Zor_String.h"

#include <windows.h>

class EngineInterface;
class Zor_Channel;

// Pairs a channel type's record with the path and module handle of a library.
struct CHANCORE_API ChannelListItem {
    ChannelListItem();

    int32_t index;
    ChannelType type;
    Zor_String path;
    bool onDisk;
    bool typeChecked;
    int32_t reserved;
    HINSTANCE module;
};

// The virtual methods are called by slot, so inserting, removing or reordering one breaks plug-ins
// already built against this header. New helpers belong among the non-virtual methods.
class CHANCORE_API ChannelList {
public:
    explicit ChannelList(EngineInterface* engine);
    // The list owns its items through bare pointers; a copy would share them and free them twice.
    ChannelList(const ChannelList&) = delete;
    ChannelList& operator=(const ChannelList&) = delete;

    // Virtual operations in slot order 0-17.
    virtual ~ChannelList();
    virtual bool CreateChannelList();
    virtual bool SaveChannelList();
    virtual bool LoadChannelList();
    virtual void SortChannelList();
    virtual void Release();
    virtual void AddDirectory(char* directory, int depth);
    virtual bool AddItem(ChannelListItem* item);
    virtual ChannelListItem* AddItemFromFile(char* path);
    // Two overloads share this name: a GUID looks up by type, an int by index.
    virtual ChannelListItem* GetItem(GUID type);
    virtual ChannelListItem* GetItem(int index);
    virtual int GetItemCount();
    virtual bool GetOnDisk(GUID type);
    virtual ChannelType GetChannelType(GUID type);
    virtual unsigned long Char2Hex(char digit, int power);
    virtual void SetChannelDir(char* directory);
    virtual void CheckChannelUpdate(Zor_Channel* channel);
    virtual void SetVersionInfo(GUID type, int versions[3]);

    // Highest entry index accepted from "channel.lst".
    static constexpr int maxStoredIndex = 65535;

private:
    // Not virtual, so it takes no slot; level is passed in addition to AddDirectory's two
    // arguments.
    void AddDirectoryLevel(const char* directory, int depth, int level);

    Zor_List items;  // ChannelListItem*, owned
    // Room for 259 characters and the terminator.
    char channelDir[260];
    EngineInterface* engine;
};
