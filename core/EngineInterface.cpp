/*
 * Gives channels and hosts one stable surface over the engine core, split into a general interface
 * and an extended one. EngineInterface owns both the core and the EngineInterfaceExt; the
 * extension finds the core through its owner on each call. Most methods only pass the call on and
 * return a neutral value when the core is gone, so late calls during shutdown stay harmless to the
 * caller. What the extension does itself is hold the project loader, the pool management, the
 * debug texts and some flags, and run the translation of project data by translator channels. A
 * list of live engines, shared by the whole process, tells whether an engine pointer may still be
 * used.
 */
#include "EngineInterface.h"

#include "ChannelList.h"
#include "ChannelPool.h"
#include "Engine.h"
#include "Kox_ChunkReaderChannel.h"
#include "Kox_FileTranslatorChannel.h"
#include "ProjectLoader.h"
#include "ZorChunkReader.h"
#include "Zor_Channel.h"
#include "Zor_ChannelGroup.h"

#include <cstring>
#include <vector>

// ---------------------------------------------------------------- EngineInterface
namespace {
// The list is a static inside a function, so it exists as soon as the first engine registers, even
// when that engine is itself built during static initialization. There is no lock around it.
std::vector<const EngineInterface*>& LiveEngines() {
    static std::vector<const EngineInterface*> live;
    return live;
}
}  // namespace

// Compares addresses without following the pointer, so it can be asked about an engine that is
// already deleted. A new engine placed at the same address counts as live again.
bool EngineInterface::IsLive(const EngineInterface* engine) {
    if (!engine) return false;
    for (const EngineInterface* e : LiveEngines())
        if (e == engine) return true;
    return false;
}

EngineInterface* EngineInterface::LiveGlobalEngine() { return IsLive(globalEngine) ? globalEngine : nullptr; }

EngineInterface::EngineInterface() : engineInterfaceExt(nullptr), engineCore(nullptr) {
    // The order matters: the engine is registered before its parts are built, and the core exists
    // before the extension, whose calls go through engineCore.
    LiveEngines().push_back(this);
    engineCore = new Engine;
    engineCore->SetEngineInterface(this);
    showDebug.SetEngineInterface(this);
    engineInterfaceExt = new EngineInterfaceExt;
    engineInterfaceExt->SetEngineInterface(this);
}

EngineInterface::~EngineInterface() {
    delete engineInterfaceExt;
    engineInterfaceExt = nullptr;
    // engineCore keeps its value while the core is being deleted, so a channel destroyed by it can
    // still call ForgetChannel and reach the core. Setting the pointer to null first would turn
    // those calls into no-ops. The extension is already gone at this point, so GetGraphRunning
    // answers false.
    Engine* core = engineCore;
    delete core;
    engineCore = nullptr;
    // Removed from the list after the parts are gone, so IsLive stays true for this engine while
    // its channels are being torn down.
    auto& live = LiveEngines();
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == this) {
            live.erase(live.begin() + (long)i);
            break;
        }
    // Objects made later with the default constructors must not reach a deleted engine.
    if (globalEngine == this) globalEngine = nullptr;
}

void EngineInterface::ForgetChannel(Zor_Channel* channel) {
    if (engineCore) engineCore->ForgetChannel(channel);
}

// Without a core the text getters give an empty string rather than null, so callers can use the
// result as text without a check.
const char* EngineInterface::GetInstallDir() { return engineCore ? engineCore->GetInstallDir() : ""; }
const char* EngineInterface::GetEngineClassName() { return engineCore ? engineCore->GetEngineClassName() : ""; }
HINSTANCE EngineInterface::GetEngineInstance() { return engineCore ? engineCore->GetEngineInstance() : nullptr; }
HWND EngineInterface::GetWindowHandle() { return engineCore ? engineCore->GetWindowHandle() : nullptr; }
int EngineInterface::GetTreeCalculateCount() { return engineCore ? engineCore->GetTreeCount() : 0; }
void EngineInterface::SetTreeCalculateCount(int count) {
    if (engineCore) engineCore->SetTreeCount(count);
}
Zor_ChannelGroup* EngineInterface::CreateNewGroup(const char* poolName, bool isArray, int instance) {
    return engineCore ? engineCore->CreateNewGroup(poolName, isArray, instance) : nullptr;
}
Zor_ChannelGroup* EngineInterface::GetChannelGroup(const char* fileName, int instance) {
    return engineCore ? engineCore->GetChannelGroup(fileName, instance) : nullptr;
}
Zor_ChannelGroup* EngineInterface::GetChannelGroup(int index) {
    return engineCore ? engineCore->GetChannelGroup(index) : nullptr;
}
Zor_ChannelGroup* EngineInterface::GetPoolGroup(const char* poolName, int instance) {
    return engineCore ? engineCore->GetPoolGroup(poolName, instance) : nullptr;
}
Zor_ChannelGroup* EngineInterface::LoadChannelGroup(const char* file, const char* poolName) {
    return engineCore ? engineCore->LoadChannelGroup(file, poolName) : nullptr;
}
// Without a core this gives -1, not the 0 that the count getters use.
int EngineInterface::GetHighInstance(const char* poolName) {
    return engineCore ? engineCore->GetHighInstance(poolName) : -1;
}
void EngineInterface::DeleteChannelGroup(int index) {
    if (engineCore) engineCore->DeleteChannelGroup(index);
}
int EngineInterface::GetChannelGroupCount() { return engineCore ? engineCore->GetChannelGroupCount() : 0; }
Zor_Channel* EngineInterface::InitChannelFromType(GUID type, Zor_ChannelGroup* group, bool createChildren) {
    return engineCore ? engineCore->InitChannelFromType(type, group, createChildren) : nullptr;
}
// Only the GUID inside the ChannelType decides what is created; its other fields are not looked
// at.
Zor_Channel* EngineInterface::InitChannelFromType(ChannelType type, Zor_ChannelGroup* group, bool createChildren) {
    return InitChannelFromType(type.type, group, createChildren);
}
Zor_Channel* EngineInterface::GetUniqueChannel(GUID type, const char* name) {
    return engineCore ? engineCore->GetUniqueChannel(type, name) : nullptr;
}
Zor_Channel* EngineInterface::GetUniqueChannel(ChannelType type, const char* name) {
    return GetUniqueChannel(type.type, name);
}
void EngineInterface::AddChannelToEvent(Zor_Channel* channel, int event) {
    if (engineCore) engineCore->AddChannelToEvent(channel, event);
}
void EngineInterface::RemoveChannelFromEvent(Zor_Channel* channel, int event) {
    if (engineCore) engineCore->RemoveChannelFromEvent(channel, event);
}
bool EngineInterface::GetGraphRunning() { return engineInterfaceExt ? engineInterfaceExt->GetGraphRunning() : false; }

// ---------------------------------------------------------------- EngineInterfaceExt
EngineInterfaceExt::EngineInterfaceExt()
    : trackChannelCalling(false), graphRunning(true), projectLoader(nullptr), engineInterface(nullptr),
      debugTexts{}, keepRunningApplication(false), channelPoolManagement(new ChannelPoolManagement),
      initialized(false) {}

EngineInterfaceExt::~EngineInterfaceExt() {
    // Takes back this engine's share of the process-wide counter. Without it, an engine deleted
    // while tracking would stay counted for good.
    if (trackChannelCalling) tessark::core::trackingEngines.fetch_sub(1, std::memory_order_relaxed);
    delete projectLoader;
    delete channelPoolManagement;
}

void EngineInterfaceExt::SetEngineInterface(EngineInterface* owner) {
    engineInterface = owner;
    // The loader needs the owner, so it is made here and not in the constructor; until then
    // InitializeTSKFile returns 1. A repeated call keeps the loader that exists.
    if (!projectLoader) projectLoader = new ProjectLoader(owner);
    channelPoolManagement->SetEngineInterface(owner);
}

// Declares a local named core, read anew from the owner in each method. The pointer is not cached
// because the owner sets it to null at the end of its life; each user has to test core before
// using it.
#define CORE Engine* core = engineInterface ? engineInterface->engineCore : nullptr

void EngineInterfaceExt::SetInstallDir(const char* directory) { CORE; if (core) core->SetInstallDir(directory); }
void EngineInterfaceExt::ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam) {
    CORE;
    if (core) core->ProcessWindowMessage(message, wParam, lParam);
}
int EngineInterfaceExt::GetInterfaceID() { return engineVersion; }

bool EngineInterfaceExt::InitEngine(HINSTANCE instance, const char* windowClassName) {
    CORE;
    if (!core || !core->InitEngine(instance, windowClassName)) return false;
    // The texts are cleared after the core has started, so a failed start leaves them as they
    // were.
    std::memset(debugTexts, 0, sizeof debugTexts);
    return true;
}

void EngineInterfaceExt::UpdateChannelTree() { CORE; if (core) core->UpdateChannelTree(); }
void EngineInterfaceExt::ReleaseGroups() { CORE; if (core) core->ReleaseGroups(); }
void EngineInterfaceExt::CheckPublicChannelRemoval(Zor_Channel* channel, int value) {
    CORE;
    if (core) core->CheckPublicChannelRemoval(channel, value);
}
void EngineInterfaceExt::CheckPublicCallChannelRemoval(Zor_Channel* channel) {
    CORE;
    if (core) core->CheckPublicCallChannelRemoval(channel);
}
void EngineInterfaceExt::CheckInterfaceChange(const char* name) { CORE; if (core) core->CheckInterfaceChange(name); }
void EngineInterfaceExt::IncreaseTreeCount() { CORE; if (core) core->IncreaseTreeCount(); }
Zor_Channel* EngineInterfaceExt::GetPublicChannel(PublicCallInfo* info) {
    CORE;
    return core ? core->GetPublicChannel(info) : nullptr;
}
bool EngineInterfaceExt::AddChannelRequest(int index, Zor_Channel* channel) {
    CORE;
    return core ? core->AddChannelRequest(index, channel) : false;
}
void EngineInterfaceExt::CheckChannelRequest(Zor_ChannelGroup* group, int index, Zor_Channel* channel) {
    CORE;
    if (core) core->CheckChannelRequest(group, index, channel);
}
DllInterface* EngineInterfaceExt::GetDLLInstance(const char* path) {
    CORE;
    Zor_Channel* channel = core ? core->GetDLLInstance(path) : nullptr;
    // The instance is tied to this engine before it is handed out, so its own calls go to the
    // engine that asked for it.
    if (channel) channel->engine = engineInterface;
    return channel;
}
Zor_Channel* EngineInterfaceExt::CreateChannelFromDLL(const char* path, Zor_ChannelGroup* group, bool createChildren) {
    CORE;
    return core ? core->CreateChannelFromDLL(path, group, createChildren) : nullptr;
}
void EngineInterfaceExt::SetWindowHandle(HWND window) { CORE; if (core) core->SetWindowHandle(window); }
ChannelList* EngineInterfaceExt::GetChannelList() { CORE; return core ? core->GetChannelList() : nullptr; }

void EngineInterfaceExt::DebugOut(const char* text, int slot) {
    // A text that is too long is dropped, not cut, and the slot keeps its former text: 289
    // characters are stored, 290 are not.
    if (!text || slot < 0 || slot >= debugSlotCount || std::strlen(text) >= 290) return;
    std::strcpy(debugTexts[slot], text);
}

// Returns the slot's own storage, not a copy: the next DebugOut to that slot changes the text
// under the caller. A slot out of range gives null, an unused one an empty text.
const char* EngineInterfaceExt::GetDebug(int slot) {
    if (slot < 0 || slot >= debugSlotCount) return nullptr;
    return debugTexts[slot];
}

void EngineInterfaceExt::KillTread(Zor_Tread* thread) { CORE; if (core) core->KillTread(thread); }
void EngineInterfaceExt::SetIfTrackChannelCalling(bool track) {
    // The counter moves only when the flag really changes, so this engine adds at most 1: the
    // calls true, true, false add 1, 0 and -1.
    if (track != trackChannelCalling) tessark::core::trackingEngines.fetch_add(track ? 1 : -1, std::memory_order_relaxed);
    trackChannelCalling = track;
}
void EngineInterfaceExt::SetGraphRunning(bool running) { graphRunning = running; }
bool EngineInterfaceExt::GetGraphRunning() { return graphRunning; }

int EngineInterfaceExt::InitializeTSKFile(const char* path) { return projectLoader ? projectLoader->Load(path) : 1; }

// Takes the path from the project loader, so InitializeTSKFile has to have succeeded before. The
// group is loaded by this call, not merely looked up.
Zor_ChannelGroup* EngineInterfaceExt::GetTSKStartGroup() {
    if (!engineInterface || !projectLoader) return nullptr;
    return engineInterface->LoadChannelGroup(projectLoader->GetStartGroupPath(), nullptr);
}

void EngineInterfaceExt::SetStartGroup(int index) { CORE; if (core) core->SetStartGroup(index); }
int EngineInterfaceExt::GetStartGroup() { CORE; return core ? core->GetStartGroup() : 0; }
void EngineInterfaceExt::ReservedSlot28() {}
void EngineInterfaceExt::Release() { CORE; if (core) core->Release(); }
// Counts 0 both without a core and while the core has no unique group.
int EngineInterfaceExt::GetUniqueChannelCount() {
    CORE;
    return core && core->GetUniqueGroup() ? core->GetUniqueGroup()->GetChannelCount() : 0;
}
void EngineInterfaceExt::SetTessarkRegKey(const char* key) { CORE; if (core) core->SetTessarkRegKey(key); }

namespace {
// Upper bound on translations in a row. It ends the loop even if translators keep producing data
// that asks for yet another translator.
constexpr int maxTranslationHops = 4;

// One translation step; false when there is nothing (more) to do.
bool TranslateOnce(EngineInterface* engine, ZorChunkReader* reader) {
    if (!reader->CheckHeader("ZEXF", false)) return false;
    // Stays at zeroGuid when the block is missing or shorter than a GUID; the creation below is
    // then tried with that value.
    GUID translatorType = zeroGuid;
    if (reader->CheckHeader("ZEXF", true)) {
        size_t size = 0;
        const unsigned char* block = reader->CurrentBlock(&size);
        if (block && size >= records::guidSize) translatorType = records::ReadGuid(block);
    }
    // Created without a group, so this function owns it and deletes it on each path after this
    // point.
    Zor_Channel* translator = engine->InitChannelFromType(translatorType, nullptr, false);
    if (!translator) return false;
    if (!translator->IsOfType(fileTranslatorTypeGuid)) {
        engine->showErrorMessage("EngineInterfaceExt::TranslateFile: not a file translator:",
                                 translator->GetChannelType().name);
        delete translator;
        return false;
    }
    reader->ResetPosition();
    // The translator works on the reader itself, so the old bytes have to be copied now to tell
    // later whether it did anything.
    std::vector<char> before(reader->GetBuffer(), reader->GetBuffer() + reader->GetBufferSize());
    static_cast<Kox_FileTranslatorChannel*>(translator)->TranslateFile(reader);
    delete translator;
    reader->ResetPosition();
    const char* after = reader->GetBuffer();
    int afterSize = reader->GetBufferSize();
    // A different size settles it at once, so memcmp runs only on equal lengths and stays within
    // both buffers. If 100 bytes come back as the same 100 bytes, the step counts as no change and
    // the caller stops instead of running the same translator again.
    bool changed = afterSize != (int)before.size() ||
                   (afterSize > 0 && after && std::memcmp(after, before.data(), before.size()) != 0);
    return changed;
}
}  // namespace

void EngineInterfaceExt::TranslateFile(ZorChunkReader* reader) {
    if (!reader || !engineInterface) return;
    // The work happens in the condition. For data that needs two translators, hops 0 and 1
    // translate, and hop 2 finds no ZEXF header and ends the loop.
    for (int hop = 0; hop < maxTranslationHops && TranslateOnce(engineInterface, reader); ++hop) {
    }
    reader->ResetPosition();
}

// Translates through a local reader and writes back to the channel only when the result no longer
// has the ZEXF header. If a translator is missing or fails, the channel's SetBuffer is not called.
void EngineInterfaceExt::TranslateFile(Kox_ChunkReaderChannel* channel) {
    if (!channel || !engineInterface) return;
    ZorChunkReader local(engineInterface);
    if (!local.HasReaderChannel()) return;
    channel->ResetPosition();
    local.SetBuffer((char*)channel->GetBuffer(), channel->GetBufferSize(), true);
    TranslateFile(&local);
    if (local.CheckHeader("ZEXF", false)) return;
    // The header check may have moved the position, so the reader is put back to the start before
    // its buffer is handed over.
    local.ResetPosition();
    channel->SetBuffer((char*)local.GetBuffer(), local.GetBufferSize(), true);
}

bool EngineInterfaceExt::SetRegData(const char* valueName, const char* text) {
    CORE;
    return core ? core->SetRegData(valueName, text) : false;
}
bool EngineInterfaceExt::GetRegData(const char* valueName, char* buffer, int size) {
    CORE;
    return core ? core->GetRegData(valueName, buffer, size) : false;
}
Zor_Tread* EngineInterfaceExt::GetNewTread() { CORE; return core ? core->GetNewTread() : nullptr; }
Zor_Tread* EngineInterfaceExt::GetTreadFromID(int id) { CORE; return core ? core->GetTreadFromID(id) : nullptr; }
int EngineInterfaceExt::GetCurrentEvent() { CORE; return core ? core->GetCurrentEvent() : -1; }
bool EngineInterfaceExt::GetIfKeepRunningApplication() { return keepRunningApplication; }
void EngineInterfaceExt::SetIfKeepRunningApplication(bool keepRunning) { keepRunningApplication = keepRunning; }
void EngineInterfaceExt::DoLinkPoolToChannel(Zor_Channel* channel) { CORE; if (core) core->DoLinkPoolToChannel(channel); }
ChannelPoolManagement* EngineInterfaceExt::GetChannelPoolManagement() { return channelPoolManagement; }
// A plain stored flag: InitEngine of this class does not set it, so it changes through
// SetInitialized.
bool EngineInterfaceExt::GetInitialized() { return initialized; }
void EngineInterfaceExt::SetInitialized(bool value) { initialized = value; }

ChannelType EngineInterfaceExt::GetDLLType(const char* path) {
    CORE;
    return core ? core->GetDLLType(path) : ChannelType();
}
// Unlike the path overload, this one still answers without a core, through the static lookup on
// the module itself.
ChannelType EngineInterfaceExt::GetDLLType(HINSTANCE module) {
    CORE;
    return core ? core->GetHeldDLLType(module) : Engine::GetDLLType(module);
}
ChannelType* EngineInterfaceExt::SharedDLLType(HINSTANCE module) {
    CORE;
    return core ? core->SharedHeldType(module) : nullptr;
}

#undef CORE
