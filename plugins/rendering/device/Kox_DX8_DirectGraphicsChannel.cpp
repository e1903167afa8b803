/*
 * Owns the Direct3D 8 object and device for one engine window and recreates or resets them when
 * size, mode or window changes. Creation, reset and mode switches end in SetDeviceStates, which
 * writes the default states and reads them back into the caches. The state setters then skip any
 * value the cache already holds. Linked channels that registered as device users are told to drop
 * their resources before a device is reset or released for a mode switch. Screen mapping and
 * frustum tests work from the transforms held by the device, so they follow what was last set
 * there.
 */
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <rendering/Kox_DX8_D3DDeviceUse.h>

#include "DeviceMessages.h"

#include <winuser_shim.h>

#include <algorithm>
#include <cstring>

namespace {

// Every render state Direct3D 8 defines from D3DRS_ZENABLE to D3DRS_POSITIONORDER.
constexpr DWORD kReadBackRenderStates[] = {
    7,   8,   9,   10,  14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  30,  34,
    35,  36,  37,  38,  40,  47,  48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130,
    131, 132, 133, 134, 135, 136, 137, 139, 140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 153,
    154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 170, 171, 172};
// Editing the list means adjusting this count as well. The entries are used directly as indexes
// into renderStateCache_, so each must stay below renderStateCount.
static_assert(sizeof(kReadBackRenderStates) / sizeof(DWORD) == 75);

// Both ends are inclusive: SetRenderState accepts 7 and 173 and ignores 6 and 174. The check runs
// before the cache is indexed, so renderStateCache_ needs at least 174 entries.
constexpr int kFirstRenderState = 7;
constexpr int kLastRenderState = 173;
constexpr int kLastTextureStageType = 28;

// Shared by all channels in the process, not kept per instance. While it is null,
// GetDirectXVersion asks the real runtime.
Kox_DX8_DirectGraphicsChannel::VersionProbe versionProbe = nullptr;

// Direct3D takes float-valued stage states as a DWORD with the same bit pattern, not as a
// converted number: 1.0f must arrive as 0x3F800000, not as 1. Copying the bytes avoids the
// aliasing trouble of a pointer cast.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

}  // namespace

Kox_DX8_DirectGraphicsChannel::Kox_DX8_DirectGraphicsChannel()
    : direct3D_(nullptr),
      d3dDevice_(nullptr),
      currentZoomFactor_(1.0f),
      windowed_(1),
      backBufferWidth_(0),
      backBufferHeight_(0),
      presentParameters_(),
      deviceWindow_(nullptr),
      destinationX_(0),
      destinationY_(0),
      fullScreenMode_(),
      deviceType_(D3DDEVTYPE_HAL),
      caps_(),
      lastRestoreTry_(0),
      savedWindowRect_(),
      savedWindowStyle_(0),
      projectionInfo_(),
      presentWindow_(nullptr),
      useStencilBuffer_(false),
      renderStateCache_(),
      textureStageCache_(),
      multiSampleCount_(0),
      savedWindowStyleValid_(false),
      deviceWindowGiven_(false),
      switchingMode_(false) {
    // With all-zero planes the test in CheckAABBVisible computes 0 > 0, which is false, so every
    // box counts as visible until a projection has been set.
    for (D3DXPLANE& plane : frustumPlanes_) plane = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
    SetChannelName("DX8 DirectGraphicsChannel");
    // Device users link themselves here to hear of resets.
    static const kox::Link links[] = {{.name = "Textures", .typeText = "", .type = wildcardTypeGuid, .variable = true}};
    kox::DeclareLinks(*this, links);
    // Both windows start as the engine's window but part ways later: SetWindowHandle changes only
    // the device window, SetPresentWindow only the present window.
    deviceWindow_ = presentWindow_ = device_messages::EngineWindow(engine);
    CreateD3D();  // a channel without a device is valid: it retries through CheckDeviceRestore
}

Kox_DX8_DirectGraphicsChannel::~Kox_DX8_DirectGraphicsChannel() {
    // Device users must let go of their resources and of the device itself before the Release
    // below, otherwise their references keep it alive and show up in the count that is reported.
    InvalidateLinkedChannels(true);
    if (d3dDevice_) {
        // Release returns the references that remain. Anything above zero means someone else still
        // holds the device, and the number is shown to help find the leak.
        ULONG left = d3dDevice_->Release();
        if (left) device_messages::Error(engine, "Error d3ddevice still has references!!! : ", (int)left);
        d3dDevice_ = nullptr;
    }
    if (direct3D_) {
        ULONG left = direct3D_->Release();
        if (left) device_messages::Error(engine, "Error D3D_ still has references!!! : ", (int)left);
        direct3D_ = nullptr;
    }
}

// ---------------------------------------------------------------- creation

bool Kox_DX8_DirectGraphicsChannel::CreateD3D() {
    // The engine window is the focus window passed to CreateDevice, while deviceWindow_ is the one
    // drawn into. They differ once SetWindowHandle has supplied a window, and deviceWindowGiven_
    // then keeps this function from overwriting that choice.
    HWND engineWindow = device_messages::EngineWindow(engine);
    if (!deviceWindowGiven_) deviceWindow_ = engineWindow;

    // A restore attempt comes here again and again: never keep the previous objects alive.
    if (d3dDevice_) {
        // Resources made by the old device have to go first, since each can hold a reference that
        // would outlive ReleaseDevice.
        InvalidateLinkedChannels(false);
        ReleaseDevice();
    }
    ReleaseDirect3D();

    // Versions that set tooOld end the attempt with no Direct3D object. 0x800 shows an error but
    // goes on, and 0x801 or an unknown number shows a notice and goes on.
    const DWORD version = GetDirectXVersion();
    const char* tooOld = nullptr;
    switch (version) {
    case 0: tooOld = "No DirectX installed or error getting direct x version"; break;
    case 0x100: tooOld = "DirectX 1 installed\n please install DirectX 8.1 for this application to work correctly"; break;
    case 0x200: tooOld = "DirectX 2 installed\n please install DirectX 8.1 for this application to work correctly"; break;
    case 0x300: tooOld = "DirectX 3 installed\n please install DirectX 8.1 for this application to work correctly"; break;
    case 0x500: tooOld = "DirectX 5 installed\n please install DirectX 8.1 for this application to work correctly"; break;
    case 0x600: tooOld = "DirectX 6 installed\n please install DirectX 8.1 for this application to work correctly"; break;
    case 0x601: tooOld = "DirectX 6.1 installed\n please install DirectX 8.1 for this application to work correctly"; break;
    case 0x700: tooOld = "DirectX 7 installed\n please install DirectX 8.1 for this application to work correctly"; break;
    case 0x800:
        device_messages::Error(engine, "DirectX 8 installed\n please install DirectX 8.1 for this application to work correctly");
        break;
    case 0x801: device_messages::UserInfo(engine, "DirectX 8.1 or better installed"); break;
    default: device_messages::UserInfo(engine, "Unknown version of DirectX installed."); break;
    }
    if (tooOld) {
        device_messages::Error(engine, tooOld);
        return false;
    }

    direct3D_ = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3D_) {
        device_messages::Error(engine, "ZOR_INIT_ERROR_DDRAWINITERROR!");
        return false;
    }

    D3DDISPLAYMODE desktop = {};
    direct3D_->GetAdapterDisplayMode(0, &desktop);
    D3DFORMAT depthFormat;
    // Also sets useStencilBuffer_, so the flag matches the depth format that goes into the
    // parameters below.
    ChooseDepthFormat(0, desktop.Format, &depthFormat);

    D3DPRESENT_PARAMETERS parameters = {};
    // A size of 0, the starting value, lets Direct3D take the back buffer size from the client
    // area of the device window when windowed. Full screen needs the real size of a display mode.
    parameters.BackBufferWidth = (UINT)backBufferWidth_;
    parameters.BackBufferHeight = (UINT)backBufferHeight_;
    parameters.BackBufferFormat = desktop.Format;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = deviceWindow_;
    parameters.Windowed = windowed_;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = depthFormat;
    // A window shares the desktop's format, but full screen needs the format and refresh rate of
    // the mode that SetFullScreenDeviceMode stored.
    if (!windowed_) {
        parameters.BackBufferFormat = fullScreenMode_.Format;
        parameters.FullScreen_RefreshRateInHz = fullScreenMode_.RefreshRate;
    }
    // Kept as a member because ResetDevice passes the same structure to Reset after it has rebuilt
    // the device through this function.
    presentParameters_ = parameters;

    D3DCAPS8 caps = {};
    direct3D_->GetDeviceCaps(0, deviceType_, &caps);
    // Mixed processing lets the device switch between hardware and software vertex work, and is
    // asked for only if the adapter reports hardware transform and lighting. Otherwise vertices
    // are processed on the CPU.
    const DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                ? D3DCREATE_MIXED_VERTEXPROCESSING
                                : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    IDirect3DDevice8* device = nullptr;
    HRESULT hr = direct3D_->CreateDevice(0, deviceType_, engineWindow, behaviour, &presentParameters_,
                                         &device);
    if (SUCCEEDED(hr) && device) {
        d3dDevice_ = device;
        return SetDeviceStates();
    }
    // Three known causes get their own text. The general messages after them, with the raw result
    // code and the size that was tried, appear for every failure.
    if (hr == D3DERR_INVALIDCALL) device_messages::Error(engine, "D3DERR_INVALIDCALL ");
    else if (hr == D3DERR_NOTAVAILABLE) device_messages::Error(engine, "D3DERR_NOTAVAILABLE");
    else if (hr == D3DERR_OUTOFVIDEOMEMORY) device_messages::Error(engine, "No video memory");
    device_messages::Error(engine, "ZOR_INIT_ERROR_DDRAWINITERROR");
    device_messages::Error(engine, "hr : ", (int)hr);
    device_messages::Error(engine, "Tried to create a 3d device and failed");
    device_messages::Error(engine, "Resolution width that was tried : ", (int)backBufferWidth_);
    device_messages::Error(engine, "Resolution height that was tried : ", (int)backBufferHeight_);
    d3dDevice_ = nullptr;
    return false;
}

// Falls back to 16-bit depth without stencil unless D24S8 is both available as a depth surface and
// compatible with the given colour format. The output is written in either case, so callers may
// pass an uninitialised variable.
void Kox_DX8_DirectGraphicsChannel::ChooseDepthFormat(UINT adapter, D3DFORMAT format,
                                                      D3DFORMAT* depthFormat) {
    useStencilBuffer_ = false;
    *depthFormat = D3DFMT_D16;
    if (!direct3D_) return;
    if (direct3D_->CheckDeviceFormat(adapter, deviceType_, format, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_SURFACE, D3DFMT_D24S8) == D3D_OK &&
        SUCCEEDED(direct3D_->CheckDepthStencilMatch(adapter, deviceType_, format, format,
                                                    D3DFMT_D24S8))) {
        *depthFormat = D3DFMT_D24S8;
        useStencilBuffer_ = true;
    }
}

// Returns false and leaves the output untouched if no multisampling was requested or nothing fits,
// so callers preset D3DMULTISAMPLE_NONE.
bool Kox_DX8_DirectGraphicsChannel::FindMultiSampleType(UINT adapter, D3DFORMAT format,
                                                        BOOL windowed,
                                                        D3DMULTISAMPLE_TYPE* type) {
    if (multiSampleCount_ <= 0 || !direct3D_) return false;
    bool found = false;
    // Later hits overwrite earlier ones, so the result is the highest supported type numbered
    // below multiSampleCount_. With a count of 4 and types 0, 2 and 4 supported, type 2 is
    // returned.
    for (int i = 0; i < 16; ++i) {
        if (SUCCEEDED(direct3D_->CheckDeviceMultiSampleType(adapter, deviceType_, format, windowed,
                                                           (D3DMULTISAMPLE_TYPE)i)) &&
            i < multiSampleCount_) {
            *type = (D3DMULTISAMPLE_TYPE)i;
            found = true;
        }
    }
    return found;
}

void Kox_DX8_DirectGraphicsChannel::ReleaseDevice() {
    if (d3dDevice_) d3dDevice_->Release();
    d3dDevice_ = nullptr;
}

void Kox_DX8_DirectGraphicsChannel::ReleaseDirect3D() {
    if (direct3D_) direct3D_->Release();
    direct3D_ = nullptr;
}

IDirect3D8* Kox_DX8_DirectGraphicsChannel::GetDirect3d() { return direct3D_; }

// May rebuild a missing device on the way and can still return null, so callers have to test the
// result. A pointer kept from an earlier call is stale once the device has been recreated.
IDirect3DDevice8* Kox_DX8_DirectGraphicsChannel::GetDirect3dDevice() {
    if (!d3dDevice_) CheckDeviceRestore();
    return d3dDevice_;
}

// ---------------------------------------------------------------- configuration

void Kox_DX8_DirectGraphicsChannel::SetBackBufferSize(int width, int height) {
    // The back buffer only grows here, each side on its own: at 800x600 a request for 640x700
    // gives 800x700, and one for 640x480 returns without the cost of a reset.
    if (width <= backBufferWidth_ && height <= backBufferHeight_) return;
    backBufferWidth_ = std::max(backBufferWidth_, width);
    backBufferHeight_ = std::max(backBufferHeight_, height);
    ResetDevice();
}

int Kox_DX8_DirectGraphicsChannel::GetBackBufferWidth() { return backBufferWidth_; }
int Kox_DX8_DirectGraphicsChannel::GetBackBufferHeight() { return backBufferHeight_; }

// Uses the back buffer size and full-screen mode already stored and does not touch the window's
// style or position. SetFullScreenDeviceMode is the route that handles those too.
void Kox_DX8_DirectGraphicsChannel::SetWindowMode(bool windowed) {
    windowed_ = windowed ? 1 : 0;
    ResetDevice();
}

bool Kox_DX8_DirectGraphicsChannel::GetWindowMode() { return windowed_ == 1; }
bool Kox_DX8_DirectGraphicsChannel::GetUseStencilBuffer() { return useStencilBuffer_; }

void Kox_DX8_DirectGraphicsChannel::SetWindowHandle(HWND window) {
    deviceWindow_ = window;
    // From here on CreateD3D leaves deviceWindow_ alone instead of setting it back to the engine
    // window.
    deviceWindowGiven_ = true;
    ResetDevice();
}

// Only stores the number. It takes effect at the next ResetDevice or SetFullScreenDeviceMode,
// which look up a matching type.
void Kox_DX8_DirectGraphicsChannel::SetMultiSampleCount(int count) { multiSampleCount_ = count; }

void Kox_DX8_DirectGraphicsChannel::SetDestinationCoords(int x, int y) {
    destinationX_ = x;
    destinationY_ = y;
}

POINT Kox_DX8_DirectGraphicsChannel::GetDestinationCoords() {
    POINT point;
    point.x = destinationX_;
    point.y = destinationY_;
    return point;
}

// A living device keeps the type it was created with. The new one is used for capability and
// format checks and when a device is next created.
void Kox_DX8_DirectGraphicsChannel::SetDeviceType(D3DDEVTYPE type) { deviceType_ = type; }
D3DDEVTYPE Kox_DX8_DirectGraphicsChannel::GetDeviceType() { return deviceType_; }
D3DCAPS8 Kox_DX8_DirectGraphicsChannel::GetDeviceCaps() { return caps_; }
HWND Kox_DX8_DirectGraphicsChannel::GetPresentWindow() { return presentWindow_; }
void Kox_DX8_DirectGraphicsChannel::SetPresentWindow(HWND window) { presentWindow_ = window; }

// ---------------------------------------------------------------- loss, reset and full screen

void Kox_DX8_DirectGraphicsChannel::InvalidateLinkedChannels(bool forgetDevice) {
    // Anything may be linked under "Textures"; only device users are told.
    for (int index = 0; index < GetChildCount(); ++index) {
        Zor_Channel* child = channelInternal.GetInternalChild(this, index);
        // The static_cast below has no runtime check, so it is valid only for channels that
        // registered through AddDeviceUser. This test also filters out null children.
        if (!IsDeviceUser(child)) continue;
        auto* user = static_cast<Kox_DX8_D3DDeviceUse*>(child);
        user->InvalidateDeviceObjects();
        // With forgetDevice set, users drop the device channel too, and not just their resources.
        // The destructor asks for this because the channel is about to vanish.
        if (forgetDevice) user->InvalidateDirectGraphics();
    }
}

void Kox_DX8_DirectGraphicsChannel::AddDeviceUser(Kox_DX8_D3DDeviceUse* user) {
    // Stored as Zor_Channel* because the link list hands out children in that type. Converting
    // first makes the addresses comparable even if the device user base sits at another offset in
    // the object.
    if (user) deviceUsers_.Insert(static_cast<Zor_Channel*>(user));
}

// Membership is decided by address alone, so a user should be removed before it is destroyed.
// Otherwise another channel placed at that address would pass for a device user.
void Kox_DX8_DirectGraphicsChannel::RemoveDeviceUser(Kox_DX8_D3DDeviceUse* user) {
    deviceUsers_.Erase(static_cast<Zor_Channel*>(user));
}

bool Kox_DX8_DirectGraphicsChannel::IsDeviceUser(Zor_Channel* channel) const {
    return channel && deviceUsers_.Contains(channel);
}

void Kox_DX8_DirectGraphicsChannel::InvalidateDeviceObjects() { InvalidateLinkedChannels(false); }

bool Kox_DX8_DirectGraphicsChannel::ResetDevice() {
    // Without a device this is also the way to get one. After a successful CreateD3D the function
    // carries on and resets the new device, which is how the multisample type, not set by
    // CreateD3D, gets applied.
    if (!d3dDevice_ || !direct3D_) {
        CreateD3D();
        if (!d3dDevice_ || !direct3D_) return false;
    }
    D3DDISPLAYMODE desktop = {};
    direct3D_->GetAdapterDisplayMode(0, &desktop);
    D3DFORMAT depthFormat = D3DFMT_D16;
    useStencilBuffer_ = false;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    bool multiSampleFound;
    if (windowed_) {
        ChooseDepthFormat(0, desktop.Format, &depthFormat);
        multiSampleFound = FindMultiSampleType(0, desktop.Format, TRUE, &multiSample);
    } else {
        // The device may sit on an adapter other than 0, chosen in SetFullScreenDeviceMode, so the
        // format checks ask the device which one it was created on.
        D3DDEVICE_CREATION_PARAMETERS creation = {};
        d3dDevice_->GetCreationParameters(&creation);
        ChooseDepthFormat(creation.AdapterOrdinal, fullScreenMode_.Format, &depthFormat);
        multiSampleFound =
            FindMultiSampleType(creation.AdapterOrdinal, fullScreenMode_.Format, FALSE, &multiSample);
    }

    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = (UINT)backBufferWidth_;
    parameters.BackBufferHeight = (UINT)backBufferHeight_;
    parameters.hDeviceWindow = deviceWindow_;
    parameters.AutoDepthStencilFormat = depthFormat;
    parameters.Windowed = windowed_;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = TRUE;
    // Multisampling in Direct3D 8 requires the discard swap effect, which is set above. Changing
    // SwapEffect would make these parameters invalid.
    if (multiSampleFound) parameters.MultiSampleType = multiSample;
    if (windowed_) {
        parameters.BackBufferFormat = desktop.Format;
    } else {
        parameters.BackBufferFormat = fullScreenMode_.Format;
        parameters.FullScreen_RefreshRateInHz = fullScreenMode_.RefreshRate;
    }
    presentParameters_ = parameters;

    // Reset fails while resources from the default memory pool are still alive, so the device
    // users must release theirs before the call below.
    InvalidateDeviceObjects();
    if (SUCCEEDED(d3dDevice_->Reset(&presentParameters_))) return SetDeviceStates();

    // If Reset refuses, everything is torn down and built again from nothing. CreateD3D replaces
    // presentParameters_, so the second Reset runs with its values. If that fails too, both
    // pointers end up null and CheckDeviceRestore can try later.
    ReleaseDevice();
    ReleaseDirect3D();
    CreateD3D();
    if (!d3dDevice_) return false;
    if (SUCCEEDED(d3dDevice_->Reset(&presentParameters_))) return SetDeviceStates();
    device_messages::Error(engine, "Failed to reset device");
    ReleaseDevice();
    ReleaseDirect3D();
    return false;
}

// Does nothing while a device exists or a mode switch is running, or if the engine window is not
// the active one, since a restore in the background would likely fail.
void Kox_DX8_DirectGraphicsChannel::CheckDeviceRestore() {
    if (d3dDevice_ || switchingMode_) return;
    if (device_messages::EngineWindow(engine) != GetActiveWindow()) return;
    if (GetTickCount() - lastRestoreTry_ <= 1000) return;
    ResetDevice();
    // Taken after the attempt, so the time it needed does not use up the pause. If it ends at tick
    // 5000, a call at 6000 is skipped and one at 6001 tries again.
    lastRestoreTry_ = GetTickCount();
}

void Kox_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode(D3DDISPLAYMODE mode, int adapter,
                                                            bool allowHardwareVertexProcessing,
                                                            bool fullScreen) {
    if (!direct3D_) {
        CreateD3D();
        if (!direct3D_) return;
    }
    // The window calls below send messages to the window procedure while no device exists. If such
    // a message leads to GetDirect3dDevice, this flag stops CheckDeviceRestore from creating a
    // second device in the middle of the switch.
    switchingMode_ = true;
    HWND window = device_messages::EngineWindow(engine);
    // Position and style are saved only when leaving windowed mode. A change from one full-screen
    // mode to another must not replace them with the popup style and full-screen rectangle.
    if (windowed_ == 1) {
        GetWindowRect(window, &savedWindowRect_);
        savedWindowStyle_ = GetWindowLongA(window, GWL_STYLE);
        savedWindowStyleValid_ = true;
    }
    // The linked channels give up their resources while the device they came from still exists.
    InvalidateDeviceObjects();
    ReleaseDevice();
    windowed_ = fullScreen ? 0 : 1;
    if (windowed_) {
        if (savedWindowStyleValid_) SetWindowLongA(window, GWL_STYLE, savedWindowStyle_);
    } else {
        // The popup style removes caption and border. Windows applies a changed frame only when
        // SetWindowPos is called with SWP_FRAMECHANGED, which is why the window is set to the
        // place and size it already has.
        SetWindowLongA(window, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
        RECT rect = {};
        GetWindowRect(window, &rect);
        SetWindowPos(window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    }
    // Remembered so that a later ResetDevice or CreateD3D can rebuild full screen with the same
    // format and refresh rate.
    fullScreenMode_ = mode;
    backBufferWidth_ = (int32_t)mode.Width;
    backBufferHeight_ = (int32_t)mode.Height;

    D3DCAPS8 caps = {};
    direct3D_->GetDeviceCaps(0, deviceType_, &caps);
    DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                          ? D3DCREATE_MIXED_VERTEXPROCESSING
                          : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // The caller can force software vertex processing even if the adapter offers hardware support,
    // but cannot force hardware where it is absent.
    if (!allowHardwareVertexProcessing) behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    D3DDISPLAYMODE desktop = {};
    direct3D_->GetAdapterDisplayMode(0, &desktop);
    D3DFORMAT depthFormat;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    bool multiSampleFound;
    if (windowed_) {
        ChooseDepthFormat(0, desktop.Format, &depthFormat);
        multiSampleFound = FindMultiSampleType(0, desktop.Format, TRUE, &multiSample);
    } else {
        ChooseDepthFormat((UINT)adapter, mode.Format, &depthFormat);
        multiSampleFound = FindMultiSampleType((UINT)adapter, mode.Format, FALSE, &multiSample);
    }

    D3DPRESENT_PARAMETERS parameters = {};
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = depthFormat;
    parameters.BackBufferWidth = mode.Width;
    parameters.BackBufferHeight = mode.Height;
    parameters.BackBufferFormat = mode.Format;
    parameters.Windowed = windowed_;
    parameters.hDeviceWindow = window;
    if (multiSampleFound) parameters.MultiSampleType = multiSample;
    // In a window the requested mode's size and format do not apply: zeros make Direct3D use the
    // window's client area, and the format must follow the desktop. The stored size is cleared
    // too, so later resets behave the same way.
    if (windowed_) {
        parameters.BackBufferWidth = 0;
        parameters.BackBufferHeight = 0;
        backBufferWidth_ = 0;
        backBufferHeight_ = 0;
        parameters.BackBufferFormat = desktop.Format;
    } else {
        parameters.FullScreen_RefreshRateInHz = mode.RefreshRate;
    }
    presentParameters_ = parameters;

    IDirect3DDevice8* device = nullptr;
    if (FAILED(direct3D_->CreateDevice((UINT)adapter, deviceType_, window, behaviour,
                                       &presentParameters_, &device)) ||
        !device) {
        device_messages::Error(engine, "Kox_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode: Failed to create new device");
        // The second attempt changes only the size and keeps format, depth buffer and multisample
        // type. If it fails as well, d3dDevice_ becomes null and GetDirect3dDevice can start a
        // restore later.
        presentParameters_.BackBufferWidth = 640;
        presentParameters_.BackBufferHeight = 400;
        backBufferWidth_ = 640;
        backBufferHeight_ = 400;
        device = nullptr;
        if (FAILED(direct3D_->CreateDevice((UINT)adapter, deviceType_, window, behaviour,
                                           &presentParameters_, &device)))
            device = nullptr;
        device_messages::Error(engine, "Kox_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode: Out of video memory");
    }
    d3dDevice_ = device;

    if (windowed_) {
        RECT desk = {};
        GetClientRect(GetDesktopWindow(), &desk);
        // An empty saved rectangle means the window was never measured in windowed mode. It then
        // goes to the desktop's top left corner at half its width and height, for example 960x540
        // on 1920x1080. HWND_NOTOPMOST undoes the topmost order of full screen.
        if (savedWindowRect_.right != 0 && savedWindowRect_.bottom != 0) {
            SetWindowPos(window, HWND_NOTOPMOST, savedWindowRect_.left, savedWindowRect_.top,
                         savedWindowRect_.right - savedWindowRect_.left,
                         savedWindowRect_.bottom - savedWindowRect_.top, SWP_SHOWWINDOW);
        } else {
            SetWindowPos(window, HWND_NOTOPMOST, desk.left, desk.top, (desk.right - desk.left) / 2,
                         (desk.bottom - desk.top) / 2, SWP_SHOWWINDOW);
        }
    }
    // Returns at once without a device, so it may be called even if both creation attempts failed.
    SetDeviceStates();
    switchingMode_ = false;
}

// ---------------------------------------------------------------- default states and caches

bool Kox_DX8_DirectGraphicsChannel::SetDeviceStates() {
    // Must run after every creation and every successful Reset, because Direct3D then starts from
    // its own defaults and the caches would no longer match the device.
    if (!d3dDevice_) return false;
    IDirect3DDevice8* device = d3dDevice_;
    // This replaces any projection set before the reset, so callers with their own values have to
    // set them again afterwards.
    SetProjectionMatrix(0.4f, 4000.0f, 2.0f, 1.0f);

    // These calls go straight to the device and bypass the caches. That is sound only because the
    // loops at the end of this function read the resulting values back.
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    // Once alpha testing is switched on, pixels with alpha 8 or more are kept and those from 0 to
    // 7 are dropped.
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);

    for (DWORD stage = 0; stage < 8; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    }
    for (DWORD stage = 0; stage < 3; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
        // Stage 0 multiplies the diffuse colour by its texture, and later stages multiply the
        // result so far by theirs. All three read texture coordinate set 0.
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    for (DWORD stage = 0; stage < 3; ++stage) device->SetTexture(stage, nullptr);
    for (DWORD stage = 0; stage < 3; ++stage) {
        // The four matrix entries form the identity, so bump offsets pass through unrotated and
        // unscaled. Luminance is scaled by 0.5 with no offset.
        device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT00, FloatBits(1.0f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT01, FloatBits(0.0f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT11, FloatBits(1.0f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVLSCALE, FloatBits(0.5f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVLOFFSET, FloatBits(0.0f));
    }

    if (windowed_) {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    } else {
        SetCursor(nullptr);
        // The device has a cursor of its own besides the Windows one, and both are hidden in full
        // screen.
        device->ShowCursor(FALSE);
    }

    device->GetDeviceCaps(&caps_);

    // The setters drop a value equal to the cached one, so the cache has to hold what the device
    // really has. A failed read leaves the entry as it was.
    for (DWORD state : kReadBackRenderStates) {
        DWORD value = 0;
        if (SUCCEEDED(device->GetRenderState((D3DRENDERSTATETYPE)state, &value)))
            renderStateCache_[state] = value;
    }
    for (DWORD type = 1; type <= (DWORD)kLastTextureStageType; ++type) {
        // This number is not read back, so its slots change only through SetTextureStageState.
        if (type == 12) continue;
        for (DWORD stage = 0; stage < (DWORD)textureStageCount; ++stage) {
            DWORD value = 0;
            if (SUCCEEDED(device->GetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)type, &value)))
                textureStageCache_[stage][type] = value;
        }
    }
    return true;
}

void Kox_DX8_DirectGraphicsChannel::SetRenderState(DWORD state, DWORD value) {
    if (!d3dDevice_ || state < (DWORD)kFirstRenderState || state > (DWORD)kLastRenderState) return;
    // Skips redundant driver calls. It relies on render states being changed through this method:
    // a change made directly on the device pointer leaves the cache stale, and a later call to set
    // the old value back would be dropped.
    if (renderStateCache_[state] == value) return;
    renderStateCache_[state] = value;
    d3dDevice_->SetRenderState((D3DRENDERSTATETYPE)state, value);
}

void Kox_DX8_DirectGraphicsChannel::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                         DWORD value) {
    const long typeNumber = (long)type;
    // Stages 0 to 7 and types 0 to 28 pass. The check guards the array index below, and the same
    // caching rule applies as in SetRenderState.
    if (!d3dDevice_ || stage > 7 || typeNumber < 0 || typeNumber > kLastTextureStageType) return;
    if (textureStageCache_[stage][typeNumber] == value) return;
    textureStageCache_[stage][typeNumber] = value;
    d3dDevice_->SetTextureStageState(stage, type, value);
}

// Returns 0 for a state outside the cache, which a caller cannot tell from a real 0. It needs no
// device and then answers with the last known value.
DWORD Kox_DX8_DirectGraphicsChannel::GetCachedRenderState(DWORD state) const {
    return state < (DWORD)renderStateCount ? renderStateCache_[state] : 0;
}

DWORD Kox_DX8_DirectGraphicsChannel::GetCachedTextureStageState(DWORD stage, DWORD type) const {
    return stage < (DWORD)textureStageCount && type < (DWORD)textureStateCount
               ? textureStageCache_[stage][type]
               : 0;
}

// ---------------------------------------------------------------- projection and transforms

void Kox_DX8_DirectGraphicsChannel::SetProjectionMatrix(float nearPlane, float farPlane,
                                                        float factor, float zoom) {
    if (!d3dDevice_) return;
    projectionInfo_.zoom = zoom;
    // The reciprocal is what currentZoomFactor_ holds: zoom 2 gives 0.5, which halves the view
    // extents and so doubles the scale in the matrix. The recorded values change even if the early
    // return below keeps the old matrix.
    const float z = zoom != 0.0f ? 1.0f / zoom : 0.0f;
    projectionInfo_.near = nearPlane;
    projectionInfo_.far = farPlane;
    projectionInfo_.factor = factor;
    currentZoomFactor_ = z;
    // Zoom 0 (no extent) or a zero-depth range would put inf or NaN into the matrix and the
    // planes: the previous projection stays.
    if (z == 0.0f || farPlane == nearPlane) return;

    const float right = 0.21543333f * z;
    const float left = -0.21543333f * z;
    const float top = 0.1611f * z;
    const float bottom = -0.1611f * z;
    D3DXMATRIX m;
    static_cast<D3DMATRIX&>(m) = D3DMATRIX{};
    // With the defaults 0.4, 4000, 2 and 1 this is 0.8 / 0.43086666, about 1.857, and _22 is 0.8 /
    // 0.3222, about 2.483. The extents are symmetric, so _31 and _32 come out as zero.
    m._11 = nearPlane * factor / (right - left);
    m._22 = nearPlane * factor / (top - bottom);
    m._31 = -(left + right) / (right - left);
    m._32 = -(top + bottom) / (top - bottom);
    // Together with _43 and _34 this maps depth to 0 at the near plane and 1 at the far plane
    // after the division by w, which is the view-space z.
    m._33 = farPlane / (farPlane - nearPlane);
    m._34 = 1.0f;
    m._43 = -nearPlane * farPlane / (farPlane - nearPlane);
    if (FAILED(d3dDevice_->SetTransform(D3DTS_PROJECTION, &m)))
        device_messages::Error(engine, "Cound't set projection");
    // Has to follow SetTransform, because the planes are computed from the projection read back
    // from the device.
    CalcFrustumPlanes();
}

// Hands the matrix straight to the device. The projection info, zoom factor and frustum planes
// keep the values from the last call of the other overload.
void Kox_DX8_DirectGraphicsChannel::SetProjectionMatrix(D3DXMATRIX& matrix) {
    if (!d3dDevice_) return;
    if (FAILED(d3dDevice_->SetTransform(D3DTS_PROJECTION, &matrix)))
        device_messages::Error(engine, "Cound't set projection2");
}

float Kox_DX8_DirectGraphicsChannel::GetCurrentZoomFactor() { return currentZoomFactor_; }
ProjectionInfo Kox_DX8_DirectGraphicsChannel::GetProjectionInformation() { return projectionInfo_; }

D3DXMATRIX Kox_DX8_DirectGraphicsChannel::GetProjectionMatrix() {
    D3DXMATRIX m = Identity();
    // A failed read may have touched the matrix, so it is set to identity again. Callers get a
    // usable matrix with or without a device.
    if (d3dDevice_ && FAILED(d3dDevice_->GetTransform(D3DTS_PROJECTION, &m))) m = Identity();
    return m;
}

D3DXMATRIX Kox_DX8_DirectGraphicsChannel::GetCameraMatrix() {
    D3DXMATRIX m = Identity();
    if (d3dDevice_ && FAILED(d3dDevice_->GetTransform(D3DTS_VIEW, &m))) m = Identity();
    return m;
}

D3DXMATRIX Kox_DX8_DirectGraphicsChannel::GetWorldMatrix() {
    D3DXMATRIX m = Identity();
    if (d3dDevice_ && FAILED(d3dDevice_->GetTransform(D3DTS_WORLD, &m))) m = Identity();
    return m;
}

// ---------------------------------------------------------------- viewport and screen mapping

D3DVIEWPORT8 Kox_DX8_DirectGraphicsChannel::GetViewPort() {
    D3DVIEWPORT8 viewport = {};
    if (d3dDevice_ && FAILED(d3dDevice_->GetViewport(&viewport))) viewport = D3DVIEWPORT8();
    return viewport;
}

void Kox_DX8_DirectGraphicsChannel::SetViewPort(D3DVIEWPORT8 viewport) {
    if (d3dDevice_) d3dDevice_->SetViewport(&viewport);
}

RECT Kox_DX8_DirectGraphicsChannel::GetViewPortRect() {
    RECT rect = {};
    if (!d3dDevice_) return rect;
    D3DVIEWPORT8 viewport = GetViewPort();
    rect.left = (LONG)viewport.X;
    rect.top = (LONG)viewport.Y;
    // Right and bottom are exclusive, as usual for a RECT: X 10 and Width 640 give 650.
    rect.right = (LONG)(viewport.X + viewport.Width);
    rect.bottom = (LONG)(viewport.Y + viewport.Height);
    return rect;
}

// Leaves the output untouched without a device, so callers initialise it to identity first.
void Kox_DX8_DirectGraphicsChannel::GetViewPortScalingMatrix(D3DXMATRIX& out) {
    if (!d3dDevice_) return;
    D3DVIEWPORT8 viewport = GetViewPort();
    const float width = (float)viewport.Width;
    const float height = (float)viewport.Height;
    static_cast<D3DMATRIX&>(out) = D3DMATRIX{};
    // Maps the -1 to 1 range after projection to pixels. For a 640x480 viewport at the origin, x
    // -1 becomes 0 and x 1 becomes 640. The minus in _22 turns y over, so y 1 lands on row 0.
    out._11 = width / 2.0f;
    out._22 = -(height / 2.0f);
    out._33 = viewport.MaxZ - viewport.MinZ;
    out._41 = (float)viewport.X + width / 2.0f;
    out._42 = (float)viewport.Y + height / 2.0f;
    out._43 = viewport.MinZ;
    out._44 = 1.0f;
}

D3DXVECTOR3 Kox_DX8_DirectGraphicsChannel::GetScreenCoordsFromVector(D3DXVECTOR3 v) {
    if (!d3dDevice_) return v;
    D3DXMATRIX world = GetWorldMatrix();
    D3DXMATRIX view = GetCameraMatrix();
    D3DXMATRIX projection = GetProjectionMatrix();
    D3DXMATRIX scaling = Identity();
    GetViewPortScalingMatrix(scaling);
    D3DXVECTOR3 r = v;
    // Each TransformCoord call divides by w, so after the projection step the point is already in
    // the -1 to 1 range that the scaling matrix expects. A point behind the camera has a negative
    // w and comes out mirrored, so callers must rule that out themselves.
    D3DXVec3TransformCoord(&r, &r, &world);
    D3DXVec3TransformCoord(&r, &r, &view);
    D3DXVec3TransformCoord(&r, &r, &projection);
    D3DXVec3TransformCoord(&r, &r, &scaling);
    return r;
}

D3DXVECTOR3 Kox_DX8_DirectGraphicsChannel::GetScreenPresentCoordsFromVector(D3DXVECTOR3 v) {
    D3DXVECTOR3 r = GetScreenCoordsFromVector(v);
    return D3DXVECTOR3(r.x + (float)destinationX_, r.y + (float)destinationY_, r.z);
}

D3DXVECTOR3 Kox_DX8_DirectGraphicsChannel::TransformPositionTo3DSpace(D3DXVECTOR3 v) {
    if (!d3dDevice_) return v;
    // The destination offset is the last thing added on the way to the screen, so it comes off
    // first. With offset 100, 50 and a 640x480 viewport at the origin, 420, 290 becomes 320, 240,
    // the centre of the view. The incoming z is taken as viewport depth.
    v.x -= (float)destinationX_;
    v.y -= (float)destinationY_;
    D3DXMATRIX world = GetWorldMatrix();
    D3DXMATRIX view = GetCameraMatrix();
    D3DXMATRIX projection = GetProjectionMatrix();
    D3DXMATRIX scaling = Identity();
    GetViewPortScalingMatrix(scaling);
    // A singular step (an empty viewport) is passed through rather than left undefined.
    D3DXMATRIX inverse[4];
    // The order is the reverse of GetScreenCoordsFromVector, since each inverse undoes the step
    // that was applied last.
    const D3DXMATRIX* steps[4] = {&scaling, &projection, &view, &world};
    for (int i = 0; i < 4; ++i) {
        if (!D3DXMatrixInverse(&inverse[i], nullptr, steps[i])) inverse[i] = Identity();
        D3DXVec3TransformCoord(&v, &v, &inverse[i]);
    }
    return v;
}

// ---------------------------------------------------------------- frustum

void Kox_DX8_DirectGraphicsChannel::CalcFrustumPlanes() {
    D3DXMATRIX view = GetCameraMatrix();
    D3DXMATRIX projection = GetProjectionMatrix();
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &view, &projection);
    // Vectors are rows here, so a point's clip x, y, z and w are its dot products with the four
    // columns.
    const D3DXPLANE c1(m._11, m._21, m._31, m._41);
    const D3DXPLANE c2(m._12, m._22, m._32, m._42);
    const D3DXPLANE c3(m._13, m._23, m._33, m._43);
    const D3DXPLANE c4(m._14, m._24, m._34, m._44);
    auto sub = [](const D3DXPLANE& a, const D3DXPLANE& b) {
        return D3DXPLANE(a.a - b.a, a.b - b.b, a.c - b.c, a.d - b.d);
    };
    auto negSum = [](const D3DXPLANE& a, const D3DXPLANE& b) {
        return D3DXPLANE(-(a.a + b.a), -(a.b + b.b), -(a.c + b.c), -(a.d + b.d));
    };
    // The planes point outwards: this one is positive where x > w, the next where x < -w, and the
    // other pairs do the same for y and z. They are not normalised, so only the sign of a result
    // is meaningful, not its size as a distance.
    frustumPlanes_[0] = sub(c1, c4);
    frustumPlanes_[1] = negSum(c4, c1);
    frustumPlanes_[2] = sub(c2, c4);
    frustumPlanes_[3] = negSum(c4, c2);
    frustumPlanes_[4] = sub(c3, c4);
    frustumPlanes_[5] = negSum(c4, c3);
}

bool Kox_DX8_DirectGraphicsChannel::CheckAABBVisible(D3DXVECTOR3& min, D3DXVECTOR3& max) {
    for (const D3DXPLANE& p : frustumPlanes_) {
        // Picks the box corner lying furthest inwards for this plane. If even that one is outside,
        // the whole box is. For a plane with a = 1 and d = -10, a box from x 12 to 15 gives 2 and
        // is rejected, while one from 8 to 15 gives -2 and passes. A box near a frustum edge may
        // pass without being in view.
        const float x = p.a >= 0.0f ? min.x : max.x;
        const float y = p.b >= 0.0f ? min.y : max.y;
        const float z = p.c >= 0.0f ? min.z : max.z;
        if (p.a * x + p.b * y + p.c * z + p.d > 0.0f) return false;
    }
    return true;
}

D3DXPLANE Kox_DX8_DirectGraphicsChannel::GetViewFrustumPlane(int index) {
    // An index outside 0 to 5 yields plane 0 instead of reading past the array.
    return frustumPlanes_[index >= 0 && index < 6 ? index : 0];
}

// ---------------------------------------------------------------- lines

void Kox_DX8_DirectGraphicsChannel::DrawLine(D3DXVECTOR3 from, D3DXVECTOR3 to) {
    IDirect3DDevice8* device = GetDirect3dDevice();
    if (!device) return;
    struct LineVertex {
        float x, y, z, u, v;
    };
    // Five floats must lie without padding, position first and then one texture coordinate pair,
    // because that is the layout the vertex format flags below promise to Direct3D.
    static_assert(sizeof(LineVertex) == 20);
    const LineVertex vertices[2] = {{from.x, from.y, from.z, 0.0f, 0.0f},
                                    {to.x, to.y, to.z, 1.0f, 0.0f}};
    const WORD indices[2] = {0, 1};
    D3DXMATRIX identity = Identity();
    // The end points are world coordinates. The world transform is left at identity afterwards, so
    // code that draws next has to set its own. Colour comes from the texture and stage states
    // currently active.
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    // Direct3D clears stream 0 and the index buffer binding after a draw from user memory, so
    // later draws from buffers must bind them again.
    device->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 2, 1, indices, D3DFMT_INDEX16, vertices,
                                   sizeof(LineVertex));
}

// ---------------------------------------------------------------- version probe

DWORD Kox_DX8_DirectGraphicsChannel::GetDirectXVersion() {
    return versionProbe ? versionProbe() : device_messages::ProbeDirectXVersion();
}

// Must be called before a channel is constructed to affect its first attempt, because the
// constructor already runs CreateD3D. Passing null brings the real probe back.
void Kox_DX8_DirectGraphicsChannel::SetDirectXVersionProbe(VersionProbe probe) { versionProbe = probe; }

KOX_PLUGIN(Kox_DX8_DirectGraphicsChannel, "DX8 DirectGraphicsChannel", KOX_DX8_DIRECTGRAPHICS_GUID,
           KOX_DX8_DIRECTGRAPHICS_GUID, 1, 1);
