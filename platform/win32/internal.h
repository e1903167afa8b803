// Shared pieces of the Windows-shaped layer: kernel handles, error mapping, small text helpers.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace tessark::platform::detail {

// Anything a HANDLE can name (threads, files). Handles are small counters, never pointers, so a
// stale or forged handle is refused instead of dereferenced.
struct KernelObject {
    virtual ~KernelObject() = default;
};

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Removes the handle from the table; false when it was not open.
bool ReleaseHandle(HANDLE handle);

// Maps an errno value to the closest Windows error code.
DWORD ErrorFromErrno(int error);
// SetLastError(ErrorFromErrno(errno)).
void SetLastErrorFromErrno();

std::string Lower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Copies `text` into a caller buffer by the Windows rule shared by the environment and
// directory calls: when it fits, returns its length without terminator; otherwise returns the
// size needed including the terminator and leaves the buffer untouched.
DWORD CopyOutWithNeededSize(const std::string& text, LPSTR buffer, DWORD size);

}  // namespace tessark::platform::detail
