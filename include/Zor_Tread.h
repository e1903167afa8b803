// Worker threads for channels and hosts: an owner the engine registers (Zor_Tread) and a body
// (a class derived from Zor_RunTread overriding TreadFunction). Stopping is cooperative.
#pragma once

#include "ChancoreExport.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class EngineInterface;
class Zor_Tread;

class CHANCORE_API Zor_RunTread {
public:
    Zor_RunTread();
    Zor_RunTread(const Zor_RunTread&) = delete;
    Zor_RunTread& operator=(const Zor_RunTread&) = delete;

    // Virtual operations in slot order 0-11.
    virtual ~Zor_RunTread();
    virtual void TreadFunction();
    virtual void ExitThread();
    virtual bool GetIfExitThread();
    virtual void SetTreadClass(Zor_Tread* owner);
    virtual bool GetIfTreadReady();
    virtual void SetIfTreadReady(bool ready);
    virtual bool CreateTread();
    virtual void ForceTreadClose();
    virtual bool GetIfContinueTreadCalls();
    virtual void* GetCustomPointer();
    virtual void SetCustomPointer(void* pointer);

private:
    static DWORD EntryRoutine(LPVOID parameter);

    Zor_Tread* owner;
    std::mutex ownerLock;  // an owner being destroyed waits until the body is done asking it
    std::atomic<bool> ready;
    std::atomic<HANDLE> threadHandle;
    DWORD threadId;
    void* customPointer;
    std::atomic<bool> exitFlag;
};

class CHANCORE_API Zor_Tread {
public:
    Zor_Tread();
    explicit Zor_Tread(EngineInterface* engine);
    Zor_Tread(const Zor_Tread&) = delete;
    Zor_Tread& operator=(const Zor_Tread&) = delete;

    // Virtual operations in slot order 0-7.
    virtual ~Zor_Tread();
    virtual bool StartTread(Zor_RunTread* run);
    virtual void CloseTread();
    virtual void ExitThread();
    virtual bool GetIfTreadRunning();
    virtual bool GetIfKeepRunningTread();
    virtual int GetClassID();
    virtual void SetClassID(int id);

    static constexpr DWORD closeTimeoutMs = 30000;
    static constexpr DWORD closePollMs = 10;

private:
    Zor_RunTread* runObject;
    bool running;
    EngineInterface* engine;
    std::atomic<bool> keepRunning;
    int32_t classID;
};
