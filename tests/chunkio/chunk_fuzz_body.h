// One fuzz input run through the chunk parser and writer: shared by the libFuzzer target and the
// regression test that replays kept inputs. Aborts when an invariant does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessark::chunkio::fuzz {

void RunInput(const uint8_t* data, size_t size);

// Seed inputs: a few well-formed chunk files, each with its name.
std::vector<std::pair<std::string, std::string>> SeedInputs();

// Decodes the text form kept for regression inputs: hex digit pairs, blanks and "#" comments.
bool DecodeHex(const std::string& text, std::string* out);

}  // namespace tessark::chunkio::fuzz
