// The window services the device uses, from the platform's window layer.
#include "src/window_glue.h"

namespace tessark::d3d8 {

HWND DesktopWindow() { return ::GetDesktopWindow(); }

bool WindowExists(HWND window) { return ::IsWindow(window) != FALSE; }

bool ClientRect(HWND window, RECT* rect) { return window && ::GetClientRect(window, rect); }

void PresentFrame(HWND window, std::vector<uint32_t>* frame, int width, int height) {
    platform::PresentFrameToWindow(window, frame, width, height);
}

bool WriteFramePng(const std::string& path, const platform::Frame& frame) {
    return platform::WritePng(path, frame);
}

}  // namespace tessark::d3d8
