// DirectInput as far as a DirectX version probe uses it: the entry point's name and shape.
#pragma once

#include <windows.h>

#include "unknwn.h"

#define DIRECTINPUT_VERSION 0x0800

// Entry point "DirectInputCreateA" of "DINPUT.DLL"; the probe only looks it up.
typedef HRESULT (*LPDIRECTINPUTCREATEA)(HINSTANCE instance, DWORD version, LPVOID* directInput,
                                        IUnknown* outer);
