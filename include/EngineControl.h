// The one object through which a host drives the engine.
#pragma once

#include "ChancoreExport.h"

#include <windows.h>

class EngineInterface;
class Zor_ChannelGroup;
class DebugOutPut;

class CHANCORE_API EngineControl {
public:
    EngineControl();
    EngineControl(const EngineControl&) = delete;
    EngineControl& operator=(const EngineControl&) = delete;

    // Virtual operations in slot order 0-9. Deleting the object shuts the engine down.
    virtual ~EngineControl();
    virtual int LoadProject();
    virtual bool InitEngine(HINSTANCE instance, char* windowClassName, HWND window);
    virtual void EngineLoop();
    virtual void SetCommandLine(char* projectPath);
    virtual EngineInterface* GetEngineInterface();
    virtual void ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam);
    virtual void SetInstallDir(const char* directory);
    virtual void SetTessarkRegKey(const char* key);
    virtual bool GetIfKeepRunningApplication();

private:
    EngineInterface* engine;
    Zor_ChannelGroup* startGroup;
    char projectPath[1000];
    bool initialized;
    DebugOutPut* errorLog;
    bool inLoop;
    char installDir[400];
    char regKey[600];
};

// Allocates a new EngineControl; NULL when memory runs out. The host deletes it.
CHANCORE_EXTERN_C EngineControl* GetEngineControlInstance();
