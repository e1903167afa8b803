// DirectDraw surface files: DXT1-5 blocks and uncompressed layouts given by bit masks or by a
// D3DFORMAT code, with their stored mipmap levels. Layouts the device has no format for are
// converted to the nearest it has (16-bit bump data to V8U8, 10- and 16-bit colour to 8 bits,
// YUV to RGB, palettes to their colours) or refused with their name. A file must hold every
// level, face and slice it declares.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "image.h"
#include "pixels.h"

namespace tessark::d3dx {
namespace {

// Assembled byte by byte, so it works at any alignment and host byte order: 78 56 34 12 gives
// 0x12345678.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfPalette8 = 0x20, kPfRgb = 0x40,
                   kPfLuminance = 0x20000, kPfBumpLuminance = 0x40000, kPfBumpDuDv = 0x80000;
// The face mask holds six bits, one per cube face; counting those set gives the number of faces
// stored.
constexpr uint32_t kCaps2Cube = 0x200, kCaps2CubeFaces = 0xFC00, kCaps2Volume = 0x200000;

// D3DFORMAT codes of layouts converted here (files give them as their four-character code).
constexpr uint32_t kA2B10G10R10 = 31, kG16R16 = 34, kP8 = 41, kL6V5U5 = 61, kX8L8V8U8 = 62,
                   kV16U16 = 64, kW11V11U10 = 65, kA2W10V10U10 = 67;
constexpr uint32_t kUyvy = FourCC('U', 'Y', 'V', 'Y'), kYuy2 = FourCC('Y', 'U', 'Y', '2');
// 256 entries of four bytes, stored between the header and the pixels.
constexpr size_t kPaletteBytes = 256 * 4;

uint8_t Clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Fixed point with 8 fraction bits: adding 128 rounds before the shift. With neutral u and v of
// 128, y = 16 gives 0 and y = 235 gives (298 * 219 + 128) >> 8 = 255. Other combinations can leave
// the range, hence the clamping.
uint32_t YuvToArgb(int y, int u, int v) {  // ITU-R BT.601, studio range
    const int c = y - 16, d = u - 128, e = v - 128;
    return 0xFF000000u | uint32_t(Clamp8((298 * c + 409 * e + 128) >> 8)) << 16 |
           uint32_t(Clamp8((298 * c - 100 * d - 208 * e + 128) >> 8)) << 8 |
           Clamp8((298 * c + 516 * d + 128) >> 8);
}

// A layout converted here: the format the image reports, its bytes per level and its reader.
struct Converted {
    uint32_t code = 0;  // as the file names it
    uint32_t reported = 0;
    // Must match what read consumes, since it drives both the length check and the step to the
    // next level.
    size_t (*bytes)(int w, int h) = nullptr;
    // Writes w * h ARGB values. The palette is null except for kP8, the one reader that uses it.
    void (*read)(const uint8_t* src, int w, int h, const uint8_t* palette, uint32_t* out) = nullptr;
};

size_t FourBytes(int w, int h) { return size_t(w) * size_t(h) * 4; }
size_t OneByte(int w, int h) { return size_t(w) * size_t(h); }
// Two pixels share four bytes and an odd width is rounded up: 5 pixels take 3 pairs, 12 bytes a
// row.
size_t PixelPairs(int w, int h) { return size_t(w + 1) / 2 * 4 * size_t(h); }

const Converted kConverted[] = {
    {kV16U16, fmt::V8U8, FourBytes,
     [](const uint8_t* s, int w, int h, const uint8_t*, uint32_t* out) {
         for (size_t i = 0; i < size_t(w) * size_t(h); ++i, s += 4) {
             // Signed 16-bit U and V, kept as their high bytes in the codec's offset form.
             const uint32_t u = uint8_t(s[1] ^ 0x80), v = uint8_t(s[3] ^ 0x80);
             // Flipping the top bit maps -128..127 to 0..255, so zero becomes 0x80. Blue holds
             // that same zero because the source has no third component.
             out[i] = 0xFF000000u | u << 16 | v << 8 | 0x80;
         }
     }},
    {kA2B10G10R10, fmt::A8R8G8B8, FourBytes,
     [](const uint8_t* s, int w, int h, const uint8_t*, uint32_t* out) {
         for (size_t i = 0; i < size_t(w) * size_t(h); ++i, s += 4) {
             const uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
             // Red sits in the lowest bits. Two-bit alpha is multiplied by 85 so that 3 becomes
             // 255; the 10-bit channels drop their two low bits, so 1023 becomes 255.
             out[i] = (v >> 30) * 85 << 24 | (v & 0x3FF) >> 2 << 16 | (v >> 10 & 0x3FF) >> 2 << 8 | (v >> 20 & 0x3FF) >> 2;
         }
     }},
    {kG16R16, fmt::X8R8G8B8, FourBytes,
     [](const uint8_t* s, int w, int h, const uint8_t*, uint32_t* out) {
         // Keeps the high byte of each 16-bit channel. The source has no blue, which stays 0.
         for (size_t i = 0; i < size_t(w) * size_t(h); ++i, s += 4)
             out[i] = 0xFF000000u | uint32_t(s[1]) << 16 | uint32_t(s[3]) << 8;
     }},
    {kP8, fmt::A8R8G8B8, OneByte,
     [](const uint8_t* s, int w, int h, const uint8_t* palette, uint32_t* out) {
         // An index is one byte, so it can't pass the end of a 256-entry palette.
         for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
             const uint8_t* e = palette + 4 * size_t(s[i]);  // red, green, blue, alpha
             out[i] = uint32_t(e[3]) << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
         }
     }},
    {kUyvy, fmt::X8R8G8B8, PixelPairs,
     [](const uint8_t* s, int w, int h, const uint8_t*, uint32_t* out) {
         for (int y = 0; y < h; ++y)
             for (int x = 0; x < w; ++x) {
                 // Finds the pair holding x. Both pixels of a pair use its one U and V and differ
                 // only in Y, which sits in the odd bytes here.
                 const uint8_t* p = s + (size_t(y) * (size_t(w + 1) / 2) + size_t(x) / 2) * 4;
                 *out++ = YuvToArgb(p[x & 1 ? 3 : 1], p[0], p[2]);
             }
     }},
    {kYuy2, fmt::X8R8G8B8, PixelPairs,
     [](const uint8_t* s, int w, int h, const uint8_t*, uint32_t* out) {
         for (int y = 0; y < h; ++y)
             for (int x = 0; x < w; ++x) {
                 // Same pairs as above, but Y is in the even bytes and U and V in the odd ones.
                 const uint8_t* p = s + (size_t(y) * (size_t(w + 1) / 2) + size_t(x) / 2) * 4;
                 *out++ = YuvToArgb(p[x & 1 ? 2 : 0], p[1], p[3]);
             }
     }},
};

// Null means the code has no conversion, which DecodeDds turns into a refusal.
const Converted* FindConverted(uint32_t code) {
    for (const Converted& c : kConverted)
        if (c.code == code) return &c;
    return nullptr;
}

// The name of a pixel format the file gives, for messages.
std::string FormatName(uint32_t code) {
    switch (code) {
    case kL6V5U5: return "L6V5U5";
    case kX8L8V8U8: return "X8L8V8U8";
    case kW11V11U10: return "W11V11U10";
    case kA2W10V10U10: return "A2W10V10U10";
    default: break;
    }
    // Large enough for both forms: four characters in quotes, or a 32-bit number of up to ten
    // digits.
    char text[16];
    const char c[4] = {char(code), char(code >> 8), char(code >> 16), char(code >> 24)};
    // Only four printable characters are shown as text. A small numeric code such as 36 has zero
    // bytes and is printed as a number.
    if (std::all_of(c, c + 4, [](char k) { return k >= ' ' && k <= '~'; }))
        std::snprintf(text, sizeof text, "'%c%c%c%c'", c[0], c[1], c[2], c[3]);
    else
        std::snprintf(text, sizeof text, "%u", code);
    return text;
}

struct MaskLayout {
    uint32_t bits = 0;
    uint32_t mask[4] = {};  // r, g, b, a; luminance files give it as r
    bool luminance = false;
};

// Stretches a channel of any width to 0..255 with rounding: 16 in a 5-bit channel gives (16 * 255
// + 15) / 31 = 132, and 31 gives 255. The set bits must be contiguous, as the width is their
// count.
uint32_t Channel(uint32_t v, uint32_t mask) {
    // An empty mask has no position, and its maximum of 0 would be divided by below.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    // 64 bits, because a channel as wide as 32 bits would overflow when multiplied by 255.
    uint64_t c = (uint64_t(v) & mask) >> shift;
    const uint64_t max = (uint64_t(1) << width) - 1;
    return uint32_t((c * 255 + max / 2) / max);
}

// Rows are read back to back without padding, which agrees with the level size DecodeDds computes
// for mask layouts.
void ReadMasked(const MaskLayout& m, const uint8_t* src, int w, int h, uint32_t* out) {
    const size_t bytes = m.bits / 8;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        uint32_t v = 0;
        for (size_t k = 0; k < bytes; ++k) v |= uint32_t(src[i * bytes + k]) << (8 * k);
        const uint32_t r = Channel(v, m.mask[0]);
        const uint32_t g = m.luminance ? r : Channel(v, m.mask[1]);
        const uint32_t b = m.luminance ? r : Channel(v, m.mask[2]);
        // A layout without an alpha mask is opaque rather than fully transparent.
        const uint32_t a = m.mask[3] ? Channel(v, m.mask[3]) : 255;
        out[i] = a << 24 | r << 16 | g << 8 | b;
    }
}

// The D3DFORMAT a mask layout describes, when it is one of ours.
uint32_t MaskFormat(const MaskLayout& m) {
    struct Known {
        uint32_t format, bits, r, g, b, a;
        bool luminance;
    };
    static const Known kKnown[] = {
        {fmt::A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, false},
        {fmt::X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0, false},
        {fmt::R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0, false},
        {fmt::R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0, false},
        {fmt::A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, false},
        {fmt::X1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0, false},
        {fmt::A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000, false},
        {fmt::X4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0, false},
        {fmt::A8R3G3B2, 16, 0xE0, 0x1C, 0x3, 0xFF00, false},
        {fmt::R3G3B2, 8, 0xE0, 0x1C, 0x3, 0, false},
        {fmt::A8, 8, 0, 0, 0, 0xFF, false},
        {fmt::L8, 8, 0xFF, 0, 0, 0, true},
        {fmt::A8L8, 16, 0xFF, 0, 0, 0xFF00, true},
        {fmt::A4L4, 8, 0xF, 0, 0, 0xF0, true},
    };
    for (const Known& k : kKnown) {
        // For luminance only the first mask and alpha are compared, so it doesn't matter what a
        // file puts in the green and blue masks.
        if (k.bits == m.bits && k.r == m.mask[0] && k.a == m.mask[3] && k.luminance == m.luminance &&
            (m.luminance || (k.g == m.mask[1] && k.b == m.mask[2])))
            return k.format;
    }
    // Other layouts are reported as the 32-bit format ReadMasked produces. A file with red in its
    // lowest byte ends up here, its channels already put in order.
    return m.mask[3] ? fmt::A8R8G8B8 : fmt::X8R8G8B8;
}

}  // namespace

// Picks one of three ways to read the pixels, checks the file length, then decodes. With pixels
// false the levels stay empty, but the description is filled in and the length still checked. A
// failure after the format is known leaves out partly written.
bool DecodeDds(const uint8_t* data, size_t size, bool pixels, Image* out, std::string* error) {
    // 4 bytes of signature plus the 124-byte header; the header's first field repeats its own
    // size.
    if (size < 128 || Le32(data + 4) != 124) {
        *error = "DDS: header too short";
        return false;
    }
    // Skips the signature, so the offsets below count from the start of the header.
    const uint8_t* hd = data + 4;
    const uint32_t flags = Le32(hd + 4);
    const uint32_t height = Le32(hd + 8), width = Le32(hd + 12);
    const uint32_t depth = Le32(hd + 20), mipCount = Le32(hd + 24);
    const uint32_t pfFlags = Le32(hd + 76), fourCC = Le32(hd + 80);
    const uint32_t caps2 = Le32(hd + 108);
    // Comes before the sizes are cast to int and multiplied.
    if (!CheckImageSize(width, height, error)) return false;

    uint32_t format = 0;  // block or convertible format read with ReadPixels
    // Used when format is 0. If both are unset, the masks describe the pixels; the code below
    // tests them in this order.
    const Converted* converted = nullptr;
    MaskLayout masks;
    auto refuse = [&](uint32_t code) {
        *error = "DDS: the pixel format " + FormatName(code) + " is not supported by the device";
        return false;
    };
    const uint32_t bits = Le32(hd + 84), m0 = Le32(hd + 88), m1 = Le32(hd + 92), m2 = Le32(hd + 96),
                   m3 = Le32(hd + 100);
    // Several flags may be set at once and the first match wins, so the order of these branches
    // matters.
    if (pfFlags & kPfFourCC) {
        if (IsConvertibleFormat(fourCC)) {
            format = fourCC;
        } else if (!(converted = FindConverted(fourCC))) {
            return refuse(fourCC);
        }
    } else if (pfFlags & kPfPalette8) {
        converted = FindConverted(kP8);
    } else if (pfFlags & kPfBumpLuminance) {
        return refuse(bits == 16 ? kL6V5U5 : kX8L8V8U8);
    } else if (pfFlags & kPfBumpDuDv) {
        if (bits == 16 && m0 == 0xFF && m1 == 0xFF00) {
            format = fmt::V8U8;
        } else if (bits == 32 && m0 == 0xFFFF && m1 == 0xFFFF0000u) {
            converted = FindConverted(kV16U16);
        } else if (bits == 32 && m0 == 0xFF && m1 == 0xFF00 && m2 == 0xFF0000) {
            format = fmt::Q8W8V8U8;
        } else if (bits == 32 && m0 == 0x3FF && m1 == 0xFFC00 && m2 == 0x3FF00000) {
            return refuse(kA2W10V10U10);
        } else {
            *error = "DDS: unsupported bump layout";
            return false;
        }
    } else if (pfFlags & (kPfRgb | kPfLuminance | kPfAlpha)) {
        masks.bits = bits;
        masks.luminance = (pfFlags & kPfLuminance) != 0;
        // An alpha-only file keeps its colour masks at zero, which decodes to black with the
        // stored alpha.
        if (!(pfFlags & kPfAlpha)) {
            masks.mask[0] = m0;
            masks.mask[1] = m1;
            masks.mask[2] = m2;
        }
        // The alpha mask counts only if a flag announces it; a leftover value in the field is
        // ignored.
        if (pfFlags & (kPfAlphaPixels | kPfAlpha)) masks.mask[3] = m3;
        if (masks.bits != 8 && masks.bits != 16 && masks.bits != 24 && masks.bits != 32) {
            *error = "DDS: unsupported bit count";
            return false;
        }
    } else {
        *error = "DDS: unsupported pixel format";
        return false;
    }

    out->fileFormat = FileFormat::DDS;
    out->width = int(width);
    out->height = int(height);
    out->format = format ? format : converted ? converted->reported : MaskFormat(masks);
    // A volume one slice deep is handled as a plain texture.
    const bool volume = (caps2 & kCaps2Volume) && depth > 1;
    out->resourceType = volume ? 4 : (caps2 & kCaps2Cube) ? 5 : 3;
    out->depth = volume ? int(std::min<uint32_t>(depth, kMaxImageSide)) : 1;
    // Levels down to 1x1, from the longer side: 256 needs 9 bits and has 9 levels.
    const int fullChain = std::bit_width(std::max(width, height));
    // Capped before the cast so that a huge count can't turn negative. The next step cuts it to
    // the full chain: a 64x16 image that claims 10 levels gets 7.
    int levels = (flags & kFlagMipCount) && mipCount > 0 ? int(std::min<uint32_t>(mipCount, 32)) : 1;
    levels = std::min(levels, fullChain);
    // A side stops halving at 1, so a 64x16 image has a level of 2x1 and then 1x1.
    auto levelBytes = [&](int i) {
        const int w = std::max(1, int(width) >> i), h = std::max(1, int(height) >> i);
        return format ? FormatSize(format, w, h)
                      : converted ? converted->bytes(w, h) : size_t(w) * size_t(h) * (masks.bits / 8);
    };

    // Everything the file declares must be there: every level of every face, every slice.
    const uint64_t faces = out->resourceType == 5 ? std::max(1, std::popcount(caps2 & kCaps2CubeFaces)) : 1;
    const uint8_t* palette = nullptr;
    size_t offset = 128;
    if (converted && converted->code == kP8) {
        if (size - offset < kPaletteBytes) {
            *error = "DDS: palette cut short";
            return false;
        }
        palette = data + offset;
        offset += kPaletteBytes;
    }
    uint64_t declared = 0;
    // 4x4 pixels of 4 bytes with 3 levels declare 64 + 16 + 4 = 84 bytes, and six faces 504. The
    // slices of a volume halve from level to level along with its sides.
    for (int i = 0; i < levels; ++i)
        declared += uint64_t(levelBytes(i)) * (volume ? std::max<uint64_t>(1, out->depth >> i) : 1);
    declared *= faces;
    // Compared with what is left after the header and palette, so the reads below stay inside the
    // file.
    if (declared > size - offset) {
        *error = "DDS: pixel data cut short: " + std::to_string(size - offset) + " of " + std::to_string(declared) +
                 " bytes";
        return false;
    }
    if (volume) levels = 1;  // only the first slice of the first level is read

    // Walks one chain of levels from the start of the data. For a cube map that is the first
    // stored face; the others are only counted in the length check.
    for (int i = 0; i < levels; ++i) {
        const int w = std::max(1, int(width) >> i), h = std::max(1, int(height) >> i);
        const size_t bytes = levelBytes(i);
        if (pixels) {
            ImageLevel level;
            level.width = w;
            level.height = h;
            level.argb.resize(size_t(w) * size_t(h));
            if (format) {
                ReadPixels(format, data + offset, int(FormatPitch(format, w)), 0, 0, w, h,
                           level.argb.data());
                // Block formats also keep their compressed bytes beside the decoded pixels.
                if (IsBlockFormat(format)) level.blocks.assign(data + offset, data + offset + bytes);
            } else if (converted) {
                converted->read(data + offset, w, h, palette, level.argb.data());
            } else {
                ReadMasked(masks, data + offset, w, h, level.argb.data());
            }
            out->levels.push_back(std::move(level));
        }
        offset += bytes;
    }
    // The number of levels walked here, which is 1 for a volume whatever the file declares.
    out->mipLevels = levels;
    return true;
}

}  // namespace tessark::d3dx
