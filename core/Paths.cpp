#include "Paths.h"

#include <platform_hooks.h>

#include <filesystem>
#include <system_error>

namespace tessark::core {

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.find("://") != std::string::npos) return path;
    const std::string posix = tessark::platform::ToPosixPath(path.c_str());
    if (!posix.empty() && posix[0] == '/') return path;
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(posix, error);
    if (error) return path;
    std::string text = full.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace tessark::core
