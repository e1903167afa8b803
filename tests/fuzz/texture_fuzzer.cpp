// libFuzzer entry: a texture made by D3DX from an image file in memory, as asked by the input.
#include "texture_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessark::fuzz::RunTextureFromMemory(data, size);
    return 0;
}
