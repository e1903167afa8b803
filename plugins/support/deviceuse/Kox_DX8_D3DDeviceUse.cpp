#include <rendering/Kox_DX8_D3DDeviceUse.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <EngineInterface.h>

Kox_DX8_D3DDeviceUse::Kox_DX8_D3DDeviceUse() : directGraphics_(nullptr) {
    directGraphics_ = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
    if (!directGraphics_) return;
    directGraphics_->AddDeviceUser(this);
    directGraphics_->SetChild(this, -1, 0);
}

Kox_DX8_D3DDeviceUse::~Kox_DX8_D3DDeviceUse() {
    if (!directGraphics_) return;
    directGraphics_->RemoveDeviceUser(this);
    // Remove the entries rather than clearing them: the run under "Textures" stays short when
    // many channels come and go.
    for (int index = directGraphics_->GetChildCount() - 1; index >= 0; --index) {
        if (channelInternal.GetInternalChild(directGraphics_, index) == this)
            channelInternal.RemoveChildPosition(directGraphics_, index);
    }
    directGraphics_ = nullptr;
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
