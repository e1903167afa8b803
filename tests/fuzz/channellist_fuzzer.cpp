// libFuzzer entry: "channel.lst" read at the start of an engine, written and read again.
#include "engine_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessark::fuzz::RunChannelList(data, size);
    return 0;
}
