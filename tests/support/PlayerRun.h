// Running the installed tools as a user would, and reading the screenshots the player writes.
// Header only; tests that read screenshots link libpng.
#pragma once

#include <platform_hooks.h>

#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace tessark::test {

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error together
};

// Runs `command` through the shell with no input.
inline Outcome Execute(const std::string& command) {
    Outcome r;
    FILE* p = popen((command + " </dev/null 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), p)) r.output.append(buffer.data(), n);
    const int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline bool ReadPng(const std::filesystem::path& path, tessark::platform::Frame* frame) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    frame->width = (int)image.width;
    frame->height = (int)image.height;
    frame->pixels.assign((size_t)image.width * image.height, 0);
    return png_image_finish_read(&image, nullptr, frame->pixels.data(), 0, nullptr) != 0;
}

}  // namespace tessark::test
