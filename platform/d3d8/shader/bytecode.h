// The shader bytecode model of vs.1.0/1.1 and ps.1.0 to ps.1.3: the opcode table and the fields
// of instruction and parameter tokens. D3DXAssembleShader writes programs with it and the vertex
// and pixel program decoders read them with it, so the three agree on every opcode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <d3d8types.h>

namespace tessark::shader {

constexpr uint32_t kParamBit = 0x80000000u;  // set on every parameter token
constexpr uint32_t kEndToken = 0x0000FFFFu;
// Longest token run a decoder reads when no end token comes.
constexpr size_t kMaxTokens = size_t(1) << 16;

struct Opcode {
    const char* name;
    uint16_t code;         // D3DSIO_*
    uint8_t destinations;  // 0 or 1
    uint8_t sources;
    bool vertex;           // available in vertex programs
    bool pixel;            // available in pixel programs
    uint8_t pixelMinor;    // lowest ps.1.x minor version that has it
    bool textureAddress;   // a pixel texture-address instruction: writes its own t register
    bool pixelRuns;        // the pixel program stage runs it (others assemble only)
    bool samples;          // reads the texture of its stage
    bool readsCoords;      // reads the texture coordinates of its stage
    uint8_t matrixRows;    // m4x4 and its family: rows read from the second source
    bool bx2Source;        // its texture-register source may carry _bx2 (signed expansion)
};

// nullptr for codes and names outside the table (def and comments are no instructions).
const Opcode* FindOpcode(uint32_t code);
const Opcode* FindOpcodeByName(std::string_view lowerCaseName);

// ---- token fields
inline uint32_t OpcodeOf(uint32_t token) { return token & D3DSI_OPCODE_MASK; }
inline bool IsCoissued(uint32_t token) { return (token & D3DSI_COISSUE) != 0; }
inline size_t CommentTokens(uint32_t token) {
    return (token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT;
}
inline int RegisterType(uint32_t token) {
    return int((token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT);
}
inline uint32_t RegisterNumber(uint32_t token) { return token & D3DSP_REGNUM_MASK; }
inline uint32_t DestinationModifier(uint32_t token) {
    return (token & D3DSP_DSTMOD_MASK) >> D3DSP_DSTMOD_SHIFT;
}
inline uint32_t DestinationShift(uint32_t token) {
    return (token & D3DSP_DSTSHIFT_MASK) >> D3DSP_DSTSHIFT_SHIFT;
}
inline uint32_t SourceModifier(uint32_t token) {
    return (token & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT;
}
inline bool IsRelative(uint32_t token) { return (token & D3DVS_ADDRESSMODE_MASK) != 0; }

// One decoded parameter. Decoders check ranges and modifiers against their own program kind.
struct Operand {
    uint8_t type = 0;  // D3DSPR_*
    uint16_t num = 0;
    uint8_t mask = 0xF;  // destination write mask
    uint8_t swizzle[4] = {0, 1, 2, 3};
    uint8_t mod = 0;        // source modifier (D3DSPSM_* >> 24)
    bool relative = false;  // c[a0.x + num]
};

struct Instruction {
    uint16_t op = 0;
    bool coissue = false;
    bool saturate = false;
    int8_t shift = 0;  // result scaled by 2^shift
    Operand dst;
    Operand src[3];
};

inline Operand DecodeDestination(uint32_t token) {
    Operand o;
    o.type = uint8_t(RegisterType(token));
    o.num = uint16_t(RegisterNumber(token));
    o.mask = uint8_t((token & D3DSP_WRITEMASK_ALL) >> 16);
    return o;
}

inline Operand DecodeSource(uint32_t token) {
    Operand o;
    o.type = uint8_t(RegisterType(token));
    o.num = uint16_t(RegisterNumber(token));
    const uint32_t sw = (token & D3DSP_SWIZZLE_MASK) >> D3DSP_SWIZZLE_SHIFT;
    for (int i = 0; i < 4; ++i) o.swizzle[i] = uint8_t((sw >> (2 * i)) & 3);
    o.mod = uint8_t(SourceModifier(token));
    o.relative = IsRelative(token);
    return o;
}

// ---- building tokens
inline uint32_t DestinationToken(uint32_t type, uint32_t number, uint32_t mask, uint32_t modifier,
                                 uint32_t shift) {
    return kParamBit | (type << D3DSP_REGTYPE_SHIFT) | number | mask | modifier |
           (shift << D3DSP_DSTSHIFT_SHIFT);
}
inline uint32_t SourceToken(uint32_t type, uint32_t number, uint32_t swizzle, uint32_t modifier,
                            bool relative) {
    return kParamBit | (type << D3DSP_REGTYPE_SHIFT) | number | swizzle | modifier |
           (relative ? uint32_t(D3DVS_ADDRMODE_RELATIVE) : 0u);
}

}  // namespace tessark::shader
