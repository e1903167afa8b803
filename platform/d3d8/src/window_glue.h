#pragma once

#include <platform_hooks.h>
#include <windows.h>

#include <string>

namespace tessark::d3d8 {
HWND DesktopWindow();
bool WindowExists(HWND window);
bool ClientRect(HWND window, RECT* rect);
void PresentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes);
bool WriteFramePng(const std::string& path, const platform::Frame& frame);
}  // namespace tessark::d3d8
