#include <rendering/Kox_DX8_RenderChannel.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <EngineInterface.h>

Kox_DX8_RenderChannel::Kox_DX8_RenderChannel()
    : directGraphics_(nullptr),
      runtimeFunctionType_(0),
      clearColor_(0xFF000000),
      beforeScenePosition_(0),
      overlaysPosition_(1) {
    SetChannelName("DX8 Render");
    static const kox::Link links[] = {beforeSceneLink, overlaysLink};
    kox::DeclareLinks(*this, links);
    directGraphics_ = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
}

Kox_DX8_RenderChannel::~Kox_DX8_RenderChannel() = default;

void Kox_DX8_RenderChannel::CallLinked(int position) {
    if (position < 0) return;
    for (int i = 0; i < GetChildLinkPositionCount(position); ++i)
        if (Zor_Channel* child = GetChildFromLinkPosition(position, i)) child->CallChannel();
}

bool Kox_DX8_RenderChannel::BackBufferIsTarget(IDirect3DDevice8* device) {
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* back = nullptr;
    const bool same = SUCCEEDED(device->GetRenderTarget(&target)) &&
                      SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) && target == back;
    if (target) target->Release();
    if (back) back->Release();
    return same;
}

void Kox_DX8_RenderChannel::CallChannel() {
    if (!directGraphics_) return;
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return;
    // Nothing else notices a lost device: reset it here; the frame after a successful reset
    // draws again (a failed one leaves the throttled restore to GetDirect3dDevice).
    if (FAILED(device->TestCooperativeLevel())) {
        directGraphics_->ResetDevice();
        return;
    }
    CallLinked(beforeScenePosition_);
    // A frame drawn before the scene may have lost and replaced the device.
    if (directGraphics_->GetDirect3dDevice() != device) return;
    if (FAILED(device->BeginScene())) return;
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (directGraphics_->GetUseStencilBuffer()) flags |= D3DCLEAR_STENCIL;
    device->Clear(0, nullptr, flags, clearColor_, 1.0f, 0);
    RenderObjects();
    CallLinked(overlaysPosition_);
    if (directGraphics_->GetDirect3dDevice() != device) return;
    device->EndScene();
    // Drawn into a render texture's target, the frame is not the window's to show.
    if (!BackBufferIsTarget(device)) return;
    if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr))) directGraphics_->ResetDevice();
}

void Kox_DX8_RenderChannel::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DX8_DIRECTGRAPHICS_GUID, list);
}

void Kox_DX8_RenderChannel::RenderObjects() {}

void Kox_DX8_RenderChannel::SetRuntimeFunctionType(int type) { runtimeFunctionType_ = type; }

int Kox_DX8_RenderChannel::GetRuntimeFunctionType() { return runtimeFunctionType_; }

KOX_PLUGIN(Kox_DX8_RenderChannel, "DX8 Render", KOX_DX8_RENDER_GUID, KOX_DX8_RENDER_GUID);
