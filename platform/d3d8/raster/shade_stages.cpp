// The general pixel path, a span at a time: texture stages (or a pixel program), specular, fog,
// then the output merge. Each step runs over the whole span so that the state decisions sit
// outside the pixel loops.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/output_merge.h"
#include "raster/raster_internal.h"
#include "raster/sampling.h"

namespace tessark::sw {

namespace {
// One channel of an operation over a span, saturated; the switch stays outside the loops.
void OpSpan(uint32_t op, int n, float* out, const float* x0, const float* x1, const float* x2, const float* diffuseA,
            const float* texA, float factorA, const float* currentA, const float* alpha1) {
// The macro body ends in break, so a case needs nothing after it and can't fall through. Sat wraps
// the full expression, meaning intermediate sums may leave 0..1 and only the result is clamped.
#define TESSARK_OP_LOOP(expr) \
    for (int i = 0; i < n; ++i) out[i] = Sat(expr); \
    break
    switch (op) {
    case D3DTOP_SELECTARG2: TESSARK_OP_LOOP(x2[i]);
    case D3DTOP_MODULATE: TESSARK_OP_LOOP(x1[i] * x2[i]);
    case D3DTOP_MODULATE2X: TESSARK_OP_LOOP(2 * x1[i] * x2[i]);
    case D3DTOP_MODULATE4X: TESSARK_OP_LOOP(4 * x1[i] * x2[i]);
    case D3DTOP_ADD: TESSARK_OP_LOOP(x1[i] + x2[i]);
    // The 0.5 bias lets an argument act as a signed offset: 0.75 and 0.25 give 0.5, while 0.25 and
    // 0.1 would give -0.15 and clamp to 0.
    case D3DTOP_ADDSIGNED: TESSARK_OP_LOOP(x1[i] + x2[i] - 0.5f);
    case D3DTOP_ADDSIGNED2X: TESSARK_OP_LOOP(2 * (x1[i] + x2[i] - 0.5f));
    case D3DTOP_SUBTRACT: TESSARK_OP_LOOP(x1[i] - x2[i]);
    case D3DTOP_ADDSMOOTH: TESSARK_OP_LOOP(x1[i] + x2[i] - x1[i] * x2[i]);
    case D3DTOP_BLENDDIFFUSEALPHA: TESSARK_OP_LOOP(x1[i] * diffuseA[i] + x2[i] * (1 - diffuseA[i]));
    case D3DTOP_BLENDTEXTUREALPHA: TESSARK_OP_LOOP(x1[i] * texA[i] + x2[i] * (1 - texA[i]));
    case D3DTOP_BLENDFACTORALPHA: TESSARK_OP_LOOP(x1[i] * factorA + x2[i] * (1 - factorA));
    // Unlike BLENDTEXTUREALPHA, x1 is added without scaling, because it is taken to carry its
    // alpha factor already.
    case D3DTOP_BLENDTEXTUREALPHAPM: TESSARK_OP_LOOP(x1[i] + x2[i] * (1 - texA[i]));
    case D3DTOP_BLENDCURRENTALPHA: TESSARK_OP_LOOP(x1[i] * currentA[i] + x2[i] * (1 - currentA[i]));
    // alpha1 is the alpha of argument 1 for the same pixel, so a colour channel here mixes in a
    // value from another channel.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: TESSARK_OP_LOOP(x1[i] + alpha1[i] * x2[i]);
    case D3DTOP_MODULATECOLOR_ADDALPHA: TESSARK_OP_LOOP(x1[i] * x2[i] + alpha1[i]);
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: TESSARK_OP_LOOP((1 - alpha1[i]) * x2[i] + x1[i]);
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: TESSARK_OP_LOOP((1 - x1[i]) * x2[i] + alpha1[i]);
    case D3DTOP_MULTIPLYADD: TESSARK_OP_LOOP(x0[i] + x1[i] * x2[i]);
    case D3DTOP_LERP: TESSARK_OP_LOOP(x0[i] * x1[i] + (1 - x0[i]) * x2[i]);
    default: TESSARK_OP_LOOP(x1[i]);  // SELECTARG1 and unknown values
    }
#undef TESSARK_OP_LOOP
}
}  // namespace

// The general pixel path, a span at a time: each step runs over the whole span so that the
// state decisions sit outside the pixel loops.
void Rasterizer::Impl::ShadeSpanBatch(const float* pl, const Prim& p, int y, int xa, int xb) const {
    const DrawState& d = ds;
    // xb is inclusive: xa = 4 and xb = 7 make four pixels.
    const int n = xb - xa + 1;
    if (n > kSpanMax) {  // not produced by the tiler; kept safe all the same
        // The local arrays hold kSpanMax pixels, so a longer span is cut. 70 pixels run as 32,
        // then 38, which splits again into 32 and 6. The recursive calls evaluate the planes
        // afresh at their own xa.
        ShadeSpanBatch(pl, p, y, xa, xa + kSpanMax - 1);
        ShadeSpanBatch(pl, p, y, xa + kSpanMax, xb);
        return;
    }
    const int np = d.planeCount;
    float row[kMaxPlanes], dxs[kMaxPlanes];
    const float fy = float(y - p.oy);
    for (int k = 0; k < np; ++k) {
        // A plane is three floats: value at the primitive's origin, step per x, step per y. row
        // becomes the value at pixel xa, and pixel i is later computed as row + dxs * i rather
        // than by repeated adding, so rounding errors don't build up along the span.
        row[k] = pl[3 * k] + pl[3 * k + 2] * fy + pl[3 * k + 1] * float(xa - p.ox);
        dxs[k] = pl[3 * k + 1];
    }
    uint8_t* trow = d.target + size_t(y) * size_t(d.targetPitch) + size_t(xa) * size_t(d.targetBpp);
    // Null without a depth buffer; zrow is used below only when depthStencilActive is set, so that
    // flag requires a buffer.
    uint8_t* zrow = d.depth ? d.depth + size_t(y) * size_t(d.depthPitch) + size_t(xa) * size_t(d.depthBpp) : nullptr;
    const size_t depthBpp = size_t(d.depthBpp), targetBpp = size_t(d.targetBpp);

    // Pixels that fail the early depth test stay in the span. The arithmetic still runs over them,
    // but texture sampling in sampleStage and the final merge skip them.
    bool live[kSpanMax];
    uint32_t zi[kSpanMax];
    int liveCount = n;
    for (int i = 0; i < n; ++i) live[i] = true;
    if (d.depthStencilActive) {
        // Depth is linear in screen space, so it isn't multiplied by w. The clamp comes after the
        // bias, which keeps the integer within 0..zMax. The scaling is done in double because
        // float can't hold a 24-bit value plus one half exactly. With zMax 65535, a depth of 0.5
        // becomes 32768.
        for (int i = 0; i < n; ++i) zi[i] = uint32_t(double(Sat(row[0] + dxs[0] * float(i) + d.zBias)) * d.zMax + 0.5);
        if (d.earlyDepth) {
            liveCount = 0;
            // The inner assignment happens first, then its result is counted. Pixels tested here
            // aren't tested again in the merge, which checks earlyDepth.
            for (int i = 0; i < n; ++i) liveCount += live[i] = DepthStencil(d, zrow + size_t(i) * depthBpp, zi[i]);
            if (!liveCount) return;
        }
    }
    float wv[kSpanMax];
    // Plane 1 holds 1/w, and its reciprocal undoes the division by w in the other perspective
    // planes. When it doesn't change along x, a single division serves the whole span.
    if (dxs[1] == 0.0f) {
        float w0 = 1.0f / row[1];
        for (int i = 0; i < n; ++i) wv[i] = w0;
    } else {
        for (int i = 0; i < n; ++i) wv[i] = 1.0f / (row[1] + dxs[1] * float(i));
    }

    Lanes diffuse, specular, cur, temp;
    auto interp = [&](Lanes& L, int plane) {
        for (int c = 0; c < 4; ++c) {
            const float r0 = row[plane + c], dx = dxs[plane + c];
            // In flat mode the colour planes hold plain values, so multiplying by w would distort
            // them. Sat catches values extrapolated slightly past the vertex range.
            if (d.flat)
                for (int i = 0; i < n; ++i) L.c[c][i] = Sat(r0 + dx * float(i));
            else
                for (int i = 0; i < n; ++i) L.c[c][i] = Sat((r0 + dx * float(i)) * wv[i]);
        }
    };
    interp(diffuse, d.diffusePlane);
    if (d.specularPlane >= 0) {
        interp(specular, d.specularPlane);
    } else {
        // Black with alpha 1 stands in for a missing specular plane: the specular add then changes
        // nothing, and stages that read D3DTA_SPECULAR get defined values.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i) specular.c[c][i] = c == 3 ? 1.0f : 0.0f;
    }
    // The first stage sees diffuse as its current colour, and with no stages or program diffuse
    // goes straight on to specular and fog.
    cur = diffuse;
    std::memset(&temp, 0, sizeof temp);

    // Lanes here stay uninitialised until sampleStage fills them, so a stage must be sampled
    // before its entry is read.
    Lanes tex[8];
    bool sampled[8] = {};
    float bumpU[kSpanMax], bumpV[kSpanMax], lum[kSpanMax];
    int bumpTarget = -1;
    bool lumSet = false;
    auto fill = [&](Lanes& L, const C4& v) {
        for (int i = 0; i < n; ++i) {
            L.c[0][i] = v.r;
            L.c[1][i] = v.g;
            L.c[2][i] = v.b;
            L.c[3][i] = v.a;
        }
    };
    auto sampleStage = [&](int st) {
        // A stage is sampled at most once per span. PREMODULATE may ask for the next stage's
        // texture early, and that stage's own request then returns here.
        if (sampled[st]) return;
        sampled[st] = true;
        Lanes& out = tex[st];
        if (!d.stageSamples[st]) {
            fill(out, C4{1, 1, 1, 1});
            return;
        }
        const Sampler& s = d.samplers[st];
        const int c = d.stageCoordPlane[st];
        const bool projected = d.stageProjected[st];
        // The last coordinate component is the projective divisor: with three components starting
        // at plane 10, it is plane 12.
        const int last = c + d.stageComps[st] - 1;
        const float wdx = pl[3 + 1], wdy = pl[3 + 2];
        const float W = float(s.levels[0].width), H = float(s.levels[0].height);
        for (int i = 0; i < n; ++i) {
            // Zeros are stored because later stages read the lanes for the whole span, dead pixels
            // included.
            if (!live[i]) {
                for (int k = 0; k < 4; ++k) out.c[k][i] = 0;
                continue;
            }
            const float w = wv[i], fx = float(i);
            float u = (row[c] + dxs[c] * fx) * w, v = (row[c + 1] + dxs[c + 1] * fx) * w;
            if (s.cube) {
                const float dir[3] = {u, v, (row[c + 2] + dxs[c + 2] * fx) * w};
                float lod = 0;
                if (s.needLod) {
                    float ddx[3], ddy[3];
                    for (int k = 0; k < 3; ++k) {
                        // Quotient rule for s = S / P, with P the 1/w plane: ds/dx = (dS/dx - s *
                        // dP/dx) / P. With S = 2, P = 0.5, dS/dx = 0.1 and dP/dx = 0.01, s is 4
                        // and the slope is (0.1 - 0.04) * 2 = 0.12.
                        ddx[k] = (pl[3 * (c + k) + 1] - dir[k] * wdx) * w;
                        ddy[k] = (pl[3 * (c + k) + 2] - dir[k] * wdy) * w;
                    }
                    lod = CubeLod(s, dir, ddx, ddy);
                }
                const C4 t = SampleCube(s, dir[0], dir[1], dir[2], lod);
                out.c[0][i] = t.r;
                out.c[1][i] = t.g;
                out.c[2][i] = t.b;
                out.c[3][i] = t.a;
                continue;
            }
            float qv = 1;
            if (projected) {
                qv = (row[last] + dxs[last] * fx) * w;
                // Keeps the divisions by qv below from dividing by zero.
                if (qv == 0.0f) qv = 1e-20f;
            }
            float lod = 0;
            if (s.needLod) {
                float dudx = (pl[3 * c + 1] - u * wdx) * w, dudy = (pl[3 * c + 2] - u * wdy) * w;
                float dvdx = (pl[3 * (c + 1) + 1] - v * wdx) * w, dvdy = (pl[3 * (c + 1) + 2] - v * wdy) * w;
                if (projected) {
                    // The quotient rule is applied a second time for the division by q. It needs u
                    // and v before that division, which is why they are divided only after the
                    // level of detail is known.
                    float qdx = (pl[3 * last + 1] - qv * wdx) * w, qdy = (pl[3 * last + 2] - qv * wdy) * w;
                    float su = u / qv, sv = v / qv;
                    dudx = (dudx - su * qdx) / qv;
                    dudy = (dudy - su * qdy) / qv;
                    dvdx = (dvdx - sv * qdx) / qv;
                    dvdy = (dvdy - sv * qdy) / qv;
                }
                // Slopes are scaled to texels of level 0, so lod 0 means one texel per pixel.
                dudx *= W; dudy *= W; dvdx *= H; dvdy *= H;
                float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
                // Half the log of the squared length equals the log of the length: 4 texels per
                // pixel give rho2 = 16 and lod 2. A zero slope would make log2 return minus
                // infinity, so a very low finite value is used instead.
                lod = rho2 > 0 ? 0.5f * std::log2(rho2) : -1000.0f;
            }
            if (projected) {
                u /= qv;
                v /= qv;
            }
            // The offset goes on after projection, so q doesn't scale it, and the level of detail
            // ignores it.
            if (bumpTarget == st) {
                u += bumpU[i];
                v += bumpV[i];
            }
            C4 t = Sample(s, u, v, lod);
            // Luminance scales the colour channels; alpha passes through.
            if (lumSet && bumpTarget == st) {
                t.r = Sat(t.r * lum[i]);
                t.g = Sat(t.g * lum[i]);
                t.b = Sat(t.b * lum[i]);
            }
            out.c[0][i] = t.r;
            out.c[1][i] = t.g;
            out.c[2][i] = t.b;
            out.c[3][i] = t.a;
        }
    };
    Lanes tfactor;
    bool tfactorFilled = false;
    Lanes white;
    bool whiteFilled = false;
    // An argument with its modifiers, over the span; unmodified arguments are not copied.
    Lanes scratch[3];
    // The result may refer straight to cur, temp or a texture, or to scratch[slot]. Arguments of
    // one operation therefore need different slots, and a reference into scratch holds only until
    // the next call with that slot.
    auto makeArg = [&](uint32_t a, int stage, int slot) -> const Lanes& {
        const Lanes* src;
        switch (a & D3DTA_SELECTMASK) {
        case D3DTA_CURRENT: src = &cur; break;
        case D3DTA_TEXTURE:
            // A stage without a texture reads as opaque white, filled once per span on first use.
            if (d.stageSamples[stage]) {
                src = &tex[stage];
            } else {
                if (!whiteFilled) fill(white, C4{1, 1, 1, 1});
                whiteFilled = true;
                src = &white;
            }
            break;
        case D3DTA_TFACTOR:
            if (!tfactorFilled) fill(tfactor, d.tfactor);
            tfactorFilled = true;
            src = &tfactor;
            break;
        case D3DTA_SPECULAR: src = &specular; break;
        case D3DTA_TEMP: src = &temp; break;
        default: src = &diffuse; break;
        }
        const bool rep = a & D3DTA_ALPHAREPLICATE, comp = a & D3DTA_COMPLEMENT;
        if (!rep && !comp) return *src;
        Lanes& outL = scratch[slot];
        for (int c = 0; c < 4; ++c) {
            // Replication picks the source channel before the complement is taken: with both
            // flags, an alpha of 0.25 yields 0.75 in all four channels.
            const float* in = src->c[rep ? 3 : c];
            float* o = outL.c[c];
            if (comp)
                for (int i = 0; i < n; ++i) o[i] = 1 - in[i];
            else
                for (int i = 0; i < n; ++i) o[i] = in[i];
        }
        return outL;
    };

    // Stages, specular and fog still follow, as far as the draw state enables them.
    if (d.program) RunProgramSpan(pl, n, row, dxs, wv, live, diffuse, specular, cur);

    Lanes res;
    for (int si = 0; si < d.stageCount; ++si) {
        const Stage& st = d.stages[si];
        if (d.stageSamples[si]) sampleStage(si);
        const uint32_t cop = st.colorOp, aop = st.alphaOp;
        // A bump stage yields no colour of its own. It turns the first two texture channels into a
        // coordinate offset through a 2x2 matrix: with bump = {0.1, 0, 0, 0.1}, texture values 0.5
        // and 0.2 shift u by 0.05 and v by 0.02. Without a texture the offset is zero.
        if (cop == D3DTOP_BUMPENVMAP || cop == D3DTOP_BUMPENVMAPLUMINANCE) {
            const bool has = d.stageSamples[si];
            for (int i = 0; i < n; ++i) {
                float du = has ? tex[si].c[0][i] : 0, dv = has ? tex[si].c[1][i] : 0;
                bumpU[i] = st.bump[0] * du + st.bump[2] * dv;
                bumpV[i] = st.bump[1] * du + st.bump[3] * dv;
                if (cop == D3DTOP_BUMPENVMAPLUMINANCE)
                    lum[i] = Sat((has ? tex[si].c[2][i] : 1.0f) * st.lscale + st.loffset);
            }
            // The offset applies to the next stage alone, and a later bump stage overwrites it.
            // The loop order guarantees it is ready before that stage samples.
            bumpTarget = si + 1;
            lumSet = cop == D3DTOP_BUMPENVMAPLUMINANCE;
        }
        // Starting from cur means channels that no operation writes pass through, such as alpha
        // when its operation is disabled. Writing to res also leaves cur intact, so both the
        // colour and alpha operations read the values from before this stage.
        res = cur;
        const float factorA = d.tfactor.a;
        static_assert(kSpanMax == 32, "white1 holds one value per span pixel");
        static const float white1[kSpanMax] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                               1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        // Without a texture, t is bound to res merely to have a target; the uses below then take
        // white1 instead of t's alpha.
        const Lanes& t = d.stageSamples[si] ? tex[si] : res;  // texture alpha for the blend ops
        const bool texAlphaWhite = !d.stageSamples[si];
        if (cop != D3DTOP_BUMPENVMAP && cop != D3DTOP_BUMPENVMAPLUMINANCE) {
            const Lanes& a1 = makeArg(st.carg[1], si, 1);
            const Lanes& a2 = makeArg(st.carg[2], si, 2);
            const bool three = cop == D3DTOP_MULTIPLYADD || cop == D3DTOP_LERP;
            // OpSpan reads x0 just for MULTIPLYADD and LERP, so for other operations a1 fills the
            // slot.
            const Lanes& a0 = three ? makeArg(st.carg[0], si, 0) : a1;
            if (cop == D3DTOP_DOTPRODUCT3) {
                for (int i = 0; i < n; ++i) {
                    // 4(a - 0.5)(b - 0.5) equals (2a - 1)(2b - 1), which expands 0..1 to -1..1
                    // before the dot product. Two vectors of (0.5, 0.5, 1) give 1; opposed vectors
                    // go negative and clamp to 0.
                    float dot = Sat(4 * ((a1.c[0][i] - 0.5f) * (a2.c[0][i] - 0.5f) + (a1.c[1][i] - 0.5f) * (a2.c[1][i] - 0.5f) +
                                         (a1.c[2][i] - 0.5f) * (a2.c[2][i] - 0.5f)));
                    // The dot product fills alpha too, which is why the alpha operation is skipped
                    // for this colour operation.
                    for (int c = 0; c < 4; ++c) res.c[c][i] = dot;
                }
            } else if (cop == D3DTOP_PREMODULATE) {
                // Multiplies by the following stage's texture, so that one has to be sampled ahead
                // of its turn. If there is none, the factor is 1.
                if (si + 1 < 8 && d.stageSamples[si + 1]) sampleStage(si + 1);
                for (int c = 0; c < 3; ++c)
                    for (int i = 0; i < n; ++i)
                        res.c[c][i] = Sat(a1.c[c][i] * (si + 1 < 8 && d.stageSamples[si + 1] ? tex[si + 1].c[c][i] : 1.0f));
            } else {
                const float* ta = texAlphaWhite ? white1 : t.c[3];
                for (int c = 0; c < 3; ++c)
                    OpSpan(cop, n, res.c[c], a0.c[c], a1.c[c], a2.c[c], diffuse.c[3], ta, factorA, cur.c[3], a1.c[3]);
            }
        }
        // A bump stage passes the current alpha on whatever its alpha operation.
        const bool bumpStage = cop == D3DTOP_BUMPENVMAP || cop == D3DTOP_BUMPENVMAPLUMINANCE;
        if (cop != D3DTOP_DOTPRODUCT3 && !bumpStage && aop != D3DTOP_DISABLE && aop != 0) {
            // Slots 1 and 2 are reused here; the colour result is already in res, so overwriting
            // the colour arguments does no harm.
            const Lanes& a1 = makeArg(st.aarg[1], si, 1);
            const Lanes& a2 = makeArg(st.aarg[2], si, 2);
            const bool three = aop == D3DTOP_MULTIPLYADD || aop == D3DTOP_LERP;
            const Lanes& a0 = three ? makeArg(st.aarg[0], si, 0) : a1;
            float* ra = res.c[3];
            switch (aop) {
            case D3DTOP_DOTPRODUCT3:
                // Even as an alpha operation, the dot product works on the colour channels of its
                // arguments.
                for (int i = 0; i < n; ++i)
                    ra[i] = Sat(4 * ((a1.c[0][i] - 0.5f) * (a2.c[0][i] - 0.5f) + (a1.c[1][i] - 0.5f) * (a2.c[1][i] - 0.5f) +
                                     (a1.c[2][i] - 0.5f) * (a2.c[2][i] - 0.5f)));
                break;
            case D3DTOP_MODULATEALPHA_ADDCOLOR: case D3DTOP_MODULATECOLOR_ADDALPHA:
            case D3DTOP_MODULATEINVALPHA_ADDCOLOR: case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            case D3DTOP_BUMPENVMAP: case D3DTOP_BUMPENVMAPLUMINANCE:
                // These fall back to argument 1's alpha.
                for (int i = 0; i < n; ++i) ra[i] = Sat(a1.c[3][i]);  // colour-only operations
                break;
            case D3DTOP_PREMODULATE: {
                bool next = si + 1 < 8 && d.stageSamples[si + 1];
                if (next) sampleStage(si + 1);
                for (int i = 0; i < n; ++i) ra[i] = Sat(a1.c[3][i] * (next ? tex[si + 1].c[3][i] : 1.0f));
                break;
            }
            default:
                OpSpan(aop, n, ra, a0.c[3], a1.c[3], a2.c[3], diffuse.c[3], texAlphaWhite ? white1 : t.c[3], factorA,
                       cur.c[3], a1.c[3]);
                break;
            }
        }
        // A stage directed to temp leaves cur as it was, so the next stage still sees the earlier
        // current colour. The steps after the loop read cur, so a value in temp counts only if a
        // later stage uses it.
        if (st.toTemp) temp = res;
        else cur = res;
    }

    // Added after the stages and before fog, so highlights get fogged as well.
    if (d.specularAdd)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i) cur.c[c][i] = Sat(cur.c[c][i] + specular.c[c][i]);
    if (d.fogKind) {
        float f[kSpanMax];
        // Kind 1 interpolates a factor from its own plane; other kinds compute it per pixel from w
        // or from depth without the bias.
        if (d.fogKind == 1) {
            const float f0 = row[d.fogPlane], fdx = dxs[d.fogPlane];
            for (int i = 0; i < n; ++i) f[i] = Sat((f0 + fdx * float(i)) * (d.flat ? 1.0f : wv[i]));
        } else {
            for (int i = 0; i < n; ++i) f[i] = Sat(TableFog(d, d.fogFromW ? wv[i] : row[0] + dxs[0] * float(i)));
        }
        const float fc[3] = {d.fogColor.r, d.fogColor.g, d.fogColor.b};
        // f is the share of the pixel's colour that survives: with f = 0.75, a colour of 0.4 and
        // fog of 0.8 mix to 0.5. Alpha is left alone, so fog can't affect the alpha test.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i) cur.c[c][i] = cur.c[c][i] * f[i] + fc[c] * (1 - f[i]);
    }
    for (int i = 0; i < n; ++i) {
        if (!live[i]) continue;
        C4 c{cur.c[0][i], cur.c[1][i], cur.c[2][i], cur.c[3][i]};
        // The alpha test comes before the late depth test, so a pixel rejected here never reaches
        // DepthStencil on that path.
        if (d.alphaTest && !Compare(d.alphaFunc, ToU8(c.a), d.alphaRef)) continue;
        if (d.depthStencilActive && !d.earlyDepth && !DepthStencil(d, zrow + size_t(i) * depthBpp, zi[i])) continue;
        uint8_t* tp = trow + size_t(i) * targetBpp;
        // Blending and the write mask take effect only inside this block, so needDest must be set
        // whenever either one matters.
        if (d.needDest) {
            C4 dst = ReadTarget(d, tp);
            // A target without alpha counts as opaque, which fixes the value that
            // destination-alpha blend factors see.
            if (!d.targetHasAlpha) dst.a = 1;
            if (d.blend) {
                // Both factors are worked out before c is overwritten, since they depend on the
                // unblended source colour.
                C4 sf = BlendFactor(d.srcBlend, c, dst), df = BlendFactor(d.dstBlend, c, dst);
                c = {Sat(BlendChannel(d.blendOp, c.r, sf.r, dst.r, df.r)),
                     Sat(BlendChannel(d.blendOp, c.g, sf.g, dst.g, df.g)),
                     Sat(BlendChannel(d.blendOp, c.b, sf.b, dst.b, df.b)),
                     Sat(BlendChannel(d.blendOp, c.a, sf.a, dst.a, df.a))};
            }
            // WriteTarget is given a full pixel, so masked channels get their old value back
            // first. A mask of 7 writes r, g and b and keeps the target's alpha.
            if (!(d.writeMask & 1)) c.r = dst.r;
            if (!(d.writeMask & 2)) c.g = dst.g;
            if (!(d.writeMask & 4)) c.b = dst.b;
            if (!(d.writeMask & 8)) c.a = dst.a;
        }
        WriteTarget(d, tp, c);
    }
}

}  // namespace tessark::sw
