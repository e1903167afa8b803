// Fuzz inputs made into textures by D3DX on the software device: the first bytes ask for a size,
// mip levels, a format, a pool and filters, the rest is the image file. Shared by the libFuzzer
// target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessark::fuzz {

constexpr size_t kTextureRequestBytes = 16;

void RunTextureFromMemory(const uint8_t* data, size_t size);

// Image files of every kind D3DX reads, each behind a few requests.
std::vector<std::pair<std::string, std::string>> TextureSeeds();

}  // namespace tessark::fuzz
