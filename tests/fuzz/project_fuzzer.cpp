// libFuzzer entry: a project file loaded by the engine, its start group included.
#include "engine_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessark::fuzz::RunProjectFile(data, size);
    return 0;
}
