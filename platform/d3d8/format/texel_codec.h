// Texel encode/decode shared by the sampler, the pixel writer and the public format helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include <d3d8types.h>

namespace tessark::sw {

inline int FormatBytes(uint32_t f) {
    switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_X8L8V8U8: case D3DFMT_Q8W8V8U8:
    case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: case D3DFMT_A8R3G3B2: case D3DFMT_A8L8: case D3DFMT_V8U8: case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE: case D3DFMT_D16: case D3DFMT_D15S1:
        return 2;
    case D3DFMT_R3G3B2: case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_A4L4:
        return 1;
    default:
        return 0;
    }
}

inline bool IsDxt(uint32_t f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

inline int DxtBlockBytes(uint32_t f) { return f == D3DFMT_DXT1 ? 8 : 16; }

inline uint32_t Expand(uint32_t v, int bits) {
    // Bit replication: full scale maps to 0xFF, zero to zero.
    switch (bits) {
    case 1: return v ? 0xFF : 0;
    case 2: return v * 0x55;
    case 3: return (v << 5) | (v << 2) | (v >> 1);
    case 4: return v * 0x11;
    case 5: return (v << 3) | (v >> 2);
    case 6: return (v << 2) | (v >> 4);
    default: return v;
    }
}

inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

inline uint16_t Load16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t Load32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Decodes one texel of an uncompressed colour format to 0xAARRGGBB.
inline uint32_t DecodeArgb(uint32_t f, const uint8_t* p) {
    switch (f) {
    case D3DFMT_A8R8G8B8: return Load32(p);
    case D3DFMT_X8R8G8B8: return Load32(p) | 0xFF000000u;
    case D3DFMT_R8G8B8: return Pack(0xFF, p[2], p[1], p[0]);
    case D3DFMT_R5G6B5: {
        uint32_t v = Load16(p);
        return Pack(0xFF, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
    }
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: {
        uint32_t v = Load16(p);
        uint32_t a = f == D3DFMT_A1R5G5B5 ? Expand(v >> 15, 1) : 0xFF;
        return Pack(a, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
    }
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: {
        uint32_t v = Load16(p);
        uint32_t a = f == D3DFMT_A4R4G4B4 ? Expand(v >> 12, 4) : 0xFF;
        return Pack(a, Expand((v >> 8) & 15, 4), Expand((v >> 4) & 15, 4), Expand(v & 15, 4));
    }
    case D3DFMT_R3G3B2: {
        uint32_t v = p[0];
        return Pack(0xFF, Expand(v >> 5, 3), Expand((v >> 2) & 7, 3), Expand(v & 3, 2));
    }
    case D3DFMT_A8R3G3B2: {
        uint32_t v = Load16(p);
        return Pack(v >> 8, Expand((v >> 5) & 7, 3), Expand((v >> 2) & 7, 3), Expand(v & 3, 2));
    }
    case D3DFMT_A8: return uint32_t(p[0]) << 24;
    case D3DFMT_L8: return Pack(0xFF, p[0], p[0], p[0]);
    case D3DFMT_A8L8: return Pack(p[1], p[0], p[0], p[0]);
    case D3DFMT_A4L4: {
        uint32_t l = Expand(p[0] & 15, 4);
        return Pack(Expand(p[0] >> 4, 4), l, l, l);
    }
    default: return 0;
    }
}

inline uint32_t Quantize(uint32_t c8, int bits) {
    // Nearest value of a 'bits'-wide channel for an 8-bit one.
    uint32_t maxv = (1u << bits) - 1;
    return (c8 * maxv * 2 + 255) / 510;
}

// Encodes 0xAARRGGBB into an uncompressed colour format, rounding to nearest.
inline void EncodeArgb(uint32_t f, uint8_t* p, uint32_t argb) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (f) {
    case D3DFMT_A8R8G8B8: Store32(p, argb); break;
    case D3DFMT_X8R8G8B8: Store32(p, argb | 0xFF000000u); break;
    case D3DFMT_R8G8B8: p[0] = uint8_t(b); p[1] = uint8_t(g); p[2] = uint8_t(r); break;
    case D3DFMT_R5G6B5:
        Store16(p, uint16_t(Quantize(r, 5) << 11 | Quantize(g, 6) << 5 | Quantize(b, 5)));
        break;
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: {
        uint32_t a1 = f == D3DFMT_A1R5G5B5 ? (a >= 128 ? 1u : 0u) : 1u;
        Store16(p, uint16_t(a1 << 15 | Quantize(r, 5) << 10 | Quantize(g, 5) << 5 | Quantize(b, 5)));
        break;
    }
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: {
        uint32_t a4 = f == D3DFMT_A4R4G4B4 ? Quantize(a, 4) : 15u;
        Store16(p, uint16_t(a4 << 12 | Quantize(r, 4) << 8 | Quantize(g, 4) << 4 | Quantize(b, 4)));
        break;
    }
    case D3DFMT_R3G3B2: p[0] = uint8_t(Quantize(r, 3) << 5 | Quantize(g, 3) << 2 | Quantize(b, 2)); break;
    case D3DFMT_A8R3G3B2:
        Store16(p, uint16_t(a << 8 | Quantize(r, 3) << 5 | Quantize(g, 3) << 2 | Quantize(b, 2)));
        break;
    case D3DFMT_A8: p[0] = uint8_t(a); break;
    case D3DFMT_L8: p[0] = uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000); break;
    case D3DFMT_A8L8:
        p[0] = uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
        p[1] = uint8_t(a);
        break;
    case D3DFMT_A4L4:
        p[0] = uint8_t(Quantize(a, 4) << 4 | Quantize((r * 299 + g * 587 + b * 114 + 500) / 1000, 4));
        break;
    default: break;
    }
}

// One texel of a DXT block (tx, ty in 0..3) as 0xAARRGGBB.
inline uint32_t DecodeDxtTexel(uint32_t f, const uint8_t* block, int tx, int ty) {
    int i = ty * 4 + tx;
    const uint8_t* cb = f == D3DFMT_DXT1 ? block : block + 8;
    uint32_t c0 = Load16(cb), c1 = Load16(cb + 2);
    uint32_t bits = Load32(cb + 4);
    uint32_t idx = (bits >> (2 * i)) & 3;
    uint32_t r0 = Expand(c0 >> 11, 5), g0 = Expand((c0 >> 5) & 63, 6), b0 = Expand(c0 & 31, 5);
    uint32_t r1 = Expand(c1 >> 11, 5), g1 = Expand((c1 >> 5) & 63, 6), b1 = Expand(c1 & 31, 5);
    uint32_t r, g, b, a = 0xFF;
    bool four = f != D3DFMT_DXT1 || c0 > c1;
    switch (idx) {
    case 0: r = r0; g = g0; b = b0; break;
    case 1: r = r1; g = g1; b = b1; break;
    case 2:
        if (four) { r = (2 * r0 + r1 + 1) / 3; g = (2 * g0 + g1 + 1) / 3; b = (2 * b0 + b1 + 1) / 3; }
        else { r = (r0 + r1 + 1) / 2; g = (g0 + g1 + 1) / 2; b = (b0 + b1 + 1) / 2; }
        break;
    default:
        if (four) { r = (r0 + 2 * r1 + 1) / 3; g = (g0 + 2 * g1 + 1) / 3; b = (b0 + 2 * b1 + 1) / 3; }
        else { r = g = b = 0; a = 0; }
        break;
    }
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        uint32_t nib = (block[i / 2] >> ((i & 1) * 4)) & 15;
        a = nib * 0x11;
    } else if (f == D3DFMT_DXT4 || f == D3DFMT_DXT5) {
        uint32_t a0 = block[0], a1 = block[1];
        uint64_t abits = 0;
        for (int k = 0; k < 6; ++k) abits |= uint64_t(block[2 + k]) << (8 * k);
        uint32_t ai = uint32_t(abits >> (3 * i)) & 7;
        if (ai == 0) a = a0;
        else if (ai == 1) a = a1;
        else if (a0 > a1) a = ((8 - ai) * a0 + (ai - 1) * a1 + 3) / 7;
        else if (ai == 6) a = 0;
        else if (ai == 7) a = 255;
        else a = ((6 - ai) * a0 + (ai - 1) * a1 + 2) / 5;
    }
    return Pack(a, r, g, b);
}

}  // namespace tessark::sw
