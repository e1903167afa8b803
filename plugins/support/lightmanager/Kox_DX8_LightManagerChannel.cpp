/*
 * Hands out the device's light indices to light channels and switches them on and off. EnableLight
 * first reclaims slots whose light has left its recorded place, then picks an index, tells the
 * light its number and passes its record to the device. The slots array is the shared state: a
 * slot's position is the device light index, and a null key marks it free. DisableLight and
 * DisableAllLights give indices back through FreeIndex.
 */
#include "values/Kox_DX8_LightManagerChannel.h"

#include "values/Kox_LightInstanceInterface.h"

#include <EngineInterface.h>
#include <Zor_ChannelGroup.h>
#include <d3d8.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

namespace {

// Where a light is known to be: in a group the engine lists, at a channel index.
constexpr int32_t placeUnknown = -1;

}  // namespace

Kox_DX8_LightManagerChannel::Kox_DX8_LightManagerChannel()
    : directGraphics(nullptr), givenDevice(nullptr), reportedFull(false) {
    for (LightSlot& slot : slots) slot = LightSlot{nullptr, zeroGuid, placeUnknown, -1};
    SetChannelName("Light Manager");
    SetChildCreationCount(0);
}

// The lights and the device belong to others: nothing is called here.
Kox_DX8_LightManagerChannel::~Kox_DX8_LightManagerChannel() = default;

// A given device takes precedence over the one from the device channel. The result may be null,
// and callers check for that before touching the device.
IDirect3DDevice8* Kox_DX8_LightManagerChannel::Device() {
    if (givenDevice != nullptr) return givenDevice;
    // Fetched at first use, never in the constructor: throwaway managers stay cheap.
    if (directGraphics == nullptr) directGraphics = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
    return directGraphics != nullptr ? directGraphics->GetDirect3dDevice() : nullptr;
}

// Compares slot.key as a bare address and never calls through it, because the light may already be
// destroyed. A light with no recorded place counts as still there, so only an explicit disable
// frees it.
bool Kox_DX8_LightManagerChannel::LightStillPlaced(const LightSlot& slot) {
    if (slot.groupIndex == placeUnknown || engine == nullptr) return true;
    Zor_ChannelGroup* group = engine->GetChannelGroup(slot.groupIndex);
    // A group index can pass to another group. If a light was recorded in group 3 and a different
    // group now sits at 3, the GUIDs differ and the light counts as lost.
    if (group == nullptr || group->GetUniqueGroupGuid() != slot.groupGuid) return false;
    return group->GetChannel(slot.channelIndex) == slot.key;
}

// Leaves the light object alone, since ReclaimLostLights comes here with lights that may no longer
// exist. Without a device only the slot is cleared.
void Kox_DX8_LightManagerChannel::FreeIndex(int index, IDirect3DDevice8* device) {
    if (device != nullptr) device->LightEnable((DWORD)index, FALSE);
    slots[index] = LightSlot{nullptr, zeroGuid, placeUnknown, -1};
}

void Kox_DX8_LightManagerChannel::ReclaimLostLights(IDirect3DDevice8* device) {
    for (int i = 0; i < maxLights; ++i)
        if (slots[i].key != nullptr && !LightStillPlaced(slots[i])) FreeIndex(i, device);
}

void Kox_DX8_LightManagerChannel::EnableLight(Zor_Channel* light) {
    if (light == nullptr) return;
    Kox_LightInstanceInterface* instance = kox::ChannelCast<Kox_LightInstanceInterface>(light);
    if (!instance) {
        ReportError("Light manager: the channel to switch on is not a light");
        return;
    }
    IDirect3DDevice8* device = Device();
    ReclaimLostLights(device);

    int index = -1;
    // A light already in a slot keeps its index, so enabling it again just refreshes its record.
    // With lights at 0 and 2 and slot 1 free, the light at 2 gets 2 again and a new one gets 1.
    for (int i = 0; i < maxLights && index < 0; ++i)
        if (slots[i].key == light) index = i;
    for (int i = 0; i < maxLights && index < 0; ++i)
        if (slots[i].key == nullptr) index = i;
    if (index < 0) {
        // Reported once, not at every call, until a disable clears the flag.
        if (!reportedFull) ReportError("Light manager: no free light index, light not switched on");
        reportedFull = true;
        return;
    }

    LightSlot& slot = slots[index];
    slot = LightSlot{light, zeroGuid, placeUnknown, -1};
    Zor_ChannelGroup* group = light->GetChannelGroup();
    if (group != nullptr && group->GetGroupIndex() >= 0) {
        slot.groupGuid = group->GetUniqueGroupGuid();
        slot.groupIndex = group->GetGroupIndex();
        slot.channelIndex = light->GetChannelIDIndexNr();
    }

    instance->SetLightID(index);
    D3DLIGHT8 record = instance->GetLightInfo();
    if (device == nullptr) return;
    // The record goes in before the index is enabled, so the light never shines with values left
    // from an earlier holder.
    if (FAILED(device->SetLight((DWORD)index, &record))) {
        // Whatever the index held before must not light the scene in its place.
        ReportError("Light manager: the device refused the light record");
        device->LightEnable((DWORD)index, FALSE);
        return;
    }
    device->LightEnable((DWORD)index, TRUE);
}

void Kox_DX8_LightManagerChannel::DisableLight(Zor_Channel* light) {
    if (light == nullptr) return;
    for (int i = 0; i < maxLights; ++i) {
        if (slots[i].key != light) continue;
        FreeIndex(i, Device());
        // The light is called here, so it must still be alive when passed in.
        if (auto* instance = kox::ChannelCast<Kox_LightInstanceInterface>(light)) instance->SetLightID(-1);
        reportedFull = false;
        return;
    }
}

int Kox_DX8_LightManagerChannel::GetEnabledLightCount() {
    int count = 0;
    for (const LightSlot& slot : slots)
        if (slot.key != nullptr) ++count;
    return count;
}

// Clears slots without calling the lights, whose IDs stay as last set.
void Kox_DX8_LightManagerChannel::DisableAllLights() {
    IDirect3DDevice8* device = Device();
    for (int i = 0; i < maxLights; ++i)
        if (slots[i].key != nullptr) FreeIndex(i, device);
    reportedFull = false;
}

void Kox_DX8_LightManagerChannel::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DIRECTGRAPHICS_CHANNEL_GUID, list);
}

KOX_PLUGIN(Kox_DX8_LightManagerChannel, "DX8 Light Manager", KOX_LIGHTMANAGER_CHANNEL_GUID, KOX_LIGHTMANAGER_CHANNEL_GUID);

