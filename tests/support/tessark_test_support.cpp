/*
 * Replaces platform services with versions that a test can script or inspect. The hooked fakes
 * register a static function together with `this`; the platform calls that function, which casts
 * the pointer back and works on the object's state under its mutex, so calls and test queries may
 * come from different threads. Their destructors register null and do not restore an earlier hook,
 * so two fakes of one kind should not overlap. Since the platform holds the object's address, a
 * fake must stay in place for its whole life. The registry scope and the temporary directory have
 * no callback and work through their constructor and destructor alone.
 */
#include "tessark_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessark::test {

// ---------------------------------------------------------------- message boxes

ScriptedMessageBoxes::ScriptedMessageBoxes() { platform::SetMessageBoxHandler(&Handle, this); }
ScriptedMessageBoxes::~ScriptedMessageBoxes() { platform::SetMessageBoxHandler(nullptr, nullptr); }

void ScriptedMessageBoxes::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

// Returns a copy made under the lock, so the caller can walk it while further boxes arrive; those
// do not show up in it.
std::vector<ScriptedMessageBoxes::Box> ScriptedMessageBoxes::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

size_t ScriptedMessageBoxes::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_.size();
}

// Drops unused answers as well as the recorded boxes. The handler stays installed.
void ScriptedMessageBoxes::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
    answers_.clear();
}

// Records the box before choosing an answer, so boxes answered by default are listed too. Queued
// answers are used in the order they were added, one per box, whatever buttons the box has.
int ScriptedMessageBoxes::Handle(void* user, HWND owner, const char* text, const char* caption, UINT type) {
    auto* self = static_cast<ScriptedMessageBoxes*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->boxes_.push_back(Box{owner, text, caption, type});
    if (!self->answers_.empty()) {
        int answer = self->answers_.front();
        self->answers_.pop_front();
        return answer;
    }
    // The low four bits of the type hold the button set; icon and other flags lie above them.
    // MB_YESNO | MB_ICONQUESTION is 0x24, which masks to 4, MB_YESNO, and gives IDNO.
    UINT buttons = type & 0xF;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDNO : IDOK;
}

// ---------------------------------------------------------------- clock

FakeClock::FakeClock(DWORD tick) : tick_(tick), local_{2024, 3, 2, 5, 14, 7, 9, 250} {
    // Both times are initialised before the hooks go in, so a call that arrives at once reads
    // valid values.
    platform::SetTickSource(&TickOf, this);
    platform::SetLocalTimeSource(&LocalOf, this);
}

FakeClock::~FakeClock() {
    platform::SetTickSource(nullptr, nullptr);
    platform::SetLocalTimeSource(nullptr, nullptr);
}

void FakeClock::SetTick(DWORD tick) {
    std::lock_guard<std::mutex> lock(mutex_);
    tick_ = tick;
}

// Moves only the tick count; the local time stays until SetLocalTime. The sum wraps at 32 bits as
// the real counter does: 0xFFFFFFFF advanced by 2 gives 1.
void FakeClock::Advance(DWORD milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    tick_ += milliseconds;
}

DWORD FakeClock::Tick() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tick_;
}

void FakeClock::SetLocalTime(const SYSTEMTIME& time) {
    std::lock_guard<std::mutex> lock(mutex_);
    local_ = time;
}

// Tick() takes the lock itself. Locking here as well would deadlock, as the mutex is not
// recursive.
DWORD FakeClock::TickOf(void* user) { return static_cast<FakeClock*>(user)->Tick(); }

void FakeClock::LocalOf(void* user, SYSTEMTIME* out) {
    auto* self = static_cast<FakeClock*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    *out = self->local_;
}

// ---------------------------------------------------------------- GUIDs

CountingGuids::CountingGuids(uint32_t first) : next_(first) { platform::SetGuidSource(&Next, this); }
CountingGuids::~CountingGuids() { platform::SetGuidSource(nullptr, nullptr); }

// Only the first field varies. Starting from 1, the calls yield 1, 2, 3; the lock keeps two
// threads from receiving the same number.
void CountingGuids::Next(void* user, GUID* out) {
    auto* self = static_cast<CountingGuids*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    *out = GUID{self->next_++, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}

// ---------------------------------------------------------------- registry

MemoryRegistryScope::MemoryRegistryScope() { platform::UseMemoryRegistry(); }
MemoryRegistryScope::~MemoryRegistryScope() { platform::UseMemoryRegistry(); }

// ---------------------------------------------------------------- debug output

DebugOutputCapture::DebugOutputCapture() { platform::SetDebugOutputHandler(&Handle, this); }
DebugOutputCapture::~DebugOutputCapture() { platform::SetDebugOutputHandler(nullptr, nullptr); }

std::vector<std::string> DebugOutputCapture::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::string DebugOutputCapture::Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    // Joined without separators, so a message sent in several pieces reads as one: "a" then "b"
    // gives "ab".
    for (const auto& l : lines_) all += l;
    return all;
}

void DebugOutputCapture::Handle(void* user, const char* text) {
    auto* self = static_cast<DebugOutputCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    // One entry per call, not per line of text. The text is copied because the caller's buffer may
    // not last.
    self->lines_.emplace_back(text);
}

// ---------------------------------------------------------------- temporary directory

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/tessark-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // zero-terminated buffer; the path is then read from that buffer and not from `pattern`.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, which matters because an
    // exception leaving a destructor ends the program.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::string path = File(name);
    // Replaces a file of the same name. Binary mode keeps the bytes unchanged, and the stream
    // closes on return, so the file is complete when the caller receives its path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return path;
}

// Takes a full path, such as the one Write returns, not a name inside the directory. A missing
// file and an empty one give the same result.
std::string TempDir::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace tessark::test
