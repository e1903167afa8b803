#include "Zor_Channel.h"

#include "ChannelPool.h"
#include "Engine.h"
#include "FilePathFind.h"
#include "Paths.h"
#include "PublicInstances.h"
#include "PendingLinks.h"
#include "EngineInterface.h"
#include "CacheFetch.h"
#include "FetchAhead.h"
#include "ZorChunkReader.h"
#include "Zor_ChannelGroup.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <initializer_list>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

CHANCORE_API HINSTANCE globalDllInstance = nullptr;
CHANCORE_API std::atomic<uint32_t> tessark::core::fetchFrame{0};
CHANCORE_API std::atomic<int> tessark::core::trackingEngines{0};
CHANCORE_API EngineInterface* globalEngine = nullptr;

namespace {
// Resolution through public calls, parameters and custom gets nests; a link cycle read from a
// file must end somewhere.
constexpr int maxResolveDepth = 64;
thread_local int resolveDepth = 0;

ChildInfo* Entry(Zor_List& list, int index) { return (ChildInfo*)list.GetItem(index); }

// Puts the `n` entries into the list at `index`, moving what is there behind them; all or nothing.
bool InsertEntries(Zor_List& list, int index, ChildInfo* const* entries, int n) {
    if (n == 1) return list.InsertItem(entries[0], index);
    const int old = list.GetItemCount();
    if (index < 0 || index > old || n > INT_MAX - old || !list.Allocate(old + n)) return false;
    for (int k = old - 1; k >= index; --k) list.SetItem(list.GetItem(k), k + n);
    for (int i = 0; i < n; ++i) list.SetItem(entries[i], index + i);
    return true;
}

// A channel's name: a text of `length` characters in a small block sized by it. The block's size
// stands before the text: `channelName` is writable by derived classes, so a text shortened in
// place must not decide which block is given back.
constexpr size_t kNameSizeBytes = sizeof(uint32_t);

char* NewName(const char* text, size_t length) {
    const size_t bytes = kNameSizeBytes + length + 1;
    char* block = static_cast<char*>(tessark::core::AllocateSmallBlock(bytes));
    const uint32_t size = (uint32_t)bytes;
    std::memcpy(block, &size, sizeof size);
    char* copy = block + kNameSizeBytes;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void FreeName(char* name) {
    if (!name) return;
    char* block = name - kNameSizeBytes;
    uint32_t size = 0;
    std::memcpy(&size, block, sizeof size);
    tessark::core::FreeSmallBlock(block, size);
}

// How much larger than a name its block may stay when the name is written over in place.
constexpr size_t kNameSlack = 16;

// `name` becomes a copy of the text (which may lie inside it). A text that fits the old block
// with little to spare is written over it, its size left as it was: a name loaded over a
// class's default mostly has the default's length.
void ReplaceName(char*& name, const char* text, size_t length) {
    const size_t bytes = kNameSizeBytes + length + 1;
    if (name) {
        uint32_t size = 0;
        std::memcpy(&size, name - kNameSizeBytes, sizeof size);
        if (bytes <= size && size - bytes < kNameSlack) {
            std::memmove(name, text, length);
            name[length] = 0;
            return;
        }
    }
    char* copy = NewName(text, length);
    FreeName(name);
    name = copy;
}

ChannelPoolManagement* PoolsOf(EngineInterface* engine) {
    return engine && engine->GetEngineInterfaceExt() ? engine->GetEngineInterfaceExt()->GetChannelPoolManagement()
                                                     : nullptr;
}


// A position's header as it is made: at the position's own index, run position 0.
ChildInfo* AsHeader(ChildInfo* header, int position, bool variable) {
    header->linkIndex = position;
    header->isHeader = true;
    header->isVariable = variable;
    header->position = 0;
    header->listIndex = position;
    return header;
}

bool Accepts(const ChildCreation* d, Zor_Channel* child) {
    return d->acceptedType.type == wildcardTypeGuid || child->IsOfType(d->acceptedType.type);
}
}  // namespace

// Defined here, beside the channel that makes six of them in its constructor and more with each
// declaration and link: in this file the compiler builds them in place.
ChildInfo::ChildInfo()
    : channel(nullptr), linkIndex(-1), isHeader(false), isVariable(false), position(0),
      listIndex(0), reservedValue(0), poolCount(0), poolIndex(-1) {}

// ---------------------------------------------------------------- DllInterface
DllInterface::DllInterface() : dllInstance(globalDllInstance), engine(globalEngine) {}
DllInterface::~DllInterface() = default;

// ---------------------------------------------------------------- Zor_Channel
Zor_Channel::Zor_Channel()
    : typeCache(nullptr), interfaceType(KOX_NORMAL), numberedEntries(0), typeAnswered(false),
      ignoreTreeCount(false), renderCountSeen(false), treeRecalculateCount(0), ownEntriesUsed(0), ownBits(0),
      ownAt(0), lastTreeCount(-1), fetchedFrame(0), channelGroup(nullptr), declaredLinks(nullptr),
      declaredCount(0), declaredCapacity(0), channelIDIndexNr(-1),
      callingTime(GetTickCount()), publicCallInfo(nullptr), parameterInfo(nullptr), pendingLinks(nullptr),
      publicChannelRequests(nullptr), publicChannels(nullptr), channelName(nullptr), publicCallUnresolved(false),
      typeShared(false), groupLoadRequested(false), usePoolChannel(false), treeCountMode(1),
      timeStamp((uint32_t)crt_rand()),
      poolMemberships(nullptr), poolInfo(nullptr) {
    ClearHeaderCache();
    // Not the frame running now: the first access fetches ahead.
    fetchedFrame.store(tessark::core::fetchFrame.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

Zor_Channel::~Zor_Channel() {
    // A channel kept past its engine's end must not reach into the deleted engine.
    if (!EngineInterface::IsLive(engine)) engine = nullptr;
    if (engine) engine->ForgetChannel(this);
    channelInternal.ReleaseChilderen(this);
    delete pendingLinks;
    delete parameterInfo;
    delete publicCallInfo;
    FreeName(channelName);
    if (!typeShared) delete typeCache;
    tessark::core::FreeInstances(publicChannelRequests);
    tessark::core::FreeInstances(publicChannels);
    if (poolMemberships) {
        // Leave every pool first, so the registry never lists a deleted channel.
        ChannelPoolManagement* pools = PoolsOf(engine);
        while (pools && poolMemberships->GetItemCount() > 0) {
            int before = poolMemberships->GetItemCount();
            Zor_String* path = (Zor_String*)poolMemberships->GetItem(0);
            std::string text = path && path->GetString() ? path->GetString() : "";
            pools->ReleasePoolItem(text.c_str(), this);
            if (poolMemberships->GetItemCount() == before) {
                delete (Zor_String*)poolMemberships->GetItem(0);
                poolMemberships->RemoveItem(0);
            }
        }
        for (int i = 0; i < poolMemberships->GetItemCount(); ++i)
            delete (Zor_String*)poolMemberships->GetItem(i);
        delete poolMemberships;
    }
    delete poolInfo;
}

void Zor_Channel::CallChannel() {}
void Zor_Channel::OneTimeInitialize() {}
void Zor_Channel::DoEvent(int, unsigned long) {}

namespace {
// Records kept for the whole process, one per distinct value, found without a lock: a slot
// once filled never changes. Past `capacity` values no more are kept (Find answers NULL), so
// values made up at run time cannot grow a table without end.
template <class T, size_t capacity>
class KeptRecords {
public:
    template <class Same>
    T* Find(const T& value, uint64_t hash, Same same) {
        if (T* kept = Probe(value, hash, same, nullptr)) return kept;
        std::lock_guard<std::mutex> hold(lock_);
        // Probed again under the lock: another thread may have filled the slot meanwhile.
        size_t at = 0;
        if (T* kept = Probe(value, hash, same, &at)) return kept;
        if (count_ >= capacity) return nullptr;
        Kept* made = new Kept{hash, value};
        ++count_;
        table_[at].store(made, std::memory_order_release);
        return &made->value;
    }

private:
    struct Kept {
        uint64_t hash;
        T value;
    };
    static constexpr size_t slots = 2 * capacity;  // never more than half full
    static_assert((slots & (slots - 1)) == 0, "a power of two");

    // The kept value, or NULL with `free` set to the empty slot that ended the search.
    template <class Same>
    T* Probe(const T& value, uint64_t hash, Same same, size_t* free) {
        for (size_t at = hash & (slots - 1);; at = (at + 1) & (slots - 1)) {
            Kept* kept = table_[at].load(std::memory_order_acquire);
            if (!kept) {
                if (free) *free = at;
                return nullptr;
            }
            if (kept->hash == hash && same(kept->value, value)) return &kept->value;
        }
    }

    std::atomic<Kept*> table_[slots] = {};
    size_t count_ = 0;  // under lock_
    std::mutex lock_;
};

uint64_t Mix(std::initializer_list<uint64_t> words) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint64_t w : words) h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 31);
}

uint64_t Word(const void* at) {
    uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
}

// Type records of plug-in channels: every channel of a library points at the same one, so
// reading a type touches memory that stays hot.
KeptRecords<ChannelType, 1024> typeRecords;
}  // namespace

ChannelType* tessark::core::SharedTypeRecord(const ChannelType& record) {
    const uint64_t hash = Mix({Word(&record.type), Word((const char*)&record.type + 8), Word(&record.baseType),
                               Word(record.name), (uint64_t)(uint32_t)record.channelVersion});
    return typeRecords.Find(record, hash, [](const ChannelType& a, const ChannelType& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    });
}

namespace {

// Declarations: the channels of a class all declare the same positions, so each points at the
// records the first one made instead of carrying copies. A record is never written once made.
KeptRecords<ChildCreation, 4096> declarationRecords;

// Every field a reader can see (the header and the search hint are the channel's). The fields
// before the header lie side by side without padding, so one comparison covers them.
constexpr size_t declarationBytes = offsetof(ChildCreation, header);
static_assert(offsetof(ChildCreation, requestLink) == sizeof(ChannelType) &&
                  offsetof(ChildCreation, linkName) == sizeof(ChannelType) + 6 &&
                  offsetof(ChildCreation, autoCreateType) == offsetof(ChildCreation, linkName) + sizeof(ChildCreation::linkName) &&
                  declarationBytes == offsetof(ChildCreation, autoCreateType) + sizeof(GUID),
              "the declared fields are packed");
bool SameDeclaration(const ChildCreation& a, const ChildCreation& b) {
    return a.linkOption == b.linkOption && std::memcmp(&a, &b, declarationBytes) == 0;
}

// The record for a declaration (normalised as SetChildCreateType stores it), NULL when no more
// are kept. Enough of it is hashed to tell a class's positions apart; the rest is compared.
ChildCreation* SharedDeclaration(const ChildCreation& d) {
    const uint64_t hash = Mix({Word(&d.acceptedType.type), Word((const char*)&d.acceptedType.type + 8),
                               Word(d.acceptedType.name), Word(d.linkName), Word(&d.autoCreateType),
                               (uint64_t)(uint32_t)d.requestLink << 32 ^ (uint64_t)(uint32_t)d.linkOption << 1 ^
                                   (d.autoCreate ? 1 : 0)});
    return declarationRecords.Find(d, hash, SameDeclaration);
}

// The record a class last found for a position: the channels of a class declare alike, one after
// another, so most declarations match it and skip the table. Any slot holds a kept record, and
// the comparison decides, so threads may overwrite each other's slots freely.
std::atomic<ChildCreation*> lastFound[64];

ChildCreation* SharedDeclarationOf(HINSTANCE dll, int position, const ChildCreation& d) {
    const auto key = (uintptr_t)dll >> 4;
    std::atomic<ChildCreation*>& slot = lastFound[(key ^ key >> 7 ^ (uintptr_t)position * 0x9E37u) & 63];
    ChildCreation* last = slot.load(std::memory_order_acquire);
    if (last && SameDeclaration(*last, d)) return last;
    ChildCreation* record = SharedDeclaration(d);
    if (record) slot.store(record, std::memory_order_release);
    return record;
}
}  // namespace

ChannelType Zor_Channel::GetChannelType() {
    if (!typeCache) {
        EngineInterfaceExt* ext = engine ? engine->GetEngineInterfaceExt() : nullptr;
        if (ext && dllInstance) typeCache = ext->SharedDLLType(dllInstance);
        typeShared = typeCache != nullptr;
    }
    if (!typeCache) {
        ChannelType record;
        if (engine && engine->GetEngineInterfaceExt()) record = engine->GetEngineInterfaceExt()->GetDLLType(dllInstance);
        if (dllInstance) typeCache = tessark::core::SharedTypeRecord(record);
        typeShared = typeCache != nullptr;
        if (!typeCache) {
            typeCache = new ChannelType(record);
        }
    }
    typeAnswered = true;
    return *typeCache;
}

bool Zor_Channel::SaveChannel(ZorFileSaver& saver) {
    // A public call stores its target's file relative to its own group's file.
    if (interfaceType == KOX_PUBLICCALL && publicCallInfo &&
        (publicCallInfo->autoLoadGroup || publicCallInfo->dynamicAutoLoadGroup)) {
        Zor_Channel* target = channelInternal.GetPublicChannelForPublicCall(this, false);
        Zor_ChannelGroup* targetGroup = target ? target->channelGroup : nullptr;
        if (targetGroup && targetGroup->GetChannelGroupFileName()) {
            FilePathFind paths;
            paths.engine = engine;
            if (channelGroup && channelGroup->GetChannelGroupFileName())
                paths.SetSourcePath(tessark::core::AbsolutePath(channelGroup->GetChannelGroupFileName()).c_str());
            const std::string targetFile = tessark::core::AbsolutePath(targetGroup->GetChannelGroupFileName());
            const char* relative = paths.GetValidRelativeDir(targetFile.c_str());
            if (relative) {
                std::string copy = relative;
                std::memset(publicCallInfo->groupFile, 0, sizeof publicCallInfo->groupFile);
                std::memcpy(publicCallInfo->groupFile, copy.data(),
                            std::min(copy.size(), sizeof publicCallInfo->groupFile - 1));
            }
        }
    }
    bool ok = saver.SaveByte("CHIC", ignoreTreeCount ? 1 : 0);
    if (channelName)
        ok = saver.SaveText("CHNA", channelName) && ok;
    else
        ok = saver.SaveChunk("CHNA", " ", 2) && ok;
    ok = saver.SaveInt32("CHIT", interfaceType) && ok;
    if (interfaceType == KOX_PUBLICCALL) {
        unsigned char record[records::publicCallInfoSize];
        records::WritePublicCallInfo(publicCallInfo ? *publicCallInfo : PublicCallInfo(), record);
        ok = saver.SaveChunk("CHES", record, sizeof record) && ok;
        ok = saver.SaveByte("CHTM", treeCountMode) && ok;
    }
    if (interfaceType == KOX_PARAMETER)
        ok = saver.SaveInt32("CEXI", parameterInfo ? parameterInfo->parameterIndex : 0) && ok;

    // The placeholder header of an unresolved public call is not written.
    int count = children.GetItemCount() - (publicCallUnresolved ? 1 : 0);
    if (count < 0) count = 0;
    ok = saver.SaveInt32("CHLC", count) && ok;
    for (int i = 0; i < count; ++i) {
        ChildInfo* e = (ChildInfo*)children.GetItem(i);
        if (e && e->channel) {
            ok = saver.SaveInt32("CHLI", e->channel->channelIDIndexNr) && ok;
            ok = saver.SaveInt32("CHUL", publicCallUnresolved ? i : e->linkIndex) && ok;
            ok = saver.SaveInt32("CHRP", publicCallUnresolved ? 0 : e->position) && ok;
        } else {
            ok = saver.SaveInt32("CHLI", -1) && ok;
            ok = saver.SaveInt32("CHUL", e ? e->linkIndex : -1) && ok;
        }
    }
    ok = saver.SaveByte("CHUP", usePoolChannel ? 1 : 0) && ok;
    Zor_List* names = poolInfo ? &poolInfo->poolNames : poolMemberships;
    if (names) {
        const bool own = poolInfo != nullptr;
        ok = saver.SaveInt32(own ? "CHNC" : "CPNC", names->GetItemCount()) && ok;
        for (int i = 0; i < names->GetItemCount(); ++i) {
            Zor_String* name = (Zor_String*)names->GetItem(i);
            if (name && name->GetString())
                ok = saver.SaveText(own ? "CHPN" : "CPNP", name->GetString()) && ok;
            else
                ok = saver.SaveTagAlone(own ? "CHEN" : "CPEN") && ok;
        }
    }
    return ok;
}

bool Zor_Channel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    delete publicCallInfo;
    publicCallInfo = nullptr;
    delete parameterInfo;
    parameterInfo = nullptr;
    if (!group) {
        ReportError("Group is NULL");
        return false;
    }
    reader.ReadBool("CHIC", &ignoreTreeCount);
    const unsigned char* nameData = nullptr;
    size_t nameSize = 0;
    if (!reader.TakeBlock("CHNA", &nameData, &nameSize)) {
        ReportError("Couldn't find channel name header");
        return false;
    }
    // The name as a text read with the string's cap gives it, copied once.
    const size_t length = nameData ? strnlen((const char*)nameData, std::min<size_t>(nameSize, Zor_String::maxLength)) : 0;
    if (length > 0) ReplaceName(channelName, (const char*)nameData, length);
    int32_t type = interfaceType;
    if (reader.ReadInt32("CHIT", &type)) interfaceType = type;
    if (interfaceType == KOX_PUBLICCALL) {
        channelInternal.ReleaseChilderen(this);
        publicCallInfo = new PublicCallInfo;
        unsigned char record[records::publicCallInfoSize];
        size_t stored = 0;
        if (reader.ReadBlock("CHES", record, sizeof record, &stored) && stored > 0)
            records::ReadPublicCallInfo(record, *publicCallInfo);
        if (!reader.ReadByte("CHTM", &treeCountMode)) treeCountMode = 1;
    }
    if (interfaceType == KOX_PARAMETER) {
        channelInternal.ReleaseChilderen(this);
        parameterInfo = new ParameterInfo;
        int32_t index = 0;
        if (reader.ReadInt32("CEXI", &index)) parameterInfo->parameterIndex = index;
    }
    int32_t count = 0;
    if (!reader.ReadInt32("CHLC", &count)) {
        ReportError("Couldn't find channel linkcount header");
        return false;
    }
    for (int j = 0; j < count; ++j) {
        int32_t target = -1;
        if (!reader.ReadInt32("CHLI", &target)) {
            ReportError("Couldn't find channel links header");
            if (engine) {
                engine->showErrorMessage(count);
                engine->showErrorMessage(channelName);
            }
            return false;
        }
        int32_t position = -1;
        reader.ReadInt32("CHUL", &position);
        int32_t run = 0;
        if (!reader.ReadInt32("CHRP", &run)) {
            // Older files: the run index follows from the position, which may be anything.
            const int64_t older = (int64_t)j - position;
            run = older < INT32_MIN || older > INT32_MAX ? -1 : (int32_t)older;
        }
        if (target == -1) continue;
        // A saved block holds a record for every entry before a link, so its run index stays
        // below the record count; a larger one would pad the run beyond what the file holds.
        if (run >= count) {
            ReportUserInfo("Zor_Channel::LoadChannel link run index out of range");
            continue;
        }
        Zor_Channel* linked = group->GetChannel(target);
        if (linked) {
            SetChild(linked, run, position);
            continue;
        }
        ChannelRequestInfo request;
        request.targetIndex = target;
        request.linkPosition = run;
        request.requester = this;
        request.linkIndex = position;
        group->AddChannelRequest(request);
        if (!pendingLinks) pendingLinks = new PendingLinks;
        pendingLinks->Add(target, run);
    }
    reader.ReadBool("CHUP", &usePoolChannel);
    int32_t names = 0;
    if (reader.ReadInt32("CHNC", &names)) {
        if (!poolInfo) poolInfo = new ChannelPoolInfo;
        ReadPoolNames(reader, names, "CHPN", "CHEN", poolInfo->poolNames);
    }
    if (!reader.ReadInt32("CPNC", &names)) return true;
    if (!poolMemberships) poolMemberships = new Zor_List;
    Zor_List joined;
    ReadPoolNames(reader, names, "CPNP", "CPEN", joined);
    ChannelPoolManagement* pools = PoolsOf(engine);
    for (int i = 0; i < joined.GetItemCount(); ++i) {
        Zor_String* path = (Zor_String*)joined.GetItem(i);
        if (pools) pools->CreatePoolItem(path->GetString(), this);
        if (!pools || !pools->GetPoolItem(path->GetString())) channelInternal.AddChannelToPool(this, path->GetString());
        delete path;
    }
    return true;
}

void Zor_Channel::ReadPoolNames(ZorChunkReader& reader, int count, const char* nameTag, const char* emptyTag,
                                Zor_List& names) {
    for (int i = 0; i < count; ++i) {
        Zor_String text;
        bool named = reader.ReadText(nameTag, text, Zor_String::maxLength);
        if (named && text.GetString() && text.GetString()[0]) {
            Zor_String* copy = new Zor_String(text);
            if (names.AddItem(copy) < 0) delete copy;
        }
        uint8_t unused;
        bool empty = reader.ReadByte(emptyTag, &unused);
        if (!named && !empty) break;  // the stated count is not in the file
    }
}

void Zor_Channel::SetChannelInterfaceType(int type) {
    if (interfaceType == KOX_PUBLICCALL) {
        ReportError("Zor_Channel::SetChannelInterfaceType interface can't be changed KOX_PUBLICCALL");
        return;
    }
    if (interfaceType == KOX_PARAMETER) {
        ReportError("Zor_Channel::SetChannelInterfaceType interface can't be changed KOX_PARAMETER");
        return;
    }
    if (interfaceType == KOX_CUSTOMCHANNELGET && type != KOX_PUBLICCUSTOMCHANNELGET) {
        ReportError(
            "Zor_Channel::SetChannelInterfaceType interface can't be changed KOX_CUSTOMCHANNELGET");
        return;
    }
    if (interfaceType == KOX_PUBLIC && type == KOX_NORMAL && engine && engine->GetEngineInterfaceExt())
        engine->GetEngineInterfaceExt()->CheckPublicChannelRemoval(
            this, channelGroup ? channelGroup->GetPoolNr() : -1);
    interfaceType = type;
    delete parameterInfo;
    parameterInfo = nullptr;
    delete publicCallInfo;
    publicCallInfo = nullptr;
    tessark::core::FreeInstances(publicChannels);
    switch (type) {
        case KOX_PUBLIC:
        case KOX_PUBLICCUSTOMCHANNELGET: channelInternal.DoPublicChannelNameCheck(this); break;
        case KOX_PUBLICCALL:
            channelInternal.ReleaseChilderen(this);
            publicCallInfo = new PublicCallInfo;
            break;
        case KOX_PARAMETER:
            channelInternal.ReleaseChilderen(this);
            parameterInfo = new ParameterInfo;
            break;
        default: break;
    }
}

Zor_Channel* Zor_Channel::GetChannelFromChannel(Zor_Channel* caller, ChildInfo* entry) {
    if (!usePoolChannel || !caller || !entry) return nullptr;
    if (GetPoolChannelCount() == entry->poolCount) return GetPoolChannel(entry->poolIndex);
    // The pool changed: the caller's links are expanded again before the next frame.
    if (engine && engine->GetEngineInterfaceExt()) engine->GetEngineInterfaceExt()->DoLinkPoolToChannel(caller);
    return nullptr;
}
unsigned long Zor_Channel::GetTimeStamp() { return timeStamp; }
void Zor_Channel::SetTimeStamp() { timeStamp += GetTickCount() + 1u; }
void Zor_Channel::DoDependencyInit(Zor_List*) {}

void Zor_Channel::ReportError(const char* text) {
    if (engine) engine->showErrorMessage(text);
}
void Zor_Channel::ReportUserInfo(const char* text) {
    if (engine) engine->showUserInfoMessage(text);
}


namespace {
// Where a fetched-ahead channel's reads fall: its front (virtual table, type, interface type,
// the entries of its first two slots, which most channels' child accesses read) and the first
// line of what its class adds. Channels with more entries are fetched by their classes' draw
// fetches; more lines here only hold misses in flight the draw waits on.
void FetchChannel(const Zor_Channel* c) {
    const char* at = (const char*)c;
    tessark::FetchBytes(at, 2 * 64);
    tessark::FetchLine(at + sizeof(Zor_Channel));
}
}  // namespace

inline void Zor_Channel::FetchChildrenAhead() {
    const uint32_t frame = tessark::core::fetchFrame.load(std::memory_order_relaxed);
    if (fetchedFrame.load(std::memory_order_relaxed) == frame) return;
    FetchChildren();
}

void Zor_Channel::FetchChildren() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // What a frame reads of a channel stays in lines 0-3: the own entries follow line 0 at once.
    static_assert(offsetof(Zor_Channel, channelGroup) + sizeof(Zor_ChannelGroup*) <= 64, "line 0 overflows");
    static_assert(offsetof(Zor_Channel, ownEntries) == 64, "the own entries start line 1");
    static_assert(FrontReadEnd() <= 4 * 64, "a channel's read front spans four lines");
    // The plug-in classes place the members their frames read by where the base ends.
    static_assert(sizeof(Zor_Channel) <= 456, "the channel base grew");
#pragma GCC diagnostic pop
    MarkFetchedThisFrame();
    // Only a hint: a slot read here may be stale by the time the fetch lands, never wrong to read.
    // The list's array is not read while the map places every entry in the channel itself.
    // Nor is the list itself: the numbering says how many entries there are.
    const int count = numberedEntries;
    bool mapped = (ownBits & numberedToEnd) && count <= mappedEntries && interfaceType != KOX_PUBLICCALL;
    for (int i = 0; mapped && i < count; ++i) mapped = ((ownAt >> (3 * i)) & 7u) != 0;
    if (!mapped)
        if (void* const* items = children.GetItemAddress(0)) tessark::FetchLine(items);
    for (unsigned used = ownEntriesUsed; used; used &= used - 1)
        if (const Zor_Channel* c = ownEntries[__builtin_ctz(used)].channel) FetchChannel(c);
}

inline ChildInfo* Zor_Channel::NumberedHeader(int index) {
    if (interfaceType == KOX_PUBLICCALL || index >= numberedEntries) return nullptr;
    ChildInfo* header = CachedHeader(index);
    return header && header->listIndex == index ? header : nullptr;
}

Zor_Channel* Zor_Channel::GetChildGeneral(int index) {
    FetchChildrenAhead();
    // A fixed position's header sits at its own list index: reached through the cache, the
    // list's array is not touched.
    ChildInfo* e = nullptr;
    if ((unsigned)index < (unsigned)cachedHeaders) e = NumberedHeader(index);
    if (!e) e = EntryAt(index);
    return Resolve(e);
}

inline Zor_Channel* Zor_Channel::Resolve(ChildInfo* e) {
    if (!e || !e->channel) return nullptr;
    Zor_Channel* c = e->channel;
    const int type = c->interfaceType;
    // Only these resolve through other channels (and so can nest); tracked calls note times.
    if ((type >= KOX_PUBLICCALL && type <= KOX_PUBLICCUSTOMCHANNELGET) ||
        (tessark::core::trackingEngines.load(std::memory_order_relaxed) != 0 && engine &&
         engine->GetEngineInterfaceExt() && engine->GetEngineInterfaceExt()->GetIfTrackChannelCalling()))
        return ResolveThrough(e);
    return c;
}

Zor_Channel* Zor_Channel::ResolveThrough(ChildInfo* e) {
    Zor_Channel* c = e->channel;
    Zor_Channel* result = c;
    const int type = c->interfaceType;
    if (type >= KOX_PUBLICCALL && type <= KOX_PUBLICCUSTOMCHANNELGET) {
        if (resolveDepth >= maxResolveDepth) return nullptr;
        ++resolveDepth;
        result = nullptr;
        switch (type) {
            case KOX_PUBLICCALL: result = channelInternal.GetPublicChannelForPublicCall(c, true); break;
            case KOX_PARAMETER:
                if (channelGroup && c->parameterInfo) {
                    Zor_Channel* p = channelGroup->GetParameterChannel(c->parameterInfo->parameterIndex);
                    if (p) {
                        ChannelType pt = p->GetChannelType(), ct = c->GetChannelType();
                        if (pt.baseType == ct.type || pt.baseType == ct.baseType || ct.type == wildcardTypeGuid)
                            result = p;
                    }
                }
                break;
            default: result = c->GetChannelFromChannel(this, e); break;
        }
        --resolveDepth;
    }
    if (engine && engine->GetEngineInterfaceExt() &&
        engine->GetEngineInterfaceExt()->GetIfTrackChannelCalling()) {
        channelInternal.UpdateCallingTime(this);
        channelInternal.UpdateCallingTime(c);
        channelInternal.UpdateCallingTime(result);
    }
    return result;
}

ChildInfo* Zor_Channel::ClaimOwnEntry(int slot) {
    if (slot < 0 || slot >= ownEntryCount || (ownEntriesUsed & (1u << slot))) return nullptr;
    ownEntriesUsed = (uint8_t)(ownEntriesUsed | (1u << slot));
    ownEntries[slot] = ChildInfo();
    return &ownEntries[slot];
}

ChildInfo* Zor_Channel::NewHeader(int position) {
    ChildInfo* own = position < cachedHeaders ? ClaimOwnEntry(position) : nullptr;
    return own ? own : new ChildInfo;
}

ChildInfo* Zor_Channel::NewEntry() {
    for (int slot = FirstPlainSlot(declaredCount); slot < ownEntryCount; ++slot)
        if (ChildInfo* own = ClaimOwnEntry(slot)) return own;
    return new ChildInfo;
}

void Zor_Channel::FreeEntry(ChildInfo* entry) {
    const uintptr_t at = (uintptr_t)entry, own = (uintptr_t)ownEntries;
    if (at >= own && at < own + sizeof ownEntries) {
        ownEntriesUsed = (uint8_t)(ownEntriesUsed & ~(1u << ((at - own) / sizeof(ChildInfo))));
        return;
    }
    delete entry;
}


ChildInfo* Zor_Channel::HeaderOf(int position) {
    // A public call's positions come from its target: only the declarations know them.
    if (position >= 0 && position < cachedHeaders && (interfaceType != KOX_PUBLICCALL || !publicCallInfo))
        return CachedHeader(position);
    ChannelInternal::PositionView view;
    return channelInternal.PositionOf(this, position, view) ? *view.header : nullptr;
}

Zor_Channel* Zor_Channel::GetChildFromLinkPositionGeneral(int position, int entry) {
    FetchChildrenAhead();
    ChildInfo* header = HeaderOf(position);
    if (!header || entry < 0) return nullptr;
    if (header->position < entry) return nullptr;
    // A fixed position's one child is its header's.
    if (!header->isVariable && header->listIndex >= 0 && header->listIndex < numberedEntries &&
        interfaceType != KOX_PUBLICCALL)
        return Resolve(header);
    return GetChild(header->listIndex - header->position + entry);
}

int Zor_Channel::GetChildLinkPositionCountGeneral(int position) {
    ChildInfo* header = HeaderOf(position);
    if (!header || !header->isVariable) return 0;
    return header->position;
}

Zor_Channel* Zor_Channel::GetChildFromLinkGuid(GUID type, int k) {
    int found = 0;
    for (int i = 0; i < children.GetItemCount(); ++i) {
        ChildInfo* e = Entry(children, i);
        if (!e || !e->channel || !e->channel->IsOfType(type)) continue;
        if (found++ == k) return GetChild(i);
    }
    return nullptr;
}

int Zor_Channel::GetChildTypeCount(GUID type) {
    int found = 0;
    for (int i = 0; i < children.GetItemCount(); ++i) {
        ChildInfo* e = Entry(children, i);
        if (e && e->channel && e->channel->IsOfType(type)) ++found;
    }
    return found;
}

int Zor_Channel::SetChild(Zor_Channel* child, int target, int position) {
    if (!child) return -1;
    if (child == this) {
        ReportError("SetChild channel==this");
        return -1;
    }
    if (interfaceType == KOX_PUBLICCUSTOMCHANNELGET && child->interfaceType >= KOX_PUBLICCALL &&
        child->interfaceType <= KOX_PUBLICCUSTOMCHANNELGET) {
        ReportUserInfo("Parameter channels are not allowed to be linked to public ChannelSwitches");
        return -1;
    }
    if (target < -1) {
        ReportUserInfo("Zor_Channel::SetChild targetChannel<-1 is out of range");
        target = -1;
    }
    // A channel that is no public call keeps its positions in its own declaration slots.
    const bool call = interfaceType == KOX_PUBLICCALL && publicCallInfo;
    if (call && !channelInternal.GetPublicChannelForPublicCall(this, false)) {
        // Links of a call whose target is unknown wait in the placeholder run, one per position.
        channelInternal.GetChildCreationCount(this);
        target = position;
        position = 0;
        if (target < -1) target = -1;
    } else {
        if (position < -1 || position >= (call ? channelInternal.GetChildCreationCount(this) : declaredCount))
            return channelInternal.SetChildByType(this, child, -1);
        if (position == -1) return channelInternal.SetChildByType(this, child, target);
    }
    ChannelInternal::PositionView view;
    DeclaredLink* link = call ? nullptr : DeclaredAt(position);
    if (link)
        view = ChannelInternal::PositionView{link->record, &HeaderSlot(*link), &SearchSlot(*link)};
    else if (!call || !channelInternal.PositionOf(this, position, view)) {
        ReportUserInfo("Zor_Channel::SetChild childCreation==NULL for this target type");
        return -1;
    }
    if (!Accepts(view.declaration, child)) {
        ReportUserInfo(
            "This channel was unable to be linked. The type of the channel was not accepted at this "
            "link position");
        return -1;
    }
    ChildInfo* header = *view.header;
    if (!header) {
        ReportUserInfo("Zor_Channel::SetChild childCreation->childInfo==NULL group not found?");
        return -1;
    }
    if (!header->isVariable) {
        header->channel = child;
        return position;
    }
    int count = header->position;
    if (target >= 0 && target < count) {
        int index = header->listIndex - count + target;
        ChildInfo* e = Entry(children, index);
        if (!e) {
            ReportUserInfo("Zor_Channel::SetChild invalid targetChannel");
            if (engine) {
                engine->showUserInfoMessage(child->GetChannelName());
                engine->showUserInfoMessage(target);
                engine->showUserInfoMessage(position);
                engine->showUserInfoMessage(GetChildCount());
                engine->showUserInfoMessage(GetChannelName());
            }
            return -1;
        }
        e->channel = child;
        return index;
    }
    if (target - count > ChannelInternal::maxRunPadding) {
        ReportUserInfo("Zor_Channel::SetChild invalid targetChannel");
        return -1;
    }
    // The padding and the child go in before the header in one step, numbered once.
    const int padding = target > count ? target - count : 0;
    const int at = header->listIndex;
    if (padding == 0) {
        ChildInfo* e = NewEntry();
        e->linkIndex = position;
        e->channel = child;
        if (!children.InsertItem(e, at)) {
            FreeEntry(e);
            return -1;
        }
        channelInternal.NumberInsertedBeforeHeader(this, at);
        return e->listIndex;
    }
    std::vector<ChildInfo*> padded((size_t)padding + 1);
    ChildInfo** made = padded.data();
    const int n = padding + 1;
    for (int i = 0; i < n; ++i) {
        made[i] = NewEntry();
        made[i]->linkIndex = position;
    }
    ChildInfo* e = made[n - 1];
    e->channel = child;
    if (!InsertEntries(children, at, made, n)) {
        for (int i = 0; i < n; ++i) FreeEntry(made[i]);
        return -1;
    }
    if (count < *view.emptySearchStart) *view.emptySearchStart = count;
    channelInternal.RenumberFrom(this, at);
    return e->listIndex;
}

void Zor_Channel::RemoveChild(int index) {
    ChildInfo* e = Entry(children, index);
    if (!e) return;
    e->channel = nullptr;
    channelInternal.EntryCleared(this, index);
}

void Zor_Channel::RemoveChildren() {
    for (int i = 0; i < children.GetItemCount(); ++i)
        if (ChildInfo* e = Entry(children, i)) e->channel = nullptr;
    channelInternal.SortChilderen(this);  // deletes every plain entry, now all empty
}

void Zor_Channel::SetChildCreationCount(int count) {
    channelInternal.ReleaseChilderen(this);
    ReserveDeclarations(count);
}

void Zor_Channel::SetChildCreateType(ChildCreation declaration, int position) {
    for (int i = 0; i < declaredCount; ++i) {
        const DeclaredLink* other = DeclaredAt(i);
        if (i != position && other && declaration.requestLink != -1 &&
            other->record->requestLink == declaration.requestLink) {
            ReportError("Can't add child creation with the same request link!");
            return;
        }
    }
    if (interfaceType == KOX_PUBLICCALL || position < 0) return;
    // What is the engine's own set as a new declaration has it; then the one record of that
    // declaration, or a copy of the channel's own when no shared one can be kept.
    declaration.reservedLinkFlag = 0;
    declaration.linkName[sizeof declaration.linkName - 1] = 0;
    declaration.header = nullptr;
    declaration.emptySearchStart = 0;
    ChildCreation* record = SharedDeclarationOf(dllInstance, position, declaration);
    const bool owned = record == nullptr;
    if (owned) record = new ChildCreation(declaration);
    DeclareRecord(position, record, owned, true);
}

void Zor_Channel::DeclareRecord(int position, ChildCreation* record, bool owned, bool numberNow) {
    if (!PlaceDeclaration(position, record, owned)) {
        if (owned) delete record;
        return;
    }

    ChildInfo* header = AsHeader(NewHeader(position), position, record->requestLink == -1);
    CacheHeader(position, nullptr);
    ChildInfo* old = Entry(children, position);
    if (old) {
        // A header replaced here must not stay referenced by its declaration.
        for (int i = 0; i < declaredCount; ++i) {
            DeclaredLink* d = DeclaredAt(i);
            if (d && HeaderSlot(*d) == old) {
                HeaderSlot(*d) = nullptr;
                CacheHeader(i, nullptr);
            }
        }
        FreeEntry(old);
    }
    children.SetItem(header, position);
    // Numbered at once: declarations come in order, so this walks the new header alone, and the
    // children of fixed positions are reached through the cached headers from the start.
    if (numberNow) channelInternal.RenumberFrom(this, position);
    if (Entry(children, position) != header) {
        FreeEntry(header);
        return;
    }
    HeaderSlot(declaredLinks[position]) = header;
    CacheHeader(position, header);
}

bool Zor_Channel::DeclareKeptRecords(std::atomic<ChildCreation*>* kept, int count) {
    // The slots reserved for the count, and the list's array as appending the headers one by one
    // would size it (its first growth holds 32 entries).
    constexpr int firstGrowth = 31;
    if (count > declaredCapacity || count > firstGrowth || declaredCount != 0 || children.GetItemCount() != 0 ||
        !children.Allocate(1) || !children.Allocate(count)) {
        children.ClearItems();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        ChildCreation* record = kept[i].load(std::memory_order_relaxed);
        ChildInfo* header = AsHeader(NewHeader(i), i, record->requestLink == -1);
        children.SetItem(header, i);
        declaredLinks[i] = DeclaredLink{record, header, 0, false};
        CacheHeader(i, header);
        MapEntry(i, header);
    }
    declaredCount = count;
    // Headers alone: each at its own index with run position 0, as a walk from the start has them.
    SetNumbered(count, true);
    return true;
}

void Zor_Channel::DeclarePositions(const ChildCreation* positions, int count, std::atomic<ChildCreation*>* kept) {
    SetChildCreationCount(count);
    if (!positions || count <= 0) return;
    bool known = kept && interfaceType != KOX_PUBLICCALL;
    for (int i = 0; known && i < count; ++i) known = kept[i].load(std::memory_order_acquire) != nullptr;
    if (known) {
        // The table declared cleanly before: on a channel just cleared, each position becomes
        // its shared record and a header in order, numbered once at the end.
        if (DeclareKeptRecords(kept, count)) return;
        for (int i = 0; i < count; ++i) DeclareRecord(i, kept[i].load(std::memory_order_relaxed), false, false);
        channelInternal.RenumberFrom(this, 0);
        return;
    }
    for (int i = 0; i < count; ++i) SetChildCreateType(positions[i], i);
    // Kept only when every position went in as a shared record with its header in place (no
    // refusal, no own copy): then every channel that declares the table ends the same way.
    if (!kept || interfaceType == KOX_PUBLICCALL || declaredCount != count) return;
    for (int i = 0; i < count; ++i) {
        const DeclaredLink& link = declaredLinks[i];
        if (!link.record || link.owned || !link.header || Entry(children, i) != link.header) return;
    }
    for (int i = 0; i < count; ++i) kept[i].store(declaredLinks[i].record, std::memory_order_release);
}

namespace {
// The declaration slots moved to a block of `capacity` slots, the first `count` kept; false,
// nothing changed, when the memory is not there.
bool MoveDeclarations(DeclaredLink*& links, int32_t& held, int count, int capacity) {
    auto* moved = static_cast<DeclaredLink*>(tessark::core::AllocateSmallBlockOrNull(sizeof(DeclaredLink) * (size_t)capacity));
    if (!moved) return false;
    if (count > 0) std::memcpy(moved, links, sizeof(DeclaredLink) * (size_t)count);
    if (links) tessark::core::FreeSmallBlock(links, sizeof(DeclaredLink) * (size_t)held);
    links = moved;
    held = capacity;
    return true;
}
}  // namespace

bool Zor_Channel::PlaceDeclaration(int position, ChildCreation* record, bool owned) {
    if (position < 0) return false;
    if (position >= declaredCapacity) {
        if (position >= INT32_MAX / 2) return false;
        int capacity = declaredCapacity < 4 ? 4 : declaredCapacity;
        while (capacity <= position) capacity *= 2;
        if (!MoveDeclarations(declaredLinks, declaredCapacity, declaredCount, capacity)) return false;
    }
    for (; declaredCount <= position; ++declaredCount) declaredLinks[declaredCount] = DeclaredLink{nullptr, nullptr, 0, false};
    DeclaredLink& link = declaredLinks[position];
    if (link.owned) delete link.record;
    link = DeclaredLink{record, nullptr, 0, owned};
    return true;
}

void Zor_Channel::ReserveDeclarations(int count) {
    // Only a hint: plug-ins pass counts that differ from what they declare.
    if (count <= declaredCapacity || count > 64 || declaredCount > 0) return;
    MoveDeclarations(declaredLinks, declaredCapacity, 0, count);
}

void Zor_Channel::ReleaseDeclarations() {
    for (int i = 0; i < declaredCount; ++i)
        if (declaredLinks[i].owned) delete declaredLinks[i].record;
    if (declaredLinks) tessark::core::FreeSmallBlock(declaredLinks, sizeof(DeclaredLink) * (size_t)declaredCapacity);
    declaredLinks = nullptr;
    declaredCount = declaredCapacity = 0;
}

const ChildCreation* Zor_Channel::DeclarationAt(int position) {
    if (interfaceType == KOX_PUBLICCALL && publicCallInfo) return channelInternal.GetChildCreateType(this, position);
    const DeclaredLink* link = DeclaredAt(position);
    return link ? link->record : nullptr;
}

void Zor_Channel::SetChannelName(const char* name) {
    if (!name) return;
    ReplaceName(channelName, name, strnlen(name, maxNameLength));
}

bool Zor_Channel::CheckRenderCount() {
    if (ignoreTreeCount) {
        treeRecalculateCount = 0;
        return true;
    }
    int current = 0;
    if (channelGroup)
        current = channelGroup->GetTreeCalculateCount();
    else if (engine)
        current = engine->GetTreeCalculateCount();
    if (renderCountSeen && current == lastTreeCount) {
        ++treeRecalculateCount;
        return false;
    }
    renderCountSeen = true;
    lastTreeCount = current;
    treeRecalculateCount = 0;
    return true;
}

namespace {
ChannelDependency* FindDependency(Zor_List* list, const GUID& type) {
    for (int i = 0; i < list->GetItemCount(); ++i) {
        ChannelDependency* d = (ChannelDependency*)list->GetItem(i);
        if (d && d->type == type) return d;
    }
    return nullptr;
}
}  // namespace

void Zor_Channel::AddChannelGuidDepend(GUID type, Zor_List* list) {
    if (!list || FindDependency(list, type) || !engine) return;
    Zor_Channel* temporary = engine->InitChannelFromType(type, nullptr, false);
    if (!temporary) return;
    channelInternal.GetChannelDepenency(temporary, list);
    delete temporary;
}

void Zor_Channel::AddDLLDepend(const char* dllName, Zor_List* list) {
    if (!list || !dllName) return;
    ChannelDependency* own = FindDependency(list, GetChannelType().type);
    if (!own) return;
    Zor_String* name = new Zor_String;
    name->SetString(dllName);
    if (own->dllNames.AddItem(name) < 0) delete name;
}

namespace {

// Brings a pool-using channel's entries up to date with the registry.
void Refresh(Zor_Channel* channel, ChannelPoolInfo* info, EngineInterface* engine) {
    ChannelPoolManagement* pools = PoolsOf(engine);
    uint32_t stamp = pools ? pools->GetChangeStamp() : 0;
    if (info->stamp == stamp && stamp != 0) return;
    channelInternal.RecalculateChannelPoolInfo(channel);
    info->stamp = stamp;
}
}  // namespace

int Zor_Channel::GetPoolChannelCount() {
    if (!poolInfo) return 0;
    Refresh(this, poolInfo, engine);
    int n = poolInfo->entries.GetItemCount();
    return n > 0 ? n : 1;
}

Zor_Channel* Zor_Channel::GetPoolChannel(int index) {
    if (!poolInfo) return nullptr;
    Refresh(this, poolInfo, engine);
    ChannelPoolItemInfo* entry = (ChannelPoolItemInfo*)poolInfo->entries.GetItem(index);
    if (!entry) return this;
    ChannelPoolManagement* pools = PoolsOf(engine);
    return pools ? pools->GetChannelFromPoolItemInfo(entry) : nullptr;
}

void Zor_Channel::LinkPoolToChannel() {
    std::vector<std::pair<Zor_Channel*, int>> seen;  // pool-using child, its link position
    for (int i = 0; i < children.GetItemCount(); ++i) {
        ChildInfo* e = (ChildInfo*)children.GetItem(i);
        if (!e || !e->channel || !e->channel->usePoolChannel) continue;
        Zor_Channel* c = e->channel;
        if (std::find_if(seen.begin(), seen.end(), [c](const auto& s) { return s.first == c; }) != seen.end()) {
            e->channel = nullptr;
            continue;
        }
        seen.emplace_back(c, e->linkIndex);
        e->poolCount = c->GetPoolChannelCount();
        e->poolIndex = 0;
    }
    channelInternal.SortChilderen(this);
    channelInternal.RecalculateNodeOffsets(this);
    for (const auto& [c, position] : seen) {
        // Only a variable position holds more links; a fixed one keeps the first pool channel.
        ChannelInternal::PositionView view;
        ChildInfo* header = channelInternal.PositionOf(this, position, view) ? *view.header : nullptr;
        if (!header || !header->isVariable) continue;
        int count = c->GetPoolChannelCount();
        for (int k = 1; k < count; ++k) {
            int target = -1;  // the first empty entry of the run, else at its end
            int first = header->listIndex - header->position;
            for (int j = 0; j < header->position; ++j) {
                ChildInfo* e = (ChildInfo*)children.GetItem(first + j);
                if (e && !e->channel) {
                    target = j;
                    break;
                }
            }
            int index = SetChild(c, target, position);
            if (index < 0) break;
            ChildInfo* e = (ChildInfo*)children.GetItem(index);
            if (!e) break;
            e->poolCount = count;
            e->poolIndex = k;
        }
    }
}

