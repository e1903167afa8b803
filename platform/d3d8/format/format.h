// The texel formats the platform knows, by D3DFORMAT value: their layout and what they hold. One
// table serves the device (surface sizes and checks), the rasteriser (samplers and targets) and
// D3DX (image conversion); texel_codec.h reads and writes their texels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessark::formats {

enum Flags : uint16_t {
    kAlpha = 1,        // an alpha channel
    kDepth = 2,        // a depth (and maybe stencil) format
    kBlock = 4,        // 4x4 compressed blocks (DXT)
    kSigned = 8,       // signed channels (bump and normal formats)
    kLuminance = 16,   // one luminance value for red, green and blue
    kCodec = 32,       // the texel codec converts it to and from 0xAARRGGBB
};

struct Info {
    uint32_t format;
    uint8_t bytes;  // per pixel, or per 4x4 block for block formats
    uint8_t depthBits, stencilBits;
    uint16_t flags;
};

// nullptr for a format outside the table.
const Info* Find(uint32_t format);

inline bool Has(uint32_t format, uint16_t flag) {
    const Info* i = Find(format);
    return i && (i->flags & flag);
}
// Bytes per pixel; 0 for block and unknown formats.
inline int PixelBytes(uint32_t format) {
    const Info* i = Find(format);
    return i && !(i->flags & kBlock) ? i->bytes : 0;
}
// Bytes per 4x4 block; 0 for every other format.
inline int BlockBytes(uint32_t format) {
    const Info* i = Find(format);
    return i && (i->flags & kBlock) ? i->bytes : 0;
}
inline bool IsBlock(uint32_t format) { return Has(format, kBlock); }
inline bool IsDepth(uint32_t format) { return Has(format, kDepth); }
inline bool HasCodec(uint32_t format) { return Has(format, kCodec); }

// Bytes of a row of `width` pixels (of (width + 3) / 4 blocks), rounded up to a multiple of
// `align`, and of a whole width x height image; 0 for unknown formats and empty sizes.
size_t RowPitch(uint32_t format, int width, int align = 1);
size_t ImageSize(uint32_t format, int width, int height, int align = 1);

}  // namespace tessark::formats
