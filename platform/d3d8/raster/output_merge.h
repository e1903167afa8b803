// Output merge: depth and stencil tests with their updates, blending and writes to the target.
#pragma once

#include <algorithm>

#include "raster/raster_internal.h"

namespace tessark::sw {

// Depth and stencil.

inline void ReadDepthStencil(const DrawState& ds, const uint8_t* p, uint32_t& z, uint32_t& s) {
    switch (ds.depthFormat) {
    case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: z = Load16(p); s = 0; break;
    case D3DFMT_D15S1: { uint32_t v = Load16(p); z = v >> 1; s = v & 1; break; }
    case D3DFMT_D32: z = Load32(p); s = 0; break;
    // 24-bit depth sits above the low byte: 0x12345678 reads as z 0x123456 and s 0x78.
    default: { uint32_t v = Load32(p); z = v >> 8; s = v & 0xFF; break; }
    }
}

inline void WriteDepthStencil(const DrawState& ds, uint8_t* p, uint32_t z, uint32_t s) {
    switch (ds.depthFormat) {
    case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: Store16(p, uint16_t(z)); break;
    // Depth takes the upper 15 bits: z 0x1234 with s 1 is stored as 0x2469, and ReadDepthStencil
    // undoes this.
    case D3DFMT_D15S1: Store16(p, uint16_t(z << 1 | (s & 1))); break;
    case D3DFMT_D32: Store32(p, z); break;
    // Reads the old value back so the bits the format does not use stay as they were.
    case D3DFMT_D24X8: Store32(p, z << 8 | (Load32(p) & 0xFF)); break;
    case D3DFMT_D24X4S4: Store32(p, z << 8 | (Load32(p) & 0xF0) | (s & 0xF)); break;
    default: Store32(p, z << 8 | (s & 0xFF)); break;
    }
}

// maxv is the largest stencil value, 255 for 8 bits. There INCR wraps 255 to 0 and DECR wraps 0 to
// 255, while the SAT forms stop at the ends. KEEP falls to the default.
inline uint32_t StencilOp(uint32_t op, uint32_t v, uint32_t ref, uint32_t maxv) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return 0;
    case D3DSTENCILOP_REPLACE: return ref & maxv;
    case D3DSTENCILOP_INCRSAT: return v < maxv ? v + 1 : maxv;
    case D3DSTENCILOP_DECRSAT: return v > 0 ? v - 1 : 0;
    case D3DSTENCILOP_INVERT: return ~v & maxv;
    case D3DSTENCILOP_INCR: return (v + 1) & maxv;
    case D3DSTENCILOP_DECR: return (v - 1) & maxv;
    default: return v;
    }
}

// Runs the stencil and depth tests with their updates; true when the pixel goes on.
inline bool DepthStencil(const DrawState& ds, uint8_t* p, uint32_t zNew) {
    uint32_t zOld, sOld;
    ReadDepthStencil(ds, p, zOld, sOld);
    bool sPass = true;
    uint32_t sNew = sOld;
    uint32_t maxv = (1u << ds.stencilBits) - 1;
    if (ds.stencil) {
        // The reference is cut to the stencil width first: with 8 bits, 0x1FF compares as 0xFF. It
        // is the left operand, as zNew is in the depth test.
        sPass = Compare(ds.stencilFunc, ds.stencilRef & ds.stencilMask & maxv, sOld & ds.stencilMask);
        if (!sPass) sNew = StencilOp(ds.stencilFail, sOld, ds.stencilRef, maxv);
    }
    // With the depth test off this counts as a pass, so the stencil then takes its pass operation,
    // not the depth-fail one.
    bool zPass = !ds.zTest || Compare(ds.zFunc, zNew, zOld);
    if (ds.stencil && sPass) sNew = StencilOp(zPass ? ds.stencilPass : ds.stencilZFail, sOld, ds.stencilRef, maxv);
    bool pass = sPass && zPass;
    bool writeZ = pass && ds.zWrite;
    // Bits outside the write mask keep their old value: old 0x35, new 0xFF and mask 0x0F give
    // 0x3F.
    if (ds.stencil) sNew = (sOld & ~ds.stencilWriteMask) | (sNew & ds.stencilWriteMask & maxv);
    // A rejected pixel can still change the stencil; the old depth is then written back with it.
    // Nothing is stored when neither value changes.
    if (writeZ || sNew != sOld) WriteDepthStencil(ds, p, writeZ ? zNew : zOld, sNew);
    return pass;
}

// Blending and target writes.

inline C4 BlendFactor(uint32_t f, const C4& s, const C4& d) {
    switch (f) {
    case D3DBLEND_ZERO: return {0, 0, 0, 0};
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case D3DBLEND_SRCALPHA: case D3DBLEND_BOTHSRCALPHA: return {s.a, s.a, s.a, s.a};
    case D3DBLEND_INVSRCALPHA: case D3DBLEND_BOTHINVSRCALPHA: return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case D3DBLEND_DESTALPHA: return {d.a, d.a, d.a, d.a};
    case D3DBLEND_INVDESTALPHA: return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case D3DBLEND_DESTCOLOR: return d;
    case D3DBLEND_INVDESTCOLOR: return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    case D3DBLEND_SRCALPHASAT: {
        // With source alpha 0.75 and target alpha 0.5 the colour factor is 0.5, the room left in
        // the target; the alpha factor stays 1.
        float v = std::min(s.a, 1 - d.a);
        return {v, v, v, 1};
    }
    default: return {1, 1, 1, 1};
    }
}

inline float BlendChannel(uint32_t op, float s, float sf, float d, float df) {
    switch (op) {
    // No clamp here: 0.25 - 0.5 with both factors 1 returns -0.25.
    case D3DBLENDOP_SUBTRACT: return s * sf - d * df;
    case D3DBLENDOP_REVSUBTRACT: return d * df - s * sf;
    // MIN and MAX compare the plain colours and ignore both factors.
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s * sf + d * df;
    }
}

inline C4 ReadTarget(const DrawState& ds, const uint8_t* p) {
    // This layout is already ARGB, so the word is used without the general decoder.
    if (ds.targetFormat == D3DFMT_A8R8G8B8) return FromArgb(Load32(p));
    return FromArgb(DecodeArgb(ds.targetFormat, p));
}

inline void WriteTarget(const DrawState& ds, uint8_t* p, const C4& c) {
    switch (ds.targetFormat) {
    case D3DFMT_A8R8G8B8: Store32(p, ToArgb(c)); break;
    // The unused byte is stored as 0xFF, so the pixel is opaque if its memory is taken as ARGB.
    case D3DFMT_X8R8G8B8: Store32(p, ToArgb(c) | 0xFF000000u); break;
    case D3DFMT_R5G6B5:
        Store16(p, uint16_t(ToBits(c.r, 31) << 11 | ToBits(c.g, 63) << 5 | ToBits(c.b, 31)));
        break;
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: {
        // One bit of alpha: 0.5 and up gives 1, below gives 0. The X format has no alpha and
        // stores 1.
        uint32_t a = ds.targetFormat == D3DFMT_A1R5G5B5 ? (c.a >= 0.5f ? 1u : 0u) : 1u;
        Store16(p, uint16_t(a << 15 | ToBits(c.r, 31) << 10 | ToBits(c.g, 31) << 5 | ToBits(c.b, 31)));
        break;
    }
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: {
        uint32_t a = ds.targetFormat == D3DFMT_A4R4G4B4 ? ToBits(c.a, 15) : 15u;
        Store16(p, uint16_t(a << 12 | ToBits(c.r, 15) << 8 | ToBits(c.g, 15) << 4 | ToBits(c.b, 15)));
        break;
    }
    // Other formats pass through 8-bit ARGB first, so they get no more than 8 bits a channel.
    default: EncodeArgb(ds.targetFormat, p, ToArgb(c)); break;
    }
}

}  // namespace tessark::sw
