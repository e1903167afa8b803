// In-process stand-ins for the system libraries a DirectX version probe loads: "DDRAW.DLL" with
// DirectDraw objects that answer the interface queries of DirectX 7, "DINPUT.DLL", "D3D8.DLL",
// "dpnhpast.dll" and the DirectMusic COM class, so that the probe finds version 8.1. They draw
// nothing.
#include <ddraw.h>
#include <dinput.h>
#include <dmusicc.h>

#include <atomic>

#include <platform_hooks.h>

#include "src/internal.h"

namespace tessark::d3d8 {

namespace {

// Returned by CreateSurface and both DirectDraw creation functions when the caller passes an outer
// object.
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)

// The count starts at 1, and that reference belongs to whoever receives the surface from
// CreateSurface. The surface keeps no reference on its DirectDraw object, so the two can be
// released in either order.
class ProbeSurface final : public IDirectDrawSurface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // A successful query adds a reference the caller must release; an unknown id nulls the
        // output and leaves the count alone.
        if (riid == IID_IUnknown || riid == IID_IDirectDrawSurface ||
            riid == IID_IDirectDrawSurface3 || riid == IID_IDirectDrawSurface4) {
            AddRef();
            *object = static_cast<IDirectDrawSurface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local because refs_ no longer exists after the delete. The
        // atomic decrement lets exactly one of several concurrent callers see 0.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    // Private, so the object can't live on the stack or be deleted from outside; Release is the
    // way it ends.
    ~ProbeSurface() = default;
    std::atomic<ULONG> refs_{1};
};

// Its one piece of state besides the count is level_: SetCooperativeLevel must have succeeded
// before CreateSurface will make anything.
class ProbeDirectDraw final : public IDirectDraw {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectDraw || riid == IID_IDirectDraw2 ||
            riid == IID_IDirectDraw7) {
            AddRef();
            *object = static_cast<IDirectDraw*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        if (!(flags & (DDSCL_NORMAL | DDSCL_EXCLUSIVE))) return DDERR_INVALIDPARAMS;
        // Exclusive mode needs both a window and DDSCL_FULLSCREEN, while DDSCL_NORMAL passes with
        // a null window. DDSCL_FULLSCREEN alone already failed the check above.
        if ((flags & DDSCL_EXCLUSIVE) && (!window || !(flags & DDSCL_FULLSCREEN)))
            return DDERR_INVALIDPARAMS;
        // Accepted flags contain at least one of the two mode bits, so a stored level is nonzero
        // and 0 can mean "not set yet". A refused call keeps the earlier level.
        level_ = flags;
        return DD_OK;
    }
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface,
                          IUnknown* outer) override {
        if (!surface) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The size must match this structure exactly, so a descriptor of another version is
        // refused. DDSD_CAPS is required because ddsCaps is read below.
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC) || !(desc->dwFlags & DDSD_CAPS))
            return DDERR_INVALIDPARAMS;
        // Tested after the parameters, so a bad descriptor reports DDERR_INVALIDPARAMS even when
        // no level is set.
        if (!level_) return DDERR_NOCOOPERATIVELEVELSET;
        // Other caps bits may accompany the primary one; the descriptor's dimensions and pixel
        // format are not read.
        if (!(desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) return DDERR_UNSUPPORTED;
        *surface = new ProbeSurface();
        return DD_OK;
    }

private:
    ~ProbeDirectDraw() = default;
    std::atomic<ULONG> refs_{1};
    DWORD level_ = 0;
};

class ProbeDirectMusic final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectMusic) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    ~ProbeDirectMusic() = default;
    std::atomic<ULONG> refs_{1};
};

// The device GUID is ignored. The output is nulled before the aggregation check, so a refused call
// leaves no stale pointer, and on success the caller owns the object's initial reference.
HRESULT DirectDrawCreate(GUID*, LPDIRECTDRAW* directDraw, IUnknown* outer) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    *directDraw = new ProbeDirectDraw();
    return DD_OK;
}

HRESULT DirectDrawCreateEx(GUID*, LPVOID* directDraw, REFIID iid, IUnknown* outer) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Stricter than the object's own QueryInterface: even IID_IUnknown is refused here.
    if (iid != IID_IDirectDraw7) return DDERR_INVALIDPARAMS;
    *directDraw = static_cast<IDirectDraw*>(new ProbeDirectDraw());
    return DD_OK;
}

// The export can be looked up, but calling it always fails. A null output pointer is tolerated.
HRESULT DirectInputCreateA(HINSTANCE, DWORD, LPVOID* directInput, IUnknown*) {
    if (directInput) *directInput = nullptr;
    return E_NOTIMPL;
}

HRESULT DirectPlayNATHelpCreate(const GUID*, void** helper) {
    if (helper) *helper = nullptr;
    return E_NOTIMPL;
}

// The object starts at 1. An accepted id raises it to 2 and the Release below brings it back to 1,
// the caller's reference. A refused id leaves it at 1, so that same Release deletes the object and
// the query's error is returned.
HRESULT CreateDirectMusic(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    ProbeDirectMusic* music = new ProbeDirectMusic();
    HRESULT hr = music->QueryInterface(iid, object);
    music->Release();
    return hr;
}

// Erases the signature so that differently typed functions fit one table; a caller must cast back
// to the exact type before calling.
template <typename F>
FARPROC Proc(F* f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

}  // namespace

void RegisterProbeModules() {
    // Static storage keeps the table entries alive after this function returns.
    static const platform::BuiltinSymbol ddraw[] = {
        {"DirectDrawCreate", Proc(&DirectDrawCreate)},
        {"DirectDrawCreateEx", Proc(&DirectDrawCreateEx)},
    };
    static const platform::BuiltinSymbol dinput[] = {
        {"DirectInputCreateA", Proc(&DirectInputCreateA)},
    };
    // This entry exports the platform's real Direct3DCreate8, not a function made for the probe.
    static const platform::BuiltinSymbol d3d8[] = {
        {"Direct3DCreate8", Proc(&Direct3DCreate8)},
    };
    static const platform::BuiltinSymbol dpnhpast[] = {
        {"DirectPlayNATHelpCreate", Proc(&DirectPlayNATHelpCreate)},
    };
    // The last argument is the table's entry count and must change along with the table: 2 here, 1
    // for each of the others.
    platform::RegisterBuiltinModule("DDRAW.DLL", ddraw, 2);
    platform::RegisterBuiltinModule("DINPUT.DLL", dinput, 1);
    platform::RegisterBuiltinModule("D3D8.DLL", d3d8, 1);
    platform::RegisterBuiltinModule("dpnhpast.dll", dpnhpast, 1);
    // DirectMusic is reached by class id instead of a module export, so its creation function is
    // registered directly.
    platform::RegisterComClass(CLSID_DirectMusic, &CreateDirectMusic);
}

namespace {
// Registered when the platform library loads, after the window layer's tables (linked first).
struct ProbeRegistration {
    // The object carries no data; defining it at namespace scope makes the registration run during
    // static initialization, with no explicit call.
    ProbeRegistration() { RegisterProbeModules(); }
} g_probeRegistration;
}  // namespace

}  // namespace tessark::d3d8
