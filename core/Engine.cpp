#include "Engine.h"

#include "ChannelList.h"
#include "FetchAhead.h"
#include "EngineInterface.h"
#include "Kox_GroupLoaderChannel.h"
#include "Zor_Channel.h"
#include "Zor_ChannelGroup.h"
#include "Zor_Tread.h"
#include "Paths.h"
#include "RecursiveLock.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {
// The one lock of the engine: it brackets publishing globalDllInstance / globalEngine and InitDLL.
// Recursive: a constructor may make channels of its own. Taken for every channel made.
constinit tessark::core::RecursiveLock creationLock;

void CopyCapped(char* destination, size_t capacity, const char* text) {
    size_t n = strnlen(text, capacity - 1);
    std::memcpy(destination, text, n);
    destination[n] = 0;
}

bool HasDirectoryPart(const char* path) { return std::strchr(path, '\\') || std::strchr(path, '/'); }
}  // namespace

Engine::Engine()
    : uniqueGroup(nullptr), treeCount(-1), channelList(nullptr), window(nullptr), className{},
      instance(nullptr), installDir{}, regKey{}, engineInterface(nullptr), initialized(false),
      currentEvent(-1), lastWindowMessage{0, 0, 0}, startGroup(0), nextEventSerial(1) {}

Engine::~Engine() {
    FreeChannelRequests();
    for (int i = 0; i < events.GetItemCount(); ++i) delete (EventRegistration*)events.GetItem(i);
    events.ReleaseItems();
    // Release() normally emptied these; an engine deleted without it still frees what it owns.
    for (int i = 0; i < groups.GetItemCount(); ++i) delete (Zor_ChannelGroup*)groups.GetItem(i);
    groups.ReleaseItems();
    delete channelList;
    channelList = nullptr;
    delete uniqueGroup;
    uniqueGroup = nullptr;
    for (int i = 0; i < threads.GetItemCount(); ++i) delete (Zor_Tread*)threads.GetItem(i);
    threads.ReleaseItems();
    FreeLoadedLibraries();
}

const char* Engine::GetInstallDir() { return installDir; }

void Engine::SetInstallDir(const char* directory) {
    if (!directory) return;
    // Every path made from it (the scan, "channel.lst", PATH) is then absolute, whatever the
    // current directory is when it is used.
    const std::string full = tessark::core::AbsolutePath(directory);
    if (full.size() > (size_t)maxInstallDir && settingsTooLong.empty())
        settingsTooLong = "Engine::InitEngine: the installation directory is longer than " +
                          std::to_string(maxInstallDir) + " characters: " + full;
    CopyCapped(installDir, sizeof installDir, full.c_str());
}

void Engine::SetTessarkRegKey(const char* key) {
    if (!key) return;
    if (std::strlen(key) > (size_t)maxRegKey && settingsTooLong.empty())
        settingsTooLong = "Engine::InitEngine: the registry key is longer than " + std::to_string(maxRegKey) +
                          " characters: " + key;
    CopyCapped(regKey, sizeof regKey, key);
}

void Engine::SetEngineInterface(EngineInterface* owner) {
    engineInterface = owner;
    if (!uniqueGroup) uniqueGroup = new Zor_ChannelGroup(owner);
    if (!channelList) channelList = new ChannelList(owner);
}

// ---------------------------------------------------------------- start and release
bool Engine::InitEngine(HINSTANCE moduleInstance, const char* windowClassName) {
    if (!settingsTooLong.empty()) {
        if (engineInterface) engineInterface->showErrorMessage(settingsTooLong.c_str());
        return false;
    }
    instance = moduleInstance;
    if (windowClassName) CopyCapped(className, sizeof className, windowClassName);

    // Plug-ins and their libraries are found through PATH, first match wins: both directories
    // go in front, also when they are further back already (an installation started again after
    // another one), so that a library is never taken from another installation.
    std::string channels = std::string(installDir) + "\\channels";
    std::string thirdParty = std::string(installDir) + "\\3rd";
    std::string path;
    DWORD needed = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (needed > 0) {
        std::vector<char> buffer(needed + 1, 0);
        DWORD got = GetEnvironmentVariableA("PATH", buffer.data(), needed + 1);
        if (got > 0 && got <= needed) path.assign(buffer.data(), got);
    }
    const std::string front = channels + ";" + thirdParty + ";";
    if (path.compare(0, front.size(), front) != 0) {
        std::string rest;
        for (size_t start = 0; start < path.size();) {
            size_t end = path.find(';', start);
            if (end == std::string::npos) end = path.size();
            std::string entry = path.substr(start, end - start);
            if (entry != channels && entry != thirdParty) rest += entry + (end < path.size() ? ";" : "");
            start = end + 1;
        }
        SetEnvironmentVariableA("PATH", (front + rest).c_str());
    }

    if (channelList) {
        channelList->SetChannelDir((char*)channels.c_str());
        channelList->CreateChannelList();
    }
    initialized = true;
    return true;
}

void Engine::Release() {
    if (engineInterface) engineInterface->showErrorMessage("Libraries loaded : ", loadedLibraries.GetItemCount());
    initialized = false;
    currentEvent = -3;
    for (int i = 0; i < threads.GetItemCount(); ++i)
        if (Zor_Tread* t = (Zor_Tread*)threads.GetItem(i)) t->ExitThread();
    for (int i = 0; i < groups.GetItemCount(); ++i) {
        Zor_ChannelGroup* g = (Zor_ChannelGroup*)groups.GetItem(i);
        groups.SetItem(nullptr, i);
        delete g;
    }
    FreeChannelRequests();
    delete channelList;
    channelList = nullptr;
    delete uniqueGroup;
    uniqueGroup = nullptr;
    // Closing a thread whose body finished removes it from the list (KillTread).
    for (int i = 0; i < threads.GetItemCount(); ++i)
        if (Zor_Tread* t = (Zor_Tread*)threads.GetItem(i)) t->CloseTread();
    bool workerStillRuns = false;
    for (int i = 0; i < threads.GetItemCount(); ++i) {
        Zor_Tread* t = (Zor_Tread*)threads.GetItem(i);
        threads.SetItem(nullptr, i);
        if (t && t->GetIfTreadRunning()) workerStillRuns = true;
        delete t;
    }
    threads.ReleaseItems();
    // A worker that did not stop may still run plug-in code: its libraries stay loaded.
    if (!workerStillRuns) {
        FreeLoadedLibraries();
    } else {
        loadedLibraries.ReleaseItems();
        ForgetHeldSymbols();
    }
}

void Engine::ForgetHeldSymbols() {
    heldSymbols.clear();
    for (size_t i = 0; i < symbolSlotCount; ++i) {
        symbolModules[i] = nullptr;
        symbolEntries[i] = nullptr;
    }
    symbolSlotsUsed = 0;
}

void Engine::FreeLoadedLibraries() {
    ForgetHeldSymbols();
    for (int i = loadedLibraries.GetItemCount() - 1; i >= 0; --i) FreeLibrary((HMODULE)loadedLibraries.GetItem(i));
    loadedLibraries.ReleaseItems();
}

const Engine::HeldSymbols* Engine::SymbolsOf(HMODULE module) {
    static_assert((symbolSlotCount & (symbolSlotCount - 1)) == 0, "slots are found by a mask");
    if (!module) return nullptr;
    // The top bits of the handle times a golden-ratio constant choose the first slot.
    size_t slot = (size_t)(((uintptr_t)module * 0x9E3779B97F4A7C15ull) >> 57);
    static_assert(symbolSlotCount == 128, "57 = 64 - log2(symbolSlotCount)");
    for (; symbolModules[slot]; slot = (slot + 1) & (symbolSlotCount - 1))
        if (symbolModules[slot] == module) return symbolEntries[slot];
    return AddHeldSymbols(module, slot);
}

const Engine::HeldSymbols* Engine::AddHeldSymbols(HMODULE module, size_t freeSlot) {
    const HeldSymbols* symbols = nullptr;
    auto found = heldSymbols.find(module);
    if (found != heldSymbols.end()) {
        symbols = &found->second;
    } else {
        // Only a library the engine keeps loaded keeps its handle, and so its entry points.
        bool held = false;
        for (int i = 0; i < loadedLibraries.GetItemCount() && !held; ++i) held = loadedLibraries.GetItem(i) == module;
        if (!held) return nullptr;
        auto initDLL = (InitDLLFunction)(void (*)())GetProcAddress(module, "InitDLL");
        auto getType = (GetTypeFunction)(void (*)())GetProcAddress(module, "GetType");
        if (!initDLL || !getType) return nullptr;
        symbols = &heldSymbols.try_emplace(module, initDLL, getType).first->second;
    }
    // At most half the slots fill, so probes stay short and always meet a free one.
    if (symbolSlotsUsed < symbolSlotCount / 2) {
        symbolModules[freeSlot] = module;
        symbolEntries[freeSlot] = symbols;
        ++symbolSlotsUsed;
    }
    return symbols;
}

ChannelType Engine::GetHeldDLLType(HMODULE module) {
    const HeldSymbols* symbols = SymbolsOf(module);
    if (!symbols) return GetDLLType(module);
    ChannelType result;
    if (ChannelType* type = symbols->getType()) result = *type;
    result.name[sizeof result.name - 1] = 0;
    return result;
}

ChannelType* Engine::SharedHeldType(HMODULE module) {
    const HeldSymbols* symbols = SymbolsOf(module);
    if (!symbols) return nullptr;
    // The library's record still as it was when kept: the kept one answers for it (it holds
    // those very bytes, the name's terminator included).
    ChannelType* kept = symbols->sharedType.load(std::memory_order_acquire);
    const ChannelType* now = symbols->getType();
    if (kept && now && std::memcmp(now, kept, sizeof *kept) == 0) return kept;
    kept = tessark::core::SharedTypeRecord(GetHeldDLLType(module));
    if (kept) symbols->sharedType.store(kept, std::memory_order_release);
    return kept;
}

void Engine::FreeChannelRequests() {
    for (int i = 0; i < channelRequests.GetItemCount(); ++i) delete (ChannelRequest*)channelRequests.GetItem(i);
    channelRequests.ReleaseItems();
}

// ---------------------------------------------------------------- tree count and start group
void Engine::IncreaseTreeCount() {
    tessark::core::NextFetchFrame();
    treeCount = treeCount >= 30000 ? 0 : treeCount + 1;
    if (uniqueGroup) uniqueGroup->IncreaseTreeCount();
    if (pendingPoolLinks.GetItemCount() > 0) {
        Zor_List queue = pendingPoolLinks;
        pendingPoolLinks.ReleaseItems();
        for (int i = 0; i < queue.GetItemCount(); ++i) {
            Zor_Channel* c = (Zor_Channel*)queue.GetItem(i);
            if (c) c->LinkPoolToChannel();
        }
    }
    CallEvent(0, 0);
}

void Engine::UpdateChannelTree() {
    Zor_ChannelGroup* g = GetChannelGroup(startGroup);
    if (g) g->CallStartChannel();
}

void Engine::SetStartGroup(int index) { startGroup = index; }
int Engine::GetStartGroup() { return startGroup; }

void Engine::DoLinkPoolToChannel(Zor_Channel* channel) {
    if (!channel) return;
    for (int i = 0; i < pendingPoolLinks.GetItemCount(); ++i)
        if (pendingPoolLinks.GetItem(i) == channel) return;
    pendingPoolLinks.AddItem(channel);
}

void Engine::ForgetChannel(Zor_Channel* channel) {
    for (int i = pendingPoolLinks.GetItemCount() - 1; i >= 0; --i)
        if (pendingPoolLinks.GetItem(i) == channel) pendingPoolLinks.RemoveItem(i);
    for (int i = events.GetItemCount() - 1; i >= 0; --i) {
        EventRegistration* r = (EventRegistration*)events.GetItem(i);
        if (r && r->channel == channel) {
            delete r;
            events.RemoveItem(i);
        }
    }
    for (int i = 0; i < channelRequests.GetItemCount(); ++i) {
        ChannelRequest* r = (ChannelRequest*)channelRequests.GetItem(i);
        if (r && r->channel == channel) {
            delete r;
            channelRequests.SetItem(nullptr, i);
        }
    }
}

// ---------------------------------------------------------------- groups
int Engine::AddChannelGroup(Zor_ChannelGroup* group) {
    if (!group) return -1;
    int index = groups.AddItemOrNULL(group);
    if (index >= 0) group->SetGroupIndex(index);
    return index;
}

void Engine::DeleteChannelGroup(int index) {
    Zor_ChannelGroup* g = GetChannelGroup(index);
    if (!g) return;
    groups.SetItem(nullptr, index);
    delete g;
}

int Engine::GetChannelGroupCount() { return groups.GetItemCount(); }

Zor_ChannelGroup* Engine::GetChannelGroup(int index) { return (Zor_ChannelGroup*)groups.GetItem(index); }

Zor_ChannelGroup* Engine::GetChannelGroup(const char* fileName, int instanceNr) {
    if (!fileName) return nullptr;
    for (int i = 0; i < groups.GetItemCount(); ++i) {
        Zor_ChannelGroup* g = GetChannelGroup(i);
        if (g && g->GetPoolNr() == instanceNr && g->GetChannelGroupFileName() &&
            _stricmp(g->GetChannelGroupFileName(), fileName) == 0)
            return g;
    }
    return nullptr;
}

bool Engine::SamePoolName(const char* a, const char* b, bool strictFirst) {
    if (!a || !b) return false;
    if (strictFirst && a[0] != b[0]) return false;
    return _stricmp(a, b) == 0;
}

Zor_ChannelGroup* Engine::GetPoolGroup(const char* poolName, int instanceNr) {
    if (!poolName) return nullptr;
    for (int i = 0; i < groups.GetItemCount(); ++i) {
        Zor_ChannelGroup* g = GetChannelGroup(i);
        if (g && g->GetPoolNr() == instanceNr && SamePoolName(g->GetPoolName(), poolName, false)) return g;
    }
    return nullptr;
}

int Engine::GetHighInstance(const char* poolName) {
    if (!poolName) return 0;
    int high = -1;
    for (int i = 0; i < groups.GetItemCount(); ++i) {
        Zor_ChannelGroup* g = GetChannelGroup(i);
        if (g && SamePoolName(g->GetPoolName(), poolName, true) && g->GetPoolNr() > high) high = g->GetPoolNr();
    }
    return high;
}

Zor_ChannelGroup* Engine::CreateNewGroup(const char* poolName, bool isArray, int instanceNr) {
    if (!poolName || !poolName[0]) return nullptr;
    Zor_ChannelGroup* replaced = nullptr;
    if (instanceNr == -2) {
        // The first empty entry whose index no group of the pool has as its number: a number in
        // use is never taken over, so no group is deleted for it.
        int hole = -1;
        for (int i = 0; i < groups.GetItemCount() && hole < 0; ++i)
            if (!groups.GetItem(i) && !GetPoolGroup(poolName, i)) hole = i;
        instanceNr = hole >= 0 ? hole : GetHighInstance(poolName) + 1;
    } else if (instanceNr == -1) {
        instanceNr = GetHighInstance(poolName) + 1;
    } else {
        replaced = GetPoolGroup(poolName, instanceNr);
    }
    if (!isArray && instanceNr > 0) {
        if (engineInterface)
            engineInterface->showErrorMessage("Engine::CreateNewGroup non array group created with same name");
        return nullptr;
    }
    if (isArray && instanceNr > 0) {
        Zor_ChannelGroup* first = GetPoolGroup(poolName, 0);
        if (first && first != replaced && !first->GetIfArrayGroup()) {
            if (engineInterface)
                engineInterface->showErrorMessage(
                    "Engine::CreateNewGroup wanted to create an array of a non array group!");
            return nullptr;
        }
    }
    // Only a call that will succeed deletes the group it replaces.
    if (replaced) DeleteChannelGroup(replaced->GetGroupIndex());
    Zor_ChannelGroup* g = new Zor_ChannelGroup(engineInterface);
    g->SetPoolNr(instanceNr);
    g->SetPoolName(poolName);
    g->SetIfArrayGroup(isArray);
    if (AddChannelGroup(g) < 0) {
        delete g;
        return nullptr;
    }
    return g;
}

Zor_ChannelGroup* Engine::LoadChannelGroup(const char* file, const char* poolName) {
    if (!initialized) return nullptr;
    if (poolName) {
        int next = 0;
        for (int i = 0; i < groups.GetItemCount(); ++i) {
            Zor_ChannelGroup* g = GetChannelGroup(i);
            if (!g || !SamePoolName(g->GetPoolName(), poolName, true)) continue;
            if (g->GetPoolNr() == -1) return nullptr;
            if (g->GetPoolNr() >= next) {
                if (!g->GetIfArrayGroup()) {
                    if (engineInterface)
                        engineInterface->showErrorMessage(
                            "Engine::LoadChannelGroup wanted to load a channel group in a non array pool");
                    return nullptr;
                }
                next = g->GetPoolNr() + 1;
            }
        }
        if (next > 0) {
            if (engineInterface) {
                engineInterface->showUserErrorMessage("Channel group name already exists can't create group called:",
                                                      poolName);
                engineInterface->showErrorMessage("Arrays can only be made trough CreateGroup (Array_LoadGroup)");
            }
            return nullptr;
        }
    }
    Zor_ChannelGroup* g = new Zor_ChannelGroup(engineInterface);
    int index = AddChannelGroup(g);
    if (index < 0) {
        delete g;
        return nullptr;
    }
    if (poolName) g->SetPoolName(poolName);
    if (!g->LoadChannelGroupFromFile(file, poolName == nullptr)) {
        DeleteChannelGroup(index);
        if (engineInterface) engineInterface->showErrorMessage("Engine::LoadChannelGroup: Error loading channel group");
        return nullptr;
    }
    if (poolName) {
        g->SetPoolName(poolName);
        g->SetPoolNr(0);
        g->CheckPublicChannels();
        return g;
    }
    if (g->GetPoolNr() == 0) {
        g->CheckPublicChannels();
        return g;
    }
    if (engineInterface)
        engineInterface->showUserErrorMessage("Channel group name already exists can't create group called:",
                                              g->GetPoolName());
    DeleteChannelGroup(index);
    if (engineInterface) engineInterface->showErrorMessage("Arrays can only be made trough CreateGroup (Array_LoadGroup)");
    return nullptr;
}

void Engine::ReleaseGroups() {
    FreeChannelRequests();
    for (int i = 0; i < GetChannelGroupCount(); ++i) DeleteChannelGroup(i);
    groups.ReleaseItems();
    Zor_Channel* loader = GetUniqueChannel(groupLoaderTypeGuid, nullptr);
    if (loader && loader->IsOfType(groupLoaderTypeGuid))
        static_cast<Kox_GroupLoaderChannel*>(loader)->ReleaseGroups();
}

void Engine::CheckPublicChannelRemoval(Zor_Channel* channel, int value) {
    for (int i = 0; i < groups.GetItemCount(); ++i)
        if (Zor_ChannelGroup* g = GetChannelGroup(i)) g->CheckPublicChannelRemoval(channel, value);
}

void Engine::CheckInterfaceChange(const char* name) {
    for (int i = 0; i < groups.GetItemCount(); ++i)
        if (Zor_ChannelGroup* g = GetChannelGroup(i)) g->CheckInterfaceChange(name);
}

Zor_Channel* Engine::GetPublicChannel(PublicCallInfo* info) {
    if (!info) return nullptr;
    for (int i = 0; i < groups.GetItemCount(); ++i) {
        Zor_ChannelGroup* g = GetChannelGroup(i);
        if (!g || g->GetPoolNr() != info->requestedPublicChannelNr) continue;
        if (Zor_Channel* c = g->GetPublicChannel(info)) return c;
    }
    return nullptr;
}

// ---------------------------------------------------------------- channel requests
bool Engine::AddChannelRequest(int index, Zor_Channel* channel) {
    ChannelRequest* r = new ChannelRequest{channel, index};
    if (channelRequests.AddItemOrNULL(r) < 0) {
        delete r;
        return false;
    }
    return true;
}

void Engine::CheckChannelRequest(Zor_ChannelGroup* group, int index, Zor_Channel* channel) {
    if (!group || !channel) return;
    for (int i = 0; i < channelRequests.GetItemCount(); ++i) {
        ChannelRequest* r = (ChannelRequest*)channelRequests.GetItem(i);
        if (r && channelInternal.CheckPublicChannelRequest(r->channel, channel, index, group->GetPoolName())) {
            delete r;
            channelRequests.SetItem(nullptr, i);
        }
    }
}

void Engine::CheckPublicCallChannelRemoval(Zor_Channel* channel) {
    for (int i = 0; i < channelRequests.GetItemCount(); ++i) {
        ChannelRequest* r = (ChannelRequest*)channelRequests.GetItem(i);
        if (r && r->channel == channel) {
            delete r;
            channelRequests.SetItem(nullptr, i);
            return;
        }
    }
}

// ---------------------------------------------------------------- window, registry, threads
HWND Engine::GetWindowHandle() { return window; }
void Engine::SetWindowHandle(HWND handle) {
    if (handle) window = handle;
}

bool Engine::SetRegData(const char* valueName, const char* text) {
    if (!text) return false;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, regKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    LSTATUS status = RegSetValueExA(key, valueName, 0, REG_SZ, (const BYTE*)text, (DWORD)std::strlen(text));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool Engine::GetRegData(const char* valueName, char* buffer, int size) {
    if (!buffer || size <= 0) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, regKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char data[1201] = {};
    DWORD type = 0, dataSize = 1200;
    LSTATUS status = RegQueryValueExA(key, valueName, nullptr, &type, (BYTE*)data, &dataSize);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return false;
    size_t length = strnlen(data, dataSize < 1200 ? dataSize : 1200);
    if (length + 1 > (size_t)size) return false;
    std::memset(buffer, 0, (size_t)size);
    std::memcpy(buffer, data, length);
    return true;
}

Zor_Tread* Engine::GetNewTread() {
    Zor_Tread* t = new Zor_Tread(engineInterface);
    int index = threads.AddItemOrNULL(t);
    if (index < 0) {
        delete t;
        return nullptr;
    }
    t->SetClassID(index);
    return t;
}

void Engine::KillTread(Zor_Tread* thread) {
    if (!thread) return;
    if (thread->GetIfTreadRunning()) {
        thread->CloseTread();
        return;
    }
    for (int i = 0; i < threads.GetItemCount(); ++i)
        if (threads.GetItem(i) == thread) {
            threads.SetItem(nullptr, i);
            delete thread;
            return;
        }
}

Zor_Tread* Engine::GetTreadFromID(int id) { return (Zor_Tread*)threads.GetItem(id); }

// ---------------------------------------------------------------- events
int Engine::GetCurrentEvent() { return currentEvent; }

void Engine::CallEvent(int event, unsigned long value) {
    if (currentEvent == -3) return;
    currentEvent = event;
    // DoEvent may register, unregister or destroy channels: walk a snapshot and skip entries
    // that are gone by the time they are reached.
    std::vector<uint64_t> snapshot;
    for (int i = 0; i < events.GetItemCount(); ++i) {
        EventRegistration* r = (EventRegistration*)events.GetItem(i);
        if (r && r->event == event) snapshot.push_back(r->serial);
    }
    for (uint64_t serial : snapshot) {
        if (currentEvent == -3) return;
        for (int i = 0; i < events.GetItemCount(); ++i) {
            EventRegistration* r = (EventRegistration*)events.GetItem(i);
            if (r && r->serial == serial) {
                r->channel->DoEvent(event, value);
                break;
            }
        }
    }
}

void Engine::AddChannelToEvent(Zor_Channel* channel, int event) {
    if (!channel || event < 0) return;
    EventRegistration* r = new EventRegistration{channel, event, nextEventSerial++};
    if (events.AddItem(r) < 0) delete r;
}

void Engine::RemoveChannelFromEvent(Zor_Channel* channel, int event) {
    if (!channel) return;
    for (int i = events.GetItemCount() - 1; i >= 0; --i) {
        EventRegistration* r = (EventRegistration*)events.GetItem(i);
        if (r && r->channel == channel && r->event == event) {
            delete r;
            events.RemoveItem(i);
        }
    }
}

void Engine::ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam) {
    lastWindowMessage.message = message;
    lastWindowMessage.wParam = wParam;
    lastWindowMessage.lParam = (uint32_t)lParam;
    CallEvent(1, (unsigned long)(uintptr_t)&lastWindowMessage);
}

// ---------------------------------------------------------------- plug-in libraries
HMODULE Engine::LoadModule(const char* path) {
    // A listed library is loaded from where the scan found it; a bare name goes through PATH.
    char bare[260];
    CopyCapped(bare, sizeof bare, path);
    if (HasDirectoryPart(path)) return LoadLibraryA(path);
    return LoadLibraryA(bare);
}

ChannelType Engine::GetDLLType(HMODULE module) {
    ChannelType result;
    if (!module) return result;
    GetTypeFunction getType = (GetTypeFunction)(void (*)())GetProcAddress(module, "GetType");
    if (!getType) return result;
    ChannelType* type = getType();
    if (type) result = *type;
    result.name[sizeof result.name - 1] = 0;
    return result;
}

ChannelType Engine::GetDLLType(const char* path) {
    ChannelType result;
    if (!path) return result;
    HMODULE module = LoadModule(path);
    if (!module) {
        if (engineInterface) {
            engineInterface->showErrorMessage("Couldn't find DLL");
            engineInterface->showErrorMessage(path);
        }
        return result;
    }
    result = GetDLLType(module);
    FreeLibrary(module);
    if (result.interfaceVersion != 50 && result.interfaceVersion != 43) {
        if (engineInterface)
            engineInterface->showErrorMessage("Channel not compatible with current version: ", result.name);
        result.type = zeroGuid;
    }
    return result;
}

Zor_Channel* Engine::GetDLLInstance(const char* path) {
    if (!path || std::strlen(path) <= 1) return nullptr;
    HMODULE module = LoadModule(path);
    if (!module) {
        if (engineInterface) {
            engineInterface->showErrorMessage("GetLastError:", (int)GetLastError());
            engineInterface->showErrorMessage("Engine::GetDLLInstance: Error loading DLL file:", path);
        }
        return nullptr;
    }
    loadedLibraries.AddItem(module);
    if (!GetProcAddress(module, "InitDLL")) {
        if (engineInterface)
            engineInterface->showErrorMessage("Engine::GetDLLInstance: Couldn't find external function InitDLL() in dll:");
        return nullptr;
    }
    return CallInitDLL(module);
}

Zor_Channel* Engine::CallInitDLL(HMODULE module) {
    if (!module) return nullptr;
    const HeldSymbols* symbols = SymbolsOf(module);
    InitDLLFunction initDLL =
        symbols ? symbols->initDLL : (InitDLLFunction)(void (*)())GetProcAddress(module, "InitDLL");
    if (!initDLL) {
        if (engineInterface)
            engineInterface->showErrorMessage("Engine::GetDLLInstance: Couldn't find external function InitDLL() in dll:");
        return nullptr;
    }
    Zor_Channel* channel;
    {
        std::lock_guard<tessark::core::RecursiveLock> hold(creationLock);  // also when InitDLL throws
        globalDllInstance = module;
        globalEngine = engineInterface;
        channel = initDLL();
    }
    if (!channel) return nullptr;
    channel->dllInstance = module;
    channel->engine = engineInterface;
    return channel;
}

Zor_Channel* Engine::CreateChannelFromDLL(const char* path, Zor_ChannelGroup* group, bool createChildren,
                                          const GUID* expectedType) {
    if (expectedType) {
        // Only the library that really implements the type is asked to make an object.
        if (!path || std::strlen(path) <= 1) return nullptr;
        HMODULE probe = LoadModule(path);
        if (!probe) return GetDLLInstance(path);  // reports the failure
        bool matches = GetDLLType(probe).type == *expectedType;
        FreeLibrary(probe);
        if (!matches) {
            if (engineInterface)
                engineInterface->showErrorMessage("Engine::CreateChannelFromDLL: library does not hold the listed type:",
                                                  path);
            return nullptr;
        }
    }
    Zor_Channel* channel = GetDLLInstance(path);
    if (!channel) return nullptr;
    if (channelList) channelList->CheckChannelUpdate(channel);
    return FinishCreation(channel, group, createChildren);
}

Zor_Channel* Engine::CreateChannelFromInstance(HMODULE module, Zor_ChannelGroup* group, bool createChildren) {
    Zor_Channel* channel = CallInitDLL(module);
    if (!channel) return nullptr;
    return FinishCreation(channel, group, createChildren);
}

Zor_Channel* Engine::FinishCreation(Zor_Channel* channel, Zor_ChannelGroup* group, bool createChildren) {
    if (group) group->AddChannel(channel);
    if (createChildren) CreateAutomaticChildren(channel, group);
    channel->OneTimeInitialize();
    return channel;
}

void Engine::CreateAutomaticChildren(Zor_Channel* channel, Zor_ChannelGroup* group) {
    int count = channelInternal.GetChildCreationCount(channel);
    for (int d = 0; d < count; ++d) {
        const ChildCreation* declaration = channel->DeclarationAt(d);
        if (!declaration || !declaration->autoCreate) continue;
        ChannelType type = declaration->acceptedType;
        if (!IsZeroGuid(declaration->autoCreateType)) type.type = declaration->autoCreateType;
        // Copy what the child needs: creating it may run code that changes the declarations.
        char linkName[sizeof declaration->linkName];
        std::memcpy(linkName, declaration->linkName, sizeof linkName);
        linkName[sizeof linkName - 1] = 0;
        int requestLink = declaration->requestLink;
        Zor_Channel* child = InitChannelFromType(type.type, group, true);
        if (!child) {
            if (engineInterface) engineInterface->showErrorMessage("Couldn't initialize child");
            continue;
        }
        if (linkName[0]) child->SetChannelName(linkName);
        channel->SetChild(child, -1, requestLink);
    }
}

Zor_Channel* Engine::InitChannelFromType(GUID type, Zor_ChannelGroup* group, bool createChildren) {
    if (!channelList) return nullptr;
    ChannelListItem* item = channelList->GetItem(type);
    if (!item || !item->onDisk) return nullptr;
    if (item->typeChecked && item->module) return CreateChannelFromInstance(item->module, group, createChildren);
    return CreateFromListedFile(item, type, group, createChildren);
}

Zor_Channel* Engine::CreateFromListedFile(ChannelListItem* item, GUID type, Zor_ChannelGroup* group,
                                          bool createChildren) {
    if (!item->typeChecked) {
        ChannelType checked = GetDLLType(item->path.GetString());
        if (IsZeroGuid(checked.type) || checked.type != type) {
            item->onDisk = false;
            return nullptr;
        }
        item->typeChecked = true;
    }
    Zor_Channel* channel = CreateChannelFromDLL(item->path.GetString(), group, createChildren, &type);
    if (channel) item->module = channel->dllInstance;
    return channel;
}

Zor_Channel* Engine::GetUniqueChannel(GUID type, const char* name) {
    // The name's last 59 characters name the channel (every device user asks with none).
    const char* key = nullptr;
    if (name && name[0]) {
        size_t length = std::strlen(name);
        key = length < 59 ? name : name + length - 59;
    }
    if (IsZeroGuid(type)) {
        if (engineInterface)
            engineInterface->showErrorMessage("GUID of channel not found!\nCould not add unique channel!");
        return nullptr;
    }
    if (!uniqueGroup) return nullptr;
    for (int i = 0, count = uniqueGroup->GetChannelCount(); i < count; ++i) {
        Zor_Channel* c = uniqueGroup->GetChannel(i);
        if (!c || !c->IsOwnType(type)) continue;
        if (!key) return c;
        if (c->GetChannelName() && _stricmp(c->GetChannelName(), key) == 0) return c;
    }
    Zor_Channel* channel = InitChannelFromType(type, nullptr, false);
    if (!channel) return nullptr;
    if (key) channel->SetChannelName(key);
    if (uniqueGroup->AddChannel(channel) < 0) {
        delete channel;
        return nullptr;
    }
    return channel;
}
