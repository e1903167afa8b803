// Kernel basics: handle table, last error, the path boundary, environment, directories,
// debug output and message boxes.
#include "internal.h"

#include <platform_hooks.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

extern char** environ;

namespace tessark::platform::detail {

namespace {
std::mutex g_handleMutex;
std::map<uintptr_t, std::shared_ptr<KernelObject>> g_handles;
// Starting above zero and stepping by 4 keeps null from being issued. Numbers are not reused after
// a close, so an old handle does not come to name a newer object.
uintptr_t g_nextHandle = 0x100;
}  // namespace

// The table holds a shared reference to the object until ReleaseHandle drops it.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    uintptr_t value = g_nextHandle;
    g_nextHandle += 4;
    g_handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// Returns a reference of its own, so the object stays alive for the caller even if the handle is
// closed meanwhile. Unknown handles give null and leave the last error alone.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_handles.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE handle) {
    // Must be declared before the lock: locals are destroyed in reverse order, so the mutex is
    // released first. An object's destructor can then take its time or use the handle table
    // without deadlocking.
    std::shared_ptr<KernelObject> object;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_handles.end()) return false;
    object = std::move(it->second);
    g_handles.erase(it);
    return true;
}

// Many errno values share one code, so the mapping cannot be reversed. Callers that need a finer
// answer, such as a missing parent directory, test errno before coming here.
DWORD ErrorFromErrno(int error) {
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_READ_FAULT;
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Call this directly after the failing call, before anything else can overwrite errno.
void SetLastErrorFromErrno() { ::SetLastError(ErrorFromErrno(errno)); }

// Folds ASCII letters only and ignores the locale, so environment keys come out the same whatever
// locale is set; bytes of UTF-8 sequences pass unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

DWORD CopyOutWithNeededSize(const std::string& text, LPSTR buffer, DWORD size) {
    // The terminator needs a place too, hence <=. For "abc", size 3 returns 4 and copies nothing,
    // while size 4 copies and returns 3. A null buffer works as a size query.
    if (buffer == nullptr || size <= text.size()) return (DWORD)text.size() + 1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return (DWORD)text.size();
}

}  // namespace tessark::platform::detail

using namespace tessark::platform::detail;

namespace {
// Each thread has its own value, so a failure on one thread does not disturb another's.
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

// Drops the table's reference; the object itself goes when no running call holds it any more.
// Closing the same handle twice fails the second time with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle) {
    if (!ReleaseHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- paths

namespace tessark::platform {
// Turns backslashes into slashes and resolves a leading drive. Letter case and relative paths are
// left as they are, and null gives an empty string.
std::string ToPosixPath(const char* windowsPath) {
    if (windowsPath == nullptr) return std::string();
    std::string out(windowsPath);
    std::replace(out.begin(), out.end(), '\\', '/');
    // "X:\rest" is absolute on its drive: the drive becomes the directory TESSARK_DRIVE_X names,
    // or the file-system root when that is not set.
    if (out.size() >= 2 && std::isalpha((unsigned char)out[0]) && out[1] == ':' &&
        (out.size() == 2 || out[2] == '/')) {
        char name[] = "TESSARK_DRIVE_X";
        // The array has 16 bytes with its terminator, so index 14 is the final X. Upper-casing
        // makes "c:" and "C:" read the same variable.
        name[sizeof name - 2] = (char)std::toupper((unsigned char)out[0]);
        const char* root = std::getenv(name);
        // An unset or empty variable gives an empty base. Trailing slashes are trimmed next
        // because the rest begins with one: "/mnt/c/" with "C:\Data\a.txt" gives
        // "/mnt/c/Data/a.txt".
        std::string base = root && *root ? root : "";
        while (!base.empty() && base.back() == '/') base.pop_back();
        // A bare "C:" has no rest and stands for the root of its drive.
        std::string rest = out.size() > 2 ? out.substr(2) : "/";
        out = base + rest;
    }
    return out;
}
}  // namespace tessark::platform

using tessark::platform::ToPosixPath;

// ---------------------------------------------------------------- environment
// A process-wide table seeded from the real environment. PATH is kept in Windows form
// (";"-separated) for the module search; the real POSIX PATH is never rewritten.

namespace {
struct EnvEntry {
    std::string name;  // as first set
    std::string value;
};
std::mutex g_envMutex;
std::map<std::string, EnvEntry> g_env;  // keyed by lower-case name
bool g_envSeeded = false;

// The caller must hold g_envMutex. The environment is copied on first use only, so later changes
// made to it directly are not picked up by this table.
void SeedEnvironmentLocked() {
    if (g_envSeeded) return;
    g_envSeeded = true;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Skips entries without "=" or with an empty name, which could not be looked up.
        if (eq == nullptr || eq == *e) continue;
        std::string name(*e, (size_t)(eq - *e));
        std::string value(eq + 1);
        // "/usr/bin:/bin" is stored as "/usr/bin;/bin".
        if (EqualsNoCase(name, "PATH")) std::replace(value.begin(), value.end(), ':', ';');
        // emplace keeps an existing key, so when two names differ only in case the first one
        // listed wins.
        g_env.emplace(Lower(name), EnvEntry{name, value});
    }
}
}  // namespace

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    if (name == nullptr || *name == 0) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // Copied while the lock is held, because another thread may replace or erase the entry as soon
    // as it is released.
    std::string value;
    {
        std::lock_guard<std::mutex> lock(g_envMutex);
        SeedEnvironmentLocked();
        auto it = g_env.find(Lower(name));
        if (it == g_env.end()) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = it->second.value;
    }
    return CopyOutWithNeededSize(value, buffer, size);
}

// Changes the table alone, not the real environment. Code that uses getenv, including the
// TESSARK_DRIVE_ lookup in ToPosixPath, does not see values set here.
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (name == nullptr || *name == 0 || std::strchr(name, '=') != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_envMutex);
    SeedEnvironmentLocked();
    std::string key = Lower(name);
    if (value == nullptr) {
        // Removing a variable that is not there still succeeds.
        g_env.erase(key);
        return TRUE;
    }
    // Updating an existing variable replaces its value but keeps the spelling of the name it was
    // first stored with.
    auto it = g_env.find(key);
    if (it == g_env.end())
        g_env.emplace(key, EnvEntry{name, value});
    else
        it->second.value = value;
    return TRUE;
}

// ---------------------------------------------------------------- directories and file attributes

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::string cwd(4096, '\0');
    // ERANGE means the buffer is too small, so it is doubled and the call repeated. Any other
    // error, or a buffer already past 1 MiB, ends the attempt.
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE || cwd.size() > (1u << 20)) {
            SetLastErrorFromErrno();
            return 0;
        }
        cwd.resize(cwd.size() * 2);
    }
    // Cuts the string at the terminator; otherwise its length would still be the whole buffer and
    // the size rule would go wrong.
    cwd.resize(std::strlen(cwd.c_str()));
    return CopyOutWithNeededSize(cwd, buffer, size);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The working directory belongs to the whole process, so this affects relative paths on every
    // thread.
    if (chdir(ToPosixPath(path).c_str()) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string p = ToPosixPath(path);
    struct stat st;
    // Follows symbolic links, so a link reports its target's attributes and a dangling link
    // reports not found.
    if (stat(p.c_str(), &st) != 0) {
        SetLastErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    // Read-only when nobody may write it, or this process may not.
    bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(p.c_str(), W_OK) != 0;
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (readOnly) attributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL stands for "no other attribute" and is therefore not combined with the
    // bits above.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (mkdir(ToPosixPath(path).c_str(), 0777) != 0) {
        // Only the last component is created, so ENOENT means a parent is missing. That is a path
        // error here, where the shared mapping would say file not found.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string p = ToPosixPath(path);
    struct stat st;
    // lstat looks at the link itself, so a symbolic link to a directory passes this check and
    // unlink removes the link, not the directory.
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);  // directories are not files
        return FALSE;
    }
    if (unlink(p.c_str()) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (from == nullptr || to == nullptr || *from == 0 || *to == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string src = ToPosixPath(from), dst = ToPosixPath(to);
    int result;
    // This is the only flag examined. Both branches rename within one file system; there is no
    // copy step, so a move to another one fails with ERROR_NOT_SAME_DEVICE.
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        struct stat st;
        // Tested up front because rename can replace an empty directory with another directory.
        if (stat(dst.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);  // never replaces a directory
            return FALSE;
        }
        result = rename(src.c_str(), dst.c_str());
    } else {
        // Atomic "fail when the target exists".
        result = renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
        // EINVAL is what a file system without support for RENAME_NOREPLACE returns. The target is
        // then checked separately, so on this path the check and the rename are two steps and no
        // longer atomic.
        if (result != 0 && errno == EINVAL) {
            struct stat st;
            if (lstat(dst.c_str(), &st) == 0) {
                // The result is still nonzero, so the shared exit below turns this into
                // ERROR_ALREADY_EXISTS.
                errno = EEXIST;
            } else {
                result = rename(src.c_str(), dst.c_str());
            }
        }
    }
    if (result != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- debug output and message boxes

namespace {
// Guards both handler pairs, so a handler is not picked up with another handler's user pointer.
std::mutex g_handlerMutex;
tessark::platform::DebugOutputHandler g_debugHandler = nullptr;
void* g_debugUser = nullptr;
tessark::platform::MessageBoxHandler g_boxHandler = nullptr;
void* g_boxUser = nullptr;
}  // namespace

namespace tessark::platform {
// A null handler brings back the default output. A thread that has already copied the old pair may
// still call it after this returns, so the old user data has to outlive such calls.
void SetDebugOutputHandler(DebugOutputHandler handler, void* user) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_debugHandler = handler;
    g_debugUser = user;
}
void SetMessageBoxHandler(MessageBoxHandler handler, void* user) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_boxHandler = handler;
    g_boxUser = user;
}
}  // namespace tessark::platform

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    tessark::platform::DebugOutputHandler handler;
    void* user;
    {
        // The pair is copied and the lock released before the call, so a handler may itself write
        // debug output or install another handler without deadlocking.
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_debugHandler;
        user = g_debugUser;
    }
    // Without a handler the text is dropped unless TESSARK_DEBUG_OUTPUT exists in the real
    // environment; its value does not matter, and even an empty one enables output.
    if (handler != nullptr) {
        handler(user, text);
    } else if (std::getenv("TESSARK_DEBUG_OUTPUT") != nullptr) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    tessark::platform::MessageBoxHandler handler;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_boxHandler;
        user = g_boxUser;
    }
    // Windows shows "Error" when no caption is given.
    const char* shownCaption = caption != nullptr ? caption : "Error";
    const char* shownText = text != nullptr ? text : "";
    // The handler receives non-null strings, and its return value goes to the caller unchecked, so
    // it must be one of the ID codes the caller expects.
    if (handler != nullptr) return handler(user, owner, shownText, shownCaption, type);
    std::fprintf(stderr, "[%s] %s\n", shownCaption, shownText);
    std::fflush(stderr);
    // Unattended: the answer that changes nothing and never loops.
    switch (type & 0xF) {
    // The mask leaves the button set and drops icon and default-button bits: MB_YESNO (4) combined
    // with an icon bit of 0x10 is 0x14, and masking gives 4 again.
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDIGNORE;
    default: return IDOK;
    }
}
