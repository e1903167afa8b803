#include <rendering/Kox_DX8_DepthSortRender.h>

#include <CacheFetch.h>
#include <PluginKit.h>
#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_LightInstanceChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <values/Kox_FloatChannel.h>

#include <algorithm>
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
    // The frame positions of every render channel, after this class's own.
    Kox_DX8_RenderChannel::beforeSceneLink,
    Kox_DX8_RenderChannel::overlaysLink,
};
constexpr int kPositionBeforeScene = 4;
constexpr int kPositionOverlays = 5;

}  // namespace

struct Kox_DX8_DepthSortRender::OrderEntry {
    int32_t index;
    float distance;
    // The object the sort saw and its link entry, only to have them in cache when drawn.
    const void* seen;
    const ChildInfo* link;
    const Zor_Channel* linked;  // what the link held then
};

// The first surfaces of an object as the opaque pass found them, by place in the order: only
// fetched ahead of the transparent pass, never read through (a draw may have deleted one since).
struct Kox_DX8_DepthSortRender::SurfacesSeen {
    static constexpr int count = 2;
    const void* surface[count];
};

namespace {

using OrderEntry = Kox_DX8_DepthSortRender::OrderEntry;

bool Farther(const OrderEntry& a, const OrderEntry& b) { return a.distance > b.distance; }

// Far to near, equal distances in the order given: short runs sorted by insertion, then merged
// in turn between the entries and the scratch space, which the caller keeps for the next frame.
void SortFarToNear(std::vector<OrderEntry>& order, std::vector<OrderEntry>& scratch) {
    constexpr size_t kRun = 32;
    const size_t n = order.size();
    for (size_t start = 0; start < n; start += kRun) {
        const size_t end = std::min(n, start + kRun);
        for (size_t i = start + 1; i < end; ++i) {
            const OrderEntry next = order[i];
            size_t k = i;
            for (; k > start && Farther(next, order[k - 1]); --k) order[k] = order[k - 1];
            order[k] = next;
        }
    }
    if (n <= kRun) return;
    scratch.resize(n);
    std::vector<OrderEntry>* from = &order;
    std::vector<OrderEntry>* to = &scratch;
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t start = 0; start < n; start += 2 * width) {
            const size_t mid = std::min(n, start + width), end = std::min(n, start + 2 * width);
            // Ties take the left run's entry first: the merge keeps the order given.
            std::merge(from->begin() + (std::ptrdiff_t)start, from->begin() + (std::ptrdiff_t)mid,
                       from->begin() + (std::ptrdiff_t)mid, from->begin() + (std::ptrdiff_t)end,
                       to->begin() + (std::ptrdiff_t)start, Farther);
        }
        std::swap(from, to);
    }
    if (from != &order) order.swap(scratch);
}

// The passes walk the objects in distance order, which memory does not follow.
constexpr size_t kFetchAhead = 5;
constexpr int kMatrixAhead = 2;

// The lines of an object its draw reads, not only its first.
void FetchObject(const void* object) { Kox_DX8_ObjectChannel::FetchDrawLines(object); }

// Fetches ahead the children of `linked` that a step reads: for a channel of our class `C`
// only the lines `fetch` gives (the distance pass reads an object's matrices alone, a surface's
// draw the draw lines of what it links), for any other every child it holds.
template <class C, void (C::*fetch)() const>
void FetchChildrenOf(Zor_Channel* linked) {
    if (const C* ours = kox::ChannelCast<C>(linked)) {
        channelInternal.TakeChildrenFetched(linked);
        (ours->*fetch)();
    } else {
        channelInternal.FetchChildren(linked);
    }
}

// An object's surfaces start at this list index; the first ones are fetched ahead in steps
// (entries, channels, what the channels link) each a draw after the one before. Their entries
// sit inside the object as a rule, fetched with it: the list's array is not fetched ahead.
constexpr int kFirstSurface = 2;
constexpr int kSurfacesAhead = Kox_DX8_DepthSortRender::SurfacesSeen::count;


}  // namespace

Kox_DX8_DepthSortRender::Kox_DX8_DepthSortRender() {
    SetChannelName("DX8 DepthSortRender");
    kox::DeclareLinks<kLinks>(*this);
    beforeScenePosition_ = kPositionBeforeScene;
    overlaysPosition_ = kPositionOverlays;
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

    // A draw that renders this channel again gets an order of its own.
    std::vector<OrderEntry> nestedOrder, nestedScratch;
    std::vector<SurfacesSeen> nestedSeen;
    std::vector<const ChildInfo*> nestedLinks;
    const bool nested = sorting_;
    std::vector<OrderEntry>& order = nested ? nestedOrder : order_;  // the objects present, in link order
    std::vector<OrderEntry>& scratch = nested ? nestedScratch : sortScratch_;
    std::vector<SurfacesSeen>& seen = nested ? nestedSeen : surfacesSeen_;
    std::vector<const ChildInfo*>& links = nested ? nestedLinks : links_;
    order.clear();
    try {
        order.reserve((size_t)n);
        scratch.reserve((size_t)n);
        seen.assign((size_t)n, SurfacesSeen{});
        links.reserve((size_t)n);
    } catch (const std::bad_alloc&) {
        return;  // no order, no passes this frame
    }
    struct Busy {
        bool& flag;
        bool was;
        ~Busy() { flag = was; }
    } busy{sorting_, nested};
    sorting_ = true;
    // The run's entries, to fetch ahead: in link order an entry's object is fetched once the
    // entry itself has arrived, and what the object links once the object has.
    const ChildCreation* objects = channelInternal.GetChildCreateType(this, kPositionObjects);
    const int first = objects && objects->header ? objects->header->listIndex - objects->header->position : 0;
    // The entries as the frame starts, asked for once: only fetched or compared, never read
    // through (a matrix computed below may change links).
    links.resize((size_t)n);
    for (int j = 0; j < n; ++j) links[(size_t)j] = channelInternal.GetChildInfo(this, first + j);
    auto link = [&](int j) { return j < n ? channelInternal.GetChildInfo(this, first + j) : nullptr; };
    bool unordered = false;
    for (int j = 0; j < n; ++j) {
        if (j + 2 * (int)kFetchAhead < n) tessark::FetchLine(links[(size_t)j + 2 * kFetchAhead]);
        if (const ChildInfo* ahead = link(j + (int)kFetchAhead); ahead && ahead->channel)
            Kox_DX8_ObjectChannel::FetchMatrixPassLines(ahead->channel);
        // The object's matrix is read next: fetched from the object, which has arrived by now.
        if (const ChildInfo* ahead = link(j + kMatrixAhead)) FetchChildrenOf<Kox_DX8_ObjectChannel, &Kox_DX8_ObjectChannel::FetchMatrixLines>(ahead->channel);
        Zor_Channel* linked = GetChildFromLinkPosition(kPositionObjects, j);
        Kox_DX8_ObjectChannel* object = kox::ChannelCast<Kox_DX8_ObjectChannel>(linked);
        if (!object) continue;
        const D3DXMATRIX m = object->GetObjectMatrix();
        const float dx = m._41 - eye.x, dy = m._42 - eye.y, dz = m._43 - eye.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        unordered = unordered || std::isnan(d);
        order.push_back(OrderEntry{j, d, object, links[(size_t)j], linked});
    }
    // Each object goes before the first one it is strictly farther than: far to near, equal
    // distances in link order, which a stable sort gives. A NaN distance compares with nothing,
    // so only inserting one object at a time gives that order then.
    if (!unordered) {
        SortFarToNear(order, scratch);
    } else {
        for (size_t placed = 1; placed < order.size(); ++placed) {
            const OrderEntry next = order[placed];
            size_t k = 0;
            while (k < placed && !(next.distance > order[k].distance)) ++k;
            std::move_backward(order.begin() + (std::ptrdiff_t)k, order.begin() + (std::ptrdiff_t)placed,
                               order.begin() + (std::ptrdiff_t)placed + 1);
            order[k] = next;
        }
    }

    // A later object is read through only while its link still holds it: a draw may change links.
    auto still = [&](size_t at) -> Kox_DX8_ObjectChannel* {
        if (at >= order.size()) return nullptr;
        const OrderEntry& e = order[at];
        const ChildInfo* now = channelInternal.GetChildInfo(this, first + e.index);
        if (!now || now != e.link || now->channel != e.linked) return nullptr;
        return static_cast<Kox_DX8_ObjectChannel*>(const_cast<void*>(e.seen));
    };
    auto pass = [&](bool transparent) {
        for (size_t i = 0; i < order.size(); ++i) {
            if (transparent) {
                // Everything the pass reads was found by the opaque pass: fetched in one step,
                // without a call.
                if (i + kFetchAhead < order.size()) {
                    const OrderEntry& ahead = order[i + kFetchAhead];
                    FetchObject(ahead.seen);
                    tessark::FetchLine(ahead.link);
                    for (const void* surface : seen[i + kFetchAhead].surface) Kox_DX8_SurfaceChannel::FetchPassLines(surface);
                }
            } else if (i + kFetchAhead < order.size()) {
                FetchObject(order[i + kFetchAhead].seen);
                tessark::FetchLine(order[i + kFetchAhead].link);
                if (ChildInfo* const* slot = channelInternal.GetChildSlot(this, first + order[i + kFetchAhead].index))
                    tessark::FetchLine(slot);
            }
            if (Kox_DX8_ObjectChannel* ahead = transparent ? nullptr : still(i + 3))
                for (int k = 0; k < kSurfacesAhead; ++k)
                    if (const ChildInfo* surface = channelInternal.GetChildInfo(ahead, kFirstSurface + k)) tessark::FetchLine(surface);
            if (Kox_DX8_ObjectChannel* ahead = transparent ? nullptr : still(i + 2))
                for (int k = 0; k < kSurfacesAhead; ++k)
                    if (const ChildInfo* surface = channelInternal.GetChildInfo(ahead, kFirstSurface + k); surface && surface->channel) {
                        seen[i + 2].surface[k] = surface->channel;
                        Kox_DX8_SurfaceChannel::FetchDrawLines(surface->channel);
                    }
            // What the surfaces link (material, textures, mesh) is read by opaque draws only.
            if (Kox_DX8_ObjectChannel* ahead = transparent ? nullptr : still(i + 1))
                for (int k = 0; k < kSurfacesAhead; ++k)
                    if (const ChildInfo* surface = channelInternal.GetChildInfo(ahead, kFirstSurface + k))
                        FetchChildrenOf<Kox_DX8_SurfaceChannel, &Kox_DX8_SurfaceChannel::FetchLinkedDrawLines>(surface->channel);
            const OrderEntry& entry = order[i];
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
