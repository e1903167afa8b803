// Windows as platform records, cursor and keyboard state, frames handed over by the device.
#include "internal.h"

#include <platform_hooks.h>

#include <png.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

using namespace tessark::platform::detail;

namespace {

// Bookkeeping for one window handle. Style bits, position and size are plain stored values that
// the query functions below read back; frame is this file's own copy of the last presented pixels
// and means something only once hasFrame is set.
struct Window {
    std::string className;
    int x = 0, y = 0;  // screen position of the client area
    int width = 0, height = 0;
    LONG style = WS_POPUP;
    LONG exStyle = 0;
    std::map<int, LONG> longs;  // other GetWindowLongA slots
    tessark::platform::PresentHandler present = nullptr;
    void* presentUser = nullptr;
    tessark::platform::Frame frame;
    bool hasFrame = false;
};

// Handles are counters, so a destroyed window's handle stays invalid.
constexpr uintptr_t kDesktop = 0x10010;
// Guards the window map, the handle counter, the active window and the cursor and keyboard state
// below. It is not recursive, so a function holding it must call the Locked helpers and
// FindOrFail, not a public function such as GetActiveWindow.
std::mutex g_winMutex;
std::map<uintptr_t, Window> g_windows;
// Starts above kDesktop and grows by 0x10 per window, so handles run 0x10020, 0x10030 and so on
// and never meet the desktop's.
uintptr_t g_nextWindow = 0x10020;
HWND g_active = nullptr;
POINT g_cursorPos{0, 0};
// Balance of ShowCursor calls. Windows shows the cursor while this count is zero or more; here the
// count is kept and handed out.
int g_cursorShow = 0;
HCURSOR g_cursor = nullptr;
std::array<bool, 256> g_keyDown{};
std::array<bool, 256> g_keyPressed{};  // went down since the last GetAsyncKeyState

// Creates the desktop record on first use, so that no start-up call is needed. The caller must
// hold g_winMutex. The record is an ordinary map entry, so a later resize through the desktop
// handle also changes what GetSystemMetrics reports.
Window& DesktopLocked() {
    auto it = g_windows.find(kDesktop);
    if (it == g_windows.end()) {
        Window desktop;
        desktop.className = "#32769";
        desktop.width = 1920;
        desktop.height = 1080;
        desktop.style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        it = g_windows.emplace(kDesktop, std::move(desktop)).first;
    }
    return it->second;
}

// The caller must hold g_winMutex, and the result may be used only while it stays held, because
// DestroyPlatformWindow can erase the entry afterwards. The desktop is tested first so that its
// handle resolves even before its record exists.
Window* FindLocked(HWND window) {
    uintptr_t id = reinterpret_cast<uintptr_t>(window);
    if (id == kDesktop) return &DesktopLocked();
    auto it = g_windows.find(id);
    return it == g_windows.end() ? nullptr : &it->second;
}

// Variant for the Win32-style calls, where a bad handle has to show up in GetLastError. The
// platform functions use FindLocked instead and ignore unknown windows silently.
Window* FindOrFail(HWND window) {
    Window* w = FindLocked(window);
    if (w == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

}  // namespace

namespace tessark::platform {

// The new window is visible at once and takes over as the active one, whatever was active before.
// A null class name is stored as empty and negative sizes as 0, so later code can rely on sizes
// not being negative.
HWND CreatePlatformWindow(const char* className, int width, int height) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window w;
    w.className = className != nullptr ? className : "";
    w.width = width > 0 ? width : 0;
    w.height = height > 0 ? height : 0;
    w.style = WS_POPUP | WS_VISIBLE;
    uintptr_t id = g_nextWindow;
    g_nextWindow += 0x10;
    g_windows.emplace(id, std::move(w));
    HWND hwnd = reinterpret_cast<HWND>(id);
    g_active = hwnd;
    return hwnd;
}

void DestroyPlatformWindow(HWND window) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    uintptr_t id = reinterpret_cast<uintptr_t>(window);
    // The desktop can't be destroyed; its handle is a constant that has to stay usable.
    if (id == kDesktop) return;
    g_windows.erase(id);
    // No other window is activated in its place, so GetActiveWindow returns null until one is
    // created or set active.
    if (g_active == window) g_active = nullptr;
}

void SetPlatformWindowSize(HWND window, int width, int height) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    if (Window* w = FindLocked(window)) {
        w->width = width > 0 ? width : 0;
        w->height = height > 0 ? height : 0;
    }
}

void SetPlatformActiveWindow(HWND window) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    // An unknown or already destroyed handle clears the active window rather than leaving the old
    // one, which keeps g_active either null or a handle in the map.
    g_active = window != nullptr && FindLocked(window) != nullptr ? window : nullptr;
}

void SetPlatformCursorPos(int x, int y) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    g_cursorPos = POINT{x, y};
}

// A null handler switches back to storing frames alone. The user pointer is handed back unchanged
// and stays the caller's; it must remain valid for a present already under way, which works from
// its own copy of both values.
void SetPresentHandler(HWND window, PresentHandler handler, void* user) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    if (Window* w = FindLocked(window)) {
        w->present = handler;
        w->presentUser = user;
    }
}

// Stores a tightly packed copy of the frame, then passes the caller's original pixels and pitch to
// the handler. With width 100 and a pitch of 512 bytes, 400 bytes of each row are copied and the
// 112 bytes of padding are skipped.
void PresentToWindow(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes) {
    if (pixels == nullptr || width <= 0 || height <= 0 || pitchBytes < width * 4) return;
    PresentHandler handler = nullptr;
    void* user = nullptr;
    {
        // This inner scope ends before the handler is called. Holding the mutex any longer would
        // deadlock a handler that calls, say, GetClientRect.
        std::lock_guard<std::mutex> lock(g_winMutex);
        Window* w = FindLocked(window);
        if (w == nullptr) return;
        w->frame.width = width;
        w->frame.height = height;
        // Resizing a vector to the same size keeps its memory, so frames of constant size are
        // stored without a new allocation.
        w->frame.pixels.resize((size_t)width * (size_t)height);
        const auto* row = reinterpret_cast<const uint8_t*>(pixels);
        // The source advances by the pitch in bytes, the target by the width in pixels; that is
        // why row is a byte pointer.
        for (int y = 0; y < height; ++y, row += pitchBytes)
            std::memcpy(&w->frame.pixels[(size_t)y * (size_t)width], row, (size_t)width * 4);
        w->hasFrame = true;
        handler = w->present;
        user = w->presentUser;
    }
    // Outside the lock: the handler may query the window.
    if (handler != nullptr) handler(user, window, pixels, width, height, pitchBytes);
}

// Cheaper path for a caller that owns its pixels in a tightly packed vector. Without a handler the
// buffers trade places and nothing is copied; with one, it falls back to PresentToWindow and
// leaves the vector as it was.
void PresentFrameToWindow(HWND window, std::vector<uint32_t>* pixels, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0 || pixels->size() < (size_t)width * (size_t)height) return;
    {
        std::lock_guard<std::mutex> lock(g_winMutex);
        Window* w = FindLocked(window);
        if (w == nullptr) return;
        // A handler reads the pixels outside the lock: it gets the caller's own copy below.
        if (w->present == nullptr) {
            w->frame.width = width;
            w->frame.height = height;
            // The caller gets the previous frame's buffer back: empty after the first call,
            // possibly of another size later. It must size and refill the vector before using it
            // again.
            w->frame.pixels.swap(*pixels);
            // The vector may hold more pixels than the image needs; the surplus is cut so that a
            // stored frame has exactly width times height pixels.
            w->frame.pixels.resize((size_t)width * (size_t)height);
            w->hasFrame = true;
            return;
        }
    }
    // Reached with the mutex released, as PresentToWindow locks it again. The rows have no
    // padding, so the pitch is simply the width in bytes.
    PresentToWindow(window, pixels->data(), width, height, width * 4);
}

// Copies the pixels under the lock, so the result stays unchanged while later frames arrive. It
// returns false and leaves the output alone when nothing has been presented to the window yet.
bool GetLastPresentedFrame(HWND window, Frame* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window* w = FindLocked(window);
    if (w == nullptr || !w->hasFrame) return false;
    *out = w->frame;
    return true;
}

// Writes an 8-bit RGB image (a presented frame has no meaningful alpha) through a temporary
// file, so a failed write never leaves a half-written image under `path`.
bool WritePng(const std::string& path, const Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < (size_t)frame.width * (size_t)frame.height)
        return false;
    // The process id keeps two processes that write the same path from sharing one temporary file.
    // Being in the same directory as the target, it can be moved into place by a plain rename.
    std::string temp = path + ".tmp" + std::to_string(getpid());
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;  // survives libpng's longjmp
    // Allocated before setjmp on purpose: a libpng error jumps back to that call without unwinding
    // C++ objects created after it, so a vector made inside the block would not be released.
    std::vector<png_byte> row((size_t)frame.width * 3);
    // setjmp returns 0 the first time. If a libpng call below fails, control comes back here with
    // a nonzero value, the block is skipped with ok still false, and the clean-up after it runs as
    // usual.
    if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, (png_uint_32)frame.width, (png_uint_32)frame.height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < frame.height; ++y) {
            const uint32_t* src = &frame.pixels[(size_t)y * (size_t)frame.width];
            for (int x = 0; x < frame.width; ++x) {
                // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The casts keep
                // the low byte, so 0x00FF8040 becomes the bytes FF, 80, 40.
                row[(size_t)x * 3 + 0] = (png_byte)(src[x] >> 16);
                row[(size_t)x * 3 + 1] = (png_byte)(src[x] >> 8);
                row[(size_t)x * 3 + 2] = (png_byte)src[x];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    // Buffered data may reach the disk only at this point, so a full disk can first show up here.
    // It therefore has to come before the rename.
    if (std::fclose(file) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    // Also covers a failed rename, after which the finished temporary file would otherwise stay
    // behind.
    if (!ok) std::remove(temp.c_str());
    return ok;
}

void SetKeyState(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    std::lock_guard<std::mutex> lock(g_winMutex);
    // Must run before the state is overwritten, since it looks for the change from up to down.
    // Repeated down calls for a held key don't count as new presses, and a release leaves the mark
    // in place, so a tap between two polls is still seen.
    if (down && !g_keyDown[(size_t)virtualKey]) g_keyPressed[(size_t)virtualKey] = true;
    g_keyDown[(size_t)virtualKey] = down;
}

int GetPlatformCursorShowCount() {
    std::lock_guard<std::mutex> lock(g_winMutex);
    return g_cursorShow;
}

HCURSOR GetPlatformCursor() {
    std::lock_guard<std::mutex> lock(g_winMutex);
    return g_cursor;
}

}  // namespace tessark::platform

// ---------------------------------------------------------------- window queries

HWND GetActiveWindow() {
    std::lock_guard<std::mutex> lock(g_winMutex);
    return g_active;
}
// Focus isn't tracked separately. The call goes without the mutex because GetActiveWindow takes
// it.
HWND GetFocus() { return GetActiveWindow(); }

// With none of the process's windows active, a window of another program is in front: the
// desktop stands for it, so that the focus (NULL) and the foreground differ.
HWND GetForegroundWindow() {
    std::lock_guard<std::mutex> lock(g_winMutex);
    if (g_active != nullptr) return g_active;
    DesktopLocked();
    return reinterpret_cast<HWND>(kDesktop);
}

HWND GetDesktopWindow() {
    std::lock_guard<std::mutex> lock(g_winMutex);
    DesktopLocked();
    return reinterpret_cast<HWND>(kDesktop);
}

// The size includes the terminator: an 11-character class name read into an 8-byte buffer gives 7
// characters, a zero at index 7 and a return value of 7.
int GetClassNameA(HWND window, LPSTR className, int size) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window* w = FindOrFail(window);
    if (w == nullptr) return 0;
    if (className == nullptr || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Cut to fit and always terminated; returns the characters copied.
    size_t n = w->className.size() < (size_t)size - 1 ? w->className.size() : (size_t)size - 1;
    std::memcpy(className, w->className.data(), n);
    className[n] = 0;
    return (int)n;
}

// Client coordinates start at the window's own corner, so left and top are 0 and right and bottom
// equal the size.
BOOL GetClientRect(HWND window, LPRECT rect) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window* w = FindOrFail(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = RECT{0, 0, w->width, w->height};
    return TRUE;
}

// No borders or caption are modelled, so this is the client area in screen coordinates. A window
// of 640 by 480 at (100, 50) gives 100, 50, 740, 530.
BOOL GetWindowRect(HWND window, LPRECT rect) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window* w = FindOrFail(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = RECT{w->x, w->y, w->x + w->width, w->y + w->height};
    return TRUE;
}

LONG GetWindowLongA(HWND window, int index) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window* w = FindOrFail(window);
    if (w == nullptr) return 0;
    if (index == GWL_STYLE) return w->style;
    if (index == GWL_EXSTYLE) return w->exStyle;
    // Looked up with find so that reading a slot never set doesn't create it; it reads as 0.
    auto it = w->longs.find(index);
    return it == w->longs.end() ? 0 : it->second;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window* w = FindOrFail(window);
    if (w == nullptr) return 0;
    SetLastError(ERROR_SUCCESS);  // a previous value of 0 is then told apart from failure
    // Indexing the map creates a missing slot with value 0, which is then returned as the previous
    // value.
    LONG* slot = index == GWL_STYLE ? &w->style : index == GWL_EXSTYLE ? &w->exStyle : &w->longs[index];
    LONG previous = *slot;
    *slot = value;
    return previous;
}

// The flags say mostly what to leave alone, so position and size change unless their NO flag is
// set. When both the show and the hide flag are given, hide is applied last and wins.
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window* w = FindOrFail(window);
    if (w == nullptr) return FALSE;
    if (!(flags & SWP_NOMOVE)) {
        w->x = x;
        w->y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        w->width = cx > 0 ? cx : 0;
        w->height = cy > 0 ? cy : 0;
    }
    if (!(flags & SWP_NOZORDER)) {
        // No stacking order is kept. Just the topmost bit is recorded; any other value of after,
        // such as a window handle, has no effect.
        if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        else if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    return TRUE;
}

// Subtracts the window's position in place, and ClientToScreen adds it back. For a window at x =
// 100, screen x 130 becomes client x 30.
BOOL ScreenToClient(HWND window, LPPOINT point) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window* w = FindOrFail(window);
    if (w == nullptr || point == nullptr) return FALSE;
    point->x -= w->x;
    point->y -= w->y;
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    Window* w = FindOrFail(window);
    if (w == nullptr || point == nullptr) return FALSE;
    point->x += w->x;
    point->y += w->y;
    return TRUE;
}

BOOL IsWindow(HWND window) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    // Uses FindLocked rather than FindOrFail: asking about a dead handle is a normal question here
    // and leaves the last error untouched.
    return window != nullptr && FindLocked(window) != nullptr;
}

int GetSystemMetrics(int index) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    // The screen size is the desktop record's size, so both change together. An index not listed
    // below yields 0.
    const Window& desktop = DesktopLocked();
    switch (index) {
    case SM_CXSCREEN: return desktop.width;
    case SM_CYSCREEN: return desktop.height;
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_MOUSEPRESENT: return 1;
    default: return 0;
    }
}

// ---------------------------------------------------------------- cursor

BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr) return FALSE;
    std::lock_guard<std::mutex> lock(g_winMutex);
    *point = g_cursorPos;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    HCURSOR previous = g_cursor;
    g_cursor = cursor;
    return previous;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // Only the system cursors exist; their handles are stable per id.
    if (instance != nullptr || name == nullptr || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // IS_INTRESOURCE has established that the pointer's value is itself a 16-bit id and not the
    // address of a string, so the cast loses nothing.
    WORD id = (WORD)(ULONG_PTR)name;
    if (id < 32512 || id > 32651) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The handle is computed from the id and no object is created: id 32512 gives 0x27F00 on every
    // call, and there is nothing to release.
    return reinterpret_cast<HCURSOR>((uintptr_t)0x20000 + id);
}

// Returns the count after the change, as callers that loop until it passes zero expect.
int ShowCursor(BOOL show) {
    std::lock_guard<std::mutex> lock(g_winMutex);
    g_cursorShow += show ? 1 : -1;
    return g_cursorShow;
}

// ---------------------------------------------------------------- keyboard

namespace {
// US layout: virtual key -> set-1 scan code.
struct KeyScan {
    UCHAR vk;
    UCHAR scan;
};
// The order matters, as both directions take the first match. VK_SHIFT is listed with 0x2A and
// 0x36: ScanOf gives 0x2A, while VkOf finds VK_SHIFT for either code. Scan code 0x47 gives VK_HOME
// because VK_NUMPAD7 comes later.
constexpr KeyScan kKeyScans[] = {
    {VK_ESCAPE, 0x01}, {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07},
    {'7', 0x08}, {'8', 0x09}, {'9', 0x0A}, {'0', 0x0B}, {VK_OEM_MINUS, 0x0C}, {VK_OEM_PLUS, 0x0D},
    {VK_BACK, 0x0E}, {VK_TAB, 0x0F}, {'Q', 0x10}, {'W', 0x11}, {'E', 0x12}, {'R', 0x13}, {'T', 0x14},
    {'Y', 0x15}, {'U', 0x16}, {'I', 0x17}, {'O', 0x18}, {'P', 0x19}, {VK_OEM_4, 0x1A}, {VK_OEM_6, 0x1B},
    {VK_RETURN, 0x1C}, {VK_CONTROL, 0x1D}, {'A', 0x1E}, {'S', 0x1F}, {'D', 0x20}, {'F', 0x21},
    {'G', 0x22}, {'H', 0x23}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26}, {VK_OEM_1, 0x27}, {VK_OEM_7, 0x28},
    {VK_OEM_3, 0x29}, {VK_SHIFT, 0x2A}, {VK_OEM_5, 0x2B}, {'Z', 0x2C}, {'X', 0x2D}, {'C', 0x2E},
    {'V', 0x2F}, {'B', 0x30}, {'N', 0x31}, {'M', 0x32}, {VK_OEM_COMMA, 0x33}, {VK_OEM_PERIOD, 0x34},
    {VK_OEM_2, 0x35}, {VK_SHIFT, 0x36}, {VK_MULTIPLY, 0x37}, {VK_MENU, 0x38}, {VK_SPACE, 0x39},
    {VK_CAPITAL, 0x3A}, {VK_F1, 0x3B}, {VK_F2, 0x3C}, {VK_F3, 0x3D}, {VK_F4, 0x3E}, {VK_F5, 0x3F},
    {VK_F6, 0x40}, {VK_F7, 0x41}, {VK_F8, 0x42}, {VK_F9, 0x43}, {VK_F10, 0x44}, {VK_NUMLOCK, 0x45},
    {VK_SCROLL, 0x46}, {VK_HOME, 0x47}, {VK_UP, 0x48}, {VK_PRIOR, 0x49}, {VK_SUBTRACT, 0x4A},
    {VK_LEFT, 0x4B}, {VK_CLEAR, 0x4C}, {VK_RIGHT, 0x4D}, {VK_ADD, 0x4E}, {VK_END, 0x4F}, {VK_DOWN, 0x50},
    {VK_NEXT, 0x51}, {VK_INSERT, 0x52}, {VK_DELETE, 0x53}, {VK_F11, 0x57}, {VK_F12, 0x58},
    // Keys that share a scan code with one above (found only from the key side).
    {VK_LSHIFT, 0x2A}, {VK_RSHIFT, 0x36}, {VK_LCONTROL, 0x1D}, {VK_RCONTROL, 0x1D}, {VK_LMENU, 0x38}, {VK_RMENU, 0x38},
    {VK_NUMPAD7, 0x47}, {VK_NUMPAD8, 0x48}, {VK_NUMPAD9, 0x49}, {VK_NUMPAD4, 0x4B}, {VK_NUMPAD5, 0x4C},
    {VK_NUMPAD6, 0x4D}, {VK_NUMPAD1, 0x4F}, {VK_NUMPAD2, 0x50}, {VK_NUMPAD3, 0x51}, {VK_NUMPAD0, 0x52},
    {VK_DECIMAL, 0x53}, {VK_DIVIDE, 0x35},
};

// Returns 0 for a key without an entry; no entry uses 0 as its scan code.
UINT ScanOf(UINT vk) {
    for (const auto& k : kKeyScans)
        if (k.vk == vk) return k.scan;
    return 0;
}

UINT VkOf(UINT scan) {
    for (const auto& k : kKeyScans)
        if (k.scan == scan) return k.vk;  // the first entry is the layout's own key
    return 0;
}

// Gives the character without Shift, with letters in upper case because their key codes are the
// capital letters. VK_NUMPAD7 becomes '0' + 7, which is '7'; keys that produce no character give
// 0.
UINT CharOf(UINT vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_MINUS: return '-';
    case VK_OEM_PERIOD: return '.';
    case VK_OEM_2: return '/';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: return 0;
    }
}
}  // namespace

// There is one key table, so the thread argument is ignored here and the layout argument is
// ignored in MapVirtualKeyExA.
HKL GetKeyboardLayout(DWORD) { return reinterpret_cast<HKL>((uintptr_t)0x04090409); }

UINT MapVirtualKeyExA(UINT code, UINT mapType, HKL) {
    switch (mapType) {
    case MAPVK_VK_TO_VSC: return ScanOf(code);
    case MAPVK_VSC_TO_VK: return VkOf(code);
    case MAPVK_VK_TO_CHAR: return CharOf(code);
    // Left and right Ctrl share scan code 0x1D, and the Alt keys share 0x38, so these codes come
    // back as the left key. The two Shift keys have codes of their own.
    case MAPVK_VSC_TO_VK_EX:
        switch (code) {  // left and right keys told apart
        case 0x2A: return VK_LSHIFT;
        case 0x36: return VK_RSHIFT;
        case 0x1D: return VK_LCONTROL;
        case 0x38: return VK_LMENU;
        default: return VkOf(code);
        }
    default: return 0;
    }
}

// The high bit says the key is down now, the low bit that it went down since the last query for
// the same code. A fresh press that is still held reads 0x8001 and then 0x8000; a tap between two
// queries reads 1 and then 0.
SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    std::lock_guard<std::mutex> lock(g_winMutex);
    auto down = [](int vk) { return g_keyDown[(size_t)vk]; };
    bool isDown = down(virtualKey);
    // The generic modifier keys are down while either side is.
    if (virtualKey == VK_SHIFT) isDown = isDown || down(VK_LSHIFT) || down(VK_RSHIFT);
    if (virtualKey == VK_CONTROL) isDown = isDown || down(VK_LCONTROL) || down(VK_RCONTROL);
    if (virtualKey == VK_MENU) isDown = isDown || down(VK_LMENU) || down(VK_RMENU);
    bool pressed = g_keyPressed[(size_t)virtualKey];
    // Reading uses up the press, so two pieces of code polling the same key take it from each
    // other.
    g_keyPressed[(size_t)virtualKey] = false;
    return (SHORT)((isDown ? 0x8000 : 0) | (pressed ? 1 : 0));
}
