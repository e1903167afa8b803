// What a shared object says about itself, read from its bytes without loading it: the loader
// checks a file this way before mapping it, the installer a carried plug-in before it may
// replace an installed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessark::elf {

struct Image {
    uint16_t type = 0;      // ET_DYN for a shared object
    uint16_t machine = 0;   // EM_X86_64, EM_AARCH64, ...
    std::vector<std::string> functions;  // defined, exported functions of the dynamic symbol table
    std::vector<std::string> runpath;    // DT_RUNPATH (or DT_RPATH) entries, split on ':'
};

// Reads a 64-bit little-endian ELF file held in memory. Every offset and size in it is checked
// against the bytes; false, with the reason in `why`, for anything else or anything damaged.
bool Read(const void* data, size_t size, Image* out, std::string* why);

// The machine this program runs on, in ELF terms.
uint16_t HostMachine();

// Copies `length` bytes at `offset` of a file into `out`; false when they cannot all be read.
using ReadAt = std::function<bool(uint64_t offset, void* out, size_t length)>;

// A shared object for this machine the loader can map without touching bytes the file lacks:
// its header, its program headers and the file part of every loadable segment lie inside the
// file's `fileSize` bytes. False, with the reason in `why`, for anything else.
bool IsLoadable(const ReadAt& read, uint64_t fileSize, std::string* why);
bool IsLoadable(const void* data, size_t size, std::string* why);

// A shared object for this machine that exports every function named: true, or false with the
// reason in `why`.
bool IsLibraryFor(const void* data, size_t size, const std::vector<std::string>& functions,
                  std::string* why);

}  // namespace tessark::elf
