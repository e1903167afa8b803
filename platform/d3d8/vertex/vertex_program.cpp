// Vertex programs: declaration parsing, vs.1.0/1.1 token decoding and the interpreter.
#include "vertex/vertex_program.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace tessark::d3d8 {

namespace {

constexpr int kMaxInstructions = 128;
constexpr int kTemps = 12, kConstants = 96;

// Bytes per element, indexed by D3DVSDT type from FLOAT1 to SHORT4; ParseDeclaration bounds the
// type before it gets here.
const UINT kElementSize[8] = {4, 8, 12, 16, 4, 4, 4, 8};

// Reinterprets the bits rather than converting the number: 0x3F800000 becomes 1.0. The memcpy
// avoids breaking the aliasing rules.
float AsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

// The opcode's entry when vertex programs have it.
const shader::Opcode* VertexOpcode(DWORD op) {
    const shader::Opcode* info = shader::FindOpcode(op);
    return info && info->vertex ? info : nullptr;
}

// Accepts a destination only if its register exists and some component is written. The interpreter
// indexes its register arrays with these numbers unchecked, so the limits here are what keep its
// writes in bounds.
bool DecodeDest(DWORD t, DWORD op, shader::Operand* d) {
    if (!(t & shader::kParamBit) || (t & (D3DSP_DSTMOD_MASK | D3DSP_DSTSHIFT_MASK))) return false;
    *d = shader::DecodeDestination(t);
    if (d->mask == 0) return false;
    switch (d->type) {
    case D3DSPR_TEMP: return d->num < kTemps;
    // The address register can be loaded by mov alone; RunVertexProgram floors the value on the
    // way in.
    case D3DSPR_ADDR: return d->num == 0 && op == D3DSIO_MOV;
    case D3DSPR_RASTOUT: return d->num < 3;
    case D3DSPR_ATTROUT: return d->num < 2;
    case D3DSPR_TEXCRDOUT: return d->num < 8;
    default: return false;
    }
}

// extraRows is how many registers past the named one a matrix operand reads. An m4x4 on c92 ends
// at c95 and passes, while c93 would end at c96 and fails. With relative addressing this covers
// just the fixed part of the index; the interpreter checks the sum.
bool DecodeSource(DWORD t, int extraRows, shader::Operand* s) {
    if (!(t & shader::kParamBit)) return false;
    *s = shader::DecodeSource(t);
    if (s->mod > 1) return false;  // vertex programs only negate
    if (s->relative && s->type != D3DSPR_CONST) return false;
    int last = s->num + extraRows;
    switch (s->type) {
    case D3DSPR_TEMP: return last < kTemps;
    case D3DSPR_INPUT: return last < 16;
    case D3DSPR_CONST: return last < kConstants;
    default: return false;
    }
}

inline float Dot3(const Vec4& a, const Vec4& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}
inline float Dot4(const Vec4& a, const Vec4& b) { return Dot3(a, b) + a.v[3] * b.v[3]; }

}  // namespace

// Walks the tokens with a current stream and a byte offset inside it, appending elements and
// constants to p. A false return leaves in p whatever was gathered so far.
bool ParseDeclaration(const DWORD* tokens, VertexProgram* p) {
    if (!tokens) return false;
    int stream = -1;
    UINT offset = 0;
    bool seen[16] = {};
    // The bound ends the walk when no end token turns up, which falls through to the failure
    // return.
    for (size_t i = 0; i < shader::kMaxTokens; ++i) {
        DWORD t = tokens[i];
        // Tested before the token type is extracted, because the end token's type bits would land
        // in the default case and be refused.
        if (t == D3DVSD_END()) {
            p->declaration.assign(tokens, tokens + i + 1);
            if (stream >= 0) p->streamSize[stream] = offset;
            return true;
        }
        switch ((t & D3DVSD_TOKENTYPEMASK) >> D3DVSD_TOKENTYPESHIFT) {
        case D3DVSD_TOKEN_NOP:
            if (t != 0) return false;
            break;
        case D3DVSD_TOKEN_STREAM: {
            if (t & D3DVSD_STREAMTESSMASK) return false;  // no tessellator
            if (t & ~(D3DVSD_TOKENTYPEMASK | D3DVSD_STREAMNUMBERMASK)) return false;
            // A stream's size is known once the next stream starts or the declaration ends, so it
            // is stored in both places.
            if (stream >= 0) p->streamSize[stream] = offset;
            stream = (int)(t & D3DVSD_STREAMNUMBERMASK);
            // Reopening a stream would restart its offset at 0 and overwrite the size already
            // stored.
            if (seen[stream]) return false;
            seen[stream] = true;
            offset = 0;
            p->streams |= (uint16_t)(1u << stream);
            break;
        }
        case D3DVSD_TOKEN_STREAMDATA: {
            if (stream < 0) return false;
            // A skip moves the offset by whole DWORDs without adding an element: FLOAT3, skip 1,
            // D3DCOLOR puts the colour at 16 and makes the stream 20 bytes.
            if (t & D3DVSD_DATALOADTYPEMASK) {
                offset += ((t & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT) * 4;
                break;
            }
            DWORD type = (t & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
            DWORD reg = t & D3DVSD_VERTEXREGMASK;
            // Both fields are wider than their valid ranges. The type later indexes kElementSize,
            // and the register indexes the 16 inputs.
            if (type > D3DVSDT_SHORT4 || reg >= 16) return false;
            for (const VertexElement& e : p->elements)
                if (e.reg == (int)reg) return false;
            p->elements.push_back({stream, offset, (int)type, (int)reg});
            offset += kElementSize[type];
            break;
        }
        case D3DVSD_TOKEN_CONSTMEM: {
            DWORD count = (t & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
            DWORD reg = t & D3DVSD_CONSTADDRESSMASK;
            if (reg + count > (DWORD)kConstants) return false;
            // Four raw floats follow for each constant. Advancing i here consumes them, so the
            // outer loop doesn't read them as declaration tokens.
            for (DWORD k = 0; k < count; ++k) {
                VertexProgram::Constant c;
                c.reg = (int)(reg + k);
                for (int j = 0; j < 4; ++j) {
                    if (i + 1 >= shader::kMaxTokens) return false;
                    c.value.v[j] = AsFloat(tokens[++i]);
                }
                p->declConstants.push_back(c);
            }
            break;
        }
        case D3DVSD_TOKEN_EXT:
            // Steps over the extension's payload; the loop's own increment passes the token
            // itself.
            i += (t & D3DVSD_EXTCOUNTMASK) >> D3DVSD_EXTCOUNTSHIFT;
            break;
        default:
            return false;  // tessellator tokens and unknown types
        }
    }
    return false;
}

// Finds the fixed-function format with the same elements and, if the data isn't already laid out
// that way, the copies that would pack it. Position in stream 0 and diffuse in stream 1 give
// pieces of 12 bytes to 0 and 4 bytes to 12. p->fvf and p->gather change only on success.
bool DeclarationToFvf(VertexProgram* p) {
    // The fixed-function registers in layout order, with the type each must have.
    struct Slot {
        int reg, type;
        DWORD bit;
    };
    // Must keep the order in which DecodeFvf assigns offsets, since the running destination offset
    // is built from it.
    static const Slot kSlots[] = {{D3DVSDE_POSITION, D3DVSDT_FLOAT3, D3DFVF_XYZ},
                                  {D3DVSDE_NORMAL, D3DVSDT_FLOAT3, D3DFVF_NORMAL},
                                  {D3DVSDE_PSIZE, D3DVSDT_FLOAT1, D3DFVF_PSIZE},
                                  {D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR, D3DFVF_DIFFUSE},
                                  {D3DVSDE_SPECULAR, D3DVSDT_D3DCOLOR, D3DFVF_SPECULAR}};
    static const DWORD kFormat[4] = {D3DFVF_TEXTUREFORMAT1, D3DFVF_TEXTUREFORMAT2,
                                     D3DFVF_TEXTUREFORMAT3, D3DFVF_TEXTUREFORMAT4};
    auto find = [&](int reg) -> const VertexElement* {
        for (const VertexElement& e : p->elements)
            if (e.reg == reg) return &e;
        return nullptr;
    };
    DWORD f = 0;
    UINT to = 0;
    size_t used = 0;
    bool packed = true;  // stream 0, layout order, no gaps
    std::vector<VertexProgram::Piece> pieces;
    auto take = [&](const VertexElement& e) {
        const UINT size = kElementSize[e.type];
        pieces.push_back({e.stream, e.offset, size, to});
        // Packed holds only while each element is at its destination offset in stream 0 and is
        // also the next one declared.
        if (e.stream != 0 || e.offset != to || &e != &p->elements[used]) packed = false;
        to += size;
        ++used;
    };
    for (const Slot& slot : kSlots) {
        const VertexElement* e = find(slot.reg);
        if (!e) {
            if (slot.reg == D3DVSDE_POSITION) return false;
            continue;
        }
        if (e->type != slot.type) return false;
        f |= slot.bit;
        take(*e);
    }
    DWORD sets = 0;
    // Sets are taken consecutively from 0. With sets 0 and 2 declared, the loop stops at 1 and the
    // leftover element makes the count check below fail.
    for (const VertexElement* e; sets < 8 && (e = find(D3DVSDE_TEXCOORD0 + (int)sets)); ++sets) {
        if (e->type > D3DVSDT_FLOAT4) return false;
        // The inverse of the kDims lookup in DecodeFvf: FLOAT3 in set 1 puts code 1 at bit 18,
        // which decodes to three floats.
        f |= kFormat[e->type] << (sets * 2 + 16);
        take(*e);
    }
    if (used != p->elements.size()) return false;  // registers the fixed function has no use for
    p->fvf = f | (sets << D3DFVF_TEXCOUNT_SHIFT);
    // streams is a bit mask, so 1 means stream 0 alone. An empty gather list says the vertices can
    // be used as they lie.
    if (packed && p->streams == 1) pieces.clear();
    p->gather = std::move(pieces);
    return true;
}

// Compares the parsed code with the parsed declaration, so both must already be in p.
bool ReadsDeclaredInputsOnly(const VertexProgram& p) {
    uint16_t declared = 0;
    for (const VertexElement& e : p.elements) declared |= uint16_t(1u << e.reg);
    for (const shader::Instruction& in : p.code) {
        const shader::Opcode* info = shader::FindOpcode(in.op);
        const int sources = info ? info->sources : 0;
        for (int s = 0; s < sources; ++s) {
            const shader::Operand& o = in.src[s];
            if (o.type != D3DSPR_INPUT) continue;
            // A matrix in the second source spans several registers: m4x4 with v3 there needs v3
            // to v6 declared.
            const int rows = s == 1 && info->matrixRows ? info->matrixRows : 1;
            for (int r = 0; r < rows; ++r)
                if (!(declared & (1u << (o.num + r)))) return false;
        }
    }
    return true;
}

// Checks every register and opcode once, so that RunVertexProgram can execute p->code without
// validating again. Code and constants are appended as they are read, and a failure leaves them in
// p.
bool ParseVertexFunction(const DWORD* tokens, VertexProgram* p) {
    if (!tokens) return false;
    DWORD version = tokens[0];
    if (version != D3DVS_VERSION(1, 0) && version != D3DVS_VERSION(1, 1)) return false;
    size_t i = 1;
    int count = 0;
    while (i < shader::kMaxTokens) {
        DWORD t = tokens[i];
        DWORD op = shader::OpcodeOf(t);
        if (t == D3DVS_END()) {
            p->function.assign(tokens, tokens + i + 1);
            p->hasFunction = true;
            return true;
        }
        // Handled before the upper-bits test below, because a comment carries its length in those
        // bits.
        if (op == D3DSIO_COMMENT) {
            if (t & shader::kParamBit) return false;
            i += 1 + shader::CommentTokens(t);
            continue;
        }
        if (t & 0xFFFF0000u) return false;  // no co-issue or lengths in vertex programs
        if (op == D3DSIO_DEF) {
            // A def takes six tokens: the opcode, the register and four floats, the last of them
            // at i + 5.
            if (i + 5 >= shader::kMaxTokens) return false;
            DWORD d = tokens[i + 1];
            if (!(d & shader::kParamBit) || shader::RegisterType(d) != D3DSPR_CONST ||
                shader::RegisterNumber(d) >= (DWORD)kConstants)
                return false;
            VertexProgram::Constant c;
            c.reg = (int)shader::RegisterNumber(d);
            for (int j = 0; j < 4; ++j) c.value.v[j] = AsFloat(tokens[i + 2 + j]);
            p->defs.push_back(c);
            i += 6;
            continue;
        }
        const shader::Opcode* info = VertexOpcode(op);
        if (!info) return false;
        const int sources = info->sources;
        shader::Instruction in;
        in.op = (uint16_t)op;
        ++i;
        if (op != D3DSIO_NOP) {
            // i now stands on the destination, so the last source is at i + sources and has to lie
            // below the limit.
            if (i + (size_t)sources >= shader::kMaxTokens || !DecodeDest(tokens[i], op, &in.dst))
                return false;
            ++i;
            for (int s = 0; s < sources; ++s, ++i) {
                // Only the second source of a matrix instruction covers more than one register;
                // the first is a single vector.
                int rows = s == 1 ? info->matrixRows : 0;
                if (!DecodeSource(tokens[i], rows > 0 ? rows - 1 : 0, &in.src[s])) return false;
            }
            if (in.dst.type == D3DSPR_RASTOUT && in.dst.num == D3DSRO_FOG) p->writesFog = true;
            if (in.dst.type == D3DSPR_RASTOUT && in.dst.num == D3DSRO_POINT_SIZE)
                p->writesPointSize = true;
        }
        // Comments and defs have already continued the loop, so they don't count towards the
        // limit; nops do.
        if (++count > kMaxInstructions) return false;
        p->code.push_back(in);
    }
    return false;
}

// Expands one stored element to four floats. Components the type lacks keep the defaults 0, 0, 0,
// 1, so a FLOAT2 reads as (x, y, 0, 1). Copying with memcpy lets src be unaligned.
void LoadElement(int type, const uint8_t* src, Vec4* out) {
    float* o = out->v;
    o[0] = o[1] = o[2] = 0;
    o[3] = 1;
    switch (type) {
    case D3DVSDT_FLOAT1: std::memcpy(o, src, 4); break;
    case D3DVSDT_FLOAT2: std::memcpy(o, src, 8); break;
    case D3DVSDT_FLOAT3: std::memcpy(o, src, 12); break;
    case D3DVSDT_FLOAT4: std::memcpy(o, src, 16); break;
    case D3DVSDT_D3DCOLOR:
        // Stored as B, G, R, A bytes: the register reads r, g, b, a.
        o[0] = src[2] / 255.f;
        o[1] = src[1] / 255.f;
        o[2] = src[0] / 255.f;
        o[3] = src[3] / 255.f;
        break;
    case D3DVSDT_UBYTE4:
        // Bytes and shorts keep their integer value: 255 loads as 255.0, whereas a colour byte of
        // 255 loads as 1.0.
        for (int j = 0; j < 4; ++j) o[j] = src[j];
        break;
    case D3DVSDT_SHORT2:
    case D3DVSDT_SHORT4: {
        int n = type == D3DVSDT_SHORT2 ? 2 : 4;
        for (int j = 0; j < n; ++j) {
            int16_t s;
            std::memcpy(&s, src + 2 * j, 2);
            o[j] = s;
        }
        break;
    }
    default: break;
    }
}

// Executes the program for one vertex. Inputs come from r and results go back into it, and output
// components the program doesn't write keep the values r had on entry. Temporaries and a0 start at
// zero on each call, and c must hold kConstants vectors.
void RunVertexProgram(const VertexProgram& p, const Vec4* c, VertexRegisters* r) {
    Vec4 temp[kTemps] = {};
    int a0 = 0;
    static const Vec4 kZero = {{0, 0, 0, 0}};
    auto reg = [&](const shader::Operand& o, int row) -> const Vec4& {
        switch (o.type) {
        case D3DSPR_TEMP: return temp[o.num + row];
        case D3DSPR_INPUT: return r->input[o.num + row];
        default: {
            // The sum can leave the file in either direction: c[a0 + 10] with a0 = -12 gives -2
            // and reads zero.
            int n = o.num + row + (o.relative ? a0 : 0);
            return n >= 0 && n < kConstants ? c[n] : kZero;  // outside the file reads 0
        }
        }
    };
    // Returns a copy, swizzled first and then negated, so the register itself stays unchanged.
    auto read = [&](const shader::Operand& o, int row = 0) {
        const Vec4& s = reg(o, row);
        Vec4 v;
        for (int j = 0; j < 4; ++j) v.v[j] = s.v[o.swizzle[j]];
        if (o.mod)  // decoding lets only negation through
            for (float& f : v.v) f = -f;
        return v;
    };
    for (const shader::Instruction& in : p.code) {
        // Results collect here and reach the register after all sources are read. An instruction
        // may therefore overwrite its own source, as in mov r0.xy, r0.yxzw.
        Vec4 d = {{0, 0, 0, 0}};
        switch (in.op) {
        case D3DSIO_NOP: continue;
        case D3DSIO_MOV: d = read(in.src[0]); break;
        case D3DSIO_ADD:
        case D3DSIO_SUB:
        case D3DSIO_MUL:
        case D3DSIO_MIN:
        case D3DSIO_MAX:
        case D3DSIO_SLT:
        case D3DSIO_SGE: {
            Vec4 a = read(in.src[0]), b = read(in.src[1]);
            for (int j = 0; j < 4; ++j) {
                float x = a.v[j], y = b.v[j];
                switch (in.op) {
                case D3DSIO_ADD: d.v[j] = x + y; break;
                case D3DSIO_SUB: d.v[j] = x - y; break;
                case D3DSIO_MUL: d.v[j] = x * y; break;
                // A NaN on either side makes the comparison false, so min and max both return y
                // then, and slt and sge give 0.
                case D3DSIO_MIN: d.v[j] = x < y ? x : y; break;
                case D3DSIO_MAX: d.v[j] = x >= y ? x : y; break;
                case D3DSIO_SLT: d.v[j] = x < y ? 1.f : 0.f; break;
                default: d.v[j] = x >= y ? 1.f : 0.f; break;
                }
            }
            break;
        }
        case D3DSIO_MAD: {
            Vec4 a = read(in.src[0]), b = read(in.src[1]), e = read(in.src[2]);
            for (int j = 0; j < 4; ++j) d.v[j] = a.v[j] * b.v[j] + e.v[j];
            break;
        }
        case D3DSIO_DP3: {
            float f = Dot3(read(in.src[0]), read(in.src[1]));
            d = {{f, f, f, f}};
            break;
        }
        case D3DSIO_DP4: {
            float f = Dot4(read(in.src[0]), read(in.src[1]));
            d = {{f, f, f, f}};
            break;
        }
        case D3DSIO_RCP:
        case D3DSIO_RSQ:
        case D3DSIO_EXP:
        case D3DSIO_LOG: {
            // Scalar operations take the (swizzled) w component.
            float w = read(in.src[0]).v[3], f;
            switch (in.op) {
            // Zero yields the largest finite float instead of infinity, so a later multiplication
            // by zero gives 0 and not NaN.
            case D3DSIO_RCP: f = w == 1.f ? 1.f : (w == 0.f ? FLT_MAX : 1.f / w); break;
            case D3DSIO_RSQ: {
                // The sign is dropped before the root: w = -4 gives 0.5.
                float a = std::fabs(w);
                f = a == 1.f ? 1.f : (a == 0.f ? FLT_MAX : 1.f / std::sqrt(a));
                break;
            }
            case D3DSIO_EXP: f = std::exp2(w); break;
            default: {
                float a = std::fabs(w);
                f = a == 0.f ? -FLT_MAX : std::log2(a);
                break;
            }
            }
            d = {{f, f, f, f}};
            break;
        }
        case D3DSIO_EXPP: {
            float w = read(in.src[0]).v[3];
            float fl = std::floor(w);
            // Splits the power into whole and fractional parts: w = 2.5 gives (4, 0.5, about
            // 5.657, 1).
            d = {{std::exp2(fl), w - fl, std::exp2(w), 1.f}};
            break;
        }
        case D3DSIO_LOGP: {
            float a = std::fabs(read(in.src[0]).v[3]);
            if (a == 0.f || !std::isfinite(a)) {
                float f = a == 0.f ? -FLT_MAX : FLT_MAX;
                d = {{f, f, f, 1.f}};
            } else {
                int e;
                float m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
                // Moves the mantissa from [0.5, 1) to [1, 2) and lowers the exponent to match: 10
                // is 0.625 * 2^4, giving (3, 1.25, about 3.32, 1).
                d = {{float(e - 1), m * 2.f, std::log2(a), 1.f}};
            }
            break;
        }
        case D3DSIO_LIT: {
            Vec4 s = read(in.src[0]);
            float power = s.v[3];
            if (power > 127.9961f) power = 127.9961f;
            if (power < -127.9961f) power = -127.9961f;
            d = {{1.f, 0.f, 0.f, 1.f}};
            // The specular term needs both x and y positive, which also keeps pow away from zero
            // and negative bases. (0.5, 0.25, 0, 2) gives (1, 0.5, 0.0625, 1).
            if (s.v[0] > 0.f) {
                d.v[1] = s.v[0];
                if (s.v[1] > 0.f) d.v[2] = std::pow(s.v[1], power);
            }
            break;
        }
        case D3DSIO_DST: {
            Vec4 a = read(in.src[0]), b = read(in.src[1]);
            // With a = (-, d*d, d*d, -) and b = (-, 1/d, -, 1/d) the result is (1, d, d*d, 1/d),
            // the terms for distance attenuation.
            d = {{1.f, a.v[1] * b.v[1], a.v[2], b.v[3]}};
            break;
        }
        case D3DSIO_FRC: {
            Vec4 a = read(in.src[0]);
            // floor rounds down for negatives too, so -0.25 gives 0.75.
            for (int j = 0; j < 4; ++j) d.v[j] = a.v[j] - std::floor(a.v[j]);
            break;
        }
        case D3DSIO_M4x4:
        case D3DSIO_M4x3:
        case D3DSIO_M3x4:
        case D3DSIO_M3x3:
        case D3DSIO_M3x2: {
            // The first digit of the name sets the width of the dot product and the second the
            // number of rows: m4x3 does three four-component products. Components beyond the rows
            // stay 0.
            bool four = in.op == D3DSIO_M4x4 || in.op == D3DSIO_M4x3;
            int rows = in.op == D3DSIO_M4x4 || in.op == D3DSIO_M3x4 ? 4 : in.op == D3DSIO_M3x2 ? 2 : 3;
            Vec4 a = read(in.src[0]);
            for (int k = 0; k < rows; ++k) {
                Vec4 m = read(in.src[1], k);
                d.v[k] = four ? Dot4(a, m) : Dot3(a, m);
            }
            break;
        }
        default: continue;
        }
        const shader::Operand& o = in.dst;
        if (o.type == D3DSPR_ADDR) {
            // Rounds towards minus infinity, so -0.5 selects -1. The range test precedes the cast
            // because converting an out-of-range float to int is undefined; NaN fails it as well
            // and takes -1024, which no constant number can bring back to 0 or above.
            float f = std::floor(d.v[0]);
            a0 = f > -1024.f && f < 1024.f ? (int)f : -1024;  // far outside reads 0
            continue;
        }
        Vec4* out;
        switch (o.type) {
        case D3DSPR_TEMP: out = &temp[o.num]; break;
        case D3DSPR_RASTOUT: out = o.num == D3DSRO_POSITION ? &r->pos : (o.num == D3DSRO_FOG ? &r->fog : &r->pts); break;
        case D3DSPR_ATTROUT: out = &r->color[o.num]; break;
        // DecodeDest admits no other type, so what remains is a texture coordinate output.
        default: out = &r->tex[o.num]; break;
        }
        for (int j = 0; j < 4; ++j)
            if (o.mask & (1 << j)) out->v[j] = d.v[j];
    }
}

}  // namespace tessark::d3d8
