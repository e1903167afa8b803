// The device: creation, swap surfaces, Reset/Present, states, resources and lifetimes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "src/device.h"

namespace tessark::d3d8 {

namespace {

DWORD F2DW(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// The render states Direct3D 8 defines, in 7..173.
bool ValidRenderState(DWORD s) {
    switch (s) {
    case 7: case 8: case 9: case 10: case 14: case 15: case 16: case 19: case 20: case 22:
    case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 34: case 35:
    case 36: case 37: case 38: case 40: case 47: case 48: case 52: case 53: case 54: case 55:
    case 56: case 57: case 58: case 59: case 60: case 136: case 137: case 139: case 140:
    case 141: case 142: case 143: case 145: case 146: case 147: case 148: case 151: case 152:
    case 153: case 154: case 155: case 156: case 157: case 158: case 159: case 160: case 161:
    case 162: case 163: case 164: case 165: case 166: case 167: case 168: case 170: case 171:
    case 172: case 173:
        return true;
    default:
        return s >= 128 && s <= 135;  // WRAP0..7
    }
}

bool ValidStageState(DWORD t) { return t >= 1 && t <= 28 && t != 12; }

bool ValidLight(const D3DLIGHT8& l) {
    auto finite = [](float f) { return std::isfinite(f); };
    switch (l.Type) {
    case D3DLIGHT_DIRECTIONAL:
        return finite(l.Direction.x) && finite(l.Direction.y) && finite(l.Direction.z) &&
               (l.Direction.x != 0 || l.Direction.y != 0 || l.Direction.z != 0);
    case D3DLIGHT_SPOT:
        if (l.Direction.x == 0 && l.Direction.y == 0 && l.Direction.z == 0) return false;
        if (!(l.Theta >= 0 && l.Phi >= l.Theta && l.Phi <= 3.14159274f)) return false;
        [[fallthrough]];
    case D3DLIGHT_POINT:
        return l.Range >= 0 && l.Range <= 1.8446743e19f && l.Attenuation0 >= 0 &&
               l.Attenuation1 >= 0 && l.Attenuation2 >= 0;
    default:
        return false;
    }
}

HWND WindowOf(const D3DPRESENT_PARAMETERS& p, HWND focus) {
    return p.hDeviceWindow ? p.hDeviceWindow : focus;
}

}  // namespace

Device::Device(Direct3D* d3d, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags)
    : d3d_(d3d), type_(type), focusWindow_(focusWindow), behaviorFlags_(behaviorFlags) {
    switches.liveObjects++;
    d3d_->AddRef();
    FillCaps(&caps_, type, Profile());
    raster_ = NewRasterizer();
    SetDefaultStates();
}

Device::~Device() { switches.liveObjects--; }

bool Device::Initialize(const D3DPRESENT_PARAMETERS* parameters, HRESULT* hr) {
    // The sizes and formats worked out here stay with the device, not in the caller's record.
    D3DPRESENT_PARAMETERS copy = *parameters;
    *hr = ValidatePresentParameters(&copy);
    if (FAILED(*hr)) return false;
    if (!CreateSwapSurfaces(&copy, hr)) return false;
    SetDefaultStates();
    return true;
}

HRESULT Device::ValidatePresentParameters(D3DPRESENT_PARAMETERS* p) const {
    if (!p) return D3DERR_INVALIDCALL;
    HWND window = WindowOf(*p, focusWindow_);
    if (!window) return D3DERR_INVALIDCALL;
    if (p->BackBufferCount > 3) return D3DERR_INVALIDCALL;
    if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    if ((p->SwapEffect == D3DSWAPEFFECT_COPY || p->SwapEffect == D3DSWAPEFFECT_COPY_VSYNC) &&
        p->BackBufferCount > 1)
        return D3DERR_INVALIDCALL;
    d3d8test::CapabilityProfile profile = Profile();
    if (p->MultiSampleType != D3DMULTISAMPLE_NONE) {
        if (!MultiSampleAvailable(p->MultiSampleType)) return D3DERR_NOTAVAILABLE;
        if (p->SwapEffect != D3DSWAPEFFECT_DISCARD) return D3DERR_INVALIDCALL;
    }
    if (p->EnableAutoDepthStencil && !IsDepthFormat(p->AutoDepthStencilFormat, profile))
        return D3DERR_INVALIDCALL;
    if (p->Windowed) {
        if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
            RECT r = {0, 0, 0, 0};
            ClientRect(window, &r);
            if (p->BackBufferWidth == 0) p->BackBufferWidth = (UINT)std::max<LONG>(1, r.right - r.left);
            if (p->BackBufferHeight == 0)
                p->BackBufferHeight = (UINT)std::max<LONG>(1, r.bottom - r.top);
        }
        if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = D3DFMT_X8R8G8B8;
        if (!IsRenderTargetFormat(p->BackBufferFormat)) return D3DERR_INVALIDCALL;
        if (p->FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    } else {
        D3DFORMAT display = p->BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8
                                                                   : p->BackBufferFormat;
        if (!IsAdapterMode(p->BackBufferWidth, p->BackBufferHeight, display))
            return D3DERR_INVALIDCALL;
        if (p->FullScreen_RefreshRateInHz != 0 && p->FullScreen_RefreshRateInHz != 60)
            return D3DERR_INVALIDCALL;
        const UINT interval = p->FullScreen_PresentationInterval;
        if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
            interval != D3DPRESENT_INTERVAL_IMMEDIATE)
            return D3DERR_INVALIDCALL;
    }
    if (p->BackBufferWidth > 8192 || p->BackBufferHeight > 8192) return D3DERR_INVALIDCALL;
    if (p->BackBufferCount == 0) p->BackBufferCount = 1;
    return D3D_OK;
}

bool Device::CreateSwapSurfaces(D3DPRESENT_PARAMETERS* p, HRESULT* hr) {
    present_ = *p;
    // The swap surfaces start with no public reference: the device holds them.
    bool lockable = (p->Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    backBuffer_ = new Surface(this, p->BackBufferFormat, p->BackBufferWidth, p->BackBufferHeight,
                              D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DRTYPE_SURFACE, nullptr,
                              nullptr, lockable, 0);
    backBuffer_->Hold();
    if (p->EnableAutoDepthStencil) {
        autoDepth_ = new Surface(this, p->AutoDepthStencilFormat, p->BackBufferWidth,
                                 p->BackBufferHeight, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                 D3DRTYPE_SURFACE, nullptr, nullptr,
                                 p->AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE, 0);
        autoDepth_->Hold();
    }
    if (!backBuffer_->Valid() || (autoDepth_ && !autoDepth_->Valid())) {
        DropSwapSurfaces();
        *hr = D3DERR_OUTOFVIDEOMEMORY;
        return false;
    }
    d3d_->SetFullScreenDevice(this, !p->Windowed);
    windowExisted_ = WindowExists(WindowOf(*p, focusWindow_));
    renderTarget_ = backBuffer_;
    renderTarget_->Hold();
    depthStencil_ = autoDepth_;
    HoldChild(depthStencil_);
    return true;
}

void Device::DropSwapSurfaces() {
    UnholdChild(renderTarget_);
    UnholdChild(depthStencil_);
    renderTarget_ = depthStencil_ = nullptr;
    UnholdChild(backBuffer_);
    UnholdChild(autoDepth_);
    backBuffer_ = autoDepth_ = nullptr;
    d3d_->SetFullScreenDevice(this, false);
}

void Device::SetDefaultStates() {
    // The pixel-side render states and the texture-stage states start from the pixel back end's
    // table of documented defaults; the device adds the vertex-side ones.
    sw::PixelState pixelDefaults;
    sw::SetDefaultPixelStates(pixelDefaults);
    static_assert(sizeof(state_.renderState) == sizeof(pixelDefaults.renderState));
    static_assert(sizeof(state_.stageState) == sizeof(pixelDefaults.stageState));
    std::memcpy(state_.renderState, pixelDefaults.renderState, sizeof(state_.renderState));
    std::memcpy(state_.stageState, pixelDefaults.stageState, sizeof(state_.stageState));
    DWORD* rs = state_.renderState;
    rs[D3DRS_ZENABLE] = present_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_VERTEXBLEND] = D3DVBF_DISABLE;
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] =
        (behaviorFlags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    rs[D3DRS_POINTSCALE_A] = F2DW(1.f);
    rs[D3DRS_POINTSCALE_B] = F2DW(0.f);
    rs[D3DRS_POINTSCALE_C] = F2DW(0.f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_PATCHEDGESTYLE] = D3DPATCHEDGE_DISCRETE;
    rs[D3DRS_PATCHSEGMENTS] = F2DW(1.f);
    rs[D3DRS_DEBUGMONITORTOKEN] = D3DDMT_ENABLE;
    rs[D3DRS_TWEENFACTOR] = F2DW(0.f);
    rs[D3DRS_POSITIONORDER] = D3DORDER_CUBIC;
    rs[D3DRS_NORMALORDER] = D3DORDER_LINEAR;
    state_.world = state_.view = state_.projection = kIdentity;
    for (D3DMATRIX& m : state_.textureTransform) m = kIdentity;
    for (D3DMATRIX& m : worldMatrices_) m = kIdentity;
    ++state_.transformVersion;
    state_.viewport = {0, 0, renderTarget_ ? renderTarget_->Width() : 0,
                 renderTarget_ ? renderTarget_->Height() : 0, 0.f, 1.f};
    std::memset(&state_.material, 0, sizeof(state_.material));
    state_.lights.clear();
    std::memset(clipPlanes_, 0, sizeof(clipPlanes_));
    vertexShader_ = 0;
    pixelShader_ = 0;
    inScene_ = false;
}

void Device::ReleaseBindings() {
    for (IDirect3DBaseTexture8*& t : textures_) {
        if (t) UnholdChild(AsTextureObject(t));
        t = nullptr;
    }
    for (UINT i = 0; i < 16; ++i) {
        UnholdChild(stream_[i]);
        stream_[i] = nullptr;
        streamStride_[i] = 0;
    }
    UnholdChild(indices_);
    indices_ = nullptr;
    baseVertexIndex_ = 0;
}

void Device::AddChild(DeviceChild* child) {
    children_++;
    child->liveIndex = live_.size();
    live_.push_back(child);
}

// The list's order means nothing: the last child takes the place of the one that goes.
void Device::RemoveChild(DeviceChild* child) {
    size_t i = child->liveIndex;
    if (i >= live_.size() || live_[i] != child) i = std::find(live_.begin(), live_.end(), child) - live_.begin();
    if (i < live_.size()) {
        live_[i] = live_.back();
        live_[i]->liveIndex = i;
        live_.pop_back();
        videoBytesInUse_ -= child->videoBytes;
    }
    if (--children_ == 0 && refs_.load() == 0 && !tearingDown_) delete this;
}

void Device::CountVideoBytes(DeviceChild* child, size_t bytes) {
    videoBytesInUse_ += bytes - child->videoBytes;
    child->videoBytes = bytes;
}

// ---------------------------------------------------------------- IUnknown

HRESULT Device::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice8) {
        AddRef();
        *object = static_cast<IDirect3DDevice8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Device::AddRef() {
    // A device the application has released stays released: its leftover children may still
    // hold it, but it does not come back.
    if (dead_) return 0;
    return ++refs_;
}

ULONG Device::Release() {
    if (refs_.load() == 0) return 0;
    ULONG left = --refs_;
    if (left != 0 && left == childRefs_.load() && G().strict.load()) {
        // Only the device's own objects keep it now: what the application still holds leaks.
        std::string text;
        for (DeviceChild* c : live_)
            if (c->PublicRefs())
                StrictReport(std::string("leaked at device release: ") + c->Describe(&text));
    }
    if (left != 0 || dead_) return left;
    // No object has a public reference left: the holds are all that keep them.
    dead_ = true;
    tearingDown_ = true;
    ReleaseBindings();
    stateBlocks_.clear();
    recording_.reset();
    DropSwapSurfaces();
    DeleteRasterizer(raster_);
    raster_ = nullptr;
    Direct3D* d3d = d3d_;
    tearingDown_ = false;
    bool last = children_.load() == 0;
    if (last) delete this;
    d3d->Release();
    return 0;
}

void Device::ChildTakesReference() {
    ++childRefs_;
    ++refs_;
}

void Device::ChildDropsReference() {
    --childRefs_;
    Release();
}

// ---------------------------------------------------------------- device-wide calls

HRESULT Device::TestCooperativeLevel() {
    D3D_TRACE("TestCooperativeLevel()");
    switch (loss) {
    case d3d8test::DeviceLoss::Lost: return D3DERR_DEVICELOST;
    case d3d8test::DeviceLoss::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
    }
}

UINT Device::GetAvailableTextureMem() {
    UINT total = ProfileTextureMem();
    return videoBytesInUse_ >= total ? 0 : (UINT)(total - videoBytesInUse_);
}

HRESULT Device::GetDirect3D(IDirect3D8** d3d8) {
    if (!d3d8) return D3DERR_INVALIDCALL;
    d3d_->AddRef();
    *d3d8 = d3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    if (present_.Windowed) {
        DesktopMode(mode);
    } else {
        mode->Width = present_.BackBufferWidth;
        mode->Height = present_.BackBufferHeight;
        mode->RefreshRate = 60;
        mode->Format = present_.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8
                                                                    : present_.BackBufferFormat;
    }
    return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) {
    if (!p) return D3DERR_INVALIDCALL;
    p->AdapterOrdinal = 0;
    p->DeviceType = type_;
    p->hFocusWindow = focusWindow_;
    p->BehaviorFlags = behaviorFlags_;
    return D3D_OK;
}

HRESULT Device::SetCursorProperties(UINT, UINT, IDirect3DSurface8* bitmap) {
    Surface* s = AsSurface(bitmap);
    if (!s || s->Format() != D3DFMT_A8R8G8B8 || s->Width() > 32 || s->Height() > 32)
        return D3DERR_INVALIDCALL;
    cursorImage_ = true;
    return D3D_OK;
}

BOOL Device::ShowCursor(BOOL show) {
    D3D_TRACE("ShowCursor(%d)", show);
    // The cursor shows only once it has an image: until SetCursorProperties it stays hidden.
    BOOL previous = cursorShown_ && cursorImage_ ? TRUE : FALSE;
    cursorShown_ = show != FALSE;
    return previous;
}

HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain8** chain) {
    if (chain) *chain = nullptr;
    return D3DERR_INVALIDCALL;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* p) {
    D3D_TRACE("Reset(%ux%u, windowed %d)", p ? p->BackBufferWidth : 0,
              p ? p->BackBufferHeight : 0, p ? p->Windowed : 0);
    if (!p) return D3DERR_INVALIDCALL;
    if (loss == d3d8test::DeviceLoss::Lost) return D3DERR_DEVICELOST;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::Reset, &hr)) {
        loss = d3d8test::DeviceLoss::NotReset;
        return hr;
    }
    // DEFAULT-pool objects and swap surfaces the application still holds keep the device lost;
    // what it released but left bound goes with Reset.
    bool blocked = false;
    std::string text;
    for (DeviceChild* c : live_) {
        const bool swap = c == backBuffer_ || c == autoDepth_;
        if (!(c->blocksReset || swap) || c->PublicRefs() == 0) continue;
        blocked = true;
        if (G().strict.load()) StrictReport(std::string("alive at Reset: ") + c->Describe(&text));
    }
    D3DPRESENT_PARAMETERS copy = *p;
    hr = blocked ? D3DERR_DEVICELOST : ValidatePresentParameters(&copy);
    if (FAILED(hr)) {
        // A failed Reset leaves the device lost until a Reset succeeds.
        loss = d3d8test::DeviceLoss::NotReset;
        return hr;
    }
    ReleaseBindings();
    DropSwapSurfaces();
    if (!CreateSwapSurfaces(&copy, &hr)) {
        loss = d3d8test::DeviceLoss::NotReset;
        return hr;
    }
    SetDefaultStates();
    loss = d3d8test::DeviceLoss::None;
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND destWindowOverride, const RGNDATA*) {
    D3D_TRACE("Present()");
    if (Lost()) return D3DERR_DEVICELOST;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::Present, &hr)) return hr;
    if (inScene_ || !backBuffer_) return D3DERR_INVALIDCALL;
    HWND window = destWindowOverride ? destWindowOverride : WindowOf(present_, focusWindow_);
    // A window that existed when the device took it and has been destroyed since takes no frame.
    if (!destWindowOverride && windowExisted_ && !WindowExists(window)) return D3DERR_INVALIDCALL;
    sw::SurfaceData s = backBuffer_->Data();
    try {
        frame_.resize((size_t)s.width * s.height);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Bands of rows on the rasteriser's threads: the copy is a good part of a simple frame.
    struct Copy {
        const sw::SurfaceData* s;
        uint32_t* frame;
    } copy{&s, frame_.data()};
    constexpr int kBand = 16;
    const int bands = (s.height + kBand - 1) / kBand;
    auto copyBand = [](void* context, int band) {
        const Copy& c = *static_cast<const Copy*>(context);
        const sw::SurfaceData& s = *c.s;
        const int y1 = std::min(s.height, (band + 1) * kBand);
        for (int y = band * kBand; y < y1; ++y) {
            uint32_t* dst = c.frame + (size_t)y * s.width;
            if (s.format == D3DFMT_X8R8G8B8 || s.format == D3DFMT_A8R8G8B8) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(s.bits + (size_t)y * s.pitch);
                for (int x = 0; x < s.width; ++x) dst[x] = row[x] | 0xFF000000u;
            } else {
                for (int x = 0; x < s.width; ++x) dst[x] = ReadPixelArgb(s, x, y) | 0xFF000000u;
            }
        }
    };
    if (raster_) raster_->RunParallel(copyBand, &copy, bands);
    else
        for (int band = 0; band < bands; ++band) copyBand(&copy, band);
    PresentFrame(window, &frame_, s.width, s.height);
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (index >= present_.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO || !backBuffer_)
        return D3DERR_INVALIDCALL;
    // One surface serves every back buffer: draws complete at Present.
    backBuffer_->AddRef();
    *out = backBuffer_;
    return D3D_OK;
}

HRESULT Device::GetRasterStatus(D3DRASTER_STATUS* status) {
    if (!status) return D3DERR_INVALIDCALL;
    status->InVBlank = FALSE;
    status->ScanLine = 0;
    return D3D_OK;
}

void Device::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp) {
    if (ramp) gamma_ = *ramp;
}

void Device::GetGammaRamp(D3DGAMMARAMP* ramp) {
    if (ramp) *ramp = gamma_;
}

// ---------------------------------------------------------------- resource creation

namespace {
bool Pool(D3DPOOL pool) {
    return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM;
}
}  // namespace

// The checks every texture creation makes; levels 0 asks for the whole chain. *bytes: one
// chain's memory.
HRESULT Device::CheckTexture(UINT width, UINT height, UINT* levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool, size_t* bytes) const {
    d3d8test::CapabilityProfile profile = Profile();
    if (width == 0 || height == 0 || width > profile.maxTextureWidth ||
        height > profile.maxTextureHeight || !Pool(pool))
        return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING))
        return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_RENDERTARGET) {
        if (pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) || !IsRenderTargetFormat(format))
            return D3DERR_INVALIDCALL;
    } else if (!IsTextureFormat(format, profile)) {
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        ++full;
    if (*levels == 0) *levels = full;
    if (*levels > full) return D3DERR_INVALIDCALL;
    // POW2 with NONPOW2CONDITIONAL: other sizes only without mip levels.
    const bool pow2 = (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
    if (!pow2 && *levels > 1 && (caps_.TextureCaps & D3DPTEXTURECAPS_POW2)) return D3DERR_INVALIDCALL;
    *bytes = 0;
    for (UINT i = 0, w = width, h = height; i < *levels; ++i) {
        int pitch;
        size_t size;
        SurfaceLayout(format, w, h, &pitch, &size);
        *bytes += size;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return D3D_OK;
}

namespace {
// Hands out a texture whose storage came through, counting DEFAULT-pool memory.
template <typename T, typename Interface>
HRESULT FinishTexture(T* t, D3DPOOL pool, size_t bytes, Interface** out) {
    if (!t) return E_OUTOFMEMORY;
    if (!t->Valid()) {
        t->Release();
        return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    }
    if (pool == D3DPOOL_DEFAULT) {
        t->blocksReset = true;
        t->OwnerDevice()->CountVideoBytes(t, bytes);
    }
    *out = t;
    return D3D_OK;
}
}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                              D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** out) {
    D3D_TRACE("CreateTexture(%u, %u, %u, 0x%x, %u, %u)", width, height, levels, usage,
              (unsigned)format, (unsigned)pool);
    // An unknown format leaves the out pointer as it was.
    if (!out || format == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
    *out = nullptr;
    size_t bytes = 0;
    HRESULT hr = CheckTexture(width, height, &levels, usage, format, pool, &bytes);
    if (FAILED(hr)) return hr;
    if (InjectedFailure(d3d8test::Call::CreateTexture, &hr)) return hr;
    if (pool == D3DPOOL_DEFAULT && bytes > GetAvailableTextureMem()) return D3DERR_OUTOFVIDEOMEMORY;
    return FinishTexture(new (std::nothrow) Texture(this, width, height, levels, usage, format, pool),
                         pool, bytes, out);
}

HRESULT Device::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT format, D3DPOOL,
                                    IDirect3DVolumeTexture8** out) {
    if (format == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
    if (out) *out = nullptr;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreateVolumeTexture, &hr)) return hr;
    return D3DERR_INVALIDCALL;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DCubeTexture8** out) {
    D3D_TRACE("CreateCubeTexture(%u, %u, 0x%x, %u, %u)", edge, levels, usage, (unsigned)format,
              (unsigned)pool);
    // An unknown format leaves the out pointer as it was.
    if (!out || format == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The caps report cube maps with power-of-two edges only.
    if (!(caps_.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) || (edge & (edge - 1)))
        return D3DERR_INVALIDCALL;
    size_t bytes = 0;
    HRESULT hr = CheckTexture(edge, edge, &levels, usage, format, pool, &bytes);
    if (FAILED(hr)) return hr;
    if (InjectedFailure(d3d8test::Call::CreateCubeTexture, &hr)) return hr;
    bytes *= 6;
    if (pool == D3DPOOL_DEFAULT && bytes > GetAvailableTextureMem()) return D3DERR_OUTOFVIDEOMEMORY;
    return FinishTexture(new (std::nothrow) CubeTexture(this, edge, levels, usage, format, pool),
                         pool, bytes, out);
}

namespace {
// Length, usage and pool as both kinds of buffer take them.
bool BufferArgumentsValid(UINT length, DWORD usage, D3DPOOL pool) {
    if (length == 0 || length > (256u << 20) || !Pool(pool)) return false;
    if (usage & ~(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING |
                  D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS | D3DUSAGE_RTPATCHES | D3DUSAGE_NPATCHES))
        return false;
    return !((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED);
}

template <typename T, typename Interface>
HRESULT FinishBuffer(T* b, D3DPOOL pool, UINT length, Interface** out) {
    // The buffer and its bytes are one block: a failure is the bytes' size.
    if (!b) return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    if (pool == D3DPOOL_DEFAULT) {
        b->blocksReset = true;
        b->OwnerDevice()->CountVideoBytes(b, length);
    }
    *out = b;
    return D3D_OK;
}
}  // namespace

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** out) {
    D3D_TRACE("CreateVertexBuffer(%u, 0x%x, 0x%x, %u)", length, usage, fvf, (unsigned)pool);
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!BufferArgumentsValid(length, usage, pool)) return D3DERR_INVALIDCALL;
    // Loads make run after run of buffers of one format: its size is decoded once.
    if (fvf && fvf != checkedFvf_) {
        FvfLayout layout;
        if (!DecodeFvf(fvf, &layout)) return D3DERR_INVALIDCALL;
        checkedFvf_ = fvf;
        checkedFvfSize_ = layout.size;
    }
    if (fvf && length < checkedFvfSize_) return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreateVertexBuffer, &hr)) return hr;
    if (pool == D3DPOOL_DEFAULT && length > GetAvailableTextureMem()) return D3DERR_OUTOFVIDEOMEMORY;
    return FinishBuffer(MakeBuffer<VertexBuffer>(this, length, usage, fvf, pool), pool, length, out);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** out) {
    D3D_TRACE("CreateIndexBuffer(%u, 0x%x, %u, %u)", length, usage, (unsigned)format,
              (unsigned)pool);
    // An unknown format leaves the out pointer as it was.
    if (!out || format == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!BufferArgumentsValid(length, usage, pool) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreateIndexBuffer, &hr)) return hr;
    if (pool == D3DPOOL_DEFAULT && length > GetAvailableTextureMem()) return D3DERR_OUTOFVIDEOMEMORY;
    return FinishBuffer(MakeBuffer<IndexBuffer>(this, length, usage, format, pool), pool, length, out);
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                   D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                                   IDirect3DSurface8** out) {
    D3D_TRACE("CreateRenderTarget(%u, %u, %u)", width, height, (unsigned)format);
    // An unknown format leaves the out pointer as it was.
    if (!out || format == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > 8192 || height > 8192 ||
        !IsRenderTargetFormat(format))
        return D3DERR_INVALIDCALL;
    // A multisample type the adapter has draws single-sampled; one it lacks is not available.
    if (!MultiSampleAvailable(multiSample)) return D3DERR_NOTAVAILABLE;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreateRenderTarget, &hr)) return hr;
    Surface* s = new (std::nothrow) Surface(this, format, width, height, D3DUSAGE_RENDERTARGET,
                                            D3DPOOL_DEFAULT, D3DRTYPE_SURFACE, nullptr, nullptr,
                                            lockable != FALSE, 1);
    if (!s) return E_OUTOFMEMORY;
    if (!s->Valid()) {
        s->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    s->blocksReset = true;
    *out = s;
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multiSample,
                                          IDirect3DSurface8** out) {
    D3D_TRACE("CreateDepthStencilSurface(%u, %u, %u)", width, height, (unsigned)format);
    // An unknown format leaves the out pointer as it was.
    if (!out || format == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > 8192 || height > 8192 ||
        !IsDepthFormat(format, Profile()))
        return D3DERR_INVALIDCALL;
    if (!MultiSampleAvailable(multiSample)) return D3DERR_NOTAVAILABLE;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreateDepthStencilSurface, &hr)) return hr;
    Surface* s = new (std::nothrow) Surface(this, format, width, height, D3DUSAGE_DEPTHSTENCIL,
                                            D3DPOOL_DEFAULT, D3DRTYPE_SURFACE, nullptr, nullptr, false, 1);
    if (!s) return E_OUTOFMEMORY;
    if (!s->Valid()) {
        s->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    s->blocksReset = true;
    *out = s;
    return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                   IDirect3DSurface8** out) {
    D3D_TRACE("CreateImageSurface(%u, %u, %u)", width, height, (unsigned)format);
    // An unknown format leaves the out pointer as it was.
    if (!out || format == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
    *out = nullptr;
    FormatInfo f;
    if (width == 0 || height == 0 || width > 8192 || height > 8192 ||
        !GetFormatInfo(format, &f) || f.depth)
        return D3DERR_INVALIDCALL;
    if (f.blockBytes && !Profile().dxtFormats) return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreateImageSurface, &hr)) return hr;
    Surface* s = new (std::nothrow) Surface(this, format, width, height, 0, D3DPOOL_SYSTEMMEM,
                                            D3DRTYPE_SURFACE, nullptr, nullptr, true, 1);
    if (!s) return E_OUTOFMEMORY;
    if (!s->Valid()) {
        s->Release();
        return E_OUTOFMEMORY;
    }
    *out = s;
    return D3D_OK;
}

namespace {
// Copies rectangle r of `from` to `to` at p, in whole blocks for block formats; both checked.
void CopyRect(const sw::SurfaceData& from, const sw::SurfaceData& to, const RECT& r, POINT p,
              const FormatInfo& f) {
    const int unit = f.blockBytes ? 4 : 1;
    const int bytesPerUnit = f.blockBytes ? f.blockBytes : f.bytesPerPixel;
    const int cols = (r.right - r.left + unit - 1) / unit;
    const int rows = (r.bottom - r.top + unit - 1) / unit;
    for (int y = 0; y < rows; ++y)
        std::memcpy(to.bits + (size_t)(p.y / unit + y) * to.pitch + (size_t)(p.x / unit) * bytesPerUnit,
                    from.bits + (size_t)(r.top / unit + y) * from.pitch +
                        (size_t)(r.left / unit) * bytesPerUnit,
                    (size_t)cols * bytesPerUnit);
}
}  // namespace

HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                          IDirect3DSurface8* destination, const POINT* destPoints) {
    D3D_TRACE("CopyRects(%u)", rectCount);
    Surface* src = AsSurface(source);
    Surface* dst = AsSurface(destination);
    if (!src || !dst || src == dst || src->Format() != dst->Format() || src->Locked() ||
        dst->Locked())
        return D3DERR_INVALIDCALL;
    FormatInfo f;
    GetFormatInfo(src->Format(), &f);
    if (f.depth) return D3DERR_INVALIDCALL;
    RECT whole = {0, 0, (LONG)src->Width(), (LONG)src->Height()};
    if (!sourceRects) rectCount = 1;
    sw::SurfaceData s = src->Data(), d = dst->Data();
    const int unit = f.blockBytes ? 4 : 1;
    // Validate everything before copying anything.
    for (int pass = 0; pass < 2; ++pass) {
        for (UINT i = 0; i < rectCount; ++i) {
            const RECT& r = sourceRects ? sourceRects[i] : whole;
            POINT p = destPoints ? destPoints[i] : POINT{r.left, r.top};
            if (pass == 1) {
                CopyRect(s, d, r, p, f);
                continue;
            }
            if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
                r.right > s.width || r.bottom > s.height || p.x < 0 || p.y < 0 ||
                (int64_t)p.x + (r.right - r.left) > d.width ||
                (int64_t)p.y + (r.bottom - r.top) > d.height)
                return D3DERR_INVALIDCALL;
            if (unit == 4 && ((r.left | r.top | p.x | p.y) & 3)) return D3DERR_INVALIDCALL;
        }
    }
    return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) {
    D3D_TRACE("UpdateTexture()");
    TextureObject* s = source ? AsTextureObject(source) : nullptr;
    TextureObject* d = dest ? AsTextureObject(dest) : nullptr;
    // From system memory to the device's memory, between textures of one kind and format.
    if (!s || !d || s == d || s->PoolOf() != D3DPOOL_SYSTEMMEM || d->PoolOf() != D3DPOOL_DEFAULT ||
        s->FaceCount() != d->FaceCount() || s->Data().format != d->Data().format)
        return D3DERR_INVALIDCALL;
    // The destination's top level takes the source level of its size, the others follow.
    const Surface* top = d->Level(0, 0);
    int first = -1;
    for (UINT i = 0; i < s->LevelCount() && first < 0; ++i)
        if (s->Level(0, i)->Width() == top->Width() && s->Level(0, i)->Height() == top->Height())
            first = (int)i;
    if (first < 0 || s->LevelCount() - (UINT)first < d->LevelCount()) return D3DERR_INVALIDCALL;
    FormatInfo f;
    GetFormatInfo((D3DFORMAT)s->Data().format, &f);
    const int unit = f.blockBytes ? 4 : 1;
    // Only what the source marked dirty (level-0 texels) goes over, scaled to each level.
    for (UINT face = 0; face < s->FaceCount(); ++face) {
        const RECT dirty = s->Dirty(face);
        if (dirty.left >= dirty.right || dirty.top >= dirty.bottom) continue;
        for (UINT i = 0; i < d->LevelCount(); ++i) {
            Surface* from = s->Level(face, first + i);
            Surface* to = d->Level(face, i);
            const int shift = first + (int)i;
            const LONG w = (LONG)from->Width(), h = (LONG)from->Height();
            auto down = [&](LONG v) { return (v >> shift) / unit * unit; };
            auto up = [&](LONG v, LONG limit) {
                const LONG texels = (v + (LONG(1) << shift) - 1) >> shift;  // rounded up
                return std::min<LONG>((texels + unit - 1) / unit * unit, limit);
            };
            RECT r = {down(dirty.left), down(dirty.top), up(dirty.right, w), up(dirty.bottom, h)};
            if (r.left >= r.right || r.top >= r.bottom) continue;
            CopyRect(from->Data(), to->Data(), r, POINT{r.left, r.top}, f);
        }
        s->MarkClean(face);
    }
    return D3D_OK;
}

HRESULT Device::GetFrontBuffer(IDirect3DSurface8* destSurface) {
    Surface* d = AsSurface(destSurface);
    if (!d || d->Format() != D3DFMT_A8R8G8B8 || !backBuffer_) return D3DERR_INVALIDCALL;
    sw::SurfaceData s = backBuffer_->Data(), t = d->Data();
    for (int y = 0; y < std::min(s.height, t.height); ++y)
        for (int x = 0; x < std::min(s.width, t.width); ++x) {
            uint32_t v = ReadPixelArgb(s, x, y) | 0xFF000000u;
            std::memcpy(t.bits + (size_t)y * t.pitch + x * 4, &v, 4);
        }
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) {
    D3D_TRACE("SetRenderTarget(%p, %p)", (void*)renderTarget, (void*)newZStencil);
    Surface* rt = renderTarget ? AsSurface(renderTarget) : renderTarget_;
    Surface* zs = newZStencil ? AsSurface(newZStencil) : nullptr;
    if (!rt || rt->OwnerDevice() != this || !(rt->Usage() & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    if (zs && zs->OwnerDevice() != this) return D3DERR_INVALIDCALL;
    if (newZStencil && (!zs || !(zs->Usage() & D3DUSAGE_DEPTHSTENCIL) ||
                        zs->Width() < rt->Width() || zs->Height() < rt->Height()))
        return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::SetRenderTarget, &hr)) return hr;
    rt->Hold();
    HoldChild(zs);
    UnholdChild(renderTarget_);
    UnholdChild(depthStencil_);
    renderTarget_ = rt;
    depthStencil_ = zs;
    state_.viewport = {0, 0, rt->Width(), rt->Height(), 0.f, 1.f};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = renderTarget_;
    if (!renderTarget_) return D3DERR_NOTFOUND;
    renderTarget_->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = depthStencil_;
    if (!depthStencil_) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    D3D_TRACE("BeginScene()");
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    D3D_TRACE("EndScene()");
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    D3D_TRACE("Clear(%u, 0x%x, 0x%08x, %g, %u)", count, flags, color, z, stencil);
    if (!flags || (flags & ~(DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        if (!depthStencil_) return D3DERR_INVALIDCALL;
        FormatInfo f;
        GetFormatInfo(depthStencil_->Format(), &f);
        if ((flags & D3DCLEAR_STENCIL) && !f.stencil) return D3DERR_INVALIDCALL;
    }
    if (!(z >= 0.f && z <= 1.f)) return D3DERR_INVALIDCALL;
    // Rectangles without a count clear nothing; a count without rectangles clears it all.
    if (rects && !count) return D3D_OK;
    if (!rects) count = 0;
    if (Lost() || !renderTarget_) return D3D_OK;
    BuildPixelState();
    clearRects_.clear();
    for (DWORD i = 0; i < count; ++i)
        clearRects_.push_back({rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
    RasterClear(raster_, pixel_, clearRects_.data(), clearRects_.size(), flags, color, z, stencil);
    return D3D_OK;
}

// ---------------------------------------------------------------- transforms and lights

D3DMATRIX* Device::TransformSlot(D3DTRANSFORMSTATETYPE state) {
    switch ((DWORD)state) {
    case D3DTS_VIEW: return &state_.view;
    case D3DTS_PROJECTION: return &state_.projection;
    case 256: return &state_.world;
    default:
        if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
            return &state_.textureTransform[state - D3DTS_TEXTURE0];
        if ((DWORD)state > 256 && (DWORD)state < 512) return &worldMatrices_[state - 257];
        return nullptr;
    }
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3D_TRACE("SetTransform(%u)", (unsigned)state);
    D3DMATRIX* slot = TransformSlot(state);
    if (!slot || !matrix) return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->transforms[state] = *matrix;
        return D3D_OK;
    }
    *slot = *matrix;
    ++state_.transformVersion;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* slot = TransformSlot(state);
    if (!slot || !matrix) return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3D_TRACE("MultiplyTransform(%u)", (unsigned)state);
    D3DMATRIX* slot = TransformSlot(state);
    if (!slot || !matrix) return D3DERR_INVALIDCALL;
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += matrix->m[i][k] * slot->m[k][j];
            r.m[i][j] = s;
        }
    *slot = r;
    ++state_.transformVersion;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* v) {
    D3D_TRACE("SetViewport(%u, %u, %u, %u)", v ? v->X : 0, v ? v->Y : 0, v ? v->Width : 0,
              v ? v->Height : 0);
    if (!v || !renderTarget_) return D3DERR_INVALIDCALL;
    if (v->Width == 0 || v->Height == 0 || (uint64_t)v->X + v->Width > renderTarget_->Width() ||
        (uint64_t)v->Y + v->Height > renderTarget_->Height() || !(v->MinZ >= 0.f) ||
        !std::isfinite(v->MaxZ) || !(v->MinZ <= v->MaxZ))  // MaxZ may pass 1
        return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->viewport = true;
        recording_->viewportValue = *v;
        return D3D_OK;
    }
    state_.viewport = *v;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* v) {
    if (!v) return D3DERR_INVALIDCALL;
    *v = state_.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* m) {
    D3D_TRACE("SetMaterial()");
    if (!m) return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->material = true;
        recording_->materialValue = *m;
        return D3D_OK;
    }
    state_.material = *m;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* m) {
    if (!m) return D3DERR_INVALIDCALL;
    *m = state_.material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
    D3D_TRACE("SetLight(%u, type %u)", index, light ? (unsigned)light->Type : 0u);
    if (!light || !ValidLight(*light)) return D3DERR_INVALIDCALL;
    if (recording_) {
        StateBlock::Light& l = recording_->lights[index];
        l.set = true;
        l.light = *light;
        return D3D_OK;
    }
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) {
        state_.lights[index] = {*light, false};
    } else {
        it->second.light = *light;
    }
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
    auto it = state_.lights.find(index);
    if (!light || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    D3D_TRACE("LightEnable(%u, %d)", index, enable);
    if (recording_) {
        StateBlock::Light& l = recording_->lights[index];
        l.enable = true;
        l.enabled = enable != FALSE;
        return D3D_OK;
    }
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) {
        // Enabling a light never set creates the default one: white, directional, along +z.
        D3DLIGHT8 l = {};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {1.f, 1.f, 1.f, 0.f};
        l.Direction = {0.f, 0.f, 1.f};
        it = state_.lights.emplace(index, PipelineState::Light{l, false}).first;
    }
    it->second.enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = state_.lights.find(index);
    if (!enable || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    // An enabled light reads 128, as Direct3D 8 reports it.
    *enable = it->second.enabled ? 128 : FALSE;
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
    if (index >= 32 || !plane) return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->clip[index] = true;
        std::memcpy(recording_->clipValue[index], plane, sizeof(clipPlanes_[index]));
        return D3D_OK;
    }
    std::memcpy(clipPlanes_[index], plane, sizeof(clipPlanes_[index]));
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane) {
    if (index >= 32 || !plane) return D3DERR_INVALIDCALL;
    std::memcpy(plane, clipPlanes_[index], sizeof(clipPlanes_[index]));
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    D3D_TRACE("SetRenderState(%u, %u)", (unsigned)state, value);
    if (!ValidRenderState(state)) return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->rs[state] = true;
        recording_->rsValue[state] = value;
        return D3D_OK;
    }
    state_.renderState[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || !ValidRenderState(state)) return D3DERR_INVALIDCALL;
    *value = state_.renderState[state];
    return D3D_OK;
}

HRESULT Device::SetClipStatus(const D3DCLIPSTATUS8* status) {
    if (!status) return D3DERR_INVALIDCALL;
    clipStatus_ = *status;
    return D3D_OK;
}

HRESULT Device::GetClipStatus(D3DCLIPSTATUS8* status) {
    if (!status) return D3DERR_INVALIDCALL;
    *status = clipStatus_;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    if (stage >= 8 || !texture) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    D3D_TRACE("SetTexture(%u, %p)", stage, (void*)texture);
    if (stage >= 8) return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->texture[stage] = true;
        recording_->Hold(&recording_->textureValue[stage], texture);
        return D3D_OK;
    }
    // The device's own hold: the public count stays as the application left it.
    TextureObject* t = texture ? AsTextureObject(texture) : nullptr;
    if (texture && !t) return D3DERR_INVALIDCALL;
    HoldChild(t);
    if (textures_[stage]) UnholdChild(AsTextureObject(textures_[stage]));
    textures_[stage] = texture;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= 8 || !value || !ValidStageState(type)) return D3DERR_INVALIDCALL;
    *value = state_.stageState[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    D3D_TRACE("SetTextureStageState(%u, %u, %u)", stage, (unsigned)type, value);
    if (stage >= 8 || !ValidStageState(type)) return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->ts[stage][type] = true;
        recording_->tsValue[stage][type] = value;
        return D3D_OK;
    }
    state_.stageState[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD* numPasses) {
    if (!numPasses) return D3DERR_INVALIDCALL;
    *numPasses = 1;
    return D3D_OK;
}

// ---------------------------------------------------------------- programs, streams, indices

HRESULT Device::CreateVertexShader(const DWORD* declaration, const DWORD* function,
                                   DWORD* handle, DWORD usage) {
    D3D_TRACE("CreateVertexShader()");
    if (handle) *handle = 0;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreateVertexShader, &hr)) return hr;
    if (!handle || !declaration) return D3DERR_INVALIDCALL;
    auto program = std::make_unique<VertexProgram>();
    if (!ParseDeclaration(declaration, program.get())) return D3DERR_INVALIDCALL;
    if (function) {
        // Software vertex processing runs vs.1.1 whatever the caps report: always on a software
        // device, and on a mixed device for programs made for it.
        const bool software =
            (behaviorFlags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ||
            ((behaviorFlags_ & D3DCREATE_MIXED_VERTEXPROCESSING) &&
             (usage & D3DUSAGE_SOFTWAREPROCESSING));
        const DWORD supported = software ? D3DVS_VERSION(1, 1) : caps_.VertexShaderVersion;
        if (!supported || function[0] > supported || !ParseVertexFunction(function, program.get()) ||
            !ReadsDeclaredInputsOnly(*program))
            return D3DERR_INVALIDCALL;
    } else if (!DeclarationToFvf(program.get())) {
        return D3DERR_INVALIDCALL;
    }
    // Program handles are odd so that they never read as FVF codes.
    DWORD h = (nextVertexProgram_++ << 1) | 1;
    vertexPrograms_[h] = std::move(program);
    *handle = h;
    return D3D_OK;
}

const VertexProgram* Device::FindVertexProgram(DWORD handle) const {
    auto it = vertexPrograms_.find(handle);
    return it == vertexPrograms_.end() ? nullptr : it->second.get();
}

HRESULT Device::SetVertexShader(DWORD handle) {
    D3D_TRACE("SetVertexShader(0x%x)", handle);
    if (handle & 1) {
        const VertexProgram* p = FindVertexProgram(handle);
        if (!p) return D3DERR_INVALIDCALL;
        if (!recording_)
            for (const VertexProgram::Constant& c : p->declConstants)
                std::memcpy(state_.vsConstants[c.reg], c.value.v, 16);
    } else if (handle != 0) {  // 0: no shader and no FVF, refused at the next draw
        FvfLayout layout;
        if (!DecodeFvf(handle, &layout)) return D3DERR_INVALIDCALL;
    }
    if (recording_) {
        recording_->vs = true;
        recording_->vsValue = handle;
        return D3D_OK;
    }
    vertexShader_ = handle;
    return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD handle) {
    D3D_TRACE("DeleteVertexShader(0x%x)", handle);
    if (!vertexPrograms_.erase(handle)) return D3DERR_INVALIDCALL;
    if (vertexShader_ == handle) vertexShader_ = 0;
    return D3D_OK;
}

namespace {

// Copies tokens out the documented way: a null buffer asks for the size.
HRESULT CopyTokens(const std::vector<DWORD>& tokens, void* data, DWORD* size) {
    if (!size) return D3DERR_INVALIDCALL;
    DWORD bytes = (DWORD)(tokens.size() * 4);
    if (!data) {
        *size = bytes;
        return D3D_OK;
    }
    if (*size < bytes) return D3DERR_INVALIDCALL;
    if (bytes) std::memcpy(data, tokens.data(), bytes);
    *size = bytes;
    return D3D_OK;
}

}  // namespace

HRESULT Device::GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* size) {
    const VertexProgram* p = FindVertexProgram(handle);
    if (!p) return D3DERR_INVALIDCALL;
    return CopyTokens(p->declaration, data, size);
}

HRESULT Device::GetVertexShaderFunction(DWORD handle, void* data, DWORD* size) {
    const VertexProgram* p = FindVertexProgram(handle);
    if (!p) return D3DERR_INVALIDCALL;
    return CopyTokens(p->function, data, size);
}

namespace {
// Program constant registers of four floats: `count` registers from `reg`, all inside the file.
// A state block being recorded also marks the registers it now holds.
template <size_t N>
HRESULT SetConstants(float (&file)[N][4], bool* recorded, DWORD reg, const void* data, DWORD count) {
    if (!data || reg > N || count > N - reg) return D3DERR_INVALIDCALL;
    if (recorded)
        for (DWORD i = 0; i < count; ++i) recorded[reg + i] = true;
    std::memcpy(file[reg], data, (size_t)count * sizeof file[0]);
    return D3D_OK;
}

template <size_t N>
HRESULT GetConstants(const float (&file)[N][4], DWORD reg, void* data, DWORD count) {
    if (!data || reg > N || count > N - reg) return D3DERR_INVALIDCALL;
    std::memcpy(data, file[reg], (size_t)count * sizeof file[0]);
    return D3D_OK;
}
}  // namespace

HRESULT Device::GetVertexShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = vertexShader_;
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    D3D_TRACE("SetVertexShaderConstant(%u, %u)", reg, count);
    if (recording_) return SetConstants(recording_->vsConstValue, recording_->vsConst, reg, data, count);
    return SetConstants(state_.vsConstants, nullptr, reg, data, count);
}

HRESULT Device::GetVertexShaderConstant(DWORD reg, void* data, DWORD count) {
    return GetConstants(state_.vsConstants, reg, data, count);
}

HRESULT Device::CreatePixelShader(const DWORD* function, DWORD* handle) {
    D3D_TRACE("CreatePixelShader()");
    if (handle) *handle = 0;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreatePixelShader, &hr)) return hr;
    if (!handle || !function || !caps_.PixelShaderVersion) return D3DERR_INVALIDCALL;
    auto program = std::make_unique<sw::PixelProgram>();
    if (!sw::DecodePixelProgram(function, caps_.PixelShaderVersion, program.get()))
        return D3DERR_INVALIDCALL;
    DWORD h = nextPixelProgram_++;
    pixelPrograms_[h] = std::move(program);
    *handle = h;
    return D3D_OK;
}

HRESULT Device::SetPixelShader(DWORD handle) {
    D3D_TRACE("SetPixelShader(0x%x)", handle);
    if (handle != 0 && !pixelPrograms_.count(handle)) return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->ps = true;
        recording_->psValue = handle;
        return D3D_OK;
    }
    pixelShader_ = handle;
    return D3D_OK;
}

HRESULT Device::DeletePixelShader(DWORD handle) {
    D3D_TRACE("DeletePixelShader(0x%x)", handle);
    if (!pixelPrograms_.erase(handle)) return D3DERR_INVALIDCALL;
    if (pixelShader_ == handle) pixelShader_ = 0;
    return D3D_OK;
}

HRESULT Device::GetPixelShaderFunction(DWORD handle, void* data, DWORD* size) {
    auto it = pixelPrograms_.find(handle);
    if (it == pixelPrograms_.end()) return D3DERR_INVALIDCALL;
    return CopyTokens(it->second->function, data, size);
}

HRESULT Device::GetPixelShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = pixelShader_;
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    D3D_TRACE("SetPixelShaderConstant(%u, %u)", reg, count);
    if (recording_) return SetConstants(recording_->psConstValue, recording_->psConst, reg, data, count);
    return SetConstants(psConstants_, nullptr, reg, data, count);
}

HRESULT Device::GetPixelShaderConstant(DWORD reg, void* data, DWORD count) {
    return GetConstants(psConstants_, reg, data, count);
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* data, UINT stride) {
    D3D_TRACE("SetStreamSource(%u, %p, %u)", stream, (void*)data, stride);
    if (stream >= 16 || stride > caps_.MaxStreamStride) return D3DERR_INVALIDCALL;
    VertexBuffer* vb = AsVertexBuffer(data);
    if (data && !vb) return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->stream[stream] = true;
        recording_->Hold(&recording_->streamValue[stream], vb);
        recording_->strideValue[stream] = stride;
        return D3D_OK;
    }
    HoldChild(vb);
    UnholdChild(stream_[stream]);
    stream_[stream] = vb;
    if (vb || stride) streamStride_[stream] = stride;  // (NULL, 0) keeps the stride
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** data, UINT* stride) {
    if (stream >= 16 || !data || !stride) return D3DERR_INVALIDCALL;
    *data = stream_[stream];
    if (*data) (*data)->AddRef();
    *stride = streamStride_[stream];
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* data, UINT baseVertexIndex) {
    D3D_TRACE("SetIndices(%p, %u)", (void*)data, baseVertexIndex);
    IndexBuffer* ib = AsIndexBuffer(data);
    if (data && !ib) return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->indices = true;
        recording_->Hold(&recording_->indexValue, ib);
        recording_->baseValue = baseVertexIndex;
        return D3D_OK;
    }
    HoldChild(ib);
    UnholdChild(indices_);
    indices_ = ib;
    baseVertexIndex_ = baseVertexIndex;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** data, UINT* baseVertexIndex) {
    if (!data || !baseVertexIndex) return D3DERR_INVALIDCALL;
    *data = indices_;
    if (*data) (*data)->AddRef();
    *baseVertexIndex = baseVertexIndex_;
    return D3D_OK;
}

// ---------------------------------------------------------------- test support

void Device::Snapshot(d3d8test::StateSnapshot* out) const {
    std::memcpy(out->renderState, state_.renderState, sizeof(state_.renderState));
    std::memcpy(out->stageState, state_.stageState, sizeof(state_.stageState));
    out->world = state_.world;
    out->view = state_.view;
    out->projection = state_.projection;
    for (int i = 0; i < 8; ++i) {
        out->textureTransform[i] = state_.textureTransform[i];
        out->texture[i] = textures_[i];
    }
    out->viewport = state_.viewport;
    out->material = state_.material;
    out->vertexShader = vertexShader_;
    out->pixelShader = pixelShader_;
    out->stream0 = stream_[0];
    out->stream0Stride = streamStride_[0];
    out->indices = indices_;
    out->baseVertexIndex = baseVertexIndex_;
    out->lights.clear();
    for (const auto& [index, slot] : state_.lights) out->lights.push_back({index, slot.light, slot.enabled});
    out->inScene = inScene_;
    std::memcpy(out->vertexShaderConstants, state_.vsConstants, sizeof(state_.vsConstants));
    std::memcpy(out->pixelShaderConstants, psConstants_, sizeof(psConstants_));
}

void Device::SetThreads(int threads) {
    RasterSetThreads(raster_, threads);
}

}  // namespace tessark::d3d8
