// Decoding and checking ps.1.0 to ps.1.3 token streams.
#include "raster/pixel_program.h"

#include <cstring>

#include <d3d8types.h>

namespace tessark::sw {

namespace {

bool SourceOk(const shader::Operand& s) {
    switch (s.type) {
    case D3DSPR_TEMP: return s.num < 2;
    case D3DSPR_INPUT: return s.num < 2;
    case D3DSPR_CONST: return s.num < 8;
    case D3DSPR_TEXTURE: return s.num < 4;
    default: return false;
    }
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
    while (i < shader::kMaxTokens) {
        uint32_t t = tokens[i];
        uint32_t op = shader::OpcodeOf(t);
        if (t == shader::kEndToken) {
            if (pending) return false;
            p->function.assign(tokens, tokens + i + 1);
            return true;
        }
        if (op == D3DSIO_COMMENT) {
            if (t & shader::kParamBit) return false;
            i += 1 + shader::CommentTokens(t);
            continue;
        }
        if (op == D3DSIO_DEF) {
            if (t & ~uint32_t(D3DSI_OPCODE_MASK)) return false;
            uint32_t d = tokens[i + 1];
            if (!(d & shader::kParamBit) || shader::RegisterType(d) != D3DSPR_CONST ||
                shader::RegisterNumber(d) >= 8)
                return false;
            PixelProgram::Constant c;
            c.reg = int(shader::RegisterNumber(d));
            std::memcpy(c.v, tokens + i + 2, 16);
            p->defs.push_back(c);
            i += 6;
            continue;
        }
        if (t & ~uint32_t(D3DSI_OPCODE_MASK | D3DSI_COISSUE)) return false;
        const shader::Opcode* info = shader::FindOpcode(op);
        if (!info || !info->pixel || !info->pixelRuns || minor < info->pixelMinor) return false;
        shader::Instruction in;
        in.op = uint16_t(op);
        in.coissue = shader::IsCoissued(t);
        ++i;
        if (op == D3DSIO_NOP) {
            if (in.coissue) return false;
            p->code.push_back(in);
            continue;
        }
        uint32_t d = tokens[i++];
        if (!(d & shader::kParamBit)) return false;
        in.dst = shader::DecodeDestination(d);
        uint32_t dmod = shader::DestinationModifier(d);
        uint32_t shift = shader::DestinationShift(d);
        if (dmod > 1 || in.dst.mask == 0) return false;
        in.saturate = dmod == 1;
        switch (shift) {
        case 0: in.shift = 0; break;
        case 1: in.shift = 1; break;
        case 2: in.shift = 2; break;
        case 0xF: in.shift = -1; break;
        default: return false;
        }
        const int sources = info->sources;
        for (int s = 0; s < sources; ++s) {
            uint32_t st = tokens[i++];
            if (!(st & shader::kParamBit) || shader::IsRelative(st)) return false;
            in.src[s] = shader::DecodeSource(st);
            if (!SourceOk(in.src[s]) || in.src[s].mod > 6) return false;
        }
        if (info->textureAddress) {
            // Texture instructions come first, write their own t register and read earlier ones.
            if (arithSeen || in.coissue || in.saturate || in.shift) return false;
            if (in.dst.type != D3DSPR_TEXTURE || in.dst.num >= 4 || in.dst.num <= lastDst) return false;
            lastDst = in.dst.num;
            for (int s = 0; s < sources; ++s) {
                const shader::Operand& o = in.src[s];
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
            if (info->readsCoords) p->coords |= uint8_t(1u << in.dst.num);
            if (info->samples) p->samples |= uint8_t(1u << in.dst.num);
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
            for (int s = 0; s < sources; ++s)
                if (in.src[s].type == D3DSPR_INPUT && in.src[s].num == 1) p->readsSpecular = true;
        }
        p->code.push_back(in);
    }
    return false;
}

}  // namespace tessark::sw
