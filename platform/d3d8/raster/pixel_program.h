// Pixel programs (ps.1.0 to ps.1.3) decoded for the pixel stage.
#pragma once

#include <cstdint>
#include <vector>

namespace tessark::sw {

struct PsOperand {
    uint8_t type = 0;  // register type (D3DSPR_*)
    uint8_t num = 0;
    uint8_t mask = 0xF;
    uint8_t swizzle[4] = {0, 1, 2, 3};
    uint8_t mod = 0;  // source modifier (D3DSPSM_* >> 24)
};

struct PsInstruction {
    uint16_t op = 0;
    bool coissue = false;
    bool saturate = false;
    int8_t shift = 0;  // result scaled by 2^shift
    PsOperand dst;
    PsOperand src[3];
};

struct PixelProgram {
    std::vector<uint32_t> function;  // as given, end token included
    std::vector<PsInstruction> code;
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
