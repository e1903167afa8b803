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
void Zor_RunTread::SetTreadClass(Zor_Tread* newOwner) {
    std::lock_guard<std::mutex> lock(ownerLock);
    owner = newOwner;
}

// Ready is the worker's last write to the run object: everything the body did happens before
// the host sees it and deletes the object.
bool Zor_RunTread::GetIfTreadReady() { return ready.load(std::memory_order_acquire); }

// The handle stays with the owner's side (closed by the destructor or ForceTreadClose): the
// worker never touches it, so the host never races the worker for it.
void Zor_RunTread::SetIfTreadReady(bool value) { ready.store(value, std::memory_order_release); }

DWORD Zor_RunTread::EntryRoutine(LPVOID parameter) {
    Zor_RunTread* run = (Zor_RunTread*)parameter;
    run->SetIfTreadReady(false);
    run->TreadFunction();
    run->SetIfTreadReady(true);  // the last access to the run object
    return 0;
}

bool Zor_RunTread::CreateTread() {
    if (!owner) return false;
    ready.store(false, std::memory_order_release);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD id = 0;
        HANDLE handle = CreateThread(nullptr, 0, &Zor_RunTread::EntryRoutine, this, 0, &id);
        if (handle) {
            threadId = id;
            HANDLE previous = threadHandle.exchange(handle);
            if (previous) CloseHandle(previous);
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
        if (!GetIfTreadReady()) TerminateThread(handle, 1);
        CloseHandle(handle);
    }
    SetTreadClass(nullptr);
}

bool Zor_RunTread::GetIfContinueTreadCalls() {
    std::lock_guard<std::mutex> lock(ownerLock);
    return owner && owner->GetIfKeepRunningTread();
}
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
    // The body may still run: it must see "stop", never a destroyed owner.
    runObject->ExitThread();
    runObject->SetTreadClass(nullptr);
    if (engine) {
        engine->showErrorMessage("Zor_Tread::~Zor_Tread ForceTreadClose something is wrong in the thread");
        return;  // the thread may still use its run object: leave it alone
    }
    runObject->ForceTreadClose();
    // Deleting the run object under a body that has not finished would pull it from under it.
    if (runObject->GetIfTreadReady()) delete runObject;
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
