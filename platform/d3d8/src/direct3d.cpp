// The Direct3D object: one adapter, its display modes and capability checks, device creation.
#include <cstdio>

#include "src/device.h"

namespace tessark::d3d8 {

namespace {

struct Mode {
    UINT width, height;
};
const Mode kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
// The outer loop in Modes runs over these, so the order here is the order of mode numbers: with a
// 1920 by 1080 desktop, modes 0 to 5 are R5G6B5 and 6 to 11 are X8R8G8B8; with a 1024 by 768
// desktop there are ten in all.
const D3DFORMAT kModeFormats[] = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8};

void DesktopSize(UINT* width, UINT* height) {
    RECT r = {0, 0, 0, 0};
    HWND desktop = DesktopWindow();
    // No desktop window, a failed query or an empty rectangle all end in 1920 by 1080. Testing the
    // edges here also keeps the casts below from turning a negative extent into a huge unsigned
    // one.
    if (!desktop || !ClientRect(desktop, &r) || r.right <= r.left || r.bottom <= r.top) {
        *width = 1920;
        *height = 1080;
        return;
    }
    *width = (UINT)(r.right - r.left);
    *height = (UINT)(r.bottom - r.top);
}

// Modes: the fixed list plus the desktop size when it is not in it, for each format.
std::vector<D3DDISPLAYMODE> Modes() {
    std::vector<D3DDISPLAYMODE> modes;
    UINT dw, dh;
    DesktopSize(&dw, &dh);
    for (D3DFORMAT f : kModeFormats) {
        bool desktopListed = false;
        for (const Mode& m : kModes) {
            modes.push_back({m.width, m.height, 60, f});
            if (m.width == dw && m.height == dh) desktopListed = true;
        }
        if (!desktopListed) modes.push_back({dw, dh, 60, f});
    }
    return modes;
}

}  // namespace

bool ValidDeviceType(D3DDEVTYPE type) { return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF; }

Direct3D::Direct3D() { switches.liveObjects++; }
Direct3D::~Direct3D() { switches.liveObjects--; }

HRESULT Direct3D::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D8) {
        AddRef();
        *object = static_cast<IDirect3D8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Direct3D::AddRef() { return ++refs_; }

ULONG Direct3D::Release() {
    // Keep the count in a local: after delete the member no longer exists, and the return value
    // still needs it.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id) {
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    std::memset(id, 0, sizeof(*id));
    std::snprintf(id->Driver, sizeof(id->Driver), "tessark_sw");
    std::snprintf(id->Description, sizeof(id->Description), "Tessark software device");
    // Four 16-bit fields from the top: 8 << 48 puts 8 in the highest and 1 << 32 puts 1 in the
    // second, which reads as 8.1.0.0.
    id->DriverVersion.QuadPart = ((LONGLONG)8 << 48) | ((LONGLONG)1 << 32);
    id->DeviceIdentifier = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0, 0, 0, 0, 0, 0xD3, 0xD8}};
    return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter) {
    return adapter == 0 ? (UINT)Modes().size() : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
    if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
    // The list is built anew on each call, so a mode number found earlier is only sure to mean the
    // same mode while the desktop size stays the same.
    std::vector<D3DDISPLAYMODE> modes = Modes();
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *displayMode = modes[mode];
    return D3D_OK;
}

// Stores the pointer without taking a reference here, so a full-screen device has to withdraw
// itself before it goes away. A withdrawal counts only from the device on record: if A is full
// screen and B withdraws, A stays; if B enters, it replaces A.
void Direct3D::SetFullScreenDevice(Device* device, bool fullScreen) {
    if (fullScreen) fullScreen_ = device;
    else if (fullScreen_ == device) fullScreen_ = nullptr;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
    if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
    if (fullScreen_) return fullScreen_->GetDisplayMode(displayMode);
    DesktopSize(&displayMode->Width, &displayMode->Height);
    displayMode->RefreshRate = 60;
    displayMode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL) {
    if (adapter != 0 || !ValidDeviceType(checkType)) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(displayFormat)) return D3DERR_NOTAVAILABLE;
    // The one mixed pair accepted is an X8R8G8B8 display with an A8R8G8B8 back buffer, the same
    // layout with alpha; an R5G6B5 display with an X8R8G8B8 back buffer is refused.
    if (backBufferFormat != displayFormat &&
        !(displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) {
    // An unknown adapter format is a bad call, while any other that is not a display format is
    // merely unavailable; the order of these two checks decides which code comes back.
    if (adapter != 0 || !ValidDeviceType(deviceType) || adapterFormat == D3DFMT_UNKNOWN)
        return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    d3d8test::CapabilityProfile p = Profile();
    // Depth usage is settled before the switch, so a depth format is offered for plain surfaces
    // only, and a texture or cube asked for with it is refused whatever its format.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        if (resourceType != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
        return IsDepthFormat(checkFormat, p) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    switch (resourceType) {
    case D3DRTYPE_SURFACE:
        if (usage & D3DUSAGE_RENDERTARGET)
            return IsRenderTargetFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return IsTextureFormat(checkFormat, p) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_CUBETEXTURE:
        if (!p.cubeTextures) return D3DERR_NOTAVAILABLE;
        [[fallthrough]];
    case D3DRTYPE_TEXTURE:
        if (usage & D3DUSAGE_RENDERTARGET)
            return IsRenderTargetFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return IsTextureFormat(checkFormat, p) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_VERTEXBUFFER:
        return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
        return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    default:
        return D3DERR_NOTAVAILABLE;  // volume textures
    }
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType,
                                             D3DFORMAT surfaceFormat, BOOL,
                                             D3DMULTISAMPLE_TYPE type) {
    if (adapter != 0 || !ValidDeviceType(deviceType)) return D3DERR_INVALIDCALL;
    d3d8test::CapabilityProfile p = Profile();
    if (!IsRenderTargetFormat(surfaceFormat) && !IsDepthFormat(surfaceFormat, p))
        return D3DERR_NOTAVAILABLE;
    return MultiSampleAvailable(type) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType,
                                         D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                         D3DFORMAT depthStencilFormat) {
    if (adapter != 0 || !ValidDeviceType(deviceType)) return D3DERR_INVALIDCALL;
    // Each format is judged by itself. No pair is refused for its combination, so a 16-bit target
    // goes with a 24-bit depth format if both are supported.
    if (!IsDisplayFormat(adapterFormat) || !IsRenderTargetFormat(renderTargetFormat) ||
        !IsDepthFormat(depthStencilFormat, Profile()))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) {
    if (adapter != 0 || !ValidDeviceType(deviceType) || !caps) return D3DERR_INVALIDCALL;
    FillCaps(caps, deviceType, Profile());
    return D3D_OK;
}

HMONITOR Direct3D::GetAdapterMonitor(UINT adapter) {
    return adapter == 0 ? reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(1)) : nullptr;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                               DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                               IDirect3DDevice8** out) {
    D3D_TRACE("CreateDevice(%u, %u, 0x%x)", adapter, (unsigned)deviceType, behaviorFlags);
    // Cleared before any check, so the caller holds null after every failure below, the injected
    // one included.
    if (out) *out = nullptr;
    if (adapter != 0 || !ValidDeviceType(deviceType) || !parameters || !out)
        return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreateDevice, &hr)) return hr;
    DWORD vp = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one of the three bits must be set. Software with hardware gives 0x20 | 0x40 = 0x60,
    // which equals none of them, and no bit gives 0; both are refused.
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !Profile().hardwareTransform)
        return D3DERR_INVALIDCALL;
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if (!focusWindow && !parameters->hDeviceWindow) return D3DERR_INVALIDCALL;
    if (!parameters->Windowed && !focusWindow) return D3DERR_INVALIDCALL;

    Device* device = new Device(this, deviceType, focusWindow, behaviorFlags);
    if (!device->Initialize(parameters, &hr)) {
        // The device starts with one reference, so failure gives it up through the same path as an
        // application's Release; hr already holds the reason from Initialize.
        device->Release();
        return hr;
    }
    *out = device;
    return D3D_OK;
}

// Full-screen modes must be one of the adapter's.
bool IsAdapterMode(UINT width, UINT height, D3DFORMAT format) {
    // The format is compared exactly, so A8R8G8B8 matches no mode, though CheckDeviceType accepts
    // it as a back buffer format.
    for (const D3DDISPLAYMODE& m : Modes())
        if (m.Width == width && m.Height == height && m.Format == format) return true;
    return false;
}

// Gives the answer GetAdapterDisplayMode has when no device is full screen; keep the two in step.
void DesktopMode(D3DDISPLAYMODE* mode) {
    DesktopSize(&mode->Width, &mode->Height);
    mode->RefreshRate = 60;
    mode->Format = D3DFMT_X8R8G8B8;
}

}  // namespace tessark::d3d8

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    D3D_TRACE("Direct3DCreate8(%u)", sdkVersion);
    // An application built against another SDK version gets null and no error code, since the
    // function has no other way to report.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new tessark::d3d8::Direct3D();
}
