// The engine object every channel holds, and the host's and editor's side of the engine.
#pragma once

#include "ChancoreExport.h"
#include "ChannelType.h"
#include "DebugMessage.h"

#include <windows.h>

class Engine;
class EngineInterfaceExt;
class Zor_Channel;
class Zor_ChannelGroup;
class ZorChunkReader;
class Kox_ChunkReaderChannel;
class ChannelList;
class ChannelPoolManagement;
class ProjectLoader;
class Zor_Tread;
class DllInterface;

class CHANCORE_API EngineInterface {
public:
    EngineInterface();
    EngineInterface(const EngineInterface&) = delete;
    EngineInterface& operator=(const EngineInterface&) = delete;

    // Message functors, in this order: plug-ins call them directly on the engine they hold.
    ShowDebugMessage showDebugMessage;
    ShowErrorMessage showErrorMessage;
    ShowInfoMessage showInfoMessage;
    ShowMessageBox showMessageBox;
    ShowUserInfoMessage showUserInfoMessage;
    ShowUserWarningMessage showUserWarningMessage;
    ShowUserErrorMessage showUserErrorMessage;
    ShowDebug showDebug;
    EngineInterfaceExt* engineInterfaceExt;
    Engine* engineCore;

    // Virtual operations in slot order 0-21.
    virtual ~EngineInterface();
    virtual const char* GetInstallDir();
    virtual const char* GetEngineClassName();
    virtual HINSTANCE GetEngineInstance();
    virtual HWND GetWindowHandle();
    virtual int GetTreeCalculateCount();
    virtual void SetTreeCalculateCount(int count);
    virtual Zor_ChannelGroup* CreateNewGroup(const char* poolName, bool isArray, int instance);
    virtual Zor_ChannelGroup* GetChannelGroup(const char* fileName, int instance);
    virtual Zor_ChannelGroup* GetChannelGroup(int index);
    virtual Zor_ChannelGroup* GetPoolGroup(const char* poolName, int instance);
    virtual Zor_ChannelGroup* LoadChannelGroup(const char* file, const char* poolName);
    virtual int GetHighInstance(const char* poolName);
    virtual void DeleteChannelGroup(int index);
    virtual int GetChannelGroupCount();
    virtual Zor_Channel* InitChannelFromType(GUID type, Zor_ChannelGroup* group, bool createChildren);
    virtual Zor_Channel* InitChannelFromType(ChannelType type, Zor_ChannelGroup* group,
                                             bool createChildren);
    virtual Zor_Channel* GetUniqueChannel(GUID type, const char* name);
    virtual Zor_Channel* GetUniqueChannel(ChannelType type, const char* name);
    virtual void AddChannelToEvent(Zor_Channel* channel, int event);
    virtual void RemoveChannelFromEvent(Zor_Channel* channel, int event);
    virtual bool GetGraphRunning();

    EngineInterfaceExt* GetEngineInterfaceExt() { return engineInterfaceExt; }
    // Whether `engine` is an engine object that exists now (guards uses of a stale globalEngine).
    static bool IsLive(const EngineInterface* engine);
    // globalEngine when it designates a live engine, else NULL.
    static EngineInterface* LiveGlobalEngine();
    // A destroyed channel leaves every engine list that points at it.
    void ForgetChannel(Zor_Channel* channel);
};

class CHANCORE_API EngineInterfaceExt {
public:
    EngineInterfaceExt();
    EngineInterfaceExt(const EngineInterfaceExt&) = delete;
    EngineInterfaceExt& operator=(const EngineInterfaceExt&) = delete;

    // Virtual operations in slot order 0-44.
    virtual ~EngineInterfaceExt();
    virtual void SetInstallDir(const char* directory);
    virtual void ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam);
    virtual int GetInterfaceID();
    virtual bool InitEngine(HINSTANCE instance, const char* windowClassName);
    virtual void UpdateChannelTree();
    virtual void ReleaseGroups();
    virtual void CheckPublicChannelRemoval(Zor_Channel* channel, int value);
    virtual void CheckPublicCallChannelRemoval(Zor_Channel* channel);
    virtual void CheckInterfaceChange(const char* name);
    virtual void IncreaseTreeCount();
    virtual Zor_Channel* GetPublicChannel(PublicCallInfo* info);
    virtual bool AddChannelRequest(int index, Zor_Channel* channel);
    virtual void CheckChannelRequest(Zor_ChannelGroup* group, int index, Zor_Channel* channel);
    virtual DllInterface* GetDLLInstance(const char* path);
    virtual Zor_Channel* CreateChannelFromDLL(const char* path, Zor_ChannelGroup* group,
                                              bool createChildren);
    virtual void SetWindowHandle(HWND window);
    virtual ChannelList* GetChannelList();
    virtual void DebugOut(const char* text, int slot);
    virtual const char* GetDebug(int slot);
    virtual void KillTread(Zor_Tread* thread);
    virtual void SetIfTrackChannelCalling(bool track);
    virtual void SetGraphRunning(bool running);
    virtual bool GetGraphRunning();
    virtual int InitializeTSKFile(const char* path);
    virtual Zor_ChannelGroup* GetTSKStartGroup();
    virtual void SetStartGroup(int index);
    virtual int GetStartGroup();
    virtual void ReservedSlot28();
    virtual void Release();
    virtual int GetUniqueChannelCount();
    virtual void SetTessarkRegKey(const char* key);
    virtual void TranslateFile(Kox_ChunkReaderChannel* channel);
    virtual void TranslateFile(ZorChunkReader* reader);
    virtual bool SetRegData(const char* valueName, const char* text);
    virtual bool GetRegData(const char* valueName, char* buffer, int size);
    virtual Zor_Tread* GetNewTread();
    virtual Zor_Tread* GetTreadFromID(int id);
    virtual int GetCurrentEvent();
    virtual bool GetIfKeepRunningApplication();
    virtual void SetIfKeepRunningApplication(bool keepRunning);
    virtual void DoLinkPoolToChannel(Zor_Channel* channel);
    virtual ChannelPoolManagement* GetChannelPoolManagement();
    virtual bool GetInitialized();
    virtual void SetInitialized(bool initialized);

    void SetEngineInterface(EngineInterface* engineInterface);
    ChannelType GetDLLType(const char* path);
    ChannelType GetDLLType(HINSTANCE module);
    // The engine's one record of what GetDLLType(module) answers, NULL when it keeps none.
    ChannelType* SharedDLLType(HINSTANCE module);
    bool GetIfTrackChannelCalling() { return trackChannelCalling; }

    static constexpr int engineVersion = 100005;
    static constexpr int debugSlotCount = 10;
    static constexpr int debugSlotSize = 300;

private:
    bool trackChannelCalling;
    bool graphRunning;
    ProjectLoader* projectLoader;
    EngineInterface* engineInterface;
    char debugTexts[debugSlotCount][debugSlotSize];
    bool keepRunningApplication;
    ChannelPoolManagement* channelPoolManagement;
    bool initialized;
};
