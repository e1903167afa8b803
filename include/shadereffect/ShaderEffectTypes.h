// Type GUID and export macro of the shader-effect plug-in.
#pragma once

#include <windows.h>

// Classes other plug-ins call by name or derive from are exported from the plug-in.
#define KOX_SHADEREFFECT_API __attribute__((visibility("default")))

// 7C0A1E01-5A00-4C00-8000-000000000102
inline constexpr GUID KOX_DX8_PIXELSHADERSURFACE_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02}};
