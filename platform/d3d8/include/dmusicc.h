// DirectMusic as far as a DirectX version probe uses it: the class and interface ids.
#pragma once

#include <windows.h>

inline constexpr GUID CLSID_DirectMusic = {0x636B9F10, 0x0C7D, 0x11D1,
                                           {0x95, 0xB2, 0x00, 0x20, 0xAF, 0xDC, 0x74, 0x21}};
inline constexpr GUID IID_IDirectMusic = {0x6536115A, 0x7B2D, 0x11D2,
                                          {0xBA, 0x18, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};
