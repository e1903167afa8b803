#pragma once

#include <cstddef>
#include <cstdint>

// Decodes one input through every path of the image layer; never fails, only must not crash.
void FuzzImageInput(const uint8_t* data, size_t size);
