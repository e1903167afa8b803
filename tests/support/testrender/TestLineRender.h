// What the test line render channel draws, shared with the tests that check its frames.
#pragma once

#include <windows.h>

namespace testline {

// 7C0A1E01-5A00-4C00-8000-0000000009D1
inline constexpr GUID kTypeGuid = {0x7C0A1E01, 0x5A00, 0x4C00,
                                   {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xD1}};
inline constexpr DWORD kBackground = 0xFF204060;
inline constexpr DWORD kLine = 0xFFFFFFFF;
// World positions of the line's ends, in front of the default camera.
inline constexpr float kFrom[3] = {-0.5f, -0.3f, 2.0f};
inline constexpr float kTo[3] = {0.5f, 0.3f, 2.0f};

}  // namespace testline
