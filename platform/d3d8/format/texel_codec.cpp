/*
 * Compresses 4x4 pixel blocks to DXT and expands them again. EncodeDxtBlock writes the colour part
 * through EncodeColour and, except for DXT1, puts an alpha part in front of it. Both encoders
 * store their endpoints, build the palette with the same helpers the decoder uses, and then give
 * each pixel its nearest entry, so the choice is measured against what decoding will return. No
 * state is kept between blocks.
 */
#include "format/texel_codec.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tessark::formats {

namespace {

constexpr auto A = AlphaOf, R = RedOf, G = GreenOf, B = BlueOf;

uint32_t To565(uint32_t r, uint32_t g, uint32_t b) {
    return Quantize(r, 5) << 11 | Quantize(g, 6) << 5 | Quantize(b, 5);
}

// Squared RGB distance, alpha ignored. It is at most 3 * 255 * 255 = 195075, well below the 1 <<
// 30 that the search for the nearest entry starts from.
int Distance(uint32_t a, uint32_t b) {
    const int dr = int(R(a)) - int(R(b)), dg = int(G(a)) - int(G(b)), db = int(B(a)) - int(B(b));
    return dr * dr + dg * dg + db * db;
}

// The colour part (8 bytes). With `allowTransparent` (DXT1) pixels of alpha below 128 become the
// transparent entry of the three-colour mode.
void EncodeColour(const uint32_t in[16], bool allowTransparent, uint8_t* p) {
    bool transparent[16] = {};
    bool anyTransparent = false;
    int opaque = 0;
    for (int i = 0; i < 16; ++i) {
        if (allowTransparent && A(in[i]) < 128) {
            transparent[i] = anyTransparent = true;
            continue;
        }
        ++opaque;
    }
    if (opaque == 0) {
        // Every pixel transparent: three-colour mode, all index 3.
        Store16(p, 0);
        Store16(p + 2, 0);
        Store32(p + 4, 0xFFFFFFFFu);
        return;
    }
    // Endpoints: the two pixels farthest apart, so two-colour blocks come out exact.
    int bestI = -1, bestJ = -1, bestD = -1;
    for (int i = 0; i < 16; ++i) {
        if (transparent[i]) continue;
        // Starting at j = i lets a lone opaque pixel pair with itself: its distance 0 beats the
        // initial -1, so both endpoint indices are valid.
        for (int j = i; j < 16; ++j) {
            if (transparent[j]) continue;
            const int d = Distance(in[i], in[j]);
            if (d > bestD) {
                bestD = d;
                bestI = i;
                bestJ = j;
            }
        }
    }
    uint32_t e0 = To565(R(in[bestI]), G(in[bestI]), B(in[bestI]));
    uint32_t e1 = To565(R(in[bestJ]), G(in[bestJ]), B(in[bestJ]));
    // Four colours need e0 > e1, three colours (with transparency) e0 <= e1.
    if (anyTransparent ? e0 > e1 : e0 < e1) std::swap(e0, e1);
    Store16(p, uint16_t(e0));
    Store16(p + 2, uint16_t(e1));
    uint32_t palette[4];
    DxtColourPalette(p, false, palette);
    // Entry 3 is transparent black in the three-colour palette, so opaque pixels must not match
    // it. Equal endpoints give that palette too, even without transparency.
    const int colours = (anyTransparent || e0 == e1) ? 3 : 4;
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        // Transparent pixels skip the search and keep index 3.
        uint32_t index = 3;
        if (!transparent[i]) {
            int best = 1 << 30;
            for (int k = 0; k < colours; ++k) {
                const int d = Distance(in[i], palette[k]);
                if (d < best) {
                    best = d;
                    index = uint32_t(k);
                }
            }
        }
        bits |= index << (2 * i);
    }
    Store32(p + 4, bits);
}

// The highest alpha goes first, which selects the ramp of eight values. With 255 and 0, an alpha
// of 200 lies 19 from entry 2 (219) and 18 from entry 3 (182), so it gets index 3.
void EncodeAlpha8(const uint32_t in[16], uint8_t* p) {
    uint32_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = std::min(lo, A(in[i]));
        hi = std::max(hi, A(in[i]));
    }
    p[0] = uint8_t(hi);
    p[1] = uint8_t(lo);
    uint32_t pal[8];
    DxtAlphaPalette(hi, lo, pal);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t best = 0, bestDist = 1u << 30;
        // When all alphas are equal, entry 0 is already exact and the only one tried.
        for (uint32_t k = 0; k < (hi > lo ? 8u : 1u); ++k) {
            const uint32_t d = uint32_t(std::abs(int(A(in[i])) - int(pal[k])));
            if (d < bestDist) {
                bestDist = d;
                best = k;
            }
        }
        bits |= uint64_t(best) << (3 * i);
    }
    // Sixteen 3-bit indices fill 48 bits, stored lowest byte first as DecodeDxtTexel reassembles
    // them.
    for (int i = 0; i < 6; ++i) p[2 + i] = uint8_t(bits >> (8 * i));
}

}  // namespace

void DecodeDxtBlock(uint32_t f, const uint8_t* block, uint32_t out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = DecodeDxtTexel(f, block, i & 3, i >> 2);
}

void EncodeDxtBlock(uint32_t f, const uint32_t in[16], uint8_t* block) {
    if (f == D3DFMT_DXT1) {
        EncodeColour(in, true, block);
        return;
    }
    EncodeColour(in, false, block + 8);
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        // Each byte holds two pixels, the even one in the low four bits: alphas 255 and 0 give
        // 0x0F.
        for (int i = 0; i < 8; ++i)
            block[i] = uint8_t(Quantize(A(in[2 * i]), 4) | Quantize(A(in[2 * i + 1]), 4) << 4);
    } else {
        EncodeAlpha8(in, block);
    }
}

}  // namespace tessark::formats
