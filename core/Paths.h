// Paths the engine keeps for later: made absolute once, so that neither a later change of the
// current directory nor the path rules (which expect a rooted source) see a relative one.
#pragma once

#include <string>

namespace tessark::core {

// A relative path made absolute against the current directory, in POSIX form with "." and ".."
// resolved; an absolute path (POSIX, drive or network form) or a URL is returned unchanged, and
// so is an empty one.
std::string AbsolutePath(const std::string& path);

}  // namespace tessark::core
