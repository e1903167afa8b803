// Window, cursor and keyboard parts of the Windows-shaped layer.
// Windows here are platform records: the host creates them (SDL2 or off-screen) through
// platform_hooks.h; the engine and plug-ins only query and change them with these calls.
#pragma once

// ---------------------------------------------------------------- window messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
// These are the Windows message numbers, so code that switches on a literal value or on the name
// sees the same message.
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
// Key messages identify a key by its VK_ code, whereas WM_CHAR carries the character produced.
// Bindings belong with the former and text entry with the latter.
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
// On Windows, keys pressed while Alt is held arrive as the SYS pair instead of WM_KEYDOWN and
// WM_KEYUP, so a key tracker has to handle both pairs or it misses Alt combinations.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_MOUSELEAVE 0x02A3
#define WM_USER 0x0400
// The MK_ values are bits that combine: left button with Shift is 0x0001 | 0x0004 = 0x0005. They
// are a different set from the VK_ codes; the middle button is 0x0010 here but 0x04 as VK_MBUTTON.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040
// These two name which extra button changed, unlike MK_XBUTTON1 and MK_XBUTTON2, which are
// held-state bits (0x0020 and 0x0040). The sets cannot be swapped.
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
// One wheel notch is 120 units, so a delta of -240 means two notches backwards. Fine-grained
// wheels may report less than 120 at a time, so fractions need to be accumulated, not divided
// away.
#define WHEEL_DELTA 120

// ---------------------------------------------------------------- window styles and positions
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
// This style is zero, so testing it with & gives 0 for every window. It is the absence of WS_POPUP
// and WS_CHILD that marks an overlapped window.
#define WS_OVERLAPPED 0x00000000u
// The style occupies the top bit and GetWindowLongA returns a signed LONG, so test it with & and
// not with a greater-than comparison.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
// This is WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000). A plain & test is also
// true when just one of them is set; compare the masked value with WS_CAPTION to detect a caption.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
// The parts combine to 0x00CF0000. WS_VISIBLE is not among them and has to be added separately.
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
// This bit belongs to the GWL_EXSTYLE word. In the GWL_STYLE word the same number would mean
// something else.
#define WS_EX_TOPMOST 0x00000008u
#define HWND_TOP ((HWND)0)
// The HWND_ values are markers for the `after` argument of SetWindowPos, not windows. HWND_TOP
// equals a null handle, so passing null there asks for a move to the top unless SWP_NOZORDER is
// given.
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
// The SWP_NO bits switch parts of the call off, so flags of 0 apply position, size and order
// together. SWP_NOSIZE | SWP_NOMOVE (0x0003) leaves the rectangle alone and makes x, y, cx and cy
// irrelevant.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

// ---------------------------------------------------------------- cursors
#define IDC_ARROW MAKEINTRESOURCEA(32512)
// The cursor names are small integers packed into a pointer, not text, so they must not be read as
// strings.
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_HAND MAKEINTRESOURCEA(32649)

// ---------------------------------------------------------------- virtual keys (subset)
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The digits are consecutive, so digit n is VK_NUMPAD0 + n: 7 gives 0x67.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
// The value 0x6C is skipped between VK_ADD and here, so the operator keys cannot be walked as one
// unbroken range.
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Function key n is VK_F1 + n - 1; F12 gives 0x70 + 11 = 0x7B.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2
#define MAPVK_VSC_TO_VK_EX 3

extern "C++" {
// The enclosing linkage block gives these functions C++ names even if the header is included
// inside an extern "C" block, so callers and definitions keep agreeing at link time.
PLATFORM_API HWND GetActiveWindow();
PLATFORM_API HWND GetFocus();
PLATFORM_API HWND GetForegroundWindow();
PLATFORM_API HWND GetDesktopWindow();
PLATFORM_API int GetClassNameA(HWND window, LPSTR className, int size);
PLATFORM_API BOOL GetClientRect(HWND window, LPRECT rect);
PLATFORM_API BOOL GetWindowRect(HWND window, LPRECT rect);
PLATFORM_API LONG GetWindowLongA(HWND window, int index);
PLATFORM_API LONG SetWindowLongA(HWND window, int index, LONG value);
PLATFORM_API BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
PLATFORM_API BOOL ScreenToClient(HWND window, LPPOINT point);
PLATFORM_API BOOL ClientToScreen(HWND window, LPPOINT point);
PLATFORM_API BOOL IsWindow(HWND window);
PLATFORM_API BOOL GetCursorPos(LPPOINT point);
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
PLATFORM_API int ShowCursor(BOOL show);
PLATFORM_API HKL GetKeyboardLayout(DWORD threadId);
PLATFORM_API UINT MapVirtualKeyExA(UINT code, UINT mapType, HKL layout);
// 0x8000 while the key is down, bit 0 when it went down since the previous call for that key.
PLATFORM_API SHORT GetAsyncKeyState(int virtualKey);
PLATFORM_API int GetSystemMetrics(int index);
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_MOUSEPRESENT 19
#define SM_CMOUSEBUTTONS 43
}  // extern "C++"
