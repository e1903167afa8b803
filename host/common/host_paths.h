// Where a host program's installation lies: the directory above the program's own bin/.
#pragma once

#include <windows.h>

#include <string>

namespace tessark::host {

inline std::string DefaultInstallDir() {
    char path[4096] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return ".";
    std::string exe(path, n);
    size_t slash = exe.rfind('/');
    std::string bin = slash == std::string::npos ? "." : exe.substr(0, slash);
    slash = bin.rfind('/');
    return slash == std::string::npos ? "." : bin.substr(0, slash);
}

}  // namespace tessark::host
