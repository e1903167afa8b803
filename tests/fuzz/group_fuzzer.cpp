// libFuzzer entry: a channel group file read through the engine with every plug-in installed.
#include "engine_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessark::fuzz::RunGroupFile(data, size);
    return 0;
}
