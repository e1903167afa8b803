// The stand-ins a DirectX version probe finds: every step of the probe succeeds, so it reaches 8.1.
#include <d3d8.h>
#include <ddraw.h>
#include <dinput.h>
#include <dmusicc.h>
#include <gtest/gtest.h>
#include <windows.h>

// Makes the calls of a version probe in sequence, from DirectDraw through DirectInput, DirectMusic
// and Direct3D 8 to the load of dpnhpast.dll. A step whose result is used later is asserted, so
// the test stops before it can follow a null pointer. Interfaces are released before their library
// is freed.
TEST(VersionProbe, EveryStepOfTheProbeSucceeds) {
    HMODULE ddraw = LoadLibraryA("DDRAW.DLL");
    ASSERT_NE(ddraw, nullptr);
    auto create = reinterpret_cast<LPDIRECTDRAWCREATE>(GetProcAddress(ddraw, "DirectDrawCreate"));
    ASSERT_NE(create, nullptr);
    IDirectDraw* dd = nullptr;
    ASSERT_EQ(create(nullptr, &dd, nullptr), DD_OK);
    IUnknown* dd2 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd2)), S_OK);
    // The query added a reference. It is dropped at once so that the last release of dd can return
    // zero.
    dd2->Release();

    HMODULE dinput = LoadLibraryA("DINPUT.DLL");
    ASSERT_NE(dinput, nullptr);
    EXPECT_NE(GetProcAddress(dinput, "DirectInputCreateA"), nullptr);
    FreeLibrary(dinput);

    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* surface = nullptr;
    // The description is already valid here, so the missing cooperative level is the reason for
    // the refusal.
    EXPECT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    // Any size other than sizeof(desc) has to be refused. The right size is put back before the
    // call that must succeed.
    desc.dwSize = 100;
    EXPECT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPARAMS);
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DD_OK);
    for (const GUID* iid : {&IID_IDirectDrawSurface3, &IID_IDirectDrawSurface4}) {
        IUnknown* s = nullptr;
        ASSERT_EQ(surface->QueryInterface(*iid, reinterpret_cast<void**>(&s)), S_OK);
        s->Release();
    }
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(dd->Release(), 0u);

    // COM has to be running before the object is created, and the object is released before COM is
    // shut down.
    CoInitialize(nullptr);
    IUnknown* music = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusic, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusic,
                               reinterpret_cast<void**>(&music)),
              S_OK);
    EXPECT_EQ(music->Release(), 0u);
    CoUninitialize();

    // This relies on the ddraw module still being loaded from the first step.
    auto createEx =
        reinterpret_cast<LPDIRECTDRAWCREATEEX>(GetProcAddress(ddraw, "DirectDrawCreateEx"));
    ASSERT_NE(createEx, nullptr);
    void* dd7 = nullptr;
    ASSERT_EQ(createEx(nullptr, &dd7, IID_IDirectDraw7, nullptr), DD_OK);
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IDirectDraw*>(dd7))->Release(), 0u);
    FreeLibrary(ddraw);

    HMODULE d3d8 = LoadLibraryA("D3D8.DLL");
    ASSERT_NE(d3d8, nullptr);
    typedef IDirect3D8* (*Create8)(UINT);
    auto create8 = reinterpret_cast<Create8>(GetProcAddress(d3d8, "Direct3DCreate8"));
    ASSERT_NE(create8, nullptr);
    IDirect3D8* d3d = create8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
    FreeLibrary(d3d8);
    HMODULE nat = LoadLibraryA("dpnhpast.dll");
    EXPECT_NE(nat, nullptr);
    FreeLibrary(nat);
}
