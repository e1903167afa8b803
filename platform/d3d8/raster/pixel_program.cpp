// Pixel programs: decoding and checking ps.1.0 to ps.1.3 token streams, and running them over
// a span in place of the texture stages.
#include "raster/pixel_program.h"
#include "raster/raster_internal.h"
#include "raster/sampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <d3d8types.h>

namespace tessark::sw {

namespace {

// Moves the modifier down to the small number that Operand::mod holds; this is case 4 in the
// runner's read().
constexpr uint8_t kSignModifier = D3DSPSM_SIGN >> D3DSP_SRCMOD_SHIFT;  // _bx2

// These limits match the register arrays RunProgramSpan indexes without checks of its own: two r,
// two v, eight c and four t registers.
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

// Walks the stream once, checking each instruction and adding it to p. The lists are appended to
// and the masks OR-ed, so p must start out empty, and after a false return it may hold part of a
// program and has to be dropped. The stream carries no length, so it must be closed by an end
// token.
bool DecodePixelProgram(const uint32_t* tokens, uint32_t maxVersion, PixelProgram* p) {
    if (!tokens) return false;
    uint32_t version = tokens[0];
    // 0xFFFF0103 is ps.1.3; the upper bits mark a pixel program of major version 1, and the low
    // byte is the minor version.
    if ((version & 0xFFFFFF00u) != 0xFFFF0100u || (version & 0xFF) > 3 || version > maxVersion)
        return false;
    const int minor = int(version & 0xFF);
    int texCount = 0, arithCount = 0;
    bool arithSeen = false;
    int pending = 0;           // texm3x2/texm3x3 pads seen since the last closing instruction
    uint32_t pendingOp = 0;    // the pad's opcode
    // Starts below t0 so that the first texture instruction may write any t register.
    int lastDst = -1;
    size_t i = 1;
    while (i < shader::kMaxTokens) {
        uint32_t t = tokens[i];
        uint32_t op = shader::OpcodeOf(t);
        if (t == shader::kEndToken) {
            // A matrix sequence left open by its pads has no instruction to use the stored rows.
            if (pending) return false;
            // Keeps a copy of the whole stream, with comments and the end token, apart from the
            // decoded code.
            p->function.assign(tokens, tokens + i + 1);
            return true;
        }
        if (op == D3DSIO_COMMENT) {
            if (t & shader::kParamBit) return false;
            // Skips the comment token and its payload: a payload of 3 tokens moves on by 4.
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
            // RunProgramSpan takes constants from the draw state's psConst and not from this list,
            // so the values must be put there before a draw.
            p->defs.push_back(c);
            // One opcode token, one destination and four float values.
            i += 6;
            continue;
        }
        if (t & ~uint32_t(D3DSI_OPCODE_MASK | D3DSI_COISSUE)) return false;
        const shader::Opcode* info = shader::FindOpcode(op);
        // Besides unknown opcodes this turns away instructions newer than the stream: one that
        // needs minor version 2 fails in a ps.1.1 program.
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
        // Leaves only "no modifier" and saturate. An empty write mask is refused as well.
        if (dmod > 1 || in.dst.mask == 0) return false;
        in.saturate = dmod == 1;
        // The field is a 4-bit signed number, so 0xF means -1, a halving; 1 and 2 scale by 2 and
        // 4.
        switch (shift) {
        case 0: in.shift = 0; break;
        case 1: in.shift = 1; break;
        case 2: in.shift = 2; break;
        case 0xF: in.shift = -1; break;
        default: return false;
        }
        const int sources = std::min<int>(info->sources, 3);
        for (int s = 0; s < sources; ++s) {
            uint32_t st = tokens[i++];
            if (!(st & shader::kParamBit) || shader::IsRelative(st)) return false;
            in.src[s] = shader::DecodeSource(st);
            // The runner's read() knows modifiers 1 to 6 and would pass a higher one through
            // unchanged, so those are refused here.
            if (!SourceOk(in.src[s]) || in.src[s].mod > 6) return false;
        }
        if (info->textureAddress) {
            // Texture instructions come first, write their own t register and read earlier ones.
            if (arithSeen || in.coissue || in.saturate || in.shift) return false;
            // Destinations must rise: after t1, neither t1 nor t0 can follow. The register number
            // also picks the stage whose coordinates and texture are used.
            if (in.dst.type != D3DSPR_TEXTURE || in.dst.num >= 4 || in.dst.num <= lastDst) return false;
            lastDst = in.dst.num;
            for (int s = 0; s < sources; ++s) {
                const shader::Operand& o = in.src[s];
                bool constant = op == D3DSIO_TEXM3x3SPEC && s == 1;
                // Only _bx2 may appear on a texture source, and only where the opcode allows it,
                // so the runner has just that one modifier to apply before its texture
                // instructions.
                bool modOk = !o.mod || (info->bx2Source && o.mod == kSignModifier);
                if (constant ? o.type != D3DSPR_CONST
                             : (o.type != D3DSPR_TEXTURE || o.num >= in.dst.num || !modOk))
                    return false;
            }
            bool pad = op == D3DSIO_TEXM3x2PAD || op == D3DSIO_TEXM3x3PAD;
            if (pad) {
                if (pending && pendingOp != op) return false;
                // One pad for a 3x2 matrix, two for a 3x3. This also keeps the runner's index into
                // dots and padStage at 1 or below.
                if (pending == (op == D3DSIO_TEXM3x2PAD ? 1 : 2)) return false;
                pendingOp = op;
                ++pending;
            } else {
                bool closes2 = op == D3DSIO_TEXM3x2TEX;
                bool closes3 = op == D3DSIO_TEXM3x3TEX || op == D3DSIO_TEXM3x3SPEC ||
                               op == D3DSIO_TEXM3x3VSPEC || op == D3DSIO_TEXM3x3;
                if (closes2 && !(pending == 1 && pendingOp == D3DSIO_TEXM3x2PAD)) return false;
                if (closes3 && !(pending == 2 && pendingOp == D3DSIO_TEXM3x3PAD)) return false;
                // Between the pads and their closing instruction no other texture instruction may
                // stand.
                if (!closes2 && !closes3 && pending) return false;
                pending = 0;
            }
            if (++texCount > 4) return false;
            // One bit per register: t2 sets 0x4.
            if (info->readsCoords) p->coords |= uint8_t(1u << in.dst.num);
            if (info->samples) p->samples |= uint8_t(1u << in.dst.num);
            if (op == D3DSIO_TEXKILL) p->kills = true;
        } else {
            if (pending) return false;
            arithSeen = true;
            // Only r0, r1 and t0 to t3 can be written. The runner's write() relies on it, treating
            // whatever is not a temp register as a t register.
            bool dstOk = (in.dst.type == D3DSPR_TEMP && in.dst.num < 2) ||
                         (in.dst.type == D3DSPR_TEXTURE && in.dst.num < 4);
            if (!dstOk) return false;
            // A co-issued instruction is left out of the count, so eight pairs still fit the limit
            // of eight. Two in a row are refused, which keeps a pair at two instructions.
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
    // No end token was found within kMaxTokens.
    return false;
}

namespace {
inline float Clamp1(float x) { return x > -1.0f ? (x < 1.0f ? x : 1.0f) : -1.0f; }  // NaN: -1
}  // namespace

// Interprets the program for one pixel at a time across the span and leaves the result in out. pl
// holds three floats per plane, with the x and y steps in the second and third; row and dxs hold
// each plane's value at the span's start and its step per pixel. wv gives w per pixel. The program
// must have passed DecodePixelProgram, since register numbers are used unchecked.
void Rasterizer::Impl::RunProgramSpan(const float* pl, int n, const float* row, const float* dxs, const float* wv,
                                      bool* live, const Lanes& diffuse, const Lanes& specular, Lanes& out) const {
    const DrawState& d = ds;
    const PixelProgram& prog = *d.program;
    // Plane 1 is 1/w; its steps are needed to take derivatives of perspective-correct coordinates.
    const float wdx = pl[3 + 1], wdy = pl[3 + 2];
    for (int i = 0; i < n; ++i) {
        if (!live[i]) {
            // Dead pixels still get defined values in the output lanes.
            for (int k = 0; k < 4; ++k) out.c[k][i] = 0;
            continue;
        }
        const float w = wv[i], fx = float(i);
        float C[8][4] = {};
        for (int s = 0; s < 8; ++s) {
            int c = d.stageCoordPlane[s];
            if (c < 0) continue;
            // The planes carry coordinate/w, which is linear on screen, and multiplying by w
            // recovers the coordinate: 0.25 with step 0.05 at i = 1 and w = 2 gives 0.6. Stages
            // without a plane keep zeros.
            for (int k = 0; k < 4; ++k) C[s][k] = (row[c + k] + dxs[c + k] * fx) * w;
        }
        // Cleared for each pixel, so reading a register the program has not written gives 0 and
        // not the previous pixel's value.
        float R[2][4] = {}, T[4][4] = {}, V[2][4];
        for (int k = 0; k < 4; ++k) {
            V[0][k] = diffuse.c[k][i];
            V[1][k] = specular.c[k][i];
        }
        auto sample = [&](int s, float u, float v, float lod, float* o) {
            // A stage that does not sample yields opaque white, which leaves a product unchanged.
            if (!d.stageSamples[s]) {
                o[0] = o[1] = o[2] = o[3] = 1.0f;
                return;
            }
            C4 t = Sample(d.samplers[s], u, v, lod);
            o[0] = t.r;
            o[1] = t.g;
            o[2] = t.b;
            o[3] = t.a;
        };
        // A lookup along a direction: a cube texture by its faces, a 2D one at (x, y).
        auto sampleDirection = [&](int s, const float* dir, float lod, float* o) {
            const Sampler& smp = d.samplers[s];
            if (!d.stageSamples[s] || !smp.cube) return sample(s, dir[0], dir[1], lod, o);
            C4 t = SampleCube(smp, dir[0], dir[1], dir[2], lod);
            o[0] = t.r;
            o[1] = t.g;
            o[2] = t.b;
            o[3] = t.a;
        };
        // Level of detail of a plain lookup, from the derivatives of its coordinate planes.
        auto lodOf = [&](int s, float u, float v, float qv) {
            const Sampler& smp = d.samplers[s];
            if (!smp.needLod) return 0.0f;
            // psProject counts components from 1, so 3 picks the third as divisor, plane c + 2.
            // Without projection last is not used.
            const int c = d.stageCoordPlane[s], last = c + (d.psProject[s] ? d.psProject[s] - 1 : 3);
            // Quotient rule: with U = u/w and Q = 1/w, du/dx = (dU/dx - u * dQ/dx) * w.
            float dudx = (pl[3 * c + 1] - u * wdx) * w, dudy = (pl[3 * c + 2] - u * wdy) * w;
            float dvdx = (pl[3 * (c + 1) + 1] - v * wdx) * w, dvdy = (pl[3 * (c + 1) + 2] - v * wdy) * w;
            // Projection divides once more, so the rule is applied again to u / qv and v / qv,
            // using the divisor's own derivatives.
            if (d.psProject[s]) {
                float qdx = (pl[3 * last + 1] - qv * wdx) * w, qdy = (pl[3 * last + 2] - qv * wdy) * w;
                float su = u / qv, sv = v / qv;
                dudx = (dudx - su * qdx) / qv;
                dudy = (dudy - su * qdy) / qv;
                dvdx = (dvdx - sv * qdx) / qv;
                dvdy = (dvdy - sv * qdy) / qv;
            }
            // Steps are turned into texels of the largest level before their length is measured.
            const float W = float(smp.levels[0].width), H = float(smp.levels[0].height);
            dudx *= W; dudy *= W; dvdx *= H; dvdy *= H;
            float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
            // Half the log of the squared length is the log of the length: a step of 4 texels has
            // rho2 = 16 and gives level 2. Zero has no logarithm, so a constant coordinate gets a
            // very low level instead.
            return rho2 > 0 ? 0.5f * std::log2(rho2) : -1000.0f;
        };
        auto reg = [&](const shader::Operand& o) -> const float* {
            switch (o.type) {
            case D3DSPR_TEMP: return R[o.num];
            case D3DSPR_INPUT: return V[o.num];
            case D3DSPR_CONST: return d.psConst[o.num];
            // Texture registers; SourceOk has already turned away other register types.
            default: return T[o.num];
            }
        };
        auto read = [&](const shader::Operand& o, float* v) {
            const float* r = reg(o);
            for (int k = 0; k < 4; ++k) {
                // The swizzle picks the component first, then the modifier acts on it. For 0.75,
                // cases 1 to 6 give -0.75, 0.25, -0.25, 0.5, -0.5 and 0.25.
                float x = r[o.swizzle[k]];
                switch (o.mod) {
                case 1: x = -x; break;
                case 2: x = x - 0.5f; break;
                case 3: x = 0.5f - x; break;
                case 4: x = 2.0f * x - 1.0f; break;
                case 5: x = 1.0f - 2.0f * x; break;
                case 6: x = 1.0f - x; break;
                default: break;
                }
                v[k] = x;
            }
        };
        // Row products wait here from the pad instructions until the closing one uses them.
        float dots[3] = {};
        int padStage[2] = {0, 0};
        int pads = 0;
        bool killed = false;
        // Computes one arithmetic instruction's result without writing it.
        auto arith = [&](const shader::Instruction& in, float* res) {
            float a[4], b[4] = {}, c[4] = {};
            read(in.src[0], a);
            // Sources are read only for opcodes that have them; the remaining operands were not
            // decoded.
            if (in.op != D3DSIO_MOV) read(in.src[1], b);
            if (in.op == D3DSIO_MAD || in.op == D3DSIO_LRP || in.op == D3DSIO_CND || in.op == D3DSIO_CMP)
                read(in.src[2], c);
            switch (in.op) {
            case D3DSIO_MOV: for (int k = 0; k < 4; ++k) res[k] = a[k]; break;
            case D3DSIO_ADD: for (int k = 0; k < 4; ++k) res[k] = a[k] + b[k]; break;
            case D3DSIO_SUB: for (int k = 0; k < 4; ++k) res[k] = a[k] - b[k]; break;
            case D3DSIO_MUL: for (int k = 0; k < 4; ++k) res[k] = a[k] * b[k]; break;
            case D3DSIO_MAD: for (int k = 0; k < 4; ++k) res[k] = a[k] * b[k] + c[k]; break;
            case D3DSIO_LRP: for (int k = 0; k < 4; ++k) res[k] = a[k] * b[k] + (1.0f - a[k]) * c[k]; break;
            // Chosen per component: exactly 0.5 takes c here, while in CMP exactly 0 takes b.
            case D3DSIO_CND: for (int k = 0; k < 4; ++k) res[k] = a[k] > 0.5f ? b[k] : c[k]; break;
            case D3DSIO_CMP: for (int k = 0; k < 4; ++k) res[k] = a[k] >= 0.0f ? b[k] : c[k]; break;
            case D3DSIO_DP3: {
                float f = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                for (int k = 0; k < 4; ++k) res[k] = f;
                break;
            }
            default: {  // DP4
                float f = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
                for (int k = 0; k < 4; ++k) res[k] = f;
                break;
            }
            }
            const float scale = in.shift == 0 ? 1.0f : in.shift > 0 ? float(1 << in.shift) : 0.5f;
            // Scaling comes before the clamp: 0.75 doubled is 1.5 and ends as 1. Without saturate
            // the range is -1 to 1, so a negative value survives for later instructions.
            for (int k = 0; k < 4; ++k) res[k] = in.saturate ? Sat(res[k] * scale) : Clamp1(res[k] * scale);
        };
        auto write = [&](const shader::Instruction& in, const float* res) {
            float* dst = in.dst.type == D3DSPR_TEMP ? R[in.dst.num] : T[in.dst.num];
            for (int k = 0; k < 4; ++k)
                if (in.dst.mask & (1 << k)) dst[k] = res[k];
        };
        const size_t count = prog.code.size();
        for (size_t k = 0; k < count && !killed; ++k) {
            const shader::Instruction& in = prog.code[k];
            const int m = in.dst.num;
            // Stays null when the first source is not a t register. The texture instructions that
            // use src have had a t register enforced by the decoder.
            const float* src = in.src[0].type == D3DSPR_TEXTURE ? T[in.src[0].num] : nullptr;
            float expanded[4];
            // Expands into a copy, so the register keeps its stored value for later readers.
            if (src && in.src[0].mod == kSignModifier) {  // _bx2: [0, 1] to [-1, 1]
                for (int j = 0; j < 4; ++j) expanded[j] = 2.0f * src[j] - 1.0f;
                src = expanded;
            }
            switch (in.op) {
            case D3DSIO_NOP: break;
            case D3DSIO_TEX: {
                if (d.stageSamples[m] && d.samplers[m].cube) {
                    float lod = 0;
                    if (d.samplers[m].needLod) {
                        const int c = d.stageCoordPlane[m];
                        float ddx[3], ddy[3];
                        for (int j = 0; j < 3; ++j) {
                            // The same quotient rule as in lodOf, for three direction components
                            // and without projection.
                            ddx[j] = (pl[3 * (c + j) + 1] - C[m][j] * wdx) * w;
                            ddy[j] = (pl[3 * (c + j) + 2] - C[m][j] * wdy) * w;
                        }
                        lod = CubeLod(d.samplers[m], C[m], ddx, ddy);
                    }
                    sampleDirection(m, C[m], lod, T[m]);
                    break;
                }
                float u = C[m][0], v = C[m][1], qv = 1.0f;
                if (d.psProject[m]) {
                    qv = C[m][d.psProject[m] - 1];
                    // Avoids a division by zero; the tiny divisor pushes a nonzero coordinate far
                    // out instead.
                    if (qv == 0.0f) qv = 1e-20f;
                }
                float lod = lodOf(m, u, v, qv);
                sample(m, u / qv, v / qv, lod, T[m]);
                break;
            }
            case D3DSIO_TEXCOORD:
                // The coordinate itself becomes the colour, cut to [0, 1]; alpha is 1 whatever the
                // fourth component holds.
                for (int j = 0; j < 3; ++j) T[m][j] = Sat(C[m][j]);
                T[m][3] = 1.0f;
                break;
            case D3DSIO_TEXKILL:
                // One negative value among the first three is enough; zero passes and the fourth
                // is not looked at.
                if (C[m][0] < 0 || C[m][1] < 0 || C[m][2] < 0) killed = true;
                break;
            case D3DSIO_TEXBEM:
            case D3DSIO_TEXBEML: {
                const Stage& st = d.stages[m];
                float du = src[0], dv = src[1];
                // The source's first two components are offsets turned by the stage's 2x2 matrix.
                // With bump {0.1, 0, 0, 0.1} and offsets 0.5 and -0.5, u grows by 0.05 and v drops
                // by 0.05.
                float u = C[m][0] + st.bump[0] * du + st.bump[2] * dv;
                float v = C[m][1] + st.bump[1] * du + st.bump[3] * dv;
                // Coordinates computed from a register have no planes to derive a level from, so
                // this and the other dependent lookups pass level 0.
                sample(m, u, v, 0.0f, T[m]);
                if (in.op == D3DSIO_TEXBEML) {
                    // The third component carries luminance, scaled and offset per stage; it dims
                    // the colour but leaves alpha alone.
                    float l = Sat(src[2] * st.lscale + st.loffset);
                    for (int j = 0; j < 3; ++j) T[m][j] *= l;
                }
                break;
            }
            // Alpha serves as u and red as v.
            case D3DSIO_TEXREG2AR: sample(m, src[3], src[0], 0.0f, T[m]); break;
            case D3DSIO_TEXREG2GB: sample(m, src[1], src[2], 0.0f, T[m]); break;
            case D3DSIO_TEXREG2RGB: sample(m, src[0], src[1], 0.0f, T[m]); break;
            case D3DSIO_TEXM3x2PAD:
            case D3DSIO_TEXM3x3PAD:
                dots[pads] = C[m][0] * src[0] + C[m][1] * src[1] + C[m][2] * src[2];
                // Remembered because TEXM3x3VSPEC later takes the eye vector from the coordinate
                // sets of these stages.
                padStage[pads] = m;
                ++pads;
                break;
            case D3DSIO_TEXM3x2TEX: {
                float dot1 = C[m][0] * src[0] + C[m][1] * src[1] + C[m][2] * src[2];
                // The pad's product is u and this instruction's own is v.
                sample(m, dots[0], dot1, 0.0f, T[m]);
                pads = 0;
                break;
            }
            case D3DSIO_TEXM3x3TEX:
            case D3DSIO_TEXM3x3:
            case D3DSIO_TEXM3x3SPEC:
            case D3DSIO_TEXM3x3VSPEC: {
                // The two pads gave the first rows; this instruction's own coordinates are the
                // third.
                float nv[3] = {dots[0], dots[1], C[m][0] * src[0] + C[m][1] * src[1] + C[m][2] * src[2]};
                pads = 0;
                if (in.op == D3DSIO_TEXM3x3) {
                    for (int j = 0; j < 3; ++j) T[m][j] = nv[j];
                    T[m][3] = 1.0f;
                    break;
                }
                float lookup[3] = {nv[0], nv[1], nv[2]};
                if (in.op != D3DSIO_TEXM3x3TEX) {
                    float e[3];
                    if (in.op == D3DSIO_TEXM3x3SPEC) {
                        const float* c = d.psConst[in.src[1].num];
                        e[0] = c[0]; e[1] = c[1]; e[2] = c[2];
                    } else {  // the eye vector rides in the sets' fourth components
                        e[0] = C[padStage[0]][3]; e[1] = C[padStage[1]][3]; e[2] = C[m][3];
                    }
                    // Reflects the eye vector about the normal; dividing by nn means the normal
                    // need not have unit length. N = (0, 0, 2) and E = (1, 0, 1) give nn = 4, ne =
                    // 2, f = 1 and the lookup (-1, 0, 1). A zero normal leaves -E.
                    float nn = nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2];
                    float ne = nv[0] * e[0] + nv[1] * e[1] + nv[2] * e[2];
                    float f = nn != 0.0f ? 2.0f * ne / nn : 0.0f;
                    for (int j = 0; j < 3; ++j) lookup[j] = f * nv[j] - e[j];
                }
                sampleDirection(m, lookup, 0.0f, T[m]);
                break;
            }
            case D3DSIO_TEXDP3TEX:
            case D3DSIO_TEXDP3: {
                float dot = C[m][0] * src[0] + C[m][1] * src[1] + C[m][2] * src[2];
                if (in.op == D3DSIO_TEXDP3) {
                    // The product goes to all four components without a clamp, so it may leave
                    // [-1, 1] until an arithmetic instruction uses it.
                    for (int j = 0; j < 4; ++j) T[m][j] = dot;
                } else {
                    sample(m, dot, 0.0f, 0.0f, T[m]);
                }
                break;
            }
            default: {
                float res[4];
                arith(in, res);
                if (k + 1 < count && prog.code[k + 1].coissue) {
                    // A co-issued pair reads its sources before either writes.
                    float res2[4];
                    arith(prog.code[k + 1], res2);
                    write(in, res);
                    write(prog.code[k + 1], res2);
                    // The partner has already run, so the loop must step over it.
                    ++k;
                } else {
                    write(in, res);
                }
                break;
            }
            }
        }
        if (killed) {
            // Clears the caller's flag as well, so the pixel counts as dead after this call.
            live[i] = false;
            for (int k = 0; k < 4; ++k) out.c[k][i] = 0;
            continue;
        }
        // r0 is the program's result. Registers may be negative, so it is cut to [0, 1] here.
        for (int k = 0; k < 4; ++k) out.c[k][i] = Sat(R[0][k]);
    }
}

}  // namespace tessark::sw
