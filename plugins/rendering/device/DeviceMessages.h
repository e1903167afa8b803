// Messages and engine queries of the device channel, in one place.
#pragma once

#include <EngineInterface.h>

#include <windows.h>

namespace device_messages {

inline HWND EngineWindow(EngineInterface* engine) {
    return engine ? engine->GetWindowHandle() : nullptr;
}
inline void Error(EngineInterface* engine, const char* text) {
    if (engine) engine->showErrorMessage(text);
}
inline void Error(EngineInterface* engine, const char* text, int value) {
    if (engine) engine->showErrorMessage(text, value);
}
inline void UserInfo(EngineInterface* engine, const char* text) {
    if (engine) engine->showUserInfoMessage(text);
}

// Finds the installed DirectX version by probing what the runtime offers, newest test last.
DWORD ProbeDirectXVersion();

}  // namespace device_messages
