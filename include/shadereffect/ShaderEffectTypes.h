// Type GUID of the shader-effect plug-in.
#pragma once

#include <PluginKit.h>

#include <windows.h>

// 7C0A1E01-5A00-4C00-8000-000000000102
inline constexpr GUID KOX_DX8_PIXELSHADERSURFACE_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02}};
