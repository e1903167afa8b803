/*
 * Describes the shader instructions in one constant table and finds entries by code or by name. A
 * row gives the operand counts, the shader kinds that know the instruction and, for pixel shaders,
 * how it treats textures and coordinates. The named constants are all true and merely label their
 * columns, so the position of a value decides its meaning. Being listed as a pixel instruction
 * does not mean the pixel stage runs it: texm3x3diff and texm3x2depth are known but have that flag
 * off. Both lookups return pointers into the same table.
 */
#include "shader/bytecode.h"

namespace tessark::shader {

namespace {

// Flags of a pixel texture-address instruction.
constexpr bool kTex = true, kSamples = true, kCoords = true, kRuns = true, kBx2 = true;

// name, code, destinations, sources, vertex, pixel, pixel minor, texture address, pixel stage
// runs it, samples, reads coordinates, matrix rows, _bx2 on the texture source
constexpr Opcode kOpcodes[] = {
    {"nop", D3DSIO_NOP, 0, 0, true, true, 0, false, kRuns, false, false, 0, false},
    {"mov", D3DSIO_MOV, 1, 1, true, true, 0, false, kRuns, false, false, 0, false},
    {"add", D3DSIO_ADD, 1, 2, true, true, 0, false, kRuns, false, false, 0, false},
    {"sub", D3DSIO_SUB, 1, 2, true, true, 0, false, kRuns, false, false, 0, false},
    {"mad", D3DSIO_MAD, 1, 3, true, true, 0, false, kRuns, false, false, 0, false},
    {"mul", D3DSIO_MUL, 1, 2, true, true, 0, false, kRuns, false, false, 0, false},
    {"rcp", D3DSIO_RCP, 1, 1, true, false, 0, false, false, false, false, 0, false},
    {"rsq", D3DSIO_RSQ, 1, 1, true, false, 0, false, false, false, false, 0, false},
    {"dp3", D3DSIO_DP3, 1, 2, true, true, 0, false, kRuns, false, false, 0, false},
    {"dp4", D3DSIO_DP4, 1, 2, true, true, 2, false, kRuns, false, false, 0, false},
    {"min", D3DSIO_MIN, 1, 2, true, false, 0, false, false, false, false, 0, false},
    {"max", D3DSIO_MAX, 1, 2, true, false, 0, false, false, false, false, 0, false},
    {"slt", D3DSIO_SLT, 1, 2, true, false, 0, false, false, false, false, 0, false},
    {"sge", D3DSIO_SGE, 1, 2, true, false, 0, false, false, false, false, 0, false},
    {"exp", D3DSIO_EXP, 1, 1, true, false, 0, false, false, false, false, 0, false},
    {"log", D3DSIO_LOG, 1, 1, true, false, 0, false, false, false, false, 0, false},
    {"lit", D3DSIO_LIT, 1, 1, true, false, 0, false, false, false, false, 0, false},
    {"dst", D3DSIO_DST, 1, 2, true, false, 0, false, false, false, false, 0, false},
    {"lrp", D3DSIO_LRP, 1, 3, false, true, 0, false, kRuns, false, false, 0, false},
    {"frc", D3DSIO_FRC, 1, 1, true, false, 0, false, false, false, false, 0, false},
    {"m4x4", D3DSIO_M4x4, 1, 2, true, false, 0, false, false, false, false, 4, false},
    {"m4x3", D3DSIO_M4x3, 1, 2, true, false, 0, false, false, false, false, 3, false},
    {"m3x4", D3DSIO_M3x4, 1, 2, true, false, 0, false, false, false, false, 4, false},
    {"m3x3", D3DSIO_M3x3, 1, 2, true, false, 0, false, false, false, false, 3, false},
    {"m3x2", D3DSIO_M3x2, 1, 2, true, false, 0, false, false, false, false, 2, false},
    {"expp", D3DSIO_EXPP, 1, 1, true, false, 0, false, false, false, false, 0, false},
    {"logp", D3DSIO_LOGP, 1, 1, true, false, 0, false, false, false, false, 0, false},
    {"cnd", D3DSIO_CND, 1, 3, false, true, 0, false, kRuns, false, false, 0, false},
    {"cmp", D3DSIO_CMP, 1, 3, false, true, 2, false, kRuns, false, false, 0, false},
    {"texcoord", D3DSIO_TEXCOORD, 1, 0, false, true, 0, kTex, kRuns, false, kCoords, 0, false},
    {"texkill", D3DSIO_TEXKILL, 1, 0, false, true, 0, kTex, kRuns, false, kCoords, 0, false},
    {"tex", D3DSIO_TEX, 1, 0, false, true, 0, kTex, kRuns, kSamples, kCoords, 0, false},
    {"texbem", D3DSIO_TEXBEM, 1, 1, false, true, 0, kTex, kRuns, kSamples, kCoords, 0, false},
    {"texbeml", D3DSIO_TEXBEML, 1, 1, false, true, 0, kTex, kRuns, kSamples, kCoords, 0, false},
    {"texreg2ar", D3DSIO_TEXREG2AR, 1, 1, false, true, 0, kTex, kRuns, kSamples, false, 0, false},
    {"texreg2gb", D3DSIO_TEXREG2GB, 1, 1, false, true, 0, kTex, kRuns, kSamples, false, 0, false},
    {"texm3x2pad", D3DSIO_TEXM3x2PAD, 1, 1, false, true, 0, kTex, kRuns, false, kCoords, 0, kBx2},
    {"texm3x2tex", D3DSIO_TEXM3x2TEX, 1, 1, false, true, 0, kTex, kRuns, kSamples, kCoords, 0, kBx2},
    {"texm3x3pad", D3DSIO_TEXM3x3PAD, 1, 1, false, true, 0, kTex, kRuns, false, kCoords, 0, kBx2},
    {"texm3x3tex", D3DSIO_TEXM3x3TEX, 1, 1, false, true, 0, kTex, kRuns, kSamples, kCoords, 0, kBx2},
    {"texm3x3diff", D3DSIO_TEXM3x3DIFF, 1, 1, false, true, 0, kTex, false, false, false, 0, kBx2},
    {"texm3x3spec", D3DSIO_TEXM3x3SPEC, 1, 2, false, true, 0, kTex, kRuns, kSamples, kCoords, 0, kBx2},
    {"texm3x3vspec", D3DSIO_TEXM3x3VSPEC, 1, 1, false, true, 0, kTex, kRuns, kSamples, kCoords, 0, kBx2},
    {"texreg2rgb", D3DSIO_TEXREG2RGB, 1, 1, false, true, 2, kTex, kRuns, kSamples, false, 0, false},
    {"texdp3tex", D3DSIO_TEXDP3TEX, 1, 1, false, true, 2, kTex, kRuns, kSamples, kCoords, 0, kBx2},
    {"texm3x2depth", D3DSIO_TEXM3x2DEPTH, 1, 1, false, true, 3, kTex, false, false, false, 0, kBx2},
    {"texdp3", D3DSIO_TEXDP3, 1, 1, false, true, 2, kTex, kRuns, false, kCoords, 0, kBx2},
    {"texm3x3", D3DSIO_TEXM3x3, 1, 1, false, true, 2, kTex, kRuns, false, kCoords, 0, kBx2},
};

}  // namespace

// Finds the row of an instruction code, or null if the table has none, so callers must test the
// result. The code is compared whole: an instruction token has to be reduced to its opcode bits
// first, since further bits set in it would prevent a match. The row has static lifetime; it must
// not be freed and may be kept for the whole run.
const Opcode* FindOpcode(uint32_t code) {
    // Codes are unique in the table, so the order of rows does not affect the result.
    for (const Opcode& o : kOpcodes)
        if (o.code == code) return &o;
    return nullptr;
}

// The same lookup for a mnemonic. The match is exact and case-sensitive: "tex" does not find
// "texkill", and neither "MOV" nor "mov_sat" finds "mov", so suffixes have to be split off
// beforehand. An empty name finds nothing. A name and its code lead to the same row, so the
// pointers from both functions can be compared.
const Opcode* FindOpcodeByName(std::string_view name) {
    for (const Opcode& o : kOpcodes)
        if (name == o.name) return &o;
    // A null result says only that the name is not in the table; whether a found instruction suits
    // a vertex or pixel shader, or a given pixel version, is for the caller to check in the row's
    // fields.
    return nullptr;
}

}  // namespace tessark::shader
