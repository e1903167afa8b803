// The platform's own interface for hosts and tests: what Windows would get from the system
// (windows, message boxes, clocks, the registry store) is plugged in here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessark::platform {

// ---- paths: stored texts keep Windows form; every file, directory and module call maps them here.
// "\" becomes "/". A drive path "X:\rest" is absolute: the drive maps to the directory named by the
// environment variable TESSARK_DRIVE_X (for example TESSARK_DRIVE_C=/home/me/windows), or to the
// root "/" when that is not set. Other paths, "/proj/x.cgr" among them, keep their meaning.
PLATFORM_API std::string ToPosixPath(const char* windowsPath);

// ---- message boxes: without a handler a box is printed to stderr and answers IDOK
// (IDNO for MB_YESNO / MB_YESNOCANCEL questions, IDCANCEL for MB_RETRYCANCEL, IDIGNORE for
// MB_ABORTRETRYIGNORE). A NULL caption reaches the handler as "Error", a NULL text as "".
typedef int (*MessageBoxHandler)(void* user, HWND owner, const char* text, const char* caption,
                                 UINT type);
PLATFORM_API void SetMessageBoxHandler(MessageBoxHandler handler, void* user);

// ---- debug output (OutputDebugStringA); default: nothing, or stderr when TESSARK_DEBUG_OUTPUT is set.
typedef void (*DebugOutputHandler)(void* user, const char* text);
PLATFORM_API void SetDebugOutputHandler(DebugOutputHandler handler, void* user);

// ---- time: GetTickCount and GetLocalTime sources; NULL restores the system clock.
typedef DWORD (*TickSource)(void* user);
PLATFORM_API void SetTickSource(TickSource source, void* user);
typedef void (*LocalTimeSource)(void* user, SYSTEMTIME* out);
PLATFORM_API void SetLocalTimeSource(LocalTimeSource source, void* user);

// ---- GUIDs: CoCreateGuid source; NULL restores random GUIDs.
typedef void (*GuidSource)(void* user, GUID* out);
PLATFORM_API void SetGuidSource(GuidSource source, void* user);

// ---- registry: the per-user file (default $XDG_CONFIG_HOME/tessark/registry, else
// ~/.config/tessark/registry), or an in-memory store for tests.
PLATFORM_API void UseRegistryFile(const std::string& path);
PLATFORM_API void UseMemoryRegistry();  // empties and switches to the in-memory store
PLATFORM_API std::string RegistryFilePath();

// ---- windows: the host creates the engine window here. An off-screen window keeps its last
// presented frame; a host may install a present handler (the player's SDL2 window does).
// Windows have no frame: the window rectangle is the client area at the window's position.
// SetPlatformWindowSize on GetDesktopWindow() sets the desktop (screen) size, 1920x1080 by default.
PLATFORM_API HWND CreatePlatformWindow(const char* className, int width, int height);
PLATFORM_API void DestroyPlatformWindow(HWND window);
PLATFORM_API void SetPlatformWindowSize(HWND window, int width, int height);
PLATFORM_API void SetPlatformActiveWindow(HWND window);  // active, focus and foreground
PLATFORM_API void SetPlatformCursorPos(int x, int y);     // screen coordinates
struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row-major, top row first
};
typedef void (*PresentHandler)(void* user, HWND window, const uint32_t* pixels, int width,
                               int height, int pitchBytes);
PLATFORM_API void SetPresentHandler(HWND window, PresentHandler handler, void* user);
// Called by the graphics device: hands a finished frame to the window (handler and last frame).
PLATFORM_API void PresentToWindow(HWND window, const uint32_t* pixels, int width, int height,
                                  int pitchBytes);
// The same for a whole frame of width * height pixels in *pixels, kept without a copy where the
// window has no present handler: *pixels then receives the window's previous frame, storage for
// the next one, of any size.
PLATFORM_API void PresentFrameToWindow(HWND window, std::vector<uint32_t>* pixels, int width, int height);
PLATFORM_API bool GetLastPresentedFrame(HWND window, Frame* out);
PLATFORM_API bool WritePng(const std::string& path, const Frame& frame);

// ---- keyboard and mouse state as the host last reported it (for GetAsyncKeyState and input).
PLATFORM_API void SetKeyState(int virtualKey, bool down);

// ---- modules: in-process stand-ins for system libraries (a bare name like "DDRAW.DLL" resolves
// to the registered table instead of a file).
struct BuiltinSymbol {
    const char* name;
    FARPROC address;
};
PLATFORM_API void RegisterBuiltinModule(const char* name, const BuiltinSymbol* symbols, int count);

// Resolves the loaded module that contains `address` (a plug-in finds its own HMODULE from the
// address of one of its functions or data); NULL when no loaded module holds it.
PLATFORM_API HMODULE ModuleFromAddress(const void* address);

// ---- resources: modules carry resources registered by name and type at load time.
// A module that exports the C symbol `TessarkModuleResources` (a ModuleResourceTable) has its
// entries registered when it is loaded and dropped when it is freed; type and name are texts or
// MAKEINTRESOURCEA ids, data stays owned by the module.
struct ModuleResource {
    const char* type;
    const char* name;
    const void* data;
    DWORD size;
};
struct ModuleResourceTable {
    const ModuleResource* entries;
    int count;
};
#define TESSARK_MODULE_RESOURCES_SYMBOL "TessarkModuleResources"
// Registers one resource for `module` (NULL: the program itself); type and name are copied, the
// data must outlive the registration. A later registration of the same type and name replaces it.
PLATFORM_API void RegisterResource(HMODULE module, const char* type, const char* name,
                                   const void* data, DWORD size);

// ---- COM: CoCreateInstance creates objects only of classes registered here (NULL unregisters).
typedef HRESULT (*ComClassFactory)(REFIID iid, void** object);
PLATFORM_API void RegisterComClass(REFCLSID clsid, ComClassFactory factory);

// ---- cursor state the host shows (ShowCursor counter, last SetCursor handle).
PLATFORM_API int GetPlatformCursorShowCount();
PLATFORM_API HCURSOR GetPlatformCursor();

}  // namespace tessark::platform
