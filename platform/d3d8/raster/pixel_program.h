// Pixel programs (ps.1.0 to ps.1.3) decoded for the pixel stage.
#pragma once

#include <cstdint>
#include <vector>

#include "shader/bytecode.h"

namespace tessark::sw {

struct PixelProgram {
    std::vector<uint32_t> function;  // as given, end token included
    std::vector<shader::Instruction> code;
    struct Constant {
        int reg;
        float v[4];
    };
    std::vector<Constant> defs;
    uint8_t coords = 0;   // bit per texture coordinate set read
    uint8_t samples = 0;  // bit per stage whose texture is read
    bool kills = false;
    bool readsSpecular = false;
};

// Decodes a program of version up to maxVersion (0xFFFF01xx); false for anything malformed or
// beyond what the version allows.
bool DecodePixelProgram(const uint32_t* tokens, uint32_t maxVersion, PixelProgram* out);

}  // namespace tessark::sw
