// Decoding and checking ps.1.0 to ps.1.3 token streams.
#include "raster/pixel_program.h"

#include <cstring>

#include <d3d8types.h>

namespace tessark::sw {

namespace {

constexpr size_t kMaxTokens = 1u << 16;
constexpr uint32_t kParam = 0x80000000u;

enum class Kind { None, Arith, Tex };

struct OpShape {
    Kind kind;
    int sources;
    int minMinor;
};

OpShape ShapeOf(uint32_t op) {
    switch (op) {
    case D3DSIO_NOP: return {Kind::None, 0, 0};
    case D3DSIO_MOV: return {Kind::Arith, 1, 0};
    case D3DSIO_ADD: case D3DSIO_SUB: case D3DSIO_MUL: case D3DSIO_DP3: return {Kind::Arith, 2, 0};
    case D3DSIO_DP4: return {Kind::Arith, 2, 2};
    case D3DSIO_MAD: case D3DSIO_LRP: case D3DSIO_CND: return {Kind::Arith, 3, 0};
    case D3DSIO_CMP: return {Kind::Arith, 3, 2};
    case D3DSIO_TEX: case D3DSIO_TEXCOORD: case D3DSIO_TEXKILL: return {Kind::Tex, 0, 0};
    case D3DSIO_TEXBEM: case D3DSIO_TEXBEML: case D3DSIO_TEXREG2AR: case D3DSIO_TEXREG2GB:
    case D3DSIO_TEXM3x2PAD: case D3DSIO_TEXM3x2TEX: case D3DSIO_TEXM3x3PAD:
    case D3DSIO_TEXM3x3TEX: case D3DSIO_TEXM3x3VSPEC:
        return {Kind::Tex, 1, 0};
    case D3DSIO_TEXM3x3SPEC: return {Kind::Tex, 2, 0};
    case D3DSIO_TEXREG2RGB: case D3DSIO_TEXDP3TEX: case D3DSIO_TEXDP3: case D3DSIO_TEXM3x3:
        return {Kind::Tex, 1, 2};
    default: return {Kind::None, -1, 0};
    }
}

bool ReadsCoords(uint32_t op) {
    return op != D3DSIO_TEXREG2AR && op != D3DSIO_TEXREG2GB && op != D3DSIO_TEXREG2RGB;
}

bool Samples(uint32_t op) {
    switch (op) {
    case D3DSIO_TEX: case D3DSIO_TEXBEM: case D3DSIO_TEXBEML: case D3DSIO_TEXREG2AR:
    case D3DSIO_TEXREG2GB: case D3DSIO_TEXREG2RGB: case D3DSIO_TEXM3x2TEX: case D3DSIO_TEXM3x3TEX:
    case D3DSIO_TEXM3x3SPEC: case D3DSIO_TEXM3x3VSPEC: case D3DSIO_TEXDP3TEX:
        return true;
    default: return false;
    }
}

int Type(uint32_t t) { return int((t & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT); }

bool SourceOk(const PsOperand& s) {
    switch (s.type) {
    case D3DSPR_TEMP: return s.num < 2;
    case D3DSPR_INPUT: return s.num < 2;
    case D3DSPR_CONST: return s.num < 8;
    case D3DSPR_TEXTURE: return s.num < 4;
    default: return false;
    }
}

PsOperand Source(uint32_t t) {
    PsOperand s;
    s.type = uint8_t(Type(t));
    s.num = uint8_t((t & D3DSP_REGNUM_MASK) > 255 ? 255 : (t & D3DSP_REGNUM_MASK));
    uint32_t sw = (t & D3DSP_SWIZZLE_MASK) >> D3DSP_SWIZZLE_SHIFT;
    for (int i = 0; i < 4; ++i) s.swizzle[i] = uint8_t((sw >> (2 * i)) & 3);
    s.mod = uint8_t((t & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT);
    return s;
}

}  // namespace

bool DecodePixelProgram(const uint32_t* tokens, uint32_t maxVersion, PixelProgram* p) {
    if (!tokens) return false;
    uint32_t version = tokens[0];
    if ((version & 0xFFFFFF00u) != 0xFFFF0100u || (version & 0xFF) > 3 || version > maxVersion)
        return false;
    const int minor = int(version & 0xFF);
    int texCount = 0, arithCount = 0;
    bool arithSeen = false;
    int pending = 0;           // texm3x2/texm3x3 pads seen since the last closing instruction
    uint32_t pendingOp = 0;    // the pad's opcode
    int lastDst = -1;
    size_t i = 1;
    while (i < kMaxTokens) {
        uint32_t t = tokens[i];
        uint32_t op = t & D3DSI_OPCODE_MASK;
        if (t == 0x0000FFFFu) {
            if (pending) return false;
            p->function.assign(tokens, tokens + i + 1);
            return true;
        }
        if (op == D3DSIO_COMMENT) {
            if (t & kParam) return false;
            i += 1 + ((t & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT);
            continue;
        }
        if (op == D3DSIO_DEF) {
            if (t & ~uint32_t(D3DSI_OPCODE_MASK)) return false;
            uint32_t d = tokens[i + 1];
            if (!(d & kParam) || Type(d) != D3DSPR_CONST || (d & D3DSP_REGNUM_MASK) >= 8) return false;
            PixelProgram::Constant c;
            c.reg = int(d & D3DSP_REGNUM_MASK);
            std::memcpy(c.v, tokens + i + 2, 16);
            p->defs.push_back(c);
            i += 6;
            continue;
        }
        if (t & ~uint32_t(D3DSI_OPCODE_MASK | D3DSI_COISSUE)) return false;
        OpShape shape = ShapeOf(op);
        if (shape.sources < 0 || minor < shape.minMinor) return false;
        PsInstruction in;
        in.op = uint16_t(op);
        in.coissue = (t & D3DSI_COISSUE) != 0;
        ++i;
        if (op == D3DSIO_NOP) {
            if (in.coissue) return false;
            p->code.push_back(in);
            continue;
        }
        uint32_t d = tokens[i++];
        if (!(d & kParam)) return false;
        in.dst.type = uint8_t(Type(d));
        in.dst.num = uint8_t((d & D3DSP_REGNUM_MASK) > 255 ? 255 : (d & D3DSP_REGNUM_MASK));
        in.dst.mask = uint8_t((d & D3DSP_WRITEMASK_ALL) >> 16);
        uint32_t dmod = (d & D3DSP_DSTMOD_MASK) >> D3DSP_DSTMOD_SHIFT;
        uint32_t shift = (d & D3DSP_DSTSHIFT_MASK) >> D3DSP_DSTSHIFT_SHIFT;
        if (dmod > 1 || in.dst.mask == 0) return false;
        in.saturate = dmod == 1;
        switch (shift) {
        case 0: in.shift = 0; break;
        case 1: in.shift = 1; break;
        case 2: in.shift = 2; break;
        case 0xF: in.shift = -1; break;
        default: return false;
        }
        for (int s = 0; s < shape.sources; ++s) {
            uint32_t st = tokens[i++];
            if (!(st & kParam) || (st & D3DVS_ADDRESSMODE_MASK)) return false;
            in.src[s] = Source(st);
            if (!SourceOk(in.src[s]) || in.src[s].mod > 6) return false;
        }
        if (shape.kind == Kind::Tex) {
            // Texture instructions come first, write their own t register and read earlier ones.
            if (arithSeen || in.coissue || in.saturate || in.shift) return false;
            if (in.dst.type != D3DSPR_TEXTURE || in.dst.num >= 4 || in.dst.num <= lastDst) return false;
            lastDst = in.dst.num;
            for (int s = 0; s < shape.sources; ++s) {
                const PsOperand& o = in.src[s];
                bool constant = op == D3DSIO_TEXM3x3SPEC && s == 1;
                if (constant ? o.type != D3DSPR_CONST
                             : (o.type != D3DSPR_TEXTURE || o.num >= in.dst.num || o.mod))
                    return false;
            }
            bool pad = op == D3DSIO_TEXM3x2PAD || op == D3DSIO_TEXM3x3PAD;
            if (pad) {
                if (pending && pendingOp != op) return false;
                if (pending == (op == D3DSIO_TEXM3x2PAD ? 1 : 2)) return false;
                pendingOp = op;
                ++pending;
            } else {
                bool closes2 = op == D3DSIO_TEXM3x2TEX;
                bool closes3 = op == D3DSIO_TEXM3x3TEX || op == D3DSIO_TEXM3x3SPEC ||
                               op == D3DSIO_TEXM3x3VSPEC || op == D3DSIO_TEXM3x3;
                if (closes2 && !(pending == 1 && pendingOp == D3DSIO_TEXM3x2PAD)) return false;
                if (closes3 && !(pending == 2 && pendingOp == D3DSIO_TEXM3x3PAD)) return false;
                if (!closes2 && !closes3 && pending) return false;
                pending = 0;
            }
            if (++texCount > 4) return false;
            if (ReadsCoords(op)) p->coords |= uint8_t(1u << in.dst.num);
            if (Samples(op)) p->samples |= uint8_t(1u << in.dst.num);
            if (op == D3DSIO_TEXKILL) p->kills = true;
        } else {
            if (pending) return false;
            arithSeen = true;
            bool dstOk = (in.dst.type == D3DSPR_TEMP && in.dst.num < 2) ||
                         (in.dst.type == D3DSPR_TEXTURE && in.dst.num < 4);
            if (!dstOk) return false;
            if (in.coissue) {
                // Pairs one colour and one alpha instruction.
                if (p->code.empty() || p->code.back().coissue || p->code.back().op == D3DSIO_NOP)
                    return false;
            } else if (++arithCount > 8) {
                return false;
            }
            for (int s = 0; s < shape.sources; ++s)
                if (in.src[s].type == D3DSPR_INPUT && in.src[s].num == 1) p->readsSpecular = true;
        }
        p->code.push_back(in);
    }
    return false;
}

}  // namespace tessark::sw
