// Root class of every channel, the first part of every plug-in object, and the engine-side
// operations on a channel's internals.
#pragma once

#include "ChancoreExport.h"
#include "ChannelType.h"
#include "DebugMessage.h"
#include "Zor_List.h"
#include "Zor_String.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

class EngineInterface;
class Zor_ChannelGroup;
class ZorChunkReader;
class ZorFileSaver;
class ChannelInternal;
class ChannelPoolInfo;
class FilePathFind;
struct PoolItem;
struct PendingLinks;

namespace tessark::core {
// Moves on at every tree count increase; a channel fetches its children ahead once per value.
extern CHANCORE_API std::atomic<uint32_t> fetchFrame;
// Engines that note channel calling times now; while none does, a child access notes nothing.
extern CHANCORE_API std::atomic<int> trackingEngines;
}  // namespace tessark::core

// Module handle and engine the next object's DllInterface constructor copies; written by the
// engine under its creation lock right before it calls a plug-in's InitDLL.
extern CHANCORE_API HINSTANCE globalDllInstance;
extern CHANCORE_API EngineInterface* globalEngine;

class CHANCORE_API DllInterface {
public:
    DllInterface();
    virtual ~DllInterface();

    HINSTANCE dllInstance;
    EngineInterface* engine;
};

// One declared link position of a channel. The declaration is shared by every channel that
// declared the same one and is never written through; a channel gets its own copy only when a
// caller takes its declaration to change it. The header and the search hint are the channel's:
// kept here beside a shared declaration, in the channel's own copy otherwise.
struct DeclaredLink {
    ChildCreation* record;
    ChildInfo* header;
    int32_t emptySearchStart;
    bool owned;
};

class CHANCORE_API Zor_Channel : public DllInterface {
public:
    Zor_Channel();
    // Channel objects of every class share the engine's small-block slabs.
    TESSARK_SMALL_BLOCKS
    Zor_Channel(const Zor_Channel&) = delete;
    Zor_Channel& operator=(const Zor_Channel&) = delete;

    // Virtual operations, in slot order 0-11; derived classes append theirs from slot 12 on.
    ~Zor_Channel() override;
    virtual void CallChannel();
    virtual void OneTimeInitialize();
    virtual void DoEvent(int event, unsigned long value);
    virtual ChannelType GetChannelType();
    virtual bool SaveChannel(ZorFileSaver& saver);
    virtual bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group);
    virtual void SetChannelInterfaceType(int type);
    virtual Zor_Channel* GetChannelFromChannel(Zor_Channel* caller, ChildInfo* entry);
    virtual unsigned long GetTimeStamp();
    virtual void SetTimeStamp();
    virtual void DoDependencyInit(Zor_List* list);

    // Own or base type equals `type`, as GetChannelType().Matches(type) answers. Once this
    // class's GetChannelType has answered from the record, the record is read in place.
    bool IsOfType(const GUID& type) {
        if (typeAnswered && typeCache) return typeCache->Matches(type);
        return GetChannelType().Matches(type);
    }
    // Own type equals `type` (its base type aside), read the same way.
    bool IsOwnType(const GUID& type) {
        if (typeAnswered && typeCache) return typeCache->type == type;
        return GetChannelType().type == type;
    }

    // The common case (an entry the channel holds itself, a plain child, no call tracking) is
    // answered here; every other goes through the general way.
    Zor_Channel* GetChild(int index) {
        if (FetchedThisFrame()) {
            // Past the mapped indices the list's array is where an entry is found anyway.
            if ((unsigned)index >= (unsigned)mappedEntries) {
                ChildInfo* e = (ChildInfo*)children.GetItem(index);
                return e ? ResolvePlain(e) : nullptr;
            }
            if (ChildInfo* e = MappedEntry(index)) return ResolvePlain(e);
        }
        return GetChildGeneral(index);
    }
    Zor_Channel* GetChildFromLinkPosition(int position, int entry) {
        if (FetchedThisFrame() && (unsigned)position < (unsigned)cachedHeaders && interfaceType != KOX_PUBLICCALL) {
            ChildInfo* header = CachedHeader(position);
            if (!header || entry < 0 || header->position < entry) return nullptr;
            // A fixed position's one child is its header's.
            if (!header->isVariable && header->listIndex >= 0 && header->listIndex < numberedEntries)
                return ResolvePlain(header);
            return GetChild(header->listIndex - header->position + entry);
        }
        return GetChildFromLinkPositionGeneral(position, entry);
    }
    int GetChildLinkPositionCount(int position) {
        if ((unsigned)position < (unsigned)cachedHeaders && interfaceType != KOX_PUBLICCALL) {
            const ChildInfo* header = CachedHeader(position);
            return header && header->isVariable ? header->position : 0;
        }
        return GetChildLinkPositionCountGeneral(position);
    }
    Zor_Channel* GetChildFromLinkGuid(GUID type, int k);
    int GetChildTypeCount(GUID type);
    int GetChildCount() { return ownBits & numberedToEnd ? numberedEntries : children.GetItemCount(); }
    int SetChild(Zor_Channel* child, int target, int position);
    void RemoveChild(int index);
    void RemoveChildren();
    void SetChildCreationCount(int count);
    void SetChildCreateType(ChildCreation declaration, int position);
    // Declares positions 0 .. count-1 as SetChildCreationCount(count) and then
    // SetChildCreateType(positions[i], i) for each i do. `kept` (a slot per position, NULL at
    // first, living as long as the table) takes the shared records once a channel has declared
    // them all cleanly; later channels place those records without looking them up.
    void DeclarePositions(const ChildCreation* positions, int count, std::atomic<ChildCreation*>* kept);

    Zor_ChannelGroup* GetChannelGroup() { return channelGroup; }
    int GetChannelIDIndexNr() { return channelIDIndexNr; }
    int GetChannelInterfaceType() { return interfaceType; }
    const char* GetChannelName() { return channelName; }
    void SetChannelName(const char* name);

    void AddChannelGuidDepend(GUID type, Zor_List* list);
    void AddDLLDepend(const char* dllName, Zor_List* list);

    void LinkPoolToChannel();
    int GetPoolChannelCount();
    Zor_Channel* GetPoolChannel(int index);
    bool GetIfUsePoolChannel() { return usePoolChannel; }
    void SetIfUsePoolChannel(bool use) { usePoolChannel = use; }

    static constexpr int maxNameLength = 500;

protected:
    bool CheckRenderCount();

    // Messages through this channel's engine (nothing while it has none).
    void ReportError(const char* text);
    void ReportUserInfo(const char* text);
    void ReadPoolNames(ZorChunkReader& reader, int count, const char* nameTag, const char* emptyTag,
                       Zor_List& names);

    // Line 0 of the channel, read on every child access, type check and render count check:
    // the virtual table and DllInterface's members, then these.
    // The type record, made on the first GetChannelType. For a channel made by a plug-in library
    // it is the process's one record of that type, shared and never freed (typeShared).
    ChannelType* typeCache;
    int32_t interfaceType;
    // Entries [0, numberedEntries) hold the list index and run position a walk from the start
    // gives them; renumbering after a change starts at the first entry that may differ.
    int32_t numberedEntries;
    // Set by this class's GetChannelType: no override answers in its place, so typeCache is the
    // answer (an override that calls it must return the record unchanged).
    bool typeAnswered;
    bool ignoreTreeCount;
    // False until CheckRenderCount has answered true once (no reachable sentinel count).
    bool renderCountSeen;
    uint8_t treeRecalculateCount;
    // A bit per slot of ownEntries in use.
    uint8_t ownEntriesUsed;
    // Bit n < cachedHeaders: headerCache[n] is ownEntries[n], so reaching position n's header
    // reads this line and the entry, not the cache. numberedToEnd: numberedEntries is the list's
    // count, so counting the children does not read the list.
    uint8_t ownBits;
    static constexpr uint8_t numberedToEnd = 0x80;
    // Three bits per list index below mappedEntries: 1 + the slot of ownEntries the entry at that
    // index sits in, 0 when the list's array holds it. Read only below numberedEntries.
    uint16_t ownAt;
    static constexpr int mappedEntries = 5;
    int32_t lastTreeCount;
    // The frame in which this channel's children were last fetched ahead.
    std::atomic<uint32_t> fetchedFrame;
    Zor_ChannelGroup* channelGroup;

    // Entries live in the channel itself while these slots last, right after line 0: slot n <
    // cachedHeaders is position n's header, the others hold any entry. A child access reads an
    // entry's first entryReadBytes only, so the first five slots fall in lines 0-3.
    static constexpr int cachedHeaders = 4;
    static constexpr int ownEntryCount = cachedHeaders + 2;
    ChildInfo ownEntries[ownEntryCount];
    // Plain entries take the slots past those of the `declared` positions' headers: a class of
    // three positions keeps its first plain entry in line 2 with its last header (a child
    // access reads only an entry's channel there), not alone in line 3. A position declared
    // later finds its slot taken and its header elsewhere, which is only slower.
    static constexpr int FirstPlainSlot(int declared) {
        return declared < 0 ? 0 : declared < cachedHeaders ? declared : cachedHeaders;
    }
    static_assert(ownEntryCount < 8 && mappedEntries * 3 <= 16, "ownAt holds a slot in three bits");
    static_assert((1u << cachedHeaders) <= numberedToEnd, "ownBits holds a bit per cached header");
    Zor_List children;        // ChildInfo*, owned
    // The headers of the first positions as their declarations hold them: reaching a position's
    // run does not touch its declaration.
    ChildInfo* headerCache[cachedHeaders];

    // Behind: what loading, linking, naming and public calls use.
    DeclaredLink* declaredLinks;  // indexed by position; a NULL record declares nothing
    int32_t declaredCount;
    int32_t declaredCapacity;
    int32_t channelIDIndexNr;
    uint32_t callingTime;
    PublicCallInfo* publicCallInfo;
    ParameterInfo* parameterInfo;
    PendingLinks* pendingLinks;  // links of this channel waiting for channels not loaded yet
    Zor_List* publicChannelRequests;
    Zor_List* publicChannels;
    char* channelName;
    bool publicCallUnresolved : 1;
    bool typeShared : 1;
    bool groupLoadRequested;
    bool usePoolChannel;
    uint8_t treeCountMode;
    uint32_t timeStamp;
    Zor_List* poolMemberships;  // Zor_String*
    ChannelPoolInfo* poolInfo;

public:
    // The bytes of an entry a child access reads: its channel through its list index.
    static constexpr size_t entryReadBytes = offsetof(ChildInfo, listIndex) + sizeof(int32_t);
    // Where the bytes a child access reads in line 0 and the first mappedEntries slots end.
    static constexpr size_t FrontReadEnd();

private:
    void MarkFetchedThisFrame() {
        fetchedFrame.store(tessark::core::fetchFrame.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    bool FetchedThisFrame() const {
        return fetchedFrame.load(std::memory_order_relaxed) ==
               tessark::core::fetchFrame.load(std::memory_order_relaxed);
    }
    // The entry at list index `index` when it sits in ownEntries and the numbering says where;
    // NULL otherwise (the list's array or the general way knows).
    ChildInfo* MappedEntry(int index) {
        if (interfaceType == KOX_PUBLICCALL || (unsigned)index >= (unsigned)mappedEntries || index >= numberedEntries)
            return nullptr;
        const unsigned slot = (ownAt >> (3 * index)) & 7u;
        return slot ? &ownEntries[slot - 1] : nullptr;
    }
    // Notes where entry `index` sits, for MappedEntry.
    void MapEntry(int index, const ChildInfo* entry) {
        if ((unsigned)index >= (unsigned)mappedEntries) return;
        const uintptr_t at = (uintptr_t)entry, own = (uintptr_t)ownEntries;
        const unsigned slot = at >= own && at < own + sizeof ownEntries ? 1 + (unsigned)((at - own) / sizeof(ChildInfo)) : 0;
        ownAt = (uint16_t)((ownAt & ~(7u << (3 * index))) | (slot << (3 * index)));
    }
    // Resolve for a plain child while no engine tracks calls, without leaving the caller.
    Zor_Channel* ResolvePlain(ChildInfo* e) {
        Zor_Channel* c = e->channel;
        if (!c) return nullptr;
        if ((unsigned)(c->interfaceType - KOX_PUBLICCALL) > (unsigned)(KOX_PUBLICCUSTOMCHANNELGET - KOX_PUBLICCALL) &&
            tessark::core::trackingEngines.load(std::memory_order_relaxed) == 0)
            return c;
        return ResolveThrough(e);
    }
    Zor_Channel* GetChildGeneral(int index);
    Zor_Channel* GetChildFromLinkPositionGeneral(int position, int entry);
    int GetChildLinkPositionCountGeneral(int position);
    // The header of position n (NULL when it has none), through the cache where it holds.
    ChildInfo* HeaderOf(int position);
    // The header cached for position `index` when it sits at list index `index` (no variable
    // run before it) and the numbering is current; NULL otherwise.
    ChildInfo* NumberedHeader(int index);
    // The entry at list index `index` (NULL out of range): the list's array is read only when the
    // map does not place it in ownEntries.
    ChildInfo* EntryAt(int index) {
        if (ChildInfo* own = MappedEntry(index)) return own;
        return (ChildInfo*)children.GetItem(index);
    }
    // What GetChild gives for the entry: its channel, or the one a public call, parameter or
    // custom get resolves it to.
    Zor_Channel* Resolve(ChildInfo* entry);
    // Resolve's way for a child that stands for another channel, or while calls are tracked.
    Zor_Channel* ResolveThrough(ChildInfo* entry);
    // Slot `slot` of ownEntries, fresh, when it is free; NULL otherwise.
    ChildInfo* ClaimOwnEntry(int slot);
    // A header for a position: its own slot while that is free, else from the heap.
    ChildInfo* NewHeader(int position);
    // A plain entry: a free slot of ownEntries after the headers' ones, else from the heap.
    ChildInfo* NewEntry();
    // Frees an entry of the children list (an own slot is only given back).
    void FreeEntry(ChildInfo* entry);
    // Once a frame, at the first child access: starts fetching the children the own slots hold
    // and the children list, so that the accesses after this one do not wait for each in turn.
    void FetchChildrenAhead();
    void FetchChildren();
    // Position n's declaration slot, NULL when n declares nothing (no public-call resolution).
    DeclaredLink* DeclaredAt(int position) {
        return position >= 0 && position < declaredCount && declaredLinks[position].record ? &declaredLinks[position]
                                                                                           : nullptr;
    }
    // Where position n's header and search hint are kept for this slot.
    static ChildInfo*& HeaderSlot(DeclaredLink& link) { return link.owned ? link.record->header : link.header; }
    static int32_t& SearchSlot(DeclaredLink& link) {
        return link.owned ? link.record->emptySearchStart : link.emptySearchStart;
    }
    // Puts a declaration at position n (growing the slots with empty ones), freeing an own copy
    // that was there; false when the memory is not there.
    bool PlaceDeclaration(int position, ChildCreation* record, bool owned);
    // Declares position n with `record` (normalised, owned or shared) and gives it its header;
    // numbered at once, or by the caller when `numberNow` is false.
    void DeclareRecord(int position, ChildCreation* record, bool owned, bool numberNow);
    // DeclarePositions' way on a channel just cleared: the kept records and their headers placed
    // at once. False, nothing declared, when the slots or the list's array are not at hand.
    bool DeclareKeptRecords(std::atomic<ChildCreation*>* kept, int count);
    // Room for `count` positions before any is declared (a hint only).
    void ReserveDeclarations(int count);
    void ReleaseDeclarations();
    // Position n's declaration to read, as GetChildCreateType answers it, without taking a copy.
    const ChildCreation* DeclarationAt(int position);
    // Keeps headerCache equal to the declarations' headers, and ownBits to where they sit.
    void CacheHeader(int position, ChildInfo* header) {
        if (position < 0 || position >= cachedHeaders) return;
        headerCache[position] = header;
        const unsigned bit = 1u << position;
        ownBits = (uint8_t)(header == &ownEntries[position] ? ownBits | bit : ownBits & ~bit);
    }
    void ClearHeaderCache() {
        for (ChildInfo*& header : headerCache) header = nullptr;
        ownBits &= numberedToEnd;
    }
    // Every change of numberedEntries goes through here.
    void SetNumbered(int count, bool toEnd) {
        numberedEntries = count;
        ownBits = (uint8_t)(toEnd ? ownBits | numberedToEnd : ownBits & ~numberedToEnd);
    }
    // headerCache[position] for 0 <= position < cachedHeaders, read only where it is not the
    // position's own slot.
    ChildInfo* CachedHeader(int position) {
        return (ownBits >> position) & 1u ? &ownEntries[position] : headerCache[position];
    }

    friend class ChannelInternal;
    friend class Zor_ChannelGroup;
    friend class Engine;
    friend class EngineInterfaceExt;
    friend class ChannelPoolManagement;
    friend class SmartChannel;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t Zor_Channel::FrontReadEnd() {
    return offsetof(Zor_Channel, ownEntries) + (mappedEntries - 1) * sizeof(ChildInfo) + entryReadBytes;
}
#pragma GCC diagnostic pop

// Engine-side work on a channel's internals; one exported object `channelInternal`.
// Every operation does nothing (or answers 0, false, NULL) for a NULL channel.
class CHANCORE_API ChannelInternal {
public:
    ChannelInternal();
    virtual ~ChannelInternal();
    virtual int SetChildByType(Zor_Channel* channel, Zor_Channel* child, int target);
    virtual void RemoveChildPosition(Zor_Channel* channel, int index);
    virtual void RemoveChild(Zor_Channel* channel, Zor_Channel* target);
    virtual void RecalculateNodeOffsets(Zor_Channel* channel);
    virtual void SortChilderen(Zor_Channel* channel);
    virtual int GetChildCreationCount(Zor_Channel* channel);
    virtual int GetChildLinkPosition(Zor_Channel* channel, int index);
    virtual bool CheckChannelRequest(Zor_Channel* channel, int targetIndex, int runIndex,
                                     Zor_Channel* arrived, int linkPosition);
    virtual void SetChannelIDIndexNr(Zor_Channel* channel, int index);
    virtual void CheckIndexNrRemoval(Zor_Channel* channel, int index);
    virtual void SetChannelGroup(Zor_Channel* channel, Zor_ChannelGroup* group);
    virtual bool GetIfExternalChild(Zor_Channel* channel, int index);
    virtual bool SetPublicCallInfo(Zor_Channel* channel, PublicCallInfo info);
    virtual PublicCallInfo GetPublicCallInfo(Zor_Channel* channel);
    virtual void SetAutoLoadGroup(Zor_Channel* channel, bool value);
    virtual void SetDynamicAutoLoadGroup(Zor_Channel* channel, bool value);
    virtual bool GetAutoLoadGroup(Zor_Channel* channel);
    virtual bool GetDynamicAutoLoadGroup(Zor_Channel* channel);
    virtual void CheckPublicChannelInstanceRemoval(Zor_Channel* call, Zor_Channel* removed,
                                                   int instance);
    virtual bool CheckPublicChannelRequest(Zor_Channel* call, Zor_Channel* candidate, int instance,
                                           const char* poolName);
    virtual void SetRequestedPublicChannelNr(Zor_Channel* channel, int number);
    virtual void DoPublicChannelNameCheck(Zor_Channel* channel);
    virtual ParameterInfo* GetParameterInfo(Zor_Channel* channel);
    virtual void SetParameterInfo(Zor_Channel* channel, int index);
    virtual void SetParameterInfo(Zor_Channel* channel, ParameterInfo info);
    virtual int GetChannelGetChildTime(Zor_Channel* channel);
    virtual void UpdateCallingTime(Zor_Channel* channel);
    virtual bool GetIgnoreTreeCount(Zor_Channel* channel);
    virtual void SetIgnoreTreeCount(Zor_Channel* channel, bool value);
    virtual void GetChannelDepenency(Zor_Channel* channel, Zor_List* list);
    virtual void ReleaseChilderen(Zor_Channel* channel);

    ChildInfo* GetChildInfo(Zor_Channel* channel, int index) { return channel ? channel->EntryAt(index) : nullptr; }
    // Where the children list keeps entry `index` (NULL out of range): its address alone, so a
    // caller can fetch the slot ahead before reading the entry.
    ChildInfo* const* GetChildSlot(Zor_Channel* channel, int index) {
        return channel ? (ChildInfo* const*)channel->children.GetItemAddress(index) : nullptr;
    }
    ChildCreation* GetChildCreateType(Zor_Channel* channel, int position);
    // Starts fetching the children a channel holds in its own entries, and its children list,
    // for a caller that will reach them shortly; the channel's front should be fetched already.
    // Only a hint: nothing changes.
    void FetchChildren(Zor_Channel* channel) {
        if (channel) channel->FetchChildren();
    }
    // For a caller that fetches ahead itself the children of a channel it will reach shortly
    // (only the lines it reads): the channel's first child access this frame fetches none.
    // The channel's front should be fetched already. Only a hint: nothing else changes.
    void TakeChildrenFetched(Zor_Channel* channel) {
        if (channel) channel->MarkFetchedThisFrame();
    }
    Zor_Channel* GetInternalChild(Zor_Channel* channel, int index);
    Zor_Channel* GetPublicChannelForPublicCall(Zor_Channel* call, bool countCall);
    void SetTreeCountMode(Zor_Channel* channel, uint8_t mode);
    uint8_t GetTreeCountMode(Zor_Channel* channel);
    uint8_t GetTreeRecalculateCount(Zor_Channel* channel);

    // Pools a channel belongs to, and pools a pool-using channel stands for.
    void AddChannelToPool(Zor_Channel* channel, const char* path);
    void RemoveChannelFromPool(Zor_Channel* channel, const char* path);
    void AddPoolToChannel(Zor_Channel* channel, const char* path);
    void RemovePoolFromChannel(Zor_Channel* channel, const char* path);
    ChannelPoolInfo* GetChannelPoolInfo(Zor_Channel* channel);
    void RecalculateChannelPoolInfo(Zor_Channel* channel);
    void AddChannelsFromPoolToPoolInfo(Zor_Channel* channel, PoolItem* item);

    // Most empty entries one SetChild may pad a variable run with.
    static constexpr int maxRunPadding = 100000;

private:
    friend class Zor_Channel;
    // Position n as the engine reads it: its declaration, and where its header and search hint
    // are kept. Resolves a public call's positions like GetChildCreateType; never takes a copy.
    struct PositionView {
        const ChildCreation* declaration;
        ChildInfo** header;
        int32_t* emptySearchStart;
    };
    bool PositionOf(Zor_Channel* channel, int position, PositionView& view);
    // Numbers entries from `index` (or from the first one not known to be numbered) to the end.
    void RenumberFrom(Zor_Channel* channel, int index);
    // RenumberFrom(channel, at) after one entry went in at `at`, right before the header of a
    // variable run, into a list numbered to its end: only what moved is numbered.
    void NumberInsertedBeforeHeader(Zor_Channel* channel, int at);
    // An entry (or a list slot) at `index` changed without renumbering.
    void MarkUnnumbered(Zor_Channel* channel, int index);
    // The entry at `index` lost its channel: an empty entry may now sit before a run's hint.
    void EntryCleared(Zor_Channel* channel, int index);
    // A public call's positions: one placeholder run while its target is unknown, the target
    // group's parameter slots once it is found.
    void UsePlaceholder(Zor_Channel* call);
    void LeavePlaceholder(Zor_Channel* call);
    void ReportMissingPublicChannel(Zor_Channel* call);
    void Wait(Zor_Channel* call);
    bool SourceOf(Zor_Channel* call, FilePathFind& paths);
    Zor_Channel* LoadTargetGroup(Zor_Channel* call);
    void RequestBackgroundLoad(Zor_Channel* call);
};

extern CHANCORE_API ChannelInternal channelInternal;

// What every plug-in library exports (C names).
typedef Zor_Channel* (*InitDLLFunction)();
typedef ChannelType* (*GetTypeFunction)();
