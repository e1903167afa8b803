// libFuzzer entry: every input goes through the parser and writer checks.
#include "chunk_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessark::chunkio::fuzz::RunInput(data, size);
    return 0;
}
