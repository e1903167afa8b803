/*
 * Keeps a group's channels in numbered slots, owns them, and writes and reads the whole group as
 * tagged chunks. Files and links name channels by slot number, so a removed channel leaves a hole
 * and the others keep their places. During a load, a link to a slot not yet filled waits in
 * RequestIndex until CheckRequestListForIndex completes it for the loaded channel. SlotIndex
 * spares AddChannel a search, and PutChannel keeps it in step with the slots. A load first empties
 * the group with Release and, when it succeeds, ends by dropping the requests still open.
 */
#include "Zor_ChannelGroup.h"

#include "EngineInterface.h"
#include "ZorChunkReader.h"
#include "SmartChannel.h"
#include "Zor_Channel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// The requests of each target index as a chain of slots, oldest first. Targets below the group's
// slot count (what a file says it holds) find their chain by index, others through a table; the
// records themselves live here, by slot, until the requests are freed.
struct Zor_ChannelGroup::RequestIndex {
    struct Chain {
        // Both are -1 while the chain is empty, and both name the same slot when it holds one
        // request.
        int32_t first = -1, last = -1;
    };
    struct Request {
        ChannelRequestInfo info;
        int32_t next;  // the slot behind it in its chain, -1 at the end
    };
    explicit RequestIndex(size_t slots) : denseLimit(slots) {
        static std::atomic<uint64_t> made{0};
        generation = ++made;
    }
    uint64_t generation;  // tells an index made anew at the same address from the old one
    // A load passes the file's slot count, capped at maxChannelIndex + 1. It is only a bound:
    // dense grows as targets turn up, so a large count in a file takes no memory by itself.
    size_t denseLimit;
    std::vector<Chain> dense;
    std::unordered_map<int32_t, Chain> sparse;
    std::vector<Request> requests;

    // A target's chain by index where it is already there, else the way below.
    Chain* Find(int32_t target, bool make) {
        // A negative target turns into a huge size_t here, fails the test and ends up in the
        // table.
        if ((size_t)target < dense.size()) return &dense[(size_t)target];
        return FindElsewhere(target, make);
    }
    Chain* FindElsewhere(int32_t target, bool make) {
        if (target >= 0 && (size_t)target < denseLimit) {
            if ((size_t)target >= dense.size()) {
                if (!make) return nullptr;
                // Growth at least doubles, up to the limit. With a limit of 100 and 8 chains
                // there, target 9 gives 16 chains and target 90 gives 91. Resizing moves the
                // chains, so a pointer from an earlier Find must not be used after a call that may
                // add a request.
                dense.resize(std::min(denseLimit, std::max((size_t)target + 1, 2 * dense.size())));
            }
            return &dense[(size_t)target];
        }
        // The table makes an empty chain for a new target; the search below leaves the table as it
        // is.
        if (make) return &sparse[target];
        auto found = sparse.find(target);
        return found == sparse.end() ? nullptr : &found->second;
    }
    // The request in a new slot at the end of its target's chain.
    void Add(const ChannelRequestInfo& request) {
        // Slots are not reused: a completed request keeps its record until the index is freed. The
        // cast holds because AddChannelRequest stops at INT32_MAX records.
        const int32_t slot = (int32_t)requests.size();
        requests.push_back(Request{request, -1});
        Chain* chain = Find(request.targetIndex, true);
        // Two requests for target 5 in slots 0 and 1: the first sets first and last to 0, the
        // second sets the next of slot 0 to 1 and last to 1.
        if (chain->last < 0)
            chain->first = slot;
        else
            requests[(size_t)chain->last].next = slot;
        chain->last = slot;
    }
};

// Finds a channel's slot without walking the list. AddChannel builds it on first use, PutChannel
// updates it from then on, and Release throws it away. While it is null there is nothing to keep
// up to date.
struct Zor_ChannelGroup::SlotIndex {
    struct Slots {
        int32_t lowest;  // a channel in two slots: the lower
        int32_t count;   // only a channel placed twice needs a search when it leaves one
    };
    std::unordered_map<Zor_Channel*, Slots> slotOf;
    int32_t firstHole = 0;  // no hole below it

    void Add(Zor_Channel* channel, int32_t index) {
        // An entry already there is not overwritten by emplace; it then counts one more slot and
        // keeps the lower number.
        auto [at, fresh] = slotOf.emplace(channel, Slots{index, 1});
        if (fresh) return;
        ++at->second.count;
        if (index < at->second.lowest) at->second.lowest = index;
    }
};

Zor_ChannelGroup::Zor_ChannelGroup() : Zor_ChannelGroup(EngineInterface::LiveGlobalEngine()) {}

// The engine may be null: methods then skip its messages and calls or return false. treeCount
// starts at -1 so that the first IncreaseTreeCount gives 0.
Zor_ChannelGroup::Zor_ChannelGroup(EngineInterface* engine)
    : readOnly(false), fileName(nullptr), poolName(nullptr), groupIndex(-1), startChannel(0),
      poolNr(-1), parameterChannel(nullptr), treeCount(-1), uniqueGroupGuid(zeroGuid),
      arrayGroup(false), releasing(false), engine(engine), parentWindow(nullptr), requestIndex(nullptr), slotIndex(nullptr) {
    parameterChannel = new SmartChannel(engine);
    // A new group has its own id until a loaded file brings one in its CGGG chunk.
    CoCreateGuid(&uniqueGroupGuid);
}

Zor_ChannelGroup::~Zor_ChannelGroup() {
    // With this set, RemoveChannel no longer tells the remaining channels about each removal, as
    // they are all about to go. A Release from a load still tells them.
    releasing = true;
    // Must run before the deletes below, since it still uses parameterChannel and both indexes.
    Release();
    delete parameterChannel;
    delete requestIndex;
    delete slotIndex;
    delete fileName;
    delete poolName;
}

// Empties the group for reuse. File name, pool name, pool number and group id stay as they are.
void Zor_ChannelGroup::Release() {
    // RemoveChannel empties slots through PutChannel, so slotIndex has to live until this loop is
    // done.
    for (int i = 0; i < channels.GetItemCount(); ++i) RemoveChannel(i);
    channels.ReleaseItems();
    delete slotIndex;
    slotIndex = nullptr;
    parameterChannel->SetChannel(nullptr);
    startChannel = 0;
    FreeRequests();
    for (int i = 0; i < parameterInfos.GetItemCount(); ++i)
        delete (ParameterInterfaceInfo*)parameterInfos.GetItem(i);
    parameterInfos.ReleaseItems();
}

// Drops the waiting requests, completed or not. The next AddChannelRequest makes a new index with
// a new generation, by which a running CheckRequestListForIndex notices the change.
void Zor_ChannelGroup::FreeRequests() {
    // The records belong to the index.
    channelRequests.ReleaseItems();
    delete requestIndex;
    requestIndex = nullptr;
}

// ---------------------------------------------------------------- group files
namespace {
const char* const notAGroupText =
    "The selected file is not a channel group. Most channel group files have the \".cgr\" extension. It could "
    "also be that the file is corrupt.";
const char* const backwardText =
    "Tessark is backward compatible, this means that it can't load files that have been created with newer "
    "versions of Tessark.";
const char* const notInstalledText =
    "A channel (component) is used in this channel group that is not installed in your version. It could be "
    "created in a newer version of Tessark or with a different set of components installed. Please contact the "
    "creator of the channel group and ask him about his Tessark version.";
}  // namespace

// Writes the chunks in the order LoadChannelGroup reads them. The save call stands left of "&& ok"
// throughout, so later parts are still written after a failure, but ok stays false and the file is
// abandoned at the end.
bool Zor_ChannelGroup::SaveChannelGroup(ZorFileSaver& saver) {
    bool ok = saver.SaveTagAlone("ZORG");
    int count = channels.GetItemCount();
    ok = saver.SaveInt32("CHCO", count) && ok;
    for (int i = 0; i < count; ++i) {
        Zor_Channel* c = GetChannel(i);
        if (!c) {
            // Holes are written too, because CHCO counts slots and not channels. Slots A, empty, B
            // give a count of 3 and the indexes 0, -1, 2, and B comes back in slot 2.
            ok = saver.SaveInt32("CHIX", -1) && ok;
            continue;
        }
        ok = saver.SaveInt32("CHIX", c->GetChannelIDIndexNr()) && ok;
        unsigned char type[records::guidSize];
        records::WriteGuid(c->GetChannelType().type, type);
        ok = saver.SaveChunk("CHID", type, sizeof type) && ok;
        ok = c->SaveChannel(saver) && ok;
    }
    ok = saver.SaveInt32("CHSC", startChannel) && ok;
    int parameters = parameterInfos.GetItemCount();
    ok = saver.SaveInt32("CGIC", parameters) && ok;
    std::string slots;
    for (int i = 0; i < parameters; ++i) {
        ParameterInterfaceInfo* p = (ParameterInterfaceInfo*)parameterInfos.GetItem(i);
        // An empty parameter slot is saved as a record with this name, so that the records behind
        // it keep their positions. Loading brings it back as a parameter of that name, not as an
        // empty slot.
        ParameterInterfaceInfo hole;
        std::strcpy(hole.name, "NoInterface");
        unsigned char record[records::parameterInterfaceInfoSize];
        records::WriteParameterInterfaceInfo(p ? *p : hole, record);
        slots.append((const char*)record, sizeof record);
    }
    ok = saver.SaveChunk("CGII", slots.data(), (unsigned long)slots.size()) && ok;
    // A group without a pool name gets this text in the file, and a load that takes the pool name
    // will then use it.
    ok = saver.SaveText("CINA", GetPoolName() ? GetPoolName() : "No Name Instance") && ok;
    unsigned char guid[records::guidSize];
    records::WriteGuid(uniqueGroupGuid, guid);
    ok = saver.SaveChunk("CGGG", guid, sizeof guid) && ok;
    // A part that failed, or a file that could not be put in place, leaves the old file as it was.
    const std::string name = saver.GetSaveingFileName() ? saver.GetSaveingFileName() : "";
    if (!ok) {
        saver.AbandonSaveFile();
    } else if (saver.CloseSaveFile()) {
        return true;
    }
    // Reached after an abandoned save as well as a failed close. The name was copied beforehand,
    // so the message does not depend on what the saver holds by now.
    if (engine) engine->showErrorMessage("Couldn't write channel group file: ", name.c_str());
    return false;
}

bool Zor_ChannelGroup::SaveChannelGroup(const char* path) {
    if (!path || !engine) return false;
    // A read-only group only brings a warning; the save is tried all the same.
    if (readOnly)
        engine->showUserWarningMessage(
            "This channel group was loaded as a read-only file. The program will try to save it, but this might "
            "fail: ",
            path);
    ZorFileSaver saver(engine);
    if (!saver.OpenSaveFile(path, false)) {
        engine->showErrorMessage("Couldn't create channel group file: ", path);
        return false;
    }
    // The group takes the new name once the file could be opened, before anything is written, and
    // keeps it if the writing then fails.
    SetChannelGroupFileName(path);
    return SaveChannelGroup(saver);
}

bool Zor_ChannelGroup::LoadChannelGroupFromFile(const char* path, bool takePoolName) {
    if (!path || !engine) return false;
    ZorChunkReader reader(engine);
    if (!reader.LoadFile(path)) {
        engine->showUserErrorMessage("The following channel group file could not be loaded: ", path);
        return false;
    }
    // Set only when the file could be read, so a missing file leaves the group untouched. It comes
    // before the load because an error message there shows this name.
    SetChannelGroupFileName(path);
    return LoadChannelGroup(reader, takePoolName);
}

bool Zor_ChannelGroup::LoadChannelGroupFromBuffer(const char* name, int size, char* data, bool takePoolName) {
    if (!name || !engine) return false;
    ZorChunkReader reader(engine);
    reader.SetBuffer(data, size, false);
    SetChannelGroupFileName(name);
    return LoadChannelGroup(reader, takePoolName);
}

// Returns false at the first part it can't use. The old content is gone by then, and channels
// loaded so far stay in the group until the next Release.
bool Zor_ChannelGroup::LoadChannelGroup(ZorChunkReader& reader, bool takePoolName) {
    readOnly = (reader.GetAttributes() & 1) != 0;
    Release();
    // Files with this header go through the engine's extension first, and the tags below are read
    // from the reader it was given.
    if (reader.CheckHeader("ZEXF", false) && engine && engine->GetEngineInterfaceExt())
        engine->GetEngineInterfaceExt()->TranslateFile(&reader);
    auto error = [&](const char* text) {
        if (engine) engine->showErrorMessage(text);
    };
    auto showGuid = [&](const GUID& g) {
        if (engine) engine->showErrorMessage(g);
    };
    uint8_t unused;
    if (!reader.ReadByte("ZORG", &unused)) {
        if (engine) {
            engine->showUserErrorMessage(notAGroupText);
            engine->showErrorMessage("Failed loading channel group, buffersize: ", reader.GetBufferSize());
        }
        return false;
    }
    // This chunk may be missing; the result is not looked at.
    reader.ReadByte("ENVR", &unused);
    int32_t count = 0;
    if (!reader.ReadInt32("CHCO", &count)) {
        error("Zor_ChannelGroup::LoadChannelGroup: No itemcount");
        return false;
    }
    // Links to later slots wait in an index sized for the slots the file says it holds.
    if (count > 0 && !requestIndex)
        requestIndex = new RequestIndex((size_t)std::min<int64_t>(count, (int64_t)maxChannelIndex + 1));
    // Lives outside the loop: a channel without a CHID chunk is made with the type read before it,
    // and an error at a missing index can show the last type.
    ChannelType type;
    type.type = zeroGuid;
    for (int i = 0; i < count; ++i) {
        int32_t index = -1;
        // The index is mostly the next chunk; chunks a newer class left unread are stepped over.
        const unsigned char* block = nullptr;
        size_t size = 0;
        bool found = reader.TakeBlock("CHIX", &block, &size);
        if (!found && (found = reader.GotoTag("CHIX", 0))) block = reader.CurrentBlock(&size);
        if (found) {
            // Starts as zeros, so a block shorter than four bytes reads as index 0.
            unsigned char indexBytes[4] = {};
            if (block && size >= 4) std::memcpy(indexBytes, block, 4);
            index = records::GetI32(indexBytes);
        }
        if (!found) {
            if (engine) engine->showUserErrorMessage(notAGroupText);
            error("Zor_ChannelGroup::LoadChannelGroup: Couldn't find channel index header");
            showGuid(type.type);
            if (engine) engine->showErrorMessage("Loader file : ", GetChannelGroupFileName());
            return false;
        }
        // A hole has no further chunks, and its slot simply stays empty.
        if (index == -1) continue;
        GUID id;
        if (reader.ReadGuid("CHID", &id)) {
            type.type = id;
            reader.ReadText("CHNM", type.name, sizeof type.name - 1);
            reader.ReadInt32("CHVE", &type.channelVersion);
            reader.ReadGuid("CHBG", &type.baseType);
        }
        Zor_Channel* c = engine ? engine->InitChannelFromType(type, nullptr, false) : nullptr;
        if (!c) {
            if (engine) {
                engine->showUserInfoMessage(backwardText);
                engine->showUserErrorMessage(notInstalledText);
            }
            error("Zor_ChannelGroup::LoadChannelGroup: Couldn't find channel DLL!");
            showGuid(type.type);
            return false;
        }
        // A slot index from the file must be new and within reach.
        if (index < 0 || index > maxChannelIndex || GetChannel(index)) {
            // The channel is not in the group yet, so it must be freed here. Putting it into a
            // taken slot would lose the pointer to the channel already there.
            delete c;
            error("Zor_ChannelGroup::LoadChannelGroup: invalid channel index");
            if (engine) engine->showErrorMessage(index);
            return false;
        }
        // Number, group and slot are set before LoadChannel, so that code running during it finds
        // the channel in its place.
        channelInternal.SetChannelIDIndexNr(c, index);
        channelInternal.SetChannelGroup(c, this);
        PutChannel(c, index);
        // The list did not take the channel, so it still belongs to this method.
        if (GetChannel(index) != c) {
            delete c;
            return false;
        }
        // On failure the channel is not deleted here: it stands in its slot and goes with the
        // group.
        if (!c->LoadChannel(reader, this)) {
            if (engine) {
                engine->showUserInfoMessage(backwardText);
                engine->showUserErrorMessage(notInstalledText);
            }
            error("Zor_ChannelGroup::LoadChannelGroup: Couldn't load channel");
            showGuid(type.type);
            return false;
        }
        // If channel 0 asked for a link to slot 2, the request has waited in chain 2 and is tried
        // now that channel 2 has loaded.
        CheckRequestListForIndex(index);
    }
    // The last channel may have left chunks of a newer class unread: the group's closing
    // chunks are then found behind them.
    if (reader.GetInfoIfTag("CHSC") || (count > 0 && reader.GotoTag("CHSC", 0))) {
        size_t size = 0;
        const unsigned char* block = reader.CurrentBlock(&size);
        // Without a usable chunk the start channel stays 0, as Release left it.
        if (block && size >= 4) startChannel = records::GetI32(block);
    }
    int32_t parameters = 0;
    reader.ReadInt32("CGIC", &parameters);
    if (reader.GetInfoIfTag("CGII")) {
        size_t size = 0;
        const unsigned char* block = reader.CurrentBlock(&size);
        // Only whole records that are really in the block count. If CGIC says 5 and the block
        // holds 3, three are read.
        size_t records = block ? size / records::parameterInterfaceInfoSize : 0;
        // The sign test must come before the cast, which would turn a negative count into a huge
        // one.
        for (size_t a = 0; parameters > 0 && a < records && a < (size_t)parameters; ++a) {
            ParameterInterfaceInfo info;
            records::ReadParameterInterfaceInfo(block + a * records::parameterInterfaceInfoSize, info);
            SetParameterInfo(info, (int)a);
        }
    }
    Zor_String pool;
    // The name is read even when it is not wanted; the group then keeps its own pool name and
    // number.
    if (reader.ReadText("CINA", pool, Zor_String::maxLength) && takePoolName && pool.GetString()) {
        SetPoolName(pool.GetString());
        // One above the highest instance the engine knows: 2 gives 3. Without an engine the number
        // is 0.
        poolNr = 1 + (engine ? engine->GetHighInstance(pool.GetString()) : -1);
    }
    GUID guid;
    if (reader.ReadGuid("CGGG", &guid)) uniqueGroupGuid = guid;
    reader.ReadByte("CBTD", &unused);
    // Requests for slots that never got a channel, or that could not be completed, end here.
    FreeRequests();
    return true;
}

int Zor_ChannelGroup::GetGroupIndex() { return groupIndex; }
void Zor_ChannelGroup::SetGroupIndex(int index) { groupIndex = index; }

// Keeps a link that can't be made yet until a channel arrives at the target index. Outside a load,
// the index made here takes the present number of slots as its limit; targets beyond it go to the
// table.
void Zor_ChannelGroup::AddChannelRequest(ChannelRequestInfo request) {
    if (!requestIndex) requestIndex = new RequestIndex((size_t)channels.GetItemCount());
    // The slots are int-indexed: past that many open requests a new one is not kept.
    if (requestIndex->requests.size() >= (size_t)INT32_MAX) return;
    requestIndex->Add(request);
}

// Hands the public channels to the extension together with poolNr, so the pool number has to be
// set before this is called.
void Zor_ChannelGroup::CheckPublicChannels() {
    if (!engine || !engine->GetEngineInterfaceExt()) return;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (c && (c->GetChannelInterfaceType() == KOX_PUBLIC ||
                  c->GetChannelInterfaceType() == KOX_PUBLICCUSTOMCHANNELGET))
            engine->GetEngineInterfaceExt()->CheckChannelRequest(this, poolNr, c);
    }
}

void Zor_ChannelGroup::CheckRequestListForIndex(int index) {
    Zor_Channel* arrived = GetChannel(index);
    if (!arrived || !requestIndex) return;
    RequestIndex::Chain* chain = requestIndex->Find(index, false);
    if (!chain || chain->first < 0) return;
    // The requests for this index in the order they were made; a completed one is dropped. One
    // pass serves: completing a request never makes another one's link appear. The chain is
    // taken off first: completing a link may run code that adds requests.
    int32_t slot = chain->first;
    chain->first = chain->last = -1;
    // From here on chain must not be used: a completed link may run code that grows the chains or
    // frees the index. That is why the chain is looked up again at the end.
    const uint64_t generation = requestIndex->generation;
    int32_t openFirst = -1, openLast = -1;
    while (slot >= 0) {
        // A copy: completing a link may add requests, which moves the records.
        const RequestIndex::Request r = requestIndex->requests[(size_t)slot];
        if (!channelInternal.CheckChannelRequest(r.info.requester, r.info.targetIndex, r.info.linkPosition, arrived,
                                                 r.info.linkIndex)) {
            if (openLast < 0)
                openFirst = slot;
            else
                requestIndex->requests[(size_t)openLast].next = slot;
            openLast = slot;
        }
        // The requests were freed meanwhile: nothing is left to complete.
        if (!requestIndex || requestIndex->generation != generation) return;
        // Taken from the copy, since the record may have moved.
        slot = r.next;
    }
    if (openFirst < 0) return;
    // The open ones go before any that came meanwhile.
    RequestIndex::Chain* now = requestIndex->Find(index, true);
    // Suppose slots 3, 5 and 7 waited and only 5 stays open: its next still names 7 and must be
    // replaced. If a request in slot 9 came meanwhile, the chain becomes 5, 9 and last stays 9; if
    // none came, next becomes -1 and last becomes 5.
    requestIndex->requests[(size_t)openLast].next = now->first;
    if (now->first < 0) now->last = openLast;
    now->first = openFirst;
}

// Returns the channel's slot. A channel already in the group is not added again but answers with
// its lowest slot. On -1 it was not taken in and still belongs to the caller.
int Zor_ChannelGroup::AddChannel(Zor_Channel* channel) {
    if (!channel) return -1;
    if (!slotIndex) {
        slotIndex = new SlotIndex;
        for (int i = channels.GetItemCount() - 1; i >= 0; --i)
            if (Zor_Channel* c = (Zor_Channel*)channels.GetItem(i)) slotIndex->Add(c, i);
    }
    auto found = slotIndex->slotOf.find(channel);
    if (found != slotIndex->slotOf.end()) return found->second.lowest;
    // The first hole, else a new slot at the end.
    int index = slotIndex->firstHole;
    while (index < channels.GetItemCount() && channels.GetItem(index)) ++index;
    // Stays true after the slot is filled, as it only promises no hole below it. With slots A,
    // empty, C the channel goes to 1, and the next search starts there and ends at 3.
    slotIndex->firstHole = index;
    PutChannel(channel, index);
    if (GetChannel(index) != channel) return -1;
    channelInternal.SetChannelIDIndexNr(channel, index);
    channelInternal.SetChannelGroup(channel, this);
    return index;
}

// Sets or, with null, empties one slot and brings slotIndex up to date. It neither deletes the
// channel that was there nor changes a channel's number or group; callers see to that.
void Zor_ChannelGroup::PutChannel(Zor_Channel* channel, int index) {
    const int before = channels.GetItemCount();
    Zor_Channel* old = (Zor_Channel*)channels.GetItem(index);
    channels.SetItem(channel, index);
    // If the list did not take the change, the index must not record it.
    if (!slotIndex || channels.GetItem(index) != channel) return;
    if (old && old != channel) {
        auto found = slotIndex->slotOf.find(old);
        if (found != slotIndex->slotOf.end()) {
            SlotIndex::Slots& slots = found->second;
            // A channel in slots 1 and 4 that leaves 4 keeps 1 as its lowest without a search. If
            // it leaves 1, the search finds 4.
            if (--slots.count <= 0) {
                slotIndex->slotOf.erase(found);
            } else if (slots.lowest == index) {
                // Placed by hand in another slot too: the lowest one left.
                for (int i = 0; i < channels.GetItemCount(); ++i)
                    if (channels.GetItem(i) == old) {
                        slots.lowest = i;
                        break;
                    }
            }
        }
    }
    if (channel && old != channel) slotIndex->Add(channel, index);
    // Setting a slot past the end opens holes from the old end on: with 3 slots and index 6, slots
    // 3, 4 and 5 are empty, so firstHole may be 3 at most.
    const int firstNew = before < index ? before : index;
    if (!channel || before < index) slotIndex->firstHole = std::min(slotIndex->firstHole, firstNew);
}

bool Zor_ChannelGroup::RemoveChannel(Zor_Channel* channel) {
    if (!channel) return false;
    for (int i = 0; i < channels.GetItemCount(); ++i)
        if (channels.GetItem(i) == channel) return RemoveChannel(i);
    return false;
}

// Removes and deletes the channel. The extension and the other channels are told first, while the
// channel still exists and stands in its slot, so they can let go of it.
bool Zor_ChannelGroup::RemoveChannel(int index) {
    Zor_Channel* c = GetChannel(index);
    if (!c) return false;
    EngineInterfaceExt* ext = engine ? engine->GetEngineInterfaceExt() : nullptr;
    int type = c->GetChannelInterfaceType();
    if (ext && (type == KOX_PUBLIC || type == KOX_PUBLICCUSTOMCHANNELGET)) ext->CheckPublicChannelRemoval(c, poolNr);
    if (ext && type == KOX_PUBLICCALL) ext->CheckPublicCallChannelRemoval(c);
    if (!releasing)
        for (int i = 0; i < channels.GetItemCount(); ++i) {
            Zor_Channel* other = (Zor_Channel*)channels.GetItem(i);
            if (other && other != c) channelInternal.CheckIndexNrRemoval(other, index);
        }
    // The slot is emptied before the delete, so a lookup during the destructor does not find the
    // channel. Later channels do not move up, which keeps their indexes valid.
    PutChannel(nullptr, index);
    delete c;
    return true;
}

// Ownership passes to the target without a delete. AddChannel there gives the channel a new number
// and group, and its slot may differ from the one it had here.
bool Zor_ChannelGroup::TransferChannel(int index, Zor_ChannelGroup* target) {
    Zor_Channel* c = GetChannel(index);
    if (!c || !target || target == this) return false;
    PutChannel(nullptr, index);
    target->AddChannel(c);
    return true;
}

// Counts slots, holes included, so a caller going through them must expect null channels.
int Zor_ChannelGroup::GetChannelCount() { return channels.GetItemCount(); }

// Case is ignored, and of several channels with the same name the one in the lowest slot is
// returned.
Zor_Channel* Zor_ChannelGroup::GetChannel(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (c && c->GetChannelName() && _stricmp(c->GetChannelName(), name) == 0) return c;
    }
    return nullptr;
}

Zor_Channel* Zor_ChannelGroup::GetChannel(int index) { return (Zor_Channel*)channels.GetItem(index); }

// Places a channel by hand: its index number and group are not set, and a channel already in the
// slot is not deleted. An index out of range is ignored.
void Zor_ChannelGroup::SetChannel(Zor_Channel* channel, int index) {
    if (index < 0 || index > maxChannelIndex) return;
    PutChannel(channel, index);
}

const char* Zor_ChannelGroup::GetChannelGroupFileName() { return fileName ? fileName->GetString() : nullptr; }

bool Zor_ChannelGroup::GetIfChannelInGroup(Zor_Channel* channel) {
    if (!channel) return false;
    for (int i = 0; i < channels.GetItemCount(); ++i)
        if (channels.GetItem(i) == channel) return true;
    return false;
}

// Answers only if both pool number and pool name are this group's; names are compared without
// regard to case. A group without a pool name never matches.
Zor_Channel* Zor_ChannelGroup::GetPublicChannel(PublicCallInfo* info) {
    if (!info || info->requestedPublicChannelNr != poolNr || !GetPoolName() ||
        _stricmp(GetPoolName(), info->poolName) != 0)
        return nullptr;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (!c) continue;
        int t = c->GetChannelInterfaceType();
        if ((t == KOX_PUBLIC || t == KOX_PUBLICCUSTOMCHANNELGET) && c->GetChannelName() &&
            _stricmp(c->GetChannelName(), info->channelName) == 0)
            return c;
    }
    return nullptr;
}

void Zor_ChannelGroup::CheckPublicChannelRemoval(Zor_Channel* channel, int value) {
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (c) channelInternal.CheckPublicChannelInstanceRemoval(c, channel, value);
    }
}

// The tree count goes up before the call, so the channels see a new GetTreeCalculateCount value in
// this run.
void Zor_ChannelGroup::CallStartChannel() {
    IncreaseTreeCount();
    // -1 stands for no chosen start channel and falls back to slot 0. An empty slot means nothing
    // is called.
    Zor_Channel* start = GetChannel(startChannel == -1 ? 0 : startChannel);
    if (start) start->CallChannel();
}

void Zor_ChannelGroup::SetStartChannel(int index) { startChannel = index; }
int Zor_ChannelGroup::GetStartChannel() { return startChannel; }
int Zor_ChannelGroup::GetPoolNr() { return poolNr; }
void Zor_ChannelGroup::SetPoolNr(int number) { poolNr = number; }
const char* Zor_ChannelGroup::GetPoolName() { return poolName ? poolName->GetString() : nullptr; }

void Zor_ChannelGroup::SetPoolName(const char* name) {
    if (!poolName) poolName = new Zor_String;
    poolName->SetString(name);
}

// The parameters are the children of the channel set with SetParameterChannel; with none set the
// answer is null.
Zor_Channel* Zor_ChannelGroup::GetParameterChannel(int index) {
    Zor_Channel* call = parameterChannel->GetInternalChannel();
    return call ? call->GetChild(index) : nullptr;
}

void Zor_ChannelGroup::SetParameterChannel(Zor_Channel* channel) { parameterChannel->SetChannel(channel); }
int Zor_ChannelGroup::GetParameterCount() { return parameterInfos.GetItemCount(); }

// Gives a copy, so changes need SetParameterInfo. An empty slot gives a default record.
ParameterInterfaceInfo Zor_ChannelGroup::GetParameterInfo(int index) {
    ParameterInterfaceInfo* p = (ParameterInterfaceInfo*)parameterInfos.GetItem(index);
    return p ? *p : ParameterInterfaceInfo();
}

void Zor_ChannelGroup::SetParameterInfo(ParameterInterfaceInfo info, int index) {
    if (index < 0) return;
    ParameterInterfaceInfo* p = (ParameterInterfaceInfo*)parameterInfos.GetItem(index);
    // An existing record is overwritten in place, so there is nothing to free and its address
    // stays the same.
    if (p) {
        *p = info;
        return;
    }
    p = new ParameterInterfaceInfo(info);
    parameterInfos.SetItem(p, index);
    // The list owns the record only if it really took it.
    if (parameterInfos.GetItem(index) != p) delete p;
}

int Zor_ChannelGroup::AddParameterInfo(ParameterInterfaceInfo info) {
    ParameterInterfaceInfo* p = new ParameterInterfaceInfo(info);
    int index = parameterInfos.AddItemOrNULL(p);
    if (index < 0) delete p;
    return index;
}

// Only the last parameter is taken off the list. One further forward leaves a hole, so that the
// parameters behind it keep their index: of three, removing 1 leaves 0 and 2 where they were.
void Zor_ChannelGroup::RemoveParameterInfo(int index) {
    if (index < 0 || index >= parameterInfos.GetItemCount()) return;
    delete (ParameterInterfaceInfo*)parameterInfos.GetItem(index);
    if (index == parameterInfos.GetItemCount() - 1)
        parameterInfos.RemoveItem(index);
    else
        parameterInfos.SetItem(nullptr, index);
    if (engine && engine->GetEngineInterfaceExt()) engine->GetEngineInterfaceExt()->CheckInterfaceChange(GetPoolName());
}

// The given channel is skipped and need not be public itself; its name is compared with those of
// the other public channels, ignoring case.
bool Zor_ChannelGroup::CheckDuplicatePublicChannelName(Zor_Channel* channel) {
    if (!channel || !channel->GetChannelName()) return false;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (!c || c == channel || !c->GetChannelName()) continue;
        int t = c->GetChannelInterfaceType();
        if ((t == KOX_PUBLIC || t == KOX_PUBLICCUSTOMCHANNELGET) &&
            _stricmp(c->GetChannelName(), channel->GetChannelName()) == 0)
            return true;
    }
    return false;
}

// Makes the public call channels that name this pool drop their children, which stand by parameter
// index and may no longer fit the changed parameters.
void Zor_ChannelGroup::CheckInterfaceChange(const char* pool) {
    if (!pool) return;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        Zor_Channel* c = (Zor_Channel*)channels.GetItem(i);
        if (!c || c->GetChannelInterfaceType() != KOX_PUBLICCALL) continue;
        PublicCallInfo info = channelInternal.GetPublicCallInfo(c);
        if (_stricmp(info.poolName, pool) != 0) continue;
        c->SetChildCreationCount(0);
        c->RemoveChildren();
    }
}
GUID Zor_ChannelGroup::GetUniqueGroupGuid() { return uniqueGroupGuid; }

void Zor_ChannelGroup::SetChannelGroupFileName(const char* name) {
    if (!fileName) fileName = new Zor_String;
    fileName->SetString(name);
}

bool Zor_ChannelGroup::GetIfArrayGroup() { return arrayGroup; }
void Zor_ChannelGroup::SetIfArrayGroup(bool isArray) { arrayGroup = isArray; }
HWND Zor_ChannelGroup::GetParentWindow() {
    if (parentWindow) return parentWindow;
    return engine ? engine->GetWindowHandle() : nullptr;
}
void Zor_ChannelGroup::SetParentWindow(HWND window) { parentWindow = window; }
bool Zor_ChannelGroup::GetReadOnly() { return readOnly; }
void Zor_ChannelGroup::SetReadOnly(bool value) { readOnly = value; }

// The sum changes when either the engine's count or the group's own goes up. With an engine count
// of 10 a new group gives 9, and 10 after its first start.
int Zor_ChannelGroup::GetTreeCalculateCount() {
    int engineCount = engine ? engine->GetTreeCalculateCount() : 0;
    return engineCount + treeCount;
}

// Runs from 0 to 30000 and then starts again at 0, so it can't overflow.
void Zor_ChannelGroup::IncreaseTreeCount() { treeCount = treeCount > 29999 ? 0 : treeCount + 1; }
