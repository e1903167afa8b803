// Test module: a function, and resources it carries.
#include <platform_hooks.h>

namespace {
const char kWave[] = "vs.1.1\r\nmov oPos, v0\r\n";  // no terminator is counted
const unsigned char kBlob[] = {1, 2, 3};
const tessark::platform::ModuleResource kResources[] = {
    {"EFFECTS", "Wave.vsh", kWave, sizeof(kWave) - 1},
    {RT_RCDATA, MAKEINTRESOURCEA(7), kBlob, sizeof(kBlob)},
};
}  // namespace

extern "C" __attribute__((visibility("default"))) const tessark::platform::ModuleResourceTable
    TessarkModuleResources = {kResources, 2};

extern "C" __attribute__((visibility("default"))) int AlphaValue() { return 41; }
