/*
 * Climbs a ladder of DirectX features and returns a code for the highest rung reached, from 0x100
 * up to 0x801, or 0 when a basic DirectDraw step fails. The order of the tests matters, since
 * later ones use the library and objects that earlier ones obtained. ProbeState holds what must
 * outlive a single test, and its destructor gives back whatever is left when a test returns early.
 */
#include "DeviceMessages.h"

#include <ddraw.h>
#include <dinput.h>
#include <dmusicc.h>

namespace device_messages {

namespace {

// The detour through a plain void function pointer leaves the address unchanged and avoids
// compiler warnings about casts between unlike function types.
template <class Function>
Function ProcAs(FARPROC proc) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

// Everything the probe obtains is given back on every path.
struct ProbeState {
    HMODULE ddraw = nullptr;
    IDirectDraw* directDraw = nullptr;
    IDirectDrawSurface* surface = nullptr;
    bool comInitialized = false;

    // The library goes last because the Release code of the surface and the DirectDraw object must
    // still be loaded when it runs.
    ~ProbeState() {
        if (surface) surface->Release();
        if (directDraw) directDraw->Release();
        if (comInitialized) CoUninitialize();
        if (ddraw) FreeLibrary(ddraw);
    }
};

}  // namespace

DWORD ProbeDirectXVersion() {
    ProbeState state;
    state.ddraw = LoadLibraryA("DDRAW.DLL");
    if (!state.ddraw) return 0;

    auto directDrawCreate =
        ProcAs<LPDIRECTDRAWCREATE>(GetProcAddress(state.ddraw, "DirectDrawCreate"));
    if (!directDrawCreate) {
        OutputDebugStringA("Couldn't LoadLibrary DDraw\r\n");
        return 0;
    }
    if (FAILED(directDrawCreate(nullptr, &state.directDraw, nullptr)) || !state.directDraw) {
        // Cleared so that the destructor does not call Release on whatever a failed call left
        // behind.
        state.directDraw = nullptr;
        OutputDebugStringA("Couldn't create DDraw\r\n");
        return 0;
    }

    IUnknown* queried = nullptr;
    if (FAILED(state.directDraw->QueryInterface(IID_IDirectDraw2, (void**)&queried)) || !queried) {
        OutputDebugStringA("Couldn't QI DDraw2\r\n");
        return 0x100;
    }
    // The interface only had to exist, so the extra reference is dropped at once.
    queried->Release();

    HMODULE dinput = LoadLibraryA("DINPUT.DLL");
    if (!dinput) {
        OutputDebugStringA("Couldn't LoadLibrary DInput\r\n");
        return 0x200;
    }
    FARPROC directInputCreate = GetProcAddress(dinput, "DirectInputCreateA");
    // The address is only compared with null and never called, so the library may go first.
    FreeLibrary(dinput);
    if (!directInputCreate) {
        OutputDebugStringA("Couldn't GetProcAddress DInputCreate\r\n");
        return 0x200;
    }

    // DirectDraw wants a cooperative level before it creates a surface.
    if (FAILED(state.directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) {
        OutputDebugStringA("Couldn't Set coop level\r\n");
        return 0;
    }
    DDSURFACEDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(state.directDraw->CreateSurface(&description, &state.surface, nullptr)) ||
        !state.surface) {
        state.surface = nullptr;
        OutputDebugStringA("Couldn't CreateSurface\r\n");
        return 0;
    }
    queried = nullptr;
    if (FAILED(state.surface->QueryInterface(IID_IDirectDrawSurface3, (void**)&queried)) || !queried)
        return 0x300;
    queried->Release();
    queried = nullptr;
    if (FAILED(state.surface->QueryInterface(IID_IDirectDrawSurface4, (void**)&queried)) || !queried)
        return 0x500;
    queried->Release();
    // Both pointers are cleared after this early release; otherwise the destructor would release
    // them a second time.
    state.surface->Release();
    state.surface = nullptr;
    state.directDraw->Release();
    state.directDraw = nullptr;

    // S_FALSE, for a thread already initialised, counts as success too and needs its own
    // CoUninitialize. A failure must not be balanced, hence the flag.
    state.comInitialized = SUCCEEDED(CoInitialize(nullptr));
    IUnknown* music = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DirectMusic, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusic,
                                (void**)&music)) ||
        !music) {
        OutputDebugStringA("Couldn't create CLSID_DirectMusic\r\n");
        return 0x600;
    }
    music->Release();
    if (state.comInitialized) CoUninitialize();
    state.comInitialized = false;

    auto directDrawCreateEx =
        ProcAs<LPDIRECTDRAWCREATEEX>(GetProcAddress(state.ddraw, "DirectDrawCreateEx"));
    if (!directDrawCreateEx) return 0x601;
    void* directDraw7 = nullptr;
    if (FAILED(directDrawCreateEx(nullptr, &directDraw7, IID_IDirectDraw7, nullptr)) || !directDraw7)
        return 0x601;
    static_cast<IUnknown*>(directDraw7)->Release();

    // From here on the presence of a library is the whole test: no D3D8.DLL gives 0x700, D3D8.DLL
    // without dpnhpast.dll gives 0x800, both give 0x801.
    HMODULE d3d8 = LoadLibraryA("D3D8.DLL");
    if (!d3d8) return 0x700;
    FreeLibrary(d3d8);
    HMODULE dpnhpast = LoadLibraryA("dpnhpast.dll");
    if (!dpnhpast) {
        OutputDebugStringA("Couldn't LoadLibrary dpnhpast.dll\r\n");
        return 0x800;
    }
    FreeLibrary(dpnhpast);
    return 0x801;
}

}  // namespace device_messages
