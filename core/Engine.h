// The internal object behind EngineInterface and EngineInterfaceExt.
#pragma once

#include "ChannelType.h"
#include "Zor_Channel.h"
#include "Zor_List.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

class EngineInterface;
class Zor_Channel;
class Zor_ChannelGroup;
class ChannelList;
struct ChannelListItem;
class Zor_Tread;

namespace tessark::core {
// The one kept record with a type record's contents, NULL when no more are kept.
ChannelType* SharedTypeRecord(const ChannelType& record);
}  // namespace tessark::core

class Engine {
public:
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    virtual ~Engine();
    virtual const char* GetInstallDir();
    virtual Zor_ChannelGroup* CreateNewGroup(const char* poolName, bool isArray, int instance);
    virtual void DeleteChannelGroup(int index);
    virtual int GetChannelGroupCount();
    virtual void ReleaseGroups();
    virtual void CheckPublicChannelRemoval(Zor_Channel* channel, int value);
    virtual void CheckPublicCallChannelRemoval(Zor_Channel* channel);
    virtual void CheckInterfaceChange(const char* name);
    virtual Zor_Channel* GetPublicChannel(PublicCallInfo* info);
    virtual bool AddChannelRequest(int index, Zor_Channel* channel);
    virtual void CheckChannelRequest(Zor_ChannelGroup* group, int index, Zor_Channel* channel);
    virtual HWND GetWindowHandle();
    virtual void SetWindowHandle(HWND window);
    virtual void SetEngineInterface(EngineInterface* engineInterface);
    virtual bool SetRegData(const char* valueName, const char* text);
    virtual bool GetRegData(const char* valueName, char* buffer, int size);
    virtual Zor_Tread* GetNewTread();
    virtual void KillTread(Zor_Tread* thread);
    virtual Zor_Tread* GetTreadFromID(int id);
    virtual int GetCurrentEvent();
    virtual void CallEvent(int event, unsigned long value);
    virtual void AddChannelToEvent(Zor_Channel* channel, int event);
    virtual void RemoveChannelFromEvent(Zor_Channel* channel, int event);
    virtual void ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam);
    virtual void SetStartGroup(int index);
    virtual int GetStartGroup();

    bool InitEngine(HINSTANCE instance, const char* windowClassName);
    void Release();
    void IncreaseTreeCount();
    void UpdateChannelTree();
    int AddChannelGroup(Zor_ChannelGroup* group);
    Zor_ChannelGroup* GetChannelGroup(int index);
    Zor_ChannelGroup* GetChannelGroup(const char* fileName, int instance);
    Zor_ChannelGroup* GetPoolGroup(const char* poolName, int instance);
    Zor_ChannelGroup* LoadChannelGroup(const char* file, const char* poolName);
    int GetHighInstance(const char* poolName);

    // Plug-in loading and creation by type.
    Zor_Channel* GetDLLInstance(const char* path);
    Zor_Channel* CallInitDLL(HMODULE module);
    Zor_Channel* CreateChannelFromDLL(const char* path, Zor_ChannelGroup* group, bool createChildren,
                                      const GUID* expectedType = nullptr);
    Zor_Channel* CreateChannelFromInstance(HMODULE module, Zor_ChannelGroup* group, bool createChildren);
    Zor_Channel* InitChannelFromType(GUID type, Zor_ChannelGroup* group, bool createChildren);
    Zor_Channel* GetUniqueChannel(GUID type, const char* name);
    ChannelType GetDLLType(const char* path);
    static ChannelType GetDLLType(HMODULE module);
    // The same through the entry points bound once per library the engine holds.
    ChannelType GetHeldDLLType(HMODULE module);
    // The kept record of what GetHeldDLLType answers (see tessark::core::SharedTypeRecord);
    // NULL for a library the engine does not hold or when no record can be kept.
    ChannelType* SharedHeldType(HMODULE module);

    void SetInstallDir(const char* directory);
    void SetTessarkRegKey(const char* key);
    int GetTreeCount() const { return treeCount; }
    void SetTreeCount(int count) { treeCount = count; }
    const char* GetEngineClassName() const { return className; }
    HINSTANCE GetEngineInstance() const { return instance; }
    ChannelList* GetChannelList() { return channelList; }
    Zor_ChannelGroup* GetUniqueGroup() { return uniqueGroup; }
    int GetLoadedLibraryCount() const { return loadedLibraries.GetItemCount(); }
    void DoLinkPoolToChannel(Zor_Channel* channel);
    void ForgetChannel(Zor_Channel* channel);

    static constexpr int maxInstallDir = 299;
    static constexpr int maxRegKey = 299;

private:
    struct ChannelRequest {
        Zor_Channel* channel;
        int32_t index;
    };
    struct EventRegistration {
        Zor_Channel* channel;
        int32_t event;
        uint64_t serial;
    };
    struct WindowMessage {
        uint32_t message, wParam, lParam;
    };

    HMODULE LoadModule(const char* path);
    Zor_Channel* FinishCreation(Zor_Channel* channel, Zor_ChannelGroup* group, bool createChildren);
    // InitChannelFromType for a listed type whose library is not kept yet (or not checked).
    [[gnu::noinline]] Zor_Channel* CreateFromListedFile(ChannelListItem* item, GUID type, Zor_ChannelGroup* group,
                                                        bool createChildren);
    // FinishCreation's children of the declarations that make them (with children of their own).
    [[gnu::noinline]] void CreateAutomaticChildren(Zor_Channel* channel, Zor_ChannelGroup* group);
    void FreeChannelRequests();
    bool SamePoolName(const char* a, const char* b, bool strictFirst);

    Zor_ChannelGroup* uniqueGroup;
    Zor_List groups;
    int32_t treeCount;
    ChannelList* channelList;
    HWND window;
    Zor_List channelRequests;  // ChannelRequest*
    char className[260];
    HINSTANCE instance;
    char installDir[300];
    char regKey[300];
    EngineInterface* engineInterface;
    bool initialized;
    Zor_List threads;          // Zor_Tread*
    Zor_List loadedLibraries;  // HMODULE
    // InitDLL and GetType of libraries in loadedLibraries, bound on first use: looking a symbol
    // up costs far more than making a channel.
    struct HeldSymbols {
        HeldSymbols(InitDLLFunction init, GetTypeFunction type) : initDLL(init), getType(type) {}
        InitDLLFunction initDLL;
        GetTypeFunction getType;
        // The kept record the library's type last gave: every channel of the library asks.
        mutable std::atomic<ChannelType*> sharedType{nullptr};
    };
    std::unordered_map<HMODULE, HeldSymbols> heldSymbols;
    // An index of heldSymbols by handle, open addressing, kept at most half full (the map
    // answers for the libraries beyond that); emptied with it. Every channel made looks here.
    static constexpr size_t symbolSlotCount = 128;
    HMODULE symbolModules[symbolSlotCount] = {};
    const HeldSymbols* symbolEntries[symbolSlotCount] = {};
    size_t symbolSlotsUsed = 0;
    void ForgetHeldSymbols();
    const HeldSymbols* SymbolsOf(HMODULE module);
    // SymbolsOf for a handle not in the index yet; `freeSlot` ends its probe.
    [[gnu::noinline]] const HeldSymbols* AddHeldSymbols(HMODULE module, size_t freeSlot);
    void FreeLoadedLibraries();
    Zor_List events;           // EventRegistration*
    int32_t currentEvent;
    WindowMessage lastWindowMessage;
    int32_t startGroup;
    Zor_List pendingPoolLinks;  // Zor_Channel*, not owned
    // Why a directory or key given was longer than the engine can hold (the start then fails).
    std::string settingsTooLong;
    uint64_t nextEventSerial;
};
