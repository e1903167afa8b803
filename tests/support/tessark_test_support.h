// Shared fakes for tests: scripted message boxes, a fake clock, counted GUIDs, an in-memory
// registry scope, captured debug output and a temporary directory. Each one installs itself in
// its constructor and puts the platform default back in its destructor.
#pragma once

#include <platform_hooks.h>
#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tessark::test {

// Records every MessageBoxA and answers from a queue; with the queue empty it answers like the
// unattended platform default (IDOK, IDNO for yes/no questions).
class ScriptedMessageBoxes {
public:
    struct Box {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void QueueAnswer(int answer);
    std::vector<Box> Boxes() const;
    size_t Count() const;
    void Clear();

private:
    static int Handle(void* user, HWND owner, const char* text, const char* caption, UINT type);
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<Box> boxes_;
};

// GetTickCount and GetLocalTime under the test's control.
class FakeClock {
public:
    explicit FakeClock(DWORD tick = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void SetTick(DWORD tick);
    void Advance(DWORD milliseconds);
    DWORD Tick() const;
    // Default local time: 2024-03-05 14:07:09.250, a Tuesday.
    void SetLocalTime(const SYSTEMTIME& time);

private:
    static DWORD TickOf(void* user);
    static void LocalOf(void* user, SYSTEMTIME* out);
    mutable std::mutex mutex_;
    DWORD tick_;
    SYSTEMTIME local_;
};

// CoCreateGuid yields {n-0000-0000-0000-000000000000} with n counting up from `first`.
class CountingGuids {
public:
    explicit CountingGuids(uint32_t first = 1);
    ~CountingGuids();
    CountingGuids(const CountingGuids&) = delete;
    CountingGuids& operator=(const CountingGuids&) = delete;

private:
    static void Next(void* user, GUID* out);
    std::mutex mutex_;
    uint32_t next_;
};

// An empty in-memory registry for the scope; it is emptied again at the end (the process stays
// on the in-memory store, so no test ever writes the user's registry file).
class MemoryRegistryScope {
public:
    MemoryRegistryScope();
    ~MemoryRegistryScope();
    MemoryRegistryScope(const MemoryRegistryScope&) = delete;
    MemoryRegistryScope& operator=(const MemoryRegistryScope&) = delete;
};

// Collects OutputDebugStringA texts.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::vector<std::string> Lines() const;
    std::string Text() const;  // everything, concatenated

private:
    static void Handle(void* user, const char* text);
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A fresh directory (mkdtemp under $TMPDIR or /tmp), removed with its contents at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` to `name` inside the directory and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    // The file's bytes, "" when it cannot be read.
    static std::string Read(const std::string& path);

private:
    std::string path_;
};

}  // namespace tessark::test
