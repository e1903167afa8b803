#include <rendering/Kox_DX8_DepthSortRender.h>

#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_LightInstanceChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <values/Kox_FloatChannel.h>

#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr int kPositionCamera = 0;
constexpr int kPositionObjects = 1;
constexpr int kPositionLights = 2;
constexpr int kPositionCulling = 3;

const kox::Link kLinks[] = {
    {"Camera to Use", "DX8 Camera", KOX_DX8_CAMERA_GUID, false, 0, false, zeroGuid},
    {"Objects", "DX8 3D Object", KOX_DX8_OBJECT_GUID, true, 0, false, zeroGuid},
    {"Lights", "DX8 Light", KOX_DX8_LIGHTINSTANCE_GUID, true, 0, false, zeroGuid},
    {"Object Culling Distance", "Value", KOX_FLOAT_CHANNEL_GUID, false, 0, false, zeroGuid},
};

struct OrderEntry {
    int32_t index;
    float distance;
};



}  // namespace

Kox_DX8_DepthSortRender::Kox_DX8_DepthSortRender() {
    SetChannelName("DX8 DepthSortRender");
    // The count passed has no effect on the positions declared.
    kox::DeclareLinks(*this, kLinks);
}

Kox_DX8_DepthSortRender::~Kox_DX8_DepthSortRender() = default;

void Kox_DX8_DepthSortRender::RenderObjects() {
    if (!directGraphics_) return;
    const int type = runtimeFunctionType_;
    if (type == 3) return;
    if (type == 0 || type == 2) {
        if (Zor_Channel* camera = GetChild(kPositionCamera)) camera->CallChannel();
    }
    if (type != 0 && type != 1) return;
    for (int i = 0; i < GetChildLinkPositionCount(kPositionLights); ++i)
        if (Kox_DX8_LightInstanceChannel* light = kox::ChannelCast<Kox_DX8_LightInstanceChannel>(GetChildFromLinkPosition(kPositionLights, i)))
            light->EnableLight();
    DoRenderWithSort();
    for (int i = 0; i < GetChildLinkPositionCount(kPositionLights); ++i)
        if (Kox_DX8_LightInstanceChannel* light = kox::ChannelCast<Kox_DX8_LightInstanceChannel>(GetChildFromLinkPosition(kPositionLights, i)))
            light->DisableLight();
}

void Kox_DX8_DepthSortRender::DoRenderWithSort() {
    const int n = GetChildLinkPositionCount(kPositionObjects);
    float cullingDistance = 0.0f;
    Zor_Channel* culling = GetChildFromLinkPosition(kPositionCulling, 0);
    if (Kox_FloatChannel* value = kox::ChannelCast<Kox_FloatChannel>(culling)) cullingDistance = value->GetFloat();

    D3DXMATRIX view = directGraphics_->GetCameraMatrix();
    D3DXMatrixInverse(&view, nullptr, &view);
    const D3DXVECTOR3 eye(view._41, view._42, view._43);
    if (n <= 0) return;

    std::vector<OrderEntry> order;
    try {
        order.assign((size_t)n, OrderEntry{-1, 0.0f});
    } catch (const std::bad_alloc&) {
        return;  // no order, no passes this frame
    }
    int count = 0;
    for (int j = 0; j < n; ++j) {
        Kox_DX8_ObjectChannel* object = kox::ChannelCast<Kox_DX8_ObjectChannel>(GetChildFromLinkPosition(kPositionObjects, j));
        if (!object) continue;
        const D3DXMATRIX m = object->GetObjectMatrix();
        const float dx = m._41 - eye.x, dy = m._42 - eye.y, dz = m._43 - eye.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        int k = 0;
        while (k < count && !(d > order[(size_t)k].distance)) ++k;
        for (int move = count; move > k; --move) order[(size_t)move] = order[(size_t)move - 1];
        order[(size_t)k] = OrderEntry{j, d};
        ++count;
    }

    auto pass = [&](bool transparent) {
        for (const OrderEntry& entry : order) {
            if (entry.index == -1) continue;
            if (!(cullingDistance <= 0.0f || entry.distance < cullingDistance)) continue;
            Kox_DX8_ObjectChannel* object = kox::ChannelCast<Kox_DX8_ObjectChannel>(GetChildFromLinkPosition(kPositionObjects, entry.index));
            if (!object) continue;
            if (transparent)
                object->DrawTransparentSurfaces();
            else
                object->DrawSurfaces();
        }
    };
    directGraphics_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    pass(false);
    directGraphics_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pass(true);
    directGraphics_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

KOX_PLUGIN(Kox_DX8_DepthSortRender, "DX8 DepthSortRender", KOX_DX8_DEPTHSORTRENDER_GUID, KOX_DX8_RENDER_GUID);
