// Vertex programs: declarations, token-stream decoding and the vs.1.0/1.1 interpreter.
#pragma once

#include <cstdint>
#include <vector>

#include <d3d8types.h>

#include "shader/bytecode.h"

namespace tessark::d3d8 {

struct Vec4 {
    float v[4];
};

struct VertexElement {
    int stream;
    UINT offset;
    int type;  // D3DVSDT_*
    int reg;
};

struct VertexProgram {
    std::vector<DWORD> declaration, function;  // as given, end tokens included
    std::vector<VertexElement> elements;
    UINT streamSize[16] = {};
    uint16_t streams = 0;  // bit per stream read
    struct Constant {
        int reg;
        Vec4 value;
    };
    std::vector<Constant> declConstants;  // loaded when the program is set
    std::vector<Constant> defs;           // the program's own constants
    std::vector<shader::Instruction> code;
    bool writesFog = false, writesPointSize = false;
    bool hasFunction = false;
    // Without a function: the fixed-function layout the declaration names, and where each of its
    // elements comes from when the streams are not already one vertex of that layout.
    DWORD fvf = 0;
    struct Piece {
        int stream;
        UINT from, size, to;  // bytes: offset in the stream, length, offset in the layout
    };
    std::vector<Piece> gather;  // empty: stream 0 holds the layout as it is
};

// Parses a declaration up to D3DVSD_END; false for tokens it does not know or accept.
bool ParseDeclaration(const DWORD* tokens, VertexProgram* program);
// A declaration without a function feeds the fixed-function stage: its elements, on any streams,
// must be a position (float3) and optionally a normal (float3), point size (float1), diffuse and
// specular (D3DCOLOR) and texture coordinate sets from 0 on (float1 to float4). Fills fvf and,
// unless stream 0 already holds that layout packed, the pieces to gather. False for anything else.
bool DeclarationToFvf(VertexProgram* program);
// True when every input register the function reads is declared.
bool ReadsDeclaredInputsOnly(const VertexProgram& program);
// Decodes a vs.1.0/1.1 token stream up to its end token; false for anything malformed.
bool ParseVertexFunction(const DWORD* tokens, VertexProgram* program);

// Registers of one vertex run.
struct VertexRegisters {
    Vec4 input[16];
    Vec4 pos, fog, pts, color[2], tex[8];
};

// Runs the program over one vertex. constants: 96 registers with the program's defs applied.
void RunVertexProgram(const VertexProgram& program, const Vec4* constants, VertexRegisters* r);

// Reads one declared element into a register (missing components as 0, 0, 0, 1).
void LoadElement(int type, const uint8_t* src, Vec4* out);

}  // namespace tessark::d3d8
