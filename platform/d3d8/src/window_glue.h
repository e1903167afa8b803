#pragma once

#include <platform_hooks.h>
#include <windows.h>

#include <string>
#include <vector>

namespace tessark::d3d8 {
HWND DesktopWindow();
bool WindowExists(HWND window);
bool ClientRect(HWND window, RECT* rect);
// Hands *frame (width * height pixels) to the window; *frame may come back with other storage.
void PresentFrame(HWND window, std::vector<uint32_t>* frame, int width, int height);
bool WriteFramePng(const std::string& path, const platform::Frame& frame);
}  // namespace tessark::d3d8
