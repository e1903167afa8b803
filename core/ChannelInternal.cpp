/*
 * Keeps a channel's child list consistent and resolves public calls, whose target is a public
 * channel found through the engine. The list mixes headers, which stand for declared positions,
 * with plain entries, which form a run in front of a variable header. List indices, run positions
 * and empty-search hints must stay in step whenever entries change. A public call takes its
 * declarations from the target group's parameters, so asking for their count or type first
 * resolves the target, and may swap the list between a placeholder run and real positions.
 */
#include "EngineInterface.h"
#include "FilePathFind.h"
#include "Paths.h"
#include "PublicInstances.h"
#include "PendingLinks.h"
#include "SmartChannel.h"
#include "Kox_GroupLoaderChannel.h"
#include "Zor_Channel.h"
#include "Zor_ChannelGroup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The methods keep no state in this object; what they change lives in the channel passed to them.
CHANCORE_API ChannelInternal channelInternal;

namespace {
// List items come back untyped. An entry can be null, a hole in the list, so callers test the
// result before using it.
ChildInfo* Entry(Zor_Channel* channel, Zor_List& list, int index) {
    (void)channel;
    return (ChildInfo*)list.GetItem(index);
}
}  // namespace

ChannelInternal::ChannelInternal() = default;
ChannelInternal::~ChannelInternal() = default;

// Tries the declared positions in order and links the child at the first one that accepts its type
// and has room. A fixed position has room while its header holds no channel; a variable one takes
// the child into its run. Returns -1 when no position fits.
int ChannelInternal::SetChildByType(Zor_Channel* channel, Zor_Channel* child, int target) {
    if (!channel || !child) return -1;
    int count = GetChildCreationCount(channel);
    for (int n = 0; n < count; ++n) {
        PositionView view;
        if (!PositionOf(channel, n, view)) continue;
        const ChildCreation* d = view.declaration;
        // A wildcard position accepts any child; otherwise the child must be of the accepted type.
        if (d->acceptedType.type != wildcardTypeGuid && !child->IsOfType(d->acceptedType.type))
            continue;
        ChildInfo* header = *view.header;
        if (!header) continue;
        if (header->isVariable) {
            // For a variable position the index counts within the run, not within the whole list.
            // A target other than -1 is passed on unchanged.
            int index = target;
            if (target == -1) {
                // The first empty entry of the run; none before the hint.
                int first = header->listIndex - header->position;
                // The header's position equals the length of its run. With listIndex 5 and
                // position 3 the run is entries 2 to 4, so first is 2 and k goes from 0 to 2.
                int k = *view.emptySearchStart < 0 ? 0 : *view.emptySearchStart;
                for (; k < header->position; ++k) {
                    ChildInfo* e = Entry(channel, channel->children, first + k);
                    if (e && !e->channel) {
                        index = k;
                        break;
                    }
                }
                *view.emptySearchStart = k;
            }
            return channel->SetChild(child, index, n);
        }
        // An occupied fixed position is passed over, so the child can still land on a later
        // position of a matching type.
        if (!header->channel) return channel->SetChild(child, 0, n);
    }
    return -1;
}

// A plain entry is taken out of the list, while a header only loses its channel, because it stands
// for the declared position itself.
void ChannelInternal::RemoveChildPosition(Zor_Channel* channel, int index) {
    if (!channel) return;
    ChildInfo* e = Entry(channel, channel->children, index);
    if (!e) return;
    e->channel = nullptr;
    // Must come before the entry is freed and removed, since EntryCleared reads the entry at this
    // index for its link and run position.
    EntryCleared(channel, index);
    if (!e->isHeader) {
        channel->FreeEntry(e);
        channel->children.RemoveItem(index);
    }
    RenumberFrom(channel, index);
}

// Clears each entry that leads to the target, so a child linked several times is unlinked
// everywhere. The emptied entries stay in the list and can be refilled; SortChilderen is what
// drops them.
void ChannelInternal::RemoveChild(Zor_Channel* channel, Zor_Channel* target) {
    if (!channel || !target) return;
    for (int i = 0; i < channel->children.GetItemCount(); ++i) {
        ChildInfo* e = Entry(channel, channel->children, i);
        if (!e || !e->channel) continue;
        if (e->channel == target) {
            e->channel = nullptr;
            EntryCleared(channel, i);
            continue;
        }
        // The entry's channel is not the target itself, but it still counts as a match when
        // SmartChannel hands back the target for it.
        SmartChannel reference(channel->engine);
        reference.SetChannel(e->channel);
        if (reference.GetChannel() == target) {
            e->channel = nullptr;
            EntryCleared(channel, i);
        }
    }
}

// Drops the record of what is already numbered and walks the whole list again.
void ChannelInternal::RecalculateNodeOffsets(Zor_Channel* channel) {
    if (!channel) return;
    channel->SetNumbered(0, false);
    RenumberFrom(channel, 0);
}

// Brings listIndex, position and the entry map up to date from the given index on. It starts
// earlier if the numbering was already stale before that point. Two plain entries, a variable
// header, a plain entry and a fixed header get the positions 0, 1, 2, 0, 0.
void ChannelInternal::RenumberFrom(Zor_Channel* channel, int index) {
    Zor_List& list = channel->children;
    const int n = list.GetItemCount();
    int start = index < channel->numberedEntries ? index : channel->numberedEntries;
    if (start < 0) start = 0;
    // The run counter where the walk from the start would have it: behind a header 0, behind a
    // plain entry one past its position; holes do not count.
    int counter = 0;
    for (int k = start - 1; k >= 0; --k) {
        ChildInfo* e = Entry(channel, list, k);
        if (!e) continue;
        counter = e->isHeader ? 0 : e->position + 1;
        break;
    }
    for (int i = start; i < n; ++i) {
        ChildInfo* e = Entry(channel, list, i);
        channel->MapEntry(i, e);
        if (!e) continue;
        e->listIndex = i;
        e->position = counter;
        if (e->isHeader) {
            // A variable header keeps the counter, which is the length of its run; a fixed header
            // has no run, so its position is 0.
            if (!e->isVariable) e->position = 0;
            counter = 0;
        } else {
            ++counter;
        }
    }
    channel->SetNumbered(n, true);
}

// Shortcut for a plain entry just inserted at the end of a variable header's run: positions behind
// that header cannot change, because the counter restarts there. With the header formerly at index
// 4 and position 2, the new entry gets 4 and 2, the header 5 and 3.
void ChannelInternal::NumberInsertedBeforeHeader(Zor_Channel* channel, int at) {
    Zor_List& list = channel->children;
    const int n = list.GetItemCount();
    ChildInfo* e = Entry(channel, list, at);
    ChildInfo* header = Entry(channel, list, at + 1);
    // The list was numbered to its end before the entry came: n - 1 entries.
    if (!(channel->ownBits & Zor_Channel::numberedToEnd) || channel->numberedEntries != n - 1 || !e || e->isHeader ||
        !header || !header->isHeader || !header->isVariable || header->listIndex != at) {
        RenumberFrom(channel, at);
        return;
    }
    // The run's entries stand right before its header, which counts them: the new last one
    // takes the count, the header one more; behind it only the list indices move.
    e->listIndex = at;
    e->position = header->position;
    header->listIndex = at + 1;
    ++header->position;
    channel->MapEntry(at, e);
    channel->MapEntry(at + 1, header);
    for (int i = at + 2; i < n; ++i) {
        ChildInfo* behind = Entry(channel, list, i);
        channel->MapEntry(i, behind);
        if (behind) behind->listIndex = i;
    }
    channel->SetNumbered(n, true);
}

// Lowers the count of numbered entries to the index, never below 0 and never above its present
// value, so the next RenumberFrom starts early enough.
void ChannelInternal::MarkUnnumbered(Zor_Channel* channel, int index) {
    // The list may have grown too: the count is the list's again.
    channel->SetNumbered(index < channel->numberedEntries ? (index < 0 ? 0 : index) : channel->numberedEntries, false);
}

// Lowers the search hint of the run that holds a freshly emptied entry, so that SetChildByType
// finds the gap again. Headers are skipped, as they are not part of a run.
void ChannelInternal::EntryCleared(Zor_Channel* channel, int index) {
    ChildInfo* e = Entry(channel, channel->children, index);
    if (!e || e->isHeader) return;
    // The declaration as it stands: looking it up must not resolve a public call.
    int32_t* hint = nullptr;
    // While a public call is unresolved, its placeholder run has link 0 and keeps its hint in the
    // call info rather than in a declared link.
    if (channel->publicCallUnresolved && channel->publicCallInfo && e->linkIndex == 0)
        hint = &channel->publicCallInfo->childCreation.emptySearchStart;
    else if (DeclaredLink* link = channel->DeclaredAt(e->linkIndex))
        hint = &Zor_Channel::SearchSlot(*link);
    if (!hint) return;
    // The position is only trusted where the numbering is current.
    const int run = index < channel->numberedEntries ? e->position : 0;
    if (run < *hint) *hint = run;
}

void ChannelInternal::SortChilderen(Zor_Channel* channel) {
    if (!channel) return;
    // Every empty plain entry goes, in one pass; the others keep their order.
    Zor_List& list = channel->children;
    const int n = list.GetItemCount();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        ChildInfo* e = Entry(channel, list, i);
        // Headers stay even without a channel, and holes stay too, because fixed positions can be
        // found by their list index.
        if (e && !e->isHeader && !e->channel) {
            channel->FreeEntry(e);
            continue;
        }
        // kept never runs ahead of i, so moving an entry forward overwrites only a slot that has
        // already been handled.
        if (kept != i) list.SetItem(e, kept);
        ++kept;
    }
    if (kept < n) list.Allocate(kept);
    RecalculateNodeOffsets(channel);
}

// For a public call this is more than a getter: it resolves the target and may rebuild the child
// list. An unresolved call reports one position, the placeholder; a resolved one reports the
// parameter count of the target's group. Entry pointers taken before the call may be gone
// afterwards.
int ChannelInternal::GetChildCreationCount(Zor_Channel* channel) {
    if (!channel) return 0;
    if (channel->interfaceType == KOX_PUBLICCALL && channel->publicCallInfo) {
        Zor_Channel* target = GetPublicChannelForPublicCall(channel, false);
        if (!target) {
            UsePlaceholder(channel);
            return 1;
        }
        LeavePlaceholder(channel);
        return target->GetChannelGroup() ? target->GetChannelGroup()->GetParameterCount() : 0;
    }
    return channel->declaredCount;
}

// Gives an unresolved public call a single variable position that accepts any type, so children
// can be linked before the target is known.
void ChannelInternal::UsePlaceholder(Zor_Channel* call) {
    ChildCreation& d = call->publicCallInfo->childCreation;
    // Already in place: the recorded header is still the item at its own list index, so children
    // gathered in the run are left alone.
    if (call->publicCallUnresolved && d.header && call->children.GetItem(d.header->listIndex) == d.header) return;
    ChildInfo* first = (ChildInfo*)call->children.GetItem(0);
    if (!(first && first->isHeader && first->isVariable && first->linkIndex == 0)) {
        // Positions of a former target give way to the placeholder run.
        ReleaseChilderen(call);
        first = new ChildInfo;
        first->linkIndex = 0;
        first->isHeader = true;
        first->isVariable = true;
        call->children.SetItem(first, 0);
    }
    // The declaration is the one embedded in the call info, and it points at a header owned by the
    // child list.
    d.requestLink = -1;
    d.acceptedType.type = d.acceptedType.baseType = wildcardTypeGuid;
    d.header = first;
    call->publicCallUnresolved = true;
    RecalculateNodeOffsets(call);
}

// Turns the placeholder run into real positions once the target is known: run entry i becomes the
// child of position i. A run of A, empty, C gives A to position 0 and C to position 2.
void ChannelInternal::LeavePlaceholder(Zor_Channel* call) {
    if (!call->publicCallUnresolved) return;
    // Cleared before anything else because GetChildCreateType below calls this method again; the
    // second call must return at once.
    call->publicCallUnresolved = false;
    struct Kept {
        Zor_Channel* channel;
        int32_t reservedValue;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < call->children.GetItemCount(); ++i) {
        ChildInfo* e = (ChildInfo*)call->children.GetItem(i);
        // Empty entries are recorded too, so that the later ones keep their place in the count.
        if (e && !e->isHeader && e->linkIndex == 0) kept.push_back({e->channel, e->reservedValue});
    }
    // Frees the entries, which is why channels and reserved values were copied first. The embedded
    // declaration's header pointed into this list and is reset right after.
    ReleaseChilderen(call);
    call->publicCallInfo->childCreation.header = nullptr;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i].channel) continue;
        call->SetChild(kept[i].channel, (int)i, (int)i);
        ChildCreation* d = GetChildCreateType(call, (int)i);
        // The reserved value moves from the run entry to the header of the new position, if that
        // position could be made.
        if (d && d->header) d->header->reservedValue = kept[i].reservedValue;
    }
}

int ChannelInternal::GetChildLinkPosition(Zor_Channel* channel, int index) {
    if (!channel) return -1;
    ChildInfo* e = Entry(channel, channel->children, index);
    return e ? e->linkIndex : -1;
}

// Completes a link that was waiting for a channel to arrive. Returns false, linking nothing, when
// no request with this target and run index is pending.
bool ChannelInternal::CheckChannelRequest(Zor_Channel* channel, int targetIndex, int runIndex,
                                          Zor_Channel* arrived, int linkPosition) {
    if (!channel || !arrived || !channel->pendingLinks) return false;
    if (!channel->pendingLinks->Take(targetIndex, runIndex)) return false;
    if (channel->pendingLinks->Empty()) {
        // The table exists only while requests are pending; a null pointer means there are none.
        delete channel->pendingLinks;
        channel->pendingLinks = nullptr;
    }
    // A link position of -1 leaves both indices to SetChild; otherwise the child goes to the
    // requested place in the run.
    if (linkPosition == -1)
        channel->SetChild(arrived, -1, -1);
    else
        channel->SetChild(arrived, runIndex, linkPosition);
    return true;
}

void ChannelInternal::SetChannelIDIndexNr(Zor_Channel* channel, int index) {
    if (channel) channel->channelIDIndexNr = index;
}

// Unlinks children by their index number instead of by pointer. The entries stay in the list,
// empty, and their hints are lowered.
void ChannelInternal::CheckIndexNrRemoval(Zor_Channel* channel, int index) {
    if (!channel) return;
    for (int i = 0; i < channel->children.GetItemCount(); ++i) {
        ChildInfo* e = Entry(channel, channel->children, i);
        if (e && e->channel && e->channel->channelIDIndexNr == index) {
            e->channel = nullptr;
            EntryCleared(channel, i);
        }
    }
}

void ChannelInternal::SetChannelGroup(Zor_Channel* channel, Zor_ChannelGroup* group) {
    if (channel) channel->channelGroup = group;
}

bool ChannelInternal::GetIfExternalChild(Zor_Channel* channel, int index) {
    if (!channel) return false;
    ChildInfo* e = Entry(channel, channel->children, index);
    if (!e || !e->channel) return false;
    int t = e->channel->interfaceType;
    // Tests a range, so it depends on the order of the interface type values: new values placed
    // between these two would count as external.
    return t >= KOX_PUBLICCALL && t <= KOX_PUBLICCUSTOMCHANNELGET;
}

// Points a public call at a new target. The info arrives by value, so it can be adjusted here
// before it replaces the old one.
bool ChannelInternal::SetPublicCallInfo(Zor_Channel* channel, PublicCallInfo info) {
    if (!channel || !channel->publicCallInfo) return false;
    // The header belongs to this channel's own child list, so the caller's pointer is ignored and
    // the present one kept.
    info.childCreation.header = channel->publicCallInfo->childCreation.header;
    // Forces a terminator into each text, whatever the caller filled in, because they are later
    // read as C strings.
    info.channelName[sizeof info.channelName - 1] = 0;
    info.poolName[sizeof info.poolName - 1] = 0;
    info.groupFile[sizeof info.groupFile - 1] = 0;
    info.childCreation.emptySearchStart = 0;
    *channel->publicCallInfo = info;
    channel->groupLoadRequested = false;  // a new target: its group has not been asked for yet
    if (channel->engine && channel->engine->GetEngineInterfaceExt())
        channel->engine->GetEngineInterfaceExt()->CheckPublicCallChannelRemoval(channel);
    // Found channels and waiting marks belong to the former target. With both tables freed, the
    // next lookup starts afresh.
    tessark::core::FreeInstances(channel->publicChannels);
    tessark::core::FreeInstances(channel->publicChannelRequests);
    return true;
}

// Copies the texts and load settings only. The embedded declaration is left at its default, so its
// header pointer into the child list is not handed out.
PublicCallInfo ChannelInternal::GetPublicCallInfo(Zor_Channel* channel) {
    PublicCallInfo result;
    if (!channel || !channel->publicCallInfo) return result;
    const PublicCallInfo& p = *channel->publicCallInfo;
    std::memcpy(result.channelName, p.channelName, sizeof result.channelName);
    std::memcpy(result.poolName, p.poolName, sizeof result.poolName);
    std::memcpy(result.groupFile, p.groupFile, sizeof result.groupFile);
    result.requestedPublicChannelNr = p.requestedPublicChannelNr;
    result.autoLoadGroup = p.autoLoadGroup;
    result.dynamicAutoLoadGroup = p.dynamicAutoLoadGroup;
    return result;
}

// Direct and background loading exclude each other: switching one on switches the other off.
// Switching one off leaves the other as it is.
void ChannelInternal::SetAutoLoadGroup(Zor_Channel* channel, bool value) {
    if (!channel || !channel->publicCallInfo) return;
    channel->publicCallInfo->autoLoadGroup = value;
    if (value) channel->publicCallInfo->dynamicAutoLoadGroup = 0;
}

void ChannelInternal::SetDynamicAutoLoadGroup(Zor_Channel* channel, bool value) {
    if (!channel || !channel->publicCallInfo) return;
    channel->publicCallInfo->dynamicAutoLoadGroup = value ? 1 : 0;
    if (value) channel->publicCallInfo->autoLoadGroup = false;
}

bool ChannelInternal::GetAutoLoadGroup(Zor_Channel* channel) {
    return channel && channel->publicCallInfo && channel->publicCallInfo->autoLoadGroup;
}

bool ChannelInternal::GetDynamicAutoLoadGroup(Zor_Channel* channel) {
    return channel && channel->publicCallInfo && channel->publicCallInfo->dynamicAutoLoadGroup != 0;
}

// The slot is cleared only if it still holds the removed channel; another channel stored there
// since is kept.
void ChannelInternal::CheckPublicChannelInstanceRemoval(Zor_Channel* call, Zor_Channel* removed,
                                                        int instance) {
    if (!call || !call->publicChannels) return;
    if (tessark::core::InstanceChannel(call->publicChannels, instance) == removed)
        tessark::core::SetInstanceChannel(call->publicChannels, instance, nullptr);
}

namespace {
// First characters identical, whole texts equal ignoring case.
bool SameName(const char* a, const char* b) { return a && b && a[0] == b[0] && _stricmp(a, b) == 0; }
}  // namespace

// Offers a newly available public channel to a waiting call. It is accepted only if this instance
// is still marked as waiting, pool and channel names match, and the base types agree. Acceptance
// moves the instance from the request table to the channel table.
bool ChannelInternal::CheckPublicChannelRequest(Zor_Channel* call, Zor_Channel* candidate, int instance,
                                                const char* poolName) {
    if (!call || !candidate || !call->publicCallInfo || !call->publicChannelRequests || instance < 0) return false;
    if (tessark::core::InstanceChannel(call->publicChannels, instance)) return false;
    if (!tessark::core::InstanceChannel(call->publicChannelRequests, instance)) return false;
    // The comparison lets "Main" match "MAIN" but not "main", since the first character must be
    // identical.
    if (!SameName(poolName, call->publicCallInfo->poolName)) return false;
    if (!SameName(candidate->GetChannelName(), call->publicCallInfo->channelName)) return false;
    if (candidate->GetChannelType().baseType != call->GetChannelType().baseType) return false;
    tessark::core::SetInstanceChannel(call->publicChannels, instance, candidate);
    tessark::core::SetInstanceChannel(call->publicChannelRequests, instance, nullptr);
    return true;  // the engine then drops the waiting entry
}

// Selects which instance later lookups use. The tables are indexed by instance, so they need no
// clearing here; a negative number makes the lookup return null.
void ChannelInternal::SetRequestedPublicChannelNr(Zor_Channel* channel, int number) {
    if (channel && channel->interfaceType == KOX_PUBLICCALL && channel->publicCallInfo)
        channel->publicCallInfo->requestedPublicChannelNr = number;
}

// Makes a public channel's name unique in its group by counting up a two-digit suffix: "Fog"
// becomes "Fog(02)", then "Fog(03)" if that is taken as well.
void ChannelInternal::DoPublicChannelNameCheck(Zor_Channel* channel) {
    if (!channel || !channel->channelGroup || !channel->channelName) return;
    int type = channel->interfaceType;
    if (type != KOX_PUBLIC && type != KOX_PUBLICCUSTOMCHANNELGET) return;
    // Each round makes the name differ from the one before, so this ends; the bound is a guard.
    for (int round = 0; round < 10000 && channel->channelGroup->CheckDuplicatePublicChannelName(channel); ++round) {
        std::string name = channel->channelName;
        size_t n = name.size();
        bool counted = false;
        if (n >= 4 && name[n - 4] == '(' && name[n - 1] == ')') {
            int v = 0;
            // Reading stops at the first character that is not a digit, so "(7x)" counts as 7 and
            // becomes "(08)".
            for (size_t i = n - 3; i < n - 1 && name[i] >= '0' && name[i] <= '9'; ++i) v = v * 10 + (name[i] - '0');
            // Counting ends at 50, so "Fog(50)" gets a second suffix and becomes "Fog(50)(02)".
            // The limit also keeps the number within the two digits that the buffer holds.
            if (v + 1 <= 50) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02d", v + 1);
                name[n - 3] = digits[0];
                name[n - 2] = digits[1];
                counted = true;
            }
        }
        if (!counted) {
            // At the length cap the suffix replaces the tail; appended it would be cut off again.
            size_t keep = Zor_Channel::maxNameLength - 4;
            if (name.size() > keep) name.resize(keep);
            name += "(02)";
        }
        channel->SetChannelName(name.c_str());
    }
}

ParameterInfo* ChannelInternal::GetParameterInfo(Zor_Channel* channel) {
    return channel ? channel->parameterInfo : nullptr;
}

void ChannelInternal::SetParameterInfo(Zor_Channel* channel, int index) {
    if (channel && channel->parameterInfo) channel->parameterInfo->parameterIndex = index;
}

void ChannelInternal::SetParameterInfo(Zor_Channel* channel, ParameterInfo info) {
    if (channel && channel->parameterInfo) *channel->parameterInfo = info;
}

int ChannelInternal::GetChannelGetChildTime(Zor_Channel* channel) {
    return channel ? (int)channel->callingTime : 0;
}

void ChannelInternal::UpdateCallingTime(Zor_Channel* channel) {
    // The time is only stamped while the group has an index other than -1.
    if (channel && channel->channelGroup && channel->channelGroup->GetGroupIndex() != -1)
        channel->callingTime = GetTickCount();
}

bool ChannelInternal::GetIgnoreTreeCount(Zor_Channel* channel) {
    return channel && channel->ignoreTreeCount;
}

void ChannelInternal::SetIgnoreTreeCount(Zor_Channel* channel, bool value) {
    if (channel) channel->ignoreTreeCount = value;
}

// Collects the types a channel depends on: its own, then its base types by recursion, then
// whatever DoDependencyInit adds. A type already in the list ends the walk, including its bases.
void ChannelInternal::GetChannelDepenency(Zor_Channel* channel, Zor_List* list) {
    if (!channel || !list) return;
    ChannelType type = channel->GetChannelType();
    for (int i = 0; i < list->GetItemCount(); ++i) {
        ChannelDependency* d = (ChannelDependency*)list->GetItem(i);
        if (d && d->type == type.type) return;
    }
    ChannelDependency* own = new ChannelDependency;
    own->type = type.type;
    // Added before the recursion, so a type met again further down is recognised. The list takes
    // over the record; if adding fails, it is deleted here.
    if (list->AddItem(own) < 0) {
        delete own;
        return;
    }
    if (type.baseType != type.type && !IsZeroGuid(type.baseType) && channel->engine) {
        // The base is created only to be asked for its dependencies and is deleted straight
        // afterwards.
        Zor_Channel* base = channel->engine->InitChannelFromType(type.baseType, nullptr, false);
        if (base) {
            GetChannelDepenency(base, list);
            delete base;
        }
    }
    channel->DoDependencyInit(list);
}

// Empties the list and everything derived from it: numbering, cached headers and declarations.
// Pointers to entries are invalid afterwards, so whoever holds one must reset it, as
// LeavePlaceholder does.
void ChannelInternal::ReleaseChilderen(Zor_Channel* channel) {
    if (!channel) return;
    for (int i = 0; i < channel->children.GetItemCount(); ++i)
        channel->FreeEntry((ChildInfo*)channel->children.GetItem(i));
    channel->children.ReleaseItems();
    channel->SetNumbered(0, false);
    channel->ClearHeaderCache();
    channel->ReleaseDeclarations();
}

// Gives access to a position's declaration, header and search hint without making a copy for
// ordinary channels. The view holds pointers into the channel's own data, so writing through the
// hint pointer changes the stored hint.
bool ChannelInternal::PositionOf(Zor_Channel* channel, int position, PositionView& view) {
    if (!channel) return false;
    if (channel->interfaceType == KOX_PUBLICCALL && channel->publicCallInfo) {
        // A public call's declarations are its own: the header and the hint are in them.
        ChildCreation* d = GetChildCreateType(channel, position);
        if (!d) return false;
        view = PositionView{d, &d->header, &d->emptySearchStart};
        return true;
    }
    DeclaredLink* link = channel->DeclaredAt(position);
    if (!link) return false;
    view = PositionView{link->record, &Zor_Channel::HeaderSlot(*link), &Zor_Channel::SearchSlot(*link)};
    return true;
}

// Returns a declaration the caller may change. An ordinary channel gets its own copy on first
// request; a public call's declaration is built from the target group's parameter. Null means
// there is no such position, which can happen even below GetChildCreationCount.
ChildCreation* ChannelInternal::GetChildCreateType(Zor_Channel* channel, int position) {
    if (!channel) return nullptr;
    if (channel->interfaceType != KOX_PUBLICCALL || !channel->publicCallInfo) {
        // Handed out to be read or changed: the channel's own copy from now on.
        DeclaredLink* link = channel->DeclaredAt(position);
        if (!link) return nullptr;
        if (!link->owned) {
            ChildCreation* copy = new ChildCreation(*link->record);
            // The header and hint are taken from the link, where the current values stand until
            // the copy is owned.
            copy->header = link->header;
            copy->emptySearchStart = link->emptySearchStart;
            link->record = copy;
            link->owned = true;
        }
        return link->record;
    }
    Zor_Channel* target = GetPublicChannelForPublicCall(channel, false);
    if (!target) {
        UsePlaceholder(channel);
        // The placeholder is the only position an unresolved call has.
        return position == 0 ? &channel->publicCallInfo->childCreation : nullptr;
    }
    LeavePlaceholder(channel);
    if (DeclaredLink* made = channel->DeclaredAt(position)) return made->record;
    // A position is made from the target group's parameter slot on first request.
    Zor_ChannelGroup* group = target->GetChannelGroup();
    if (!group || position < 0 || position >= group->GetParameterCount()) return nullptr;
    ParameterInterfaceInfo slot = group->GetParameterInfo(position);
    // A parameter without a type cannot accept a child, so no declaration is made for it.
    if (IsZeroGuid(slot.type)) return nullptr;
    ChildCreation* d = new ChildCreation;
    d->acceptedType.type = d->acceptedType.baseType = slot.type;
    // The length is that of the source array, so both destination arrays must be at least as
    // large.
    std::memcpy(d->acceptedType.name, slot.name, sizeof slot.name);
    std::memcpy(d->linkName, slot.name, sizeof slot.name);
    d->requestLink = position;
    // On success the channel owns the declaration; on failure it is still ours to delete.
    if (!channel->PlaceDeclaration(position, d, true)) {
        delete d;
        return nullptr;
    }
    ChildInfo* header = (ChildInfo*)channel->children.GetItem(position);
    if (!header) {
        header = new ChildInfo;
        header->linkIndex = position;
        header->isHeader = true;
        header->listIndex = position;
        // A public call's header for position p stands at list index p. The slot may lie past the
        // numbered part, so the numbering is marked stale.
        channel->children.SetItem(header, position);
        MarkUnnumbered(channel, position);
        // Reading the slot back shows whether it was stored. If not, the declaration remains
        // without a header, which SetChildByType and LeavePlaceholder check for.
        if (channel->children.GetItem(position) != header) {
            delete header;
            header = nullptr;
        }
    }
    d->header = header;
    channel->CacheHeader(position, header);
    return d;
}

Zor_Channel* ChannelInternal::GetInternalChild(Zor_Channel* channel, int index) {
    ChildInfo* e = GetChildInfo(channel, index);
    return e ? e->channel : nullptr;
}

// Finds the channel a public call stands for: first in the call's own table, then through the
// engine, then by loading its group. Null means not available now, and callers fall back to the
// placeholder. With countCall set, it also updates the target group's tree count and parameter
// channel.
Zor_Channel* ChannelInternal::GetPublicChannelForPublicCall(Zor_Channel* call, bool countCall) {
    if (!call || !call->publicCallInfo) return nullptr;
    PublicCallInfo& info = *call->publicCallInfo;
    const int n = info.requestedPublicChannelNr;
    if (n < 0) return nullptr;
    Zor_Channel* p = tessark::core::InstanceChannel(call->publicChannels, n);
    if (!p) {
        if (tessark::core::InstanceChannel(call->publicChannelRequests, n)) return nullptr;  // waiting
        EngineInterfaceExt* ext = call->engine ? call->engine->GetEngineInterfaceExt() : nullptr;
        p = ext ? ext->GetPublicChannel(&info) : nullptr;
        // Only instance 0 can trigger a direct load. LoadTargetGroup may itself have registered
        // the call as waiting when it returns null.
        if (!p && info.autoLoadGroup && n == 0) {
            p = LoadTargetGroup(call);
            if (!p) return nullptr;
        } else if (!p) {
            if (!info.autoLoadGroup) Wait(call);
            RequestBackgroundLoad(call);
            return nullptr;
        }
        // A channel of another base type is refused and not stored, so the next call looks again.
        if (p->GetChannelType().baseType != call->GetChannelType().baseType) return nullptr;
        tessark::core::SetInstanceChannel(call->publicChannels, n, p);
    }
    call->groupLoadRequested = false;
    Zor_ChannelGroup* target = p->channelGroup;
    if (countCall && target) {
        bool hasChildren = false;  // a linked child, not merely an entry
        for (int i = 0; i < call->children.GetItemCount() && !hasChildren; ++i) {
            ChildInfo* e = (ChildInfo*)call->children.GetItem(i);
            hasChildren = e && e->channel;
        }
        // Mode 2 counts each such call, mode 1 only when a child is linked, and other modes do not
        // count.
        if (call->treeCountMode == 2 || (call->treeCountMode == 1 && hasChildren)) target->IncreaseTreeCount();
        // Set to null when there are no linked children, so the group does not keep the parameters
        // of an earlier caller.
        target->SetParameterChannel(hasChildren ? call : nullptr);
    }
    // The table keeps p itself, so a custom-get channel is asked anew on each lookup and may
    // answer differently.
    if (p->interfaceType == KOX_PUBLICCUSTOMCHANNELGET) return p->GetChannelFromChannel(nullptr, nullptr);
    return p;
}

// Registers the call with the engine and marks the instance as waiting. The mark stops further
// lookups and is what CheckPublicChannelRequest tests. Without the engine extension nothing is
// marked, so the next lookup tries again.
void ChannelInternal::Wait(Zor_Channel* call) {
    EngineInterfaceExt* ext = call->engine ? call->engine->GetEngineInterfaceExt() : nullptr;
    if (!ext) return;
    int n = call->publicCallInfo->requestedPublicChannelNr;
    ext->AddChannelRequest(n, call);
    tessark::core::SetInstanceChannel(call->publicChannelRequests, n, call);
}

// Prepares path lookup with the call's own group file as the source path. Fails when the call has
// no group or the group has no file name.
bool ChannelInternal::SourceOf(Zor_Channel* call, FilePathFind& paths) {
    Zor_ChannelGroup* own = call->channelGroup;
    if (!own || !own->GetChannelGroupFileName()) return false;
    paths.engine = call->engine;
    paths.SetSourcePath(tessark::core::AbsolutePath(own->GetChannelGroupFileName()).c_str());
    return true;
}

// Loads the target group at once and returns its public channel. Null has several causes: a
// missing precondition, a failed load, or a channel not yet available after loading, in which case
// the call waits.
Zor_Channel* ChannelInternal::LoadTargetGroup(Zor_Channel* call) {
    PublicCallInfo& info = *call->publicCallInfo;
    EngineInterface* e = call->engine;
    if (!e || !e->GetEngineInterfaceExt()) return nullptr;
    if (tessark::core::InstanceChannel(call->publicChannelRequests, 0)) return nullptr;
    // The length is bounded by the array, and a name shorter than two characters is treated as no
    // file.
    if (strnlen(info.groupFile, sizeof info.groupFile) < 2) return nullptr;
    FilePathFind paths;
    if (!SourceOf(call, paths)) return nullptr;
    if (e->GetPoolGroup(info.poolName, 0)) {
        // The group is loaded but holds no such public channel.
        ReportMissingPublicChannel(call);
        // Loading again could not help, so autoload is switched off; otherwise each lookup would
        // repeat the report.
        info.autoLoadGroup = false;
        return nullptr;
    }
    Zor_Channel* loader = e->GetUniqueChannel(groupLoaderTypeGuid, nullptr);
    // The loader channel, if present, is told the pool name before the group is loaded past it.
    if (loader && loader->IsOfType(groupLoaderTypeGuid))
        static_cast<Kox_GroupLoaderChannel*>(loader)->BeforeDirectLoad(info.poolName);
    const char* resolved = paths.GetCorrectFilePath(info.groupFile);  // NULL when too long
    std::string complete = resolved ? resolved : "";
    if (!complete.empty() && e->LoadChannelGroup(complete.c_str(), info.poolName)) {
        Zor_Channel* p = e->GetEngineInterfaceExt()->GetPublicChannel(&info);
        if (!p) Wait(call);
        return p;
    }
    e->showErrorMessage("Couldn't autoload group");
    e->showErrorMessage(info.groupFile);
    // The group and its file name are known to exist here, because SourceOf would have returned
    // false otherwise.
    e->showErrorMessage(call->channelGroup->GetChannelGroupFileName());
    e->showErrorMessage(complete.c_str());
    info.autoLoadGroup = false;
    return nullptr;
}

// Asks the loader channel to fetch the target group without blocking; the call gets its channel
// later through the waiting entry or a new lookup. Applies to instance 0 only, and only with
// dynamic loading on.
void ChannelInternal::RequestBackgroundLoad(Zor_Channel* call) {
    PublicCallInfo& info = *call->publicCallInfo;
    EngineInterface* e = call->engine;
    int n = info.requestedPublicChannelNr;
    if (!e || !info.dynamicAutoLoadGroup || n != 0 || call->groupLoadRequested ||
        strnlen(info.groupFile, sizeof info.groupFile) < 2)
        return;
    FilePathFind paths;
    if (!SourceOf(call, paths)) return;
    if (e->GetPoolGroup(info.poolName, n)) {
        e->showErrorMessage("Error channel not found dissabeling dynamic loading");
        // The pool is already loaded but the channel was not found in it, so dynamic loading is
        // turned off and the message is not repeated.
        info.dynamicAutoLoadGroup = 0;
        return;
    }
    Zor_Channel* loader = e->GetUniqueChannel(groupLoaderTypeGuid, nullptr);
    if (!loader || !loader->IsOfType(groupLoaderTypeGuid)) return;
    const char* complete = paths.GetCorrectFilePath(info.groupFile);
    if (!complete) return;
    // Set only once the request is really going out, so earlier failures are retried. It prevents
    // a second request until the target is found or SetPublicCallInfo changes it.
    call->groupLoadRequested = true;
    static_cast<Kox_GroupLoaderChannel*>(loader)->LoadGroupInBackground(complete, info.poolName);
}

// Only writes messages; LoadTargetGroup switches autoload off itself. Names that may be null are
// checked before they are shown.
void ChannelInternal::ReportMissingPublicChannel(Zor_Channel* call) {
    EngineInterface* e = call->engine;
    if (!e) return;
    const PublicCallInfo& info = *call->publicCallInfo;
    Zor_ChannelGroup* own = call->channelGroup;
    e->showErrorMessage("Zor_Channel::GetPublicChannelForPublicCall error looking for channel");
    e->showErrorMessage(call->channelName ? call->channelName : "", " : is a public channel looking for a non existing channel");
    if (own && own->GetPoolName()) e->showErrorMessage("Original Poolname : ", own->GetPoolName());
    if (own && own->GetChannelGroupFileName()) e->showErrorMessage("Original Filename : ", own->GetChannelGroupFileName());
    e->showErrorMessage("Target Filename : ", info.groupFile);
    e->showErrorMessage("Non existing channel : ", info.channelName);
    e->showErrorMessage("Target Poolname : ", info.poolName);
    e->showErrorMessage("Target Filename : ", info.groupFile);
    e->showErrorMessage("Autoload turned off");
    e->showErrorMessage(
        "Reason for error might be that the target public channel has been renamed or deleted but the group still "
        "exists!!");
}

// The mode takes effect in GetPublicChannelForPublicCall, where 1 and 2 decide whether the target
// group's tree count is raised.
void ChannelInternal::SetTreeCountMode(Zor_Channel* channel, uint8_t mode) {
    if (channel) channel->treeCountMode = mode;
}
uint8_t ChannelInternal::GetTreeCountMode(Zor_Channel* channel) { return channel ? channel->treeCountMode : 0; }
uint8_t ChannelInternal::GetTreeRecalculateCount(Zor_Channel* channel) {
    return channel ? channel->treeRecalculateCount : 0;
}
