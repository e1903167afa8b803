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
    DWORD fvf = 0;  // without a function: the fixed-function layout the declaration names
};

// Parses a declaration up to D3DVSD_END; false for tokens it does not know or accept.
bool ParseDeclaration(const DWORD* tokens, VertexProgram* program);
// A declaration without a function feeds the fixed-function stage: it must name, on stream 0
// and in that order, position, then optionally normal, point size, diffuse, specular and
// consecutive texture coordinate sets, packed. False for anything else.
bool DeclarationToFvf(const VertexProgram& program, DWORD* fvf);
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
