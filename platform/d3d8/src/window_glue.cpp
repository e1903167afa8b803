// The window services the device uses. They are referenced weakly so the device also links into
// a platform library built without its window layer (then there is no desktop and no window to
// present into).
#include "window_glue.h"

__attribute__((weak)) HWND GetDesktopWindow();
__attribute__((weak)) BOOL GetClientRect(HWND window, LPRECT rect);
namespace tessark::platform {
__attribute__((weak)) void PresentToWindow(HWND window, const uint32_t* pixels, int width,
                                           int height, int pitchBytes);
__attribute__((weak)) bool WritePng(const std::string& path, const Frame& frame);
}  // namespace tessark::platform

namespace tessark::d3d8 {

HWND DesktopWindow() { return &::GetDesktopWindow ? ::GetDesktopWindow() : nullptr; }

bool ClientRect(HWND window, RECT* rect) {
    return &::GetClientRect && window && ::GetClientRect(window, rect);
}

void PresentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes) {
    if (&platform::PresentToWindow) platform::PresentToWindow(window, pixels, width, height, pitchBytes);
}

bool WriteFramePng(const std::string& path, const platform::Frame& frame) {
    return &platform::WritePng && platform::WritePng(path, frame);
}

}  // namespace tessark::d3d8
