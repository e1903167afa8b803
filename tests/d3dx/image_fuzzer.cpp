/*
 * Hands each fuzzer input to FuzzImageInput and always returns 0.
 */
#include "image_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzImageInput(data, size);
    return 0;
}
