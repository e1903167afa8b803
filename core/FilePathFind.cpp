/*
 * Turns paths relative to a source file into complete ones and back, working on the text alone
 * without looking at the disk. SetSourcePath sets the file that both directions are measured from,
 * so it has to come first. GetCompleteFilePath and GetValidRelativeDir build their result in the
 * shared completePath buffer, so a returned pointer holds its text only until the next such call
 * on the same object. Helpers split a path into its root, directory names and file name. Output
 * buffers passed in by callers must hold bufferSize bytes.
 */
#include "FilePathFind.h"

#include "EngineInterface.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
// Length of the root part: "C:\" (3), "\\" of a network path (2), a leading "/" or "\" (1).
size_t RootLength(const std::string& p) {
    // The network case is tested first, since its paths also start with a single backslash and
    // would otherwise get a root of 1.
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') return 2;
    if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return 1;
    return 3;
}

// The directory names of a path: the backslash-ended parts after its root.
std::vector<std::string> DirNames(const std::string& p, size_t root) {
    std::vector<std::string> names;
    if (p.size() < 2) return names;
    size_t start = root;
    // Stops before the last character, and what follows the last backslash is taken as the file
    // name: "C:\a\b\f.txt" gives a and b, while "C:\a\b\" gives just a.
    for (size_t i = root; i + 1 < p.size(); ++i)
        if (p[i] == '\\') {
            names.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    return names;
}

std::vector<std::string> DirNames(const std::string& p) { return DirNames(p, RootLength(p)); }

// Counts the leading "..\" groups: "..\..\x" gives 2. The offset k * 3 cannot pass the end of the
// string, because each counted group was matched in full.
size_t BackDirGroups(const std::string& p) {
    size_t k = 0;
    while (p.compare(k * 3, 3, "..\\") == 0) ++k;
    return k;
}

std::string FileNameOf(const std::string& p) {
    size_t at = p.find_last_of("\\/");
    // A separator at position 0 does not split, so "\f" comes back whole.
    return (at == std::string::npos || at < 1) ? p : p.substr(at + 1);
}

void CopyOut(char* destination, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(destination, text.data(), n);
    destination[n] = 0;
}

// Copies only a text that fits whole; otherwise the destination is left empty. A cut path would
// name another file.
bool CopyWhole(char* destination, size_t size, const std::string& text) {
    if (text.size() >= size) {
        destination[0] = 0;
        return false;
    }
    std::memcpy(destination, text.data(), text.size() + 1);
    return true;
}

std::string CurrentDirectory() {
    char buffer[FilePathFind::bufferSize] = {};
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    // When the buffer is too small, the call returns the size it needs, not a length; the second
    // test turns that into an empty result.
    return (n > 0 && n < sizeof buffer) ? std::string(buffer, n) : std::string();
}

bool EqualNoCase(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }
}  // namespace

FilePathFind::FilePathFind() : sourcePath_{}, completePath{} {}
FilePathFind::FilePathFind(const FilePathFind& other) : DllInterface(other) {
    std::memcpy(sourcePath_, other.sourcePath_, sizeof sourcePath_);
    std::memcpy(completePath, other.completePath, sizeof completePath);
}
FilePathFind& FilePathFind::operator=(const FilePathFind& other) {
    dllInstance = other.dllInstance;
    engine = other.engine;
    std::memcpy(sourcePath_, other.sourcePath_, sizeof sourcePath_);
    std::memcpy(completePath, other.completePath, sizeof completePath);
    return *this;
}
FilePathFind::~FilePathFind() = default;

void FilePathFind::SetSourcePath(const char* path) {
    if (!path) return;
    // A source that does not fit resolves nothing rather than something cut short.
    char buffer[bufferSize] = {};
    if (!CopyWhole(buffer, sizeof sourcePath_, path)) {
        sourcePath_[0] = 0;
        return;
    }
    if (!std::strstr(buffer, "http://")) CreateValidFilePath(buffer, CurrentDirectory().c_str());
    // Checked a second time, since putting the current directory in front may have made the path
    // too long.
    CopyWhole(sourcePath_, sizeof sourcePath_, buffer);
}

void FilePathFind::CreateValidFilePath(char* path, const char* baseDirectory) {
    if (!path) return;
    std::string p = path;
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        // A slash at position 0 is kept as a POSIX root; the others become backslashes, so
        // "C:/a//b" ends up as "C:\a\b".
        if (i > 0 && c == '/') c = '\\';
        // A doubled backslash collapses, except the leading pair of a network path.
        if (c == '\\' && i > 1 && !out.empty() && out.back() == '\\') continue;
        out += c;
    }
    // The dot is replaced by the base, which should come without a closing backslash: ".\f" with
    // "C:\a" gives "C:\a\f".
    if (!out.empty() && out[0] == '.' && baseDirectory) out = std::string(baseDirectory) + out.substr(1);
    CopyWhole(path, bufferSize, out);  // too long for a caller's buffer: emptied
}

bool FilePathFind::CheckValidDrive(const char* a, const char* b) {
    return a && b && a[0] != '.' && a[0] == b[0];
}

int FilePathFind::GetDirShareCount(const char* a, const char* b) {
    if (!a || !b) return 0;
    std::vector<std::string> da = DirNames(a), db = DirNames(b);
    int shared = 0;
    for (size_t i = 0; i < da.size() && i < db.size() && EqualNoCase(da[i], db[i]); ++i) ++shared;
    return shared;
}

// Negative: how many levels to climb from b's folder to the shared one. Otherwise: how many levels
// a lies below b's folder. With a = "C:\p\x\f" and b = "C:\p\q\r\s", 1 of b's 3 directories is
// shared, which gives -2.
int FilePathFind::GetRelativeDirCount(const char* a, const char* b) {
    int s = GetDirShareCount(a, b);
    int cb = GetDirCount(b);
    return s < cb ? s - cb : GetDirCount(a) - cb;
}

char* FilePathFind::GetDirName(char* out, const char* path, int index) {
    if (!out) return nullptr;
    out[0] = 0;
    if (!path || index < 0) return nullptr;
    std::vector<std::string> names = DirNames(path);
    if ((size_t)index >= names.size()) return nullptr;
    return CopyWhole(out, bufferSize, names[index]) ? out : nullptr;
}

int FilePathFind::GetDirCount(const char* path) { return path ? (int)DirNames(path).size() : 0; }

char* FilePathFind::GetFileName(char* path) {
    if (!path) return nullptr;
    // The name is first copied into a string, since memcpy must not be given overlapping source
    // and destination.
    CopyOut(path, bufferSize, FileNameOf(std::string(path, strnlen(path, bufferSize - 1))));
    return path;
}

char* FilePathFind::GetFilePath(char* path) {
    if (!path) return nullptr;
    std::string p(path, strnlen(path, bufferSize - 1));
    size_t at = p.find_last_of("\\/");
    if (at != std::string::npos && at >= 1) path[at] = 0;
    return path;
}

int FilePathFind::GetBackDirCount(const char* path) { return path ? -(int)BackDirGroups(path) : 0; }

int FilePathFind::GetDirCountFromBackDir(const char* path) {
    if (!path) return 0;
    std::string p = path;
    // Root length 0, because after the "..\" groups the text starts directly with a directory
    // name: "..\..\a\b\f" gives 2.
    return (int)DirNames(p.substr(BackDirGroups(p) * 3), 0).size();
}

char* FilePathFind::GetDirNameFromBackDir(char* out, const char* path, int index) {
    if (!out) return nullptr;
    out[0] = 0;
    if (!path || index < 0) return nullptr;
    std::string p = path;
    std::vector<std::string> names = DirNames(p.substr(BackDirGroups(p) * 3), 0);
    if ((size_t)index >= names.size()) return nullptr;
    return CopyWhole(out, bufferSize, names[index]) ? out : nullptr;
}

const char* FilePathFind::GetCompleteFilePath(const char* relativePath) {
    if (!relativePath) return nullptr;
    completePath[0] = 0;
    std::string r = relativePath;
    if (r.size() >= (size_t)bufferSize) return nullptr;
    if (r.size() > 2) {
        if (r.compare(0, 2, ".\\") == 0 || r.compare(0, 2, "..") == 0 || r.compare(0, 2, "\\\\") == 0) {
        } else if (r[0] == '.') {
            r = r.substr(1);
        } else if (r[0] == '\\' || r[0] == '/') {
            r = r.substr(1);
        } else {
            // A plain "sub\f" gets a leading ".\" so that CreateValidFilePath below puts the
            // source's folder in front of it.
            r = ".\\" + r;
        }
    }
    char source[bufferSize] = {};
    CopyOut(source, sizeof source, sourcePath_);
    CreateValidFilePath(source, CurrentDirectory().c_str());
    std::string src = source;
    std::string result = src.substr(0, RootLength(src));
    size_t k = BackDirGroups(r);
    if (k >= 1) {
        std::vector<std::string> own = DirNames(src);
        // Drops the last k directories of the source. With source "C:\p\q\r\m" and "..\x\f", p and
        // q stay and x follows, giving "C:\p\q\x\f". Climbing past the top keeps no directory,
        // just the root.
        for (size_t i = 0; i + k < own.size(); ++i) result += own[i] + "\\";
        for (const std::string& name : DirNames(r.substr(k * 3), 0)) result += name + "\\";
    } else {
        char folder[bufferSize] = {};
        CopyOut(folder, sizeof folder, src);
        GetFilePath(folder);
        char absolute[bufferSize] = {};
        if (!CopyWhole(absolute, sizeof absolute, r)) return nullptr;
        CreateValidFilePath(absolute, folder);
        if (!absolute[0]) return nullptr;
        r = absolute;
        for (const std::string& name : DirNames(r)) result += name + "\\";
    }
    result += FileNameOf(r);
    return CopyWhole(completePath, sizeof completePath, result) ? completePath : nullptr;
}

const char* FilePathFind::GetValidRelativeDir(const char* fullPath) {
    if (!fullPath) return nullptr;
    completePath[0] = 0;
    char d[bufferSize] = {};
    if (!CopyWhole(d, sizeof d, fullPath)) return nullptr;
    CreateValidFilePath(d, CurrentDirectory().c_str());
    if (!d[0]) return nullptr;
    if (!CheckValidDrive(d, sourcePath_)) {
        if (engine) {
            engine->showErrorMessage("orgFile : ", d);
            engine->showErrorMessage("sourcePath_ : ", sourcePath_);
            engine->showErrorMessage("Autoload group is on different drive");
        }
        // No relative path leads to another drive, so the caller's own pointer comes back, not
        // completePath.
        return fullPath;
    }
    int s = GetDirShareCount(d, sourcePath_);
    int m = GetRelativeDirCount(d, sourcePath_);
    std::vector<std::string> names = DirNames(d);
    std::string result;
    if (m < 0) {
        for (int i = 0; i < -m; ++i) result += "..\\";
        // Starts at the first directory that is not shared. For source "C:\p\q\m" and "C:\p\x\f",
        // m is -1 and the start is 2 - 1 = 1, so the result is "..\x\f".
        for (int i = GetDirCount(sourcePath_) + m; i >= 0 && i < (int)names.size(); ++i) result += names[i] + "\\";
    } else {
        result = ".\\";
        // Here the whole source folder is shared, so only the m deeper names are added:
        // "C:\p\q\a\f" becomes ".\a\f".
        for (int i = s; i < s + m && i < (int)names.size(); ++i) result += names[i] + "\\";
    }
    result += FileNameOf(d);
    return CopyWhole(completePath, sizeof completePath, result) ? completePath : nullptr;
}

const char* FilePathFind::GetCorrectFilePath(const char* path) {
    if (!path) return nullptr;
    // Already absolute: a drive, a network path or a POSIX root.
    if (std::strchr(path, ':') || std::strstr(path, "\\\\") || path[0] == '/') return path;
    return GetCompleteFilePath(path);
}
