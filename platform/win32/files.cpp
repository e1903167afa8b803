// Files over POSIX descriptors. Share modes are not enforced (POSIX has no mandatory locks).
#include "internal.h"

#include <platform_hooks.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace tessark::platform::detail;

namespace {
// Owns the descriptor and closes it when the last reference goes. A read or write in progress
// holds its own reference, so CloseHandle on another thread cannot close the descriptor under it.
struct FileObject : KernelObject {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    ~FileObject() override {
        if (fd >= 0) close(fd);
    }
};

// Refuses unknown handles and handles to other kinds of object alike. It sets the last error
// itself, so callers just return their failure value.
std::shared_ptr<FileObject> LookupFile(HANDLE file) {
    auto object = LookupHandleAs<FileObject>(file);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}
}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation,
                   DWORD, HANDLE) {
    if (fileName == nullptr || *fileName == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Only the generic bits are examined. With none of them set the file is still opened,
    // read-only, but ReadFile and WriteFile both refuse the handle.
    bool read = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    // Keeps the descriptor from being inherited by a program started through exec.
    int flags = O_CLOEXEC;
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // TRUNCATE_EXISTING without write access has already returned, so this catches CREATE_ALWAYS.
    // It has to come before open, which would otherwise be asked to truncate through a read-only
    // descriptor.
    if ((flags & O_TRUNC) && !write) {
        SetLastError(ERROR_ACCESS_DENIED);  // CREATE_ALWAYS needs write access to empty a file
        return INVALID_HANDLE_VALUE;
    }
    std::string path = tessark::platform::ToPosixPath(fileName);
    struct stat before;
    // Checked before open because afterwards a newly created file looks the same as one that was
    // already there; the result decides the last error on success.
    bool existed = stat(path.c_str(), &before) == 0;
    // POSIX can open a directory for reading, so it has to be turned away explicitly.
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
        int e = errno;
        // The shared errno mapping gives ERROR_ALREADY_EXISTS for EEXIST; a failed CREATE_NEW
        // reports ERROR_FILE_EXISTS instead.
        if (e == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else if (e == ENOENT && creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING)
            SetLastError(ERROR_PATH_NOT_FOUND);  // the file would be created: its directory is missing
        else
            SetLastError(ErrorFromErrno(e));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // Checks the object really opened, since the path may have changed after the earlier stat. No
    // FileObject owns the descriptor yet, so it is closed by hand here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_shared<FileObject>();
    object->fd = fd;
    object->canRead = read;
    object->canWrite = write;
    HANDLE handle = RegisterHandle(object);
    // Windows reports that an existing file was opened or overwritten.
    SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                 : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void*) {
    // Cleared before any check, so every early failure reports 0 bytes.
    if (read != nullptr) *read = 0;
    auto f = LookupFile(file);
    if (!f) return FALSE;
    if (!f->canRead) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (buffer == nullptr && toRead > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    // A single read may return less than asked, so the loop goes on until the request is filled or
    // the file ends. Asking for 100 bytes with 30 left returns TRUE with a count of 30.
    while (done < toRead) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0) {
            // A signal interrupted the call before it moved data; retrying keeps that invisible to
            // the caller.
            if (errno == EINTR) continue;
            // The bytes before the error are already in the buffer and the file position has
            // passed them, so they are reported along with the failure.
            if (read != nullptr) *read = done;
            SetLastError(ERROR_READ_FAULT);
            return FALSE;
        }
        if (n == 0) break;  // end of file: success with fewer bytes
        done += (DWORD)n;
    }
    if (read != nullptr) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void*) {
    if (written != nullptr) *written = 0;
    auto f = LookupFile(file);
    if (!f) return FALSE;
    if (!f->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (buffer == nullptr && toWrite > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written != nullptr) *written = done;
            // Picks its own codes because the shared mapping turns EIO into a read fault.
            SetLastError(errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            return FALSE;
        }
        done += (DWORD)n;
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
    auto f = LookupFile(file);
    if (!f) return INVALID_SET_FILE_POINTER;
    // With a high part, the low part is taken as unsigned: high 0 and distance -1 move forward by
    // 4294967295, while high -1 and distance -10 move back by 10. Without one, distance is a plain
    // signed offset.
    int64_t move = distanceHigh != nullptr
                       ? (int64_t)(((uint64_t)(uint32_t)*distanceHigh << 32) | (uint32_t)distance)
                       : (int64_t)distance;
    int64_t base;
    switch (method) {
    case FILE_BEGIN: base = 0; break;
    // Seeking by 0 reports the current position without moving it.
    case FILE_CURRENT: base = lseek(f->fd, 0, SEEK_CUR); break;
    case FILE_END: {
        struct stat st;
        base = fstat(f->fd, &st) == 0 ? (int64_t)st.st_size : -1;
        break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        SetLastErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    // The overflow test comes first so that the addition in the second test cannot overflow. A
    // negative move cannot underflow, as base is at least 0 here.
    if ((move > 0 && base > INT64_MAX - move) || base + move < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = base + move;
    // Without a high part the position must fit the 32-bit result.
    if (distanceHigh == nullptr && target > (int64_t)0xFFFFFFFEu) {
        // The limit stops one short of 0xFFFFFFFF because that value is INVALID_SET_FILE_POINTER.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(f->fd, (off_t)target, SEEK_SET) < 0) {
        SetLastErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) *distanceHigh = (LONG)(uint32_t)((uint64_t)target >> 32);
    SetLastError(ERROR_SUCCESS);  // a low part of 0xFFFFFFFF is then told apart from failure
    return (DWORD)(uint64_t)target;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    auto f = LookupFile(file);
    if (!f) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        SetLastErrorFromErrno();
        return INVALID_FILE_SIZE;
    }
    uint64_t size = (uint64_t)st.st_size;
    // A 5 GiB file gives high part 1 and low part 0x40000000; without sizeHigh the caller receives
    // just the low part.
    if (sizeHigh != nullptr) *sizeHigh = (DWORD)(size >> 32);
    // Lets a caller tell a low part of 0xFFFFFFFF from INVALID_FILE_SIZE by checking the last
    // error.
    SetLastError(ERROR_SUCCESS);
    return (DWORD)size;
}
