// The COM base interface: reference counts where Release returns the count left.
#pragma once

#include <windows.h>

#ifndef TESSARK_HAS_IUNKNOWN
#define TESSARK_HAS_IUNKNOWN
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                      {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects are destroyed by Release, never by delete through here
};
typedef IUnknown* LPUNKNOWN;
#endif
