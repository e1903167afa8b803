#include "pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tessark::d3dx {
namespace {

inline uint32_t Expand(uint32_t v, int bits) {
    const uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
}
inline uint32_t Reduce(uint32_t v, int bits) {
    const uint32_t max = (1u << bits) - 1;
    return (v * max + 127) / 255;
}
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}
inline uint32_t A(uint32_t c) { return c >> 24; }
inline uint32_t R(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t G(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t B(uint32_t c) { return c & 0xFF; }

// Rec. 709 weights, in 16.16 fixed point so that grey stays exactly grey.
inline uint32_t Luminance(uint32_t c) {
    return (13933 * R(c) + 46871 * G(c) + 4732 * B(c) + 32768) >> 16;
}

inline uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Store16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t ReadOne(uint32_t format, const uint8_t* p) {
    uint32_t v;
    switch (format) {
    case fmt::R8G8B8: return Pack(255, p[2], p[1], p[0]);
    case fmt::A8R8G8B8: return Load32(p);
    case fmt::X8R8G8B8: return Load32(p) | 0xFF000000u;
    case fmt::R5G6B5:
        v = Load16(p);
        return Pack(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
    case fmt::X1R5G5B5:
    case fmt::A1R5G5B5:
        v = Load16(p);
        return Pack(format == fmt::X1R5G5B5 || (v & 0x8000) ? 255 : 0, Expand((v >> 10) & 31, 5),
                    Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
    case fmt::A4R4G4B4:
    case fmt::X4R4G4B4:
        v = Load16(p);
        return Pack(format == fmt::X4R4G4B4 ? 255 : Expand(v >> 12, 4), Expand((v >> 8) & 15, 4),
                    Expand((v >> 4) & 15, 4), Expand(v & 15, 4));
    case fmt::R3G3B2:
    case fmt::A8R3G3B2:
        v = format == fmt::R3G3B2 ? uint32_t(p[0]) | 0xFF00u : Load16(p);
        return Pack(v >> 8, Expand((v >> 5) & 7, 3), Expand((v >> 2) & 7, 3), Expand(v & 3, 2));
    case fmt::A8: return uint32_t(p[0]) << 24;
    case fmt::L8: return Pack(255, p[0], p[0], p[0]);
    case fmt::A8L8: return Pack(p[1], p[0], p[0], p[0]);
    case fmt::A4L4: {
        const uint32_t l = Expand(p[0] & 15, 4);
        return Pack(Expand(p[0] >> 4, 4), l, l, l);
    }
    case fmt::V8U8: return Pack(255, p[0] ^ 0x80u, p[1] ^ 0x80u, 255);
    case fmt::Q8W8V8U8: return Pack(p[3] ^ 0x80u, p[0] ^ 0x80u, p[1] ^ 0x80u, p[2] ^ 0x80u);
    default: return 0;
    }
}

void WriteOne(uint32_t format, uint8_t* p, uint32_t c) {
    switch (format) {
    case fmt::R8G8B8:
        p[0] = uint8_t(B(c));
        p[1] = uint8_t(G(c));
        p[2] = uint8_t(R(c));
        break;
    case fmt::A8R8G8B8: Store32(p, c); break;
    case fmt::X8R8G8B8: Store32(p, c | 0xFF000000u); break;
    case fmt::R5G6B5:
        Store16(p, Reduce(R(c), 5) << 11 | Reduce(G(c), 6) << 5 | Reduce(B(c), 5));
        break;
    case fmt::X1R5G5B5:
    case fmt::A1R5G5B5:
        Store16(p, (format == fmt::X1R5G5B5 || A(c) >= 128 ? 0x8000u : 0u) |
                       Reduce(R(c), 5) << 10 | Reduce(G(c), 5) << 5 | Reduce(B(c), 5));
        break;
    case fmt::A4R4G4B4:
    case fmt::X4R4G4B4:
        Store16(p, (format == fmt::X4R4G4B4 ? 15u : Reduce(A(c), 4)) << 12 | Reduce(R(c), 4) << 8 |
                       Reduce(G(c), 4) << 4 | Reduce(B(c), 4));
        break;
    case fmt::R3G3B2:
        p[0] = uint8_t(Reduce(R(c), 3) << 5 | Reduce(G(c), 3) << 2 | Reduce(B(c), 2));
        break;
    case fmt::A8R3G3B2:
        Store16(p, A(c) << 8 | Reduce(R(c), 3) << 5 | Reduce(G(c), 3) << 2 | Reduce(B(c), 2));
        break;
    case fmt::A8: p[0] = uint8_t(A(c)); break;
    case fmt::L8: p[0] = uint8_t(Luminance(c)); break;
    case fmt::A8L8:
        p[0] = uint8_t(Luminance(c));
        p[1] = uint8_t(A(c));
        break;
    case fmt::A4L4: p[0] = uint8_t(Reduce(A(c), 4) << 4 | Reduce(Luminance(c), 4)); break;
    case fmt::V8U8:
        p[0] = uint8_t(R(c) ^ 0x80u);
        p[1] = uint8_t(G(c) ^ 0x80u);
        break;
    case fmt::Q8W8V8U8:
        p[0] = uint8_t(R(c) ^ 0x80u);
        p[1] = uint8_t(G(c) ^ 0x80u);
        p[2] = uint8_t(B(c) ^ 0x80u);
        p[3] = uint8_t(A(c) ^ 0x80u);
        break;
    default: break;
    }
}

// ---- DXT blocks

uint32_t Expand565(uint32_t v) {
    return Pack(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
}
uint32_t To565(uint32_t r, uint32_t g, uint32_t b) {
    return Reduce(r, 5) << 11 | Reduce(g, 6) << 5 | Reduce(b, 5);
}
uint32_t Mix(uint32_t c0, uint32_t c1, int w0, int w1) {
    const int t = w0 + w1;
    return Pack(255, (R(c0) * w0 + R(c1) * w1 + t / 2) / t, (G(c0) * w0 + G(c1) * w1 + t / 2) / t,
                (B(c0) * w0 + B(c1) * w1 + t / 2) / t);
}

// Colour part (8 bytes). `fourColour` forces the four-colour interpretation (DXT2-5).
void DecodeColour(const uint8_t* p, bool fourColour, uint32_t out[16]) {
    const uint32_t e0 = Load16(p), e1 = Load16(p + 2);
    uint32_t pal[4];
    pal[0] = Expand565(e0);
    pal[1] = Expand565(e1);
    if (fourColour || e0 > e1) {
        pal[2] = Mix(pal[0], pal[1], 2, 1);
        pal[3] = Mix(pal[0], pal[1], 1, 2);
    } else {
        pal[2] = Mix(pal[0], pal[1], 1, 1);
        pal[3] = 0;  // transparent black
    }
    const uint32_t bits = Load32(p + 4);
    for (int i = 0; i < 16; ++i) out[i] = pal[(bits >> (2 * i)) & 3];
}

void AlphaPalette(uint32_t a0, uint32_t a1, uint32_t pal[8]) {
    pal[0] = a0;
    pal[1] = a1;
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (int i = 1; i < 5; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
}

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
        for (int j = i; j < 16; ++j) {
            if (transparent[j]) continue;
            const int dr = int(R(in[i])) - int(R(in[j])), dg = int(G(in[i])) - int(G(in[j]));
            const int db = int(B(in[i])) - int(B(in[j]));
            const int d = dr * dr + dg * dg + db * db;
            if (d > bestD) {
                bestD = d;
                bestI = i;
                bestJ = j;
            }
        }
    }
    const uint32_t hi[3] = {R(in[bestI]), G(in[bestI]), B(in[bestI])};
    const uint32_t lo[3] = {R(in[bestJ]), G(in[bestJ]), B(in[bestJ])};
    uint32_t e0 = To565(hi[0], hi[1], hi[2]), e1 = To565(lo[0], lo[1], lo[2]);
    // Four colours need e0 > e1, three colours (with transparency) e0 <= e1.
    if (anyTransparent ? e0 > e1 : e0 < e1) std::swap(e0, e1);
    Store16(p, e0);
    Store16(p + 2, e1);
    uint32_t palette[16];
    Store32(p + 4, 0xE4u);  // indices 0, 1, 2, 3: the first four decoded pixels are the palette
    DecodeColour(p, false, palette);
    const int colours = (anyTransparent || e0 == e1) ? 3 : 4;
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t index = 3;
        if (!transparent[i]) {
            int best = 1 << 30;
            for (int k = 0; k < colours; ++k) {
                const int dr = int(R(in[i])) - int(R(palette[k]));
                const int dg = int(G(in[i])) - int(G(palette[k]));
                const int db = int(B(in[i])) - int(B(palette[k]));
                const int d = dr * dr + dg * dg + db * db;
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

void EncodeAlpha5(const uint32_t in[16], uint8_t* p) {
    uint32_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = std::min(lo, A(in[i]));
        hi = std::max(hi, A(in[i]));
    }
    p[0] = uint8_t(hi);
    p[1] = uint8_t(lo);
    uint32_t pal[8];
    AlphaPalette(hi, lo, pal);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t best = 0, bestDist = 1u << 30;
        for (uint32_t k = 0; k < (hi > lo ? 8u : 1u); ++k) {
            const uint32_t d = uint32_t(std::abs(int(A(in[i])) - int(pal[k])));
            if (d < bestDist) {
                bestDist = d;
                best = k;
            }
        }
        bits |= uint64_t(best) << (3 * i);
    }
    for (int i = 0; i < 6; ++i) p[2 + i] = uint8_t(bits >> (8 * i));
}

uint32_t Premultiply(uint32_t c) {
    const uint32_t a = A(c);
    return Pack(a, (R(c) * a + 127) / 255, (G(c) * a + 127) / 255, (B(c) * a + 127) / 255);
}
uint32_t Unpremultiply(uint32_t c) {
    const uint32_t a = A(c);
    if (a == 0) return 0;
    return Pack(a, std::min(255u, (R(c) * 255 + a / 2) / a), std::min(255u, (G(c) * 255 + a / 2) / a),
                std::min(255u, (B(c) * 255 + a / 2) / a));
}

}  // namespace

void DecodeBlock(uint32_t format, const uint8_t* block, uint32_t out[16]) {
    if (format == fmt::DXT1) {
        DecodeColour(block, false, out);
        return;
    }
    DecodeColour(block + 8, true, out);
    if (format == fmt::DXT2 || format == fmt::DXT3) {
        for (int i = 0; i < 16; ++i) {
            const uint32_t a = (block[i / 2] >> (4 * (i & 1))) & 15;
            out[i] = (out[i] & 0xFFFFFFu) | Expand(a, 4) << 24;
        }
    } else {
        uint32_t pal[8];
        AlphaPalette(block[0], block[1], pal);
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0xFFFFFFu) | pal[(bits >> (3 * i)) & 7] << 24;
    }
    if (format == fmt::DXT2 || format == fmt::DXT4)
        for (int i = 0; i < 16; ++i) out[i] = Unpremultiply(out[i]);
}

void EncodeBlock(uint32_t format, const uint32_t in[16], uint8_t* block) {
    if (format == fmt::DXT1) {
        EncodeColour(in, true, block);
        return;
    }
    uint32_t px[16];
    for (int i = 0; i < 16; ++i)
        px[i] = (format == fmt::DXT2 || format == fmt::DXT4) ? Premultiply(in[i]) : in[i];
    EncodeColour(px, false, block + 8);
    if (format == fmt::DXT2 || format == fmt::DXT3) {
        for (int i = 0; i < 8; ++i)
            block[i] = uint8_t(Reduce(A(px[2 * i]), 4) | Reduce(A(px[2 * i + 1]), 4) << 4);
    } else {
        EncodeAlpha5(px, block);
    }
}

bool IsBlockFormat(uint32_t format) {
    return format == fmt::DXT1 || format == fmt::DXT2 || format == fmt::DXT3 ||
           format == fmt::DXT4 || format == fmt::DXT5;
}

int FormatBytes(uint32_t format) {
    switch (format) {
    case fmt::A8R8G8B8:
    case fmt::X8R8G8B8:
    case fmt::Q8W8V8U8: return 4;
    case fmt::R8G8B8: return 3;
    case fmt::R5G6B5:
    case fmt::X1R5G5B5:
    case fmt::A1R5G5B5:
    case fmt::A4R4G4B4:
    case fmt::X4R4G4B4:
    case fmt::A8R3G3B2:
    case fmt::A8L8:
    case fmt::V8U8: return 2;
    case fmt::R3G3B2:
    case fmt::A8:
    case fmt::L8:
    case fmt::A4L4: return 1;
    case fmt::DXT1: return 8;
    case fmt::DXT2:
    case fmt::DXT3:
    case fmt::DXT4:
    case fmt::DXT5: return 16;
    default: return 0;
    }
}

bool IsConvertibleFormat(uint32_t format) { return FormatBytes(format) != 0; }

bool FormatHasAlpha(uint32_t format) {
    switch (format) {
    case fmt::A8R8G8B8:
    case fmt::A1R5G5B5:
    case fmt::A4R4G4B4:
    case fmt::A8R3G3B2:
    case fmt::A8:
    case fmt::A8L8:
    case fmt::A4L4:
    case fmt::DXT1:
    case fmt::DXT2:
    case fmt::DXT3:
    case fmt::DXT4:
    case fmt::DXT5: return true;
    default: return false;
    }
}

size_t FormatPitch(uint32_t format, int width) {
    if (IsBlockFormat(format)) return size_t((width + 3) / 4) * size_t(FormatBytes(format));
    return size_t(width) * size_t(FormatBytes(format));
}

size_t FormatSize(uint32_t format, int width, int height) {
    const size_t rows = IsBlockFormat(format) ? size_t((height + 3) / 4) : size_t(height);
    return FormatPitch(format, width) * rows;
}

void ReadPixels(uint32_t format, const uint8_t* bits, int pitch, int x, int y, int w, int h,
                uint32_t* out) {
    if (IsBlockFormat(format)) {
        const int blockBytes = FormatBytes(format);
        uint32_t block[16];
        int cachedBx = -1, cachedBy = -1;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const int px = x + i, py = y + j;
                const int bx = px / 4, by = py / 4;
                if (bx != cachedBx || by != cachedBy) {
                    DecodeBlock(format, bits + size_t(by) * size_t(pitch) + size_t(bx) * size_t(blockBytes),
                                block);
                    cachedBx = bx;
                    cachedBy = by;
                }
                out[size_t(j) * size_t(w) + size_t(i)] = block[(py & 3) * 4 + (px & 3)];
            }
        }
        return;
    }
    const int bpp = FormatBytes(format);
    for (int j = 0; j < h; ++j) {
        const uint8_t* row = bits + size_t(y + j) * size_t(pitch) + size_t(x) * size_t(bpp);
        uint32_t* dst = out + size_t(j) * size_t(w);
        if (format == fmt::A8R8G8B8) {
            std::memcpy(dst, row, size_t(w) * 4);
            continue;
        }
        for (int i = 0; i < w; ++i) dst[i] = ReadOne(format, row + size_t(i) * size_t(bpp));
    }
}

void WritePixels(uint32_t format, uint8_t* bits, int pitch, int w, int h, const uint32_t* in) {
    if (IsBlockFormat(format)) {
        const int blockBytes = FormatBytes(format);
        uint32_t block[16];
        for (int by = 0; by < (h + 3) / 4; ++by) {
            for (int bx = 0; bx < (w + 3) / 4; ++bx) {
                // Pixels past the image edge repeat the last row or column.
                for (int k = 0; k < 16; ++k) {
                    const int px = std::min(bx * 4 + (k & 3), w - 1);
                    const int py = std::min(by * 4 + k / 4, h - 1);
                    block[k] = in[size_t(py) * size_t(w) + size_t(px)];
                }
                EncodeBlock(format, block,
                            bits + size_t(by) * size_t(pitch) + size_t(bx) * size_t(blockBytes));
            }
        }
        return;
    }
    const int bpp = FormatBytes(format);
    for (int j = 0; j < h; ++j) {
        uint8_t* row = bits + size_t(j) * size_t(pitch);
        const uint32_t* src = in + size_t(j) * size_t(w);
        if (format == fmt::A8R8G8B8) {
            std::memcpy(row, src, size_t(w) * 4);
            continue;
        }
        for (int i = 0; i < w; ++i) WriteOne(format, row + size_t(i) * size_t(bpp), src[i]);
    }
}

}  // namespace tessark::d3dx
