#include "Zor_Tread.h"

#include "DebugMessage.h"
#include "EngineInterface.h"
#include "Zor_Channel.h"

// ---------------------------------------------------------------- Zor_RunTread
Zor_RunTread::Zor_RunTread()
    : owner(nullptr), ready(false), threadHandle(nullptr), threadId(0), customPointer(nullptr), exitFlag(false) {}

Zor_RunTread::~Zor_RunTread() {
    HANDLE handle = threadHandle.exchange(nullptr);
    if (handle) CloseHandle(handle);
}

void Zor_RunTread::TreadFunction() {}
void Zor_RunTread::ExitThread() { exitFlag = true; }
bool Zor_RunTread::GetIfExitThread() { return exitFlag; }
void Zor_RunTread::SetTreadClass(Zor_Tread* newOwner) { owner = newOwner; }
bool Zor_RunTread::GetIfTreadReady() { return ready; }

void Zor_RunTread::SetIfTreadReady(bool value) {
    if (value) {
        HANDLE handle = threadHandle.exchange(nullptr);
        if (handle) CloseHandle(handle);
    }
    ready = value;
}

DWORD Zor_RunTread::EntryRoutine(LPVOID parameter) {
    Zor_RunTread* run = (Zor_RunTread*)parameter;
    run->SetIfTreadReady(false);
    run->TreadFunction();
    run->SetIfTreadReady(true);  // the last access to the run object
    return 0;
}

bool Zor_RunTread::CreateTread() {
    if (!owner) return false;
    ready = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD id = 0;
        HANDLE handle = CreateThread(nullptr, 0, &Zor_RunTread::EntryRoutine, this, 0, &id);
        if (handle) {
            threadId = id;
            // The thread may already have finished and reported ready.
            if (ready)
                CloseHandle(handle);
            else
                threadHandle = handle;
            return true;
        }
    }
    if (EngineInterface* e = EngineInterface::LiveGlobalEngine())
        e->showErrorMessage("Error thread not created : ", (int)GetLastError());
    return false;
}

void Zor_RunTread::ForceTreadClose() {
    HANDLE handle = threadHandle.exchange(nullptr);
    if (handle) {
        TerminateThread(handle, 1);
        CloseHandle(handle);
    }
    owner = nullptr;
}

bool Zor_RunTread::GetIfContinueTreadCalls() { return owner && owner->GetIfKeepRunningTread(); }
void* Zor_RunTread::GetCustomPointer() { return GetIfContinueTreadCalls() ? customPointer : nullptr; }
void Zor_RunTread::SetCustomPointer(void* pointer) { customPointer = pointer; }

// ---------------------------------------------------------------- Zor_Tread
Zor_Tread::Zor_Tread() : Zor_Tread(EngineInterface::LiveGlobalEngine()) {}

Zor_Tread::Zor_Tread(EngineInterface* engine)
    : runObject(nullptr), running(false), engine(engine), keepRunning(false), classID(-1) {}

Zor_Tread::~Zor_Tread() {
    keepRunning = false;
    running = false;
    if (!runObject) return;
    if (engine) {
        engine->showErrorMessage("Zor_Tread::~Zor_Tread ForceTreadClose something is wrong in the thread");
        return;  // the thread may still use its run object: leave both alone
    }
    runObject->ForceTreadClose();
    runObject->SetTreadClass(nullptr);
    delete runObject;
}

bool Zor_Tread::StartTread(Zor_RunTread* run) {
    if (!run) return false;
    runObject = run;
    run->SetTreadClass(this);
    running = true;
    keepRunning = true;
    if (!run->CreateTread()) {
        running = false;
        keepRunning = false;
        return false;
    }
    return true;
}

void Zor_Tread::CloseTread() {
    keepRunning = false;
    if (!runObject) return;
    if (!runObject->GetIfTreadReady()) {
        if (debugOutPut) debugOutPut->SetUseDebug(false);
        runObject->ExitThread();
        DWORD started = GetTickCount();
        while (!runObject->GetIfTreadReady()) {
            if (GetTickCount() - started > closeTimeoutMs) {
                if (debugOutPut) debugOutPut->SetUseDebug(true);
                if (engine) engine->showErrorMessage("Thread is not responding");
                return;
            }
            Sleep(closePollMs);
        }
        if (debugOutPut) debugOutPut->SetUseDebug(true);
    }
    delete runObject;
    runObject = nullptr;
    running = false;
    if (engine && engine->GetEngineInterfaceExt()) engine->GetEngineInterfaceExt()->KillTread(this);
}

void Zor_Tread::ExitThread() {
    if (runObject) runObject->ExitThread();
}

bool Zor_Tread::GetIfTreadRunning() { return running; }
bool Zor_Tread::GetIfKeepRunningTread() { return keepRunning; }
int Zor_Tread::GetClassID() { return classID; }
void Zor_Tread::SetClassID(int id) { classID = id; }
