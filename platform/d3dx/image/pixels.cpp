/*
 * Moves rectangles of texture memory to and from arrays of 32-bit ARGB, along one route for block
 * formats and another for formats with separately addressed pixels. ReadPixels and WritePixels
 * choose the route with IsBlockFormat, then go through DecodeBlock and EncodeBlock or through the
 * shared codec, finding addresses from FormatBytes and the caller's pitch. The size queries answer
 * 0 for a format without a codec, so a caller can test support before touching memory. No state is
 * kept between calls.
 */
#include "pixels.h"

#include <algorithm>
#include <cstring>

#include "format/format.h"
#include "format/texel_codec.h"

// D3DX's view of the shared texel codec: images are 0xAARRGGBB with straight alpha, so the
// premultiplied DXT2 and DXT4 convert on the way in and out.
namespace tessark::d3dx {
namespace {

constexpr auto A = formats::AlphaOf, R = formats::RedOf, G = formats::GreenOf, B = formats::BlueOf;

bool Premultiplied(uint32_t format) { return format == fmt::DXT2 || format == fmt::DXT4; }

// Adding 127 before the division by 255 rounds to nearest: red 200 at alpha 128 gives (25600 +
// 127) / 255 = 100.
uint32_t Premultiply(uint32_t c) {
    const uint32_t a = A(c);
    return formats::Pack(a, (R(c) * a + 127) / 255, (G(c) * a + 127) / 255, (B(c) * a + 127) / 255);
}
// Undoes Premultiply up to 8-bit rounding: red 100 at alpha 128 gives (25500 + 64) / 128 = 199,
// not the 200 it started from.
uint32_t Unpremultiply(uint32_t c) {
    const uint32_t a = A(c);
    // Alpha 0 would divide by zero, and the colour is already lost, so the result is transparent
    // black.
    if (a == 0) return 0;
    // A stored colour larger than its alpha would exceed a byte: 200 at alpha 100 gives 510, which
    // the clamp turns into 255.
    return formats::Pack(a, std::min(255u, (R(c) * 255 + a / 2) / a),
                         std::min(255u, (G(c) * 255 + a / 2) / a),
                         std::min(255u, (B(c) * 255 + a / 2) / a));
}

}  // namespace

void DecodeBlock(uint32_t format, const uint8_t* block, uint32_t out[16]) {
    formats::DecodeDxtBlock(format, block, out);
    if (Premultiplied(format))
        for (int i = 0; i < 16; ++i) out[i] = Unpremultiply(out[i]);
}

void EncodeBlock(uint32_t format, const uint32_t in[16], uint8_t* block) {
    uint32_t px[16];
    for (int i = 0; i < 16; ++i) px[i] = Premultiplied(format) ? Premultiply(in[i]) : in[i];
    formats::EncodeDxtBlock(format, px, block);
}

bool IsBlockFormat(uint32_t format) { return formats::IsBlock(format); }

int FormatBytes(uint32_t format) {
    const formats::Info* info = formats::Find(format);
    return info && (info->flags & formats::kCodec) ? info->bytes : 0;
}

bool IsConvertibleFormat(uint32_t format) { return formats::HasCodec(format); }

bool FormatHasAlpha(uint32_t format) {
    return formats::HasCodec(format) && formats::Has(format, formats::kAlpha);
}

size_t FormatPitch(uint32_t format, int width) {
    return formats::HasCodec(format) ? formats::RowPitch(format, width) : 0;
}

size_t FormatSize(uint32_t format, int width, int height) {
    return formats::HasCodec(format) ? formats::ImageSize(format, width, height) : 0;
}

void ReadPixels(uint32_t format, const uint8_t* bits, int pitch, int x, int y, int w, int h,
                uint32_t* out) {
    if (IsBlockFormat(format)) {
        const int blockBytes = FormatBytes(format);
        uint32_t block[16];
        // The last decoded block is kept, so neighbouring pixels of a row share one decode. The
        // start value -1 matches no block of a rectangle with non-negative coordinates.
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
                // Pixel (5, 6) lies in block (1, 1) at index (6 & 3) * 4 + (5 & 3) = 9.
                out[size_t(j) * size_t(w) + size_t(i)] = block[(py & 3) * 4 + (px & 3)];
            }
        }
        return;
    }
    const int bpp = FormatBytes(format);
    for (int j = 0; j < h; ++j) {
        const uint8_t* row = bits + size_t(y + j) * size_t(pitch) + size_t(x) * size_t(bpp);
        uint32_t* dst = out + size_t(j) * size_t(w);
        // This format already has the layout of the ARGB array, so whole rows are copied without
        // the codec.
        if (format == fmt::A8R8G8B8) {
            std::memcpy(dst, row, size_t(w) * 4);
            continue;
        }
        for (int i = 0; i < w; ++i) dst[i] = formats::DecodeArgb(format, row + size_t(i) * size_t(bpp));
    }
}

void WritePixels(uint32_t format, uint8_t* bits, int pitch, int w, int h, const uint32_t* in) {
    if (IsBlockFormat(format)) {
        const int blockBytes = FormatBytes(format);
        uint32_t block[16];
        // Block counts round up: a width of 5 needs (5 + 3) / 4 = 2 columns, and the second one
        // repeats pixel column 4 three times.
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
        for (int i = 0; i < w; ++i) formats::EncodeArgb(format, row + size_t(i) * size_t(bpp), src[i]);
    }
}

}  // namespace tessark::d3dx
