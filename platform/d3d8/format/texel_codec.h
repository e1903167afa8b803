// The texel codec: texels of the formats marked kCodec in format.h to and from 0xAARRGGBB, and
// DXT blocks. The rasteriser samples with it, the device reads surfaces back with it and D3DX
// converts images with it. Channels a format lacks read as 0xFF (A8 reads black); luminance
// reads into red, green and blue; signed channels read as their value plus 128.
#pragma once

#include <cstdint>
#include <cstring>

#include <d3d8types.h>

namespace tessark::formats {

inline uint16_t Load16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t Load32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}
inline uint32_t AlphaOf(uint32_t argb) { return argb >> 24; }
inline uint32_t RedOf(uint32_t argb) { return (argb >> 16) & 0xFF; }
inline uint32_t GreenOf(uint32_t argb) { return (argb >> 8) & 0xFF; }
inline uint32_t BlueOf(uint32_t argb) { return argb & 0xFF; }

// A `bits`-wide channel to 8 bits by bit replication: full scale maps to 0xFF, zero to zero.
inline uint32_t Expand(uint32_t v, int bits) {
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

// The nearest value of a `bits`-wide channel for an 8-bit one.
inline uint32_t Quantize(uint32_t c8, int bits) {
    const uint32_t maxv = (1u << bits) - 1;
    return (c8 * maxv * 2 + 255) / 510;
}

// Rec. 709 weights in 16.16 fixed point, so that grey stays exactly grey.
inline uint32_t Luminance(uint32_t argb) {
    return (13933 * ((argb >> 16) & 0xFF) + 46871 * ((argb >> 8) & 0xFF) + 4732 * (argb & 0xFF) +
            32768) >> 16;
}

// One texel of an uncompressed codec format; 0 for any other format.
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
    case D3DFMT_V8U8: return Pack(0xFF, p[0] ^ 0x80u, p[1] ^ 0x80u, 0xFF);
    case D3DFMT_Q8W8V8U8: return Pack(p[3] ^ 0x80u, p[0] ^ 0x80u, p[1] ^ 0x80u, p[2] ^ 0x80u);
    default: return 0;
    }
}

// Encodes into an uncompressed codec format, rounding to nearest; other formats are left alone.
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
    case D3DFMT_L8: p[0] = uint8_t(Luminance(argb)); break;
    case D3DFMT_A8L8:
        p[0] = uint8_t(Luminance(argb));
        p[1] = uint8_t(a);
        break;
    case D3DFMT_A4L4: p[0] = uint8_t(Quantize(a, 4) << 4 | Quantize(Luminance(argb), 4)); break;
    case D3DFMT_V8U8:
        p[0] = uint8_t(r ^ 0x80u);
        p[1] = uint8_t(g ^ 0x80u);
        break;
    case D3DFMT_Q8W8V8U8:
        p[0] = uint8_t(r ^ 0x80u);
        p[1] = uint8_t(g ^ 0x80u);
        p[2] = uint8_t(b ^ 0x80u);
        p[3] = uint8_t(a ^ 0x80u);
        break;
    default: break;
    }
}

// ---- DXT1 to DXT5. Colours come out as stored: DXT2 and DXT4 hold premultiplied colour.

inline uint32_t Expand565(uint32_t v) {
    return Pack(0xFF, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
}

// The four colours of a block's colour part (8 bytes); `fourColour` forces the four-colour
// reading (DXT2 to DXT5), else DXT1 has three and transparent black when e0 <= e1.
inline void DxtColourPalette(const uint8_t* colour, bool fourColour, uint32_t pal[4]) {
    const uint32_t e0 = Load16(colour), e1 = Load16(colour + 2);
    const uint32_t c0 = Expand565(e0), c1 = Expand565(e1);
    pal[0] = c0;
    pal[1] = c1;
    auto mix = [&](uint32_t w0, uint32_t w1) {
        const uint32_t t = w0 + w1;
        auto ch = [&](int s) { return ((c0 >> s & 0xFF) * w0 + (c1 >> s & 0xFF) * w1 + t / 2) / t; };
        return Pack(0xFF, ch(16), ch(8), ch(0));
    };
    if (fourColour || e0 > e1) {
        pal[2] = mix(2, 1);
        pal[3] = mix(1, 2);
    } else {
        pal[2] = mix(1, 1);
        pal[3] = 0;
    }
}

// The eight alpha values of a DXT4/DXT5 alpha part.
inline void DxtAlphaPalette(uint32_t a0, uint32_t a1, uint32_t pal[8]) {
    pal[0] = a0;
    pal[1] = a1;
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
}

inline int DxtBlockBytes(uint32_t f) { return f == D3DFMT_DXT1 ? 8 : 16; }

// One texel of a block (tx, ty in 0..3).
inline uint32_t DecodeDxtTexel(uint32_t f, const uint8_t* block, int tx, int ty) {
    const int i = ty * 4 + tx;
    const uint8_t* colour = f == D3DFMT_DXT1 ? block : block + 8;
    uint32_t pal[4];
    DxtColourPalette(colour, f != D3DFMT_DXT1, pal);
    uint32_t c = pal[(Load32(colour + 4) >> (2 * i)) & 3];
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        const uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
        c = (c & 0xFFFFFFu) | Expand(nibble, 4) << 24;
    } else if (f == D3DFMT_DXT4 || f == D3DFMT_DXT5) {
        uint64_t bits = 0;
        for (int k = 0; k < 6; ++k) bits |= uint64_t(block[2 + k]) << (8 * k);
        uint32_t alpha[8];
        DxtAlphaPalette(block[0], block[1], alpha);
        c = (c & 0xFFFFFFu) | alpha[(bits >> (3 * i)) & 7] << 24;
    }
    return c;
}

void DecodeDxtBlock(uint32_t f, const uint8_t* block, uint32_t out[16]);
// Compresses 16 colours (row order) into one block, colours taken as stored.
void EncodeDxtBlock(uint32_t f, const uint32_t in[16], uint8_t* block);

}  // namespace tessark::formats
