#include <rendering/Kox_DX8_D3DDeviceUse.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <EngineInterface.h>

Kox_DX8_D3DDeviceUse::Kox_DX8_D3DDeviceUse() : directGraphics_(nullptr), deviceLink_(-1) {
    directGraphics_ = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
    if (!directGraphics_) return;
    directGraphics_->AddDeviceUser(this);
    deviceLink_ = directGraphics_->SetChild(this, -1, 0);
}

Kox_DX8_D3DDeviceUse::~Kox_DX8_D3DDeviceUse() {
    if (!directGraphics_) return;
    directGraphics_->RemoveDeviceUser(this);
    UnlinkFromDevice();
    directGraphics_ = nullptr;
}

// Removes our entries under "Textures" rather than clearing them, so the run stays short when
// many channels come and go. The order of that run means nothing, so the run's last entry takes
// our place and nothing behind it moves: each user's own index stays right and unlinking costs
// the same however many users there are.
void Kox_DX8_D3DDeviceUse::UnlinkFromDevice() {
    Kox_DX8_DirectGraphicsChannel* dg = directGraphics_;
    int index = deviceLink_;
    if (channelInternal.GetInternalChild(dg, index) == this) {
        ChildInfo* entry = channelInternal.GetChildInfo(dg, index);
        ChildCreation* run = channelInternal.GetChildCreateType(dg, entry->linkIndex);
        ChildInfo* header = run ? run->header : nullptr;
        ChildInfo* last = header && header->isVariable && !entry->isHeader
                              ? channelInternal.GetChildInfo(dg, header->listIndex - 1)
                              : nullptr;
        if (last && last != entry && !last->isHeader && last->linkIndex == entry->linkIndex) {
            entry->channel = last->channel;
            entry->reservedValue = last->reservedValue;
            entry->poolCount = last->poolCount;
            entry->poolIndex = last->poolIndex;
            if (dg->IsDeviceUser(last->channel)) static_cast<Kox_DX8_D3DDeviceUse*>(last->channel)->deviceLink_ = index;
            index = last->listIndex;
        }
        channelInternal.RemoveChildPosition(dg, index);
        // Every entry of the run is a user's own link: nothing else can point at us.
        if (dg->GetChildLinkPositionCount(0) == dg->DeviceUserCount()) return;
    }
    for (index = dg->GetChildCount() - 1; index >= 0; --index) {
        if (channelInternal.GetInternalChild(dg, index) == this) channelInternal.RemoveChildPosition(dg, index);
    }
}

void Kox_DX8_D3DDeviceUse::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DX8_DIRECTGRAPHICS_GUID, list);
}

void Kox_DX8_D3DDeviceUse::InvalidateDeviceObjects() {}

void Kox_DX8_D3DDeviceUse::InvalidateDirectGraphics() {
    if (directGraphics_) directGraphics_->RemoveDeviceUser(this);
    directGraphics_ = nullptr;
}

KOX_PLUGIN(Kox_DX8_D3DDeviceUse, "DX8 D3DDeviceUse", KOX_DX8_D3DDEVICEUSE_GUID, KOX_DX8_D3DDEVICEUSE_GUID);
