// DirectDraw as far as a DirectX version probe uses it: the entry points, the object's cooperative
// level and primary surface, and the interface ids it queries. Values are the documented ones.
#pragma once

#include <windows.h>

#include "unknwn.h"

#define _FACDD 0x876
// Sets the failure bit, facility 0x876 and the code, so DDERR_INVALIDOBJECT (130, 0x82) comes out
// as 0x88760082 and FAILED holds for it.
#define MAKE_DDHRESULT(code) MAKE_HRESULT(1, _FACDD, code)
#define DD_OK S_OK
// The general errors are aliases of the standard COM codes, so a switch can't list both
// DDERR_GENERIC and E_FAIL: the case labels would be duplicates.
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_NOCOOPERATIVELEVELSET MAKE_DDHRESULT(212)

// SetCooperativeLevel flags
#define DDSCL_FULLSCREEN 0x00000001L
#define DDSCL_ALLOWREBOOT 0x00000002L
#define DDSCL_NOWINDOWCHANGES 0x00000004L
#define DDSCL_NORMAL 0x00000008L
#define DDSCL_EXCLUSIVE 0x00000010L

// DDSURFACEDESC flags and surface caps
#define DDSD_CAPS 0x00000001L
#define DDSD_HEIGHT 0x00000002L
#define DDSD_WIDTH 0x00000004L
#define DDSD_PITCH 0x00000008L
#define DDSD_BACKBUFFERCOUNT 0x00000020L
#define DDSD_PIXELFORMAT 0x00001000L
#define DDSCAPS_BACKBUFFER 0x00000004L
#define DDSCAPS_COMPLEX 0x00000008L
#define DDSCAPS_FLIP 0x00000010L
#define DDSCAPS_OFFSCREENPLAIN 0x00000040L
#define DDSCAPS_PRIMARYSURFACE 0x00000200L
#define DDSCAPS_SYSTEMMEMORY 0x00000800L
#define DDSCAPS_TEXTURE 0x00001000L
#define DDSCAPS_VIDEOMEMORY 0x00004000L

// Inline constexpr gives one shared definition to each source that includes the header, so no GUID
// library has to be linked.
inline constexpr GUID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE,
                                         {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF,
                                          {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2,
                                          {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
inline constexpr GUID IID_IDirectDrawSurface = {0x6C14DB81, 0xA733, 0x11CE,
                                                {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectDrawSurface3 = {0xDA044E00, 0x69B2, 0x11D0,
                                                 {0xA1, 0xD5, 0x00, 0xAA, 0x00, 0xB8, 0xDF, 0xBB}};
inline constexpr GUID IID_IDirectDrawSurface4 = {0x0B2B8630, 0xAD35, 0x11D0,
                                                 {0x8E, 0xA6, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
// Eight DWORDs of four bytes each; an added or widened field would also shift ddsCaps in
// DDSURFACEDESC.
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");

struct DDSCAPS {
    DWORD dwCaps;
};

// The surface pointer is kept as a 32-bit field so the record has its documented 108 bytes.
struct DDSURFACEDESC {
    // By DirectDraw convention the caller stores sizeof the record here before a call, and the
    // DDSD_ bits in dwFlags say which fields hold values.
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    DWORD lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
// Ten 4-byte fields make 40, four colour keys 32, the pixel format 32 and the caps 4, together
// 108.
static_assert(sizeof(DDSURFACEDESC) == 108, "DDSURFACEDESC is 108 bytes");

struct IDirectDrawSurface;

// The vtable is IUnknown's three slots and then these two. The system interface has further
// methods in between, so an object used through this type must be built against this declaration.
struct IDirectDraw : IUnknown {
    virtual HRESULT CreateSurface(DDSURFACEDESC* surfaceDesc, IDirectDrawSurface** surface,
                                  IUnknown* outer) = 0;
    // Under the DirectDraw contract this comes before CreateSurface, which otherwise reports
    // DDERR_NOCOOPERATIVELEVELSET.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;

protected:
    ~IDirectDraw() = default;
};

// Adds no methods to IUnknown, so a holder can query the surface for another interface or release
// it, but not lock or draw to it.
struct IDirectDrawSurface : IUnknown {
protected:
    ~IDirectDrawSurface() = default;
};

typedef IDirectDraw* LPDIRECTDRAW;
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;

// Entry points of "DDRAW.DLL", found with GetProcAddress.
typedef HRESULT (*LPDIRECTDRAWCREATE)(GUID* driverGuid, LPDIRECTDRAW* directDraw, IUnknown* outer);
// The result's type depends on iid, hence the untyped pointer, where LPDIRECTDRAWCREATE yields an
// IDirectDraw.
typedef HRESULT (*LPDIRECTDRAWCREATEEX)(GUID* driverGuid, LPVOID* directDraw, REFIID iid,
                                        IUnknown* outer);
