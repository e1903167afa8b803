// DirectDraw surface files: DXT1-5 blocks and uncompressed layouts given by bit masks or by a
// D3DFORMAT code, with their stored mipmap levels.
#include <algorithm>
#include <bit>
#include <cstring>

#include "image.h"
#include "pixels.h"

namespace tessark::d3dx {
namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40,
                   kPfLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2Volume = 0x200000;

struct MaskLayout {
    uint32_t bits = 0;
    uint32_t mask[4] = {};  // r, g, b, a; luminance files give it as r
    bool luminance = false;
};

uint32_t Channel(uint32_t v, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    uint64_t c = (uint64_t(v) & mask) >> shift;
    const uint64_t max = (uint64_t(1) << width) - 1;
    return uint32_t((c * 255 + max / 2) / max);
}

void ReadMasked(const MaskLayout& m, const uint8_t* src, int w, int h, uint32_t* out) {
    const size_t bytes = m.bits / 8;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        uint32_t v = 0;
        for (size_t k = 0; k < bytes; ++k) v |= uint32_t(src[i * bytes + k]) << (8 * k);
        const uint32_t r = Channel(v, m.mask[0]);
        const uint32_t g = m.luminance ? r : Channel(v, m.mask[1]);
        const uint32_t b = m.luminance ? r : Channel(v, m.mask[2]);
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
        if (k.bits == m.bits && k.r == m.mask[0] && k.a == m.mask[3] && k.luminance == m.luminance &&
            (m.luminance || (k.g == m.mask[1] && k.b == m.mask[2])))
            return k.format;
    }
    return m.mask[3] ? fmt::A8R8G8B8 : fmt::X8R8G8B8;
}

}  // namespace

bool DecodeDds(const uint8_t* data, size_t size, bool pixels, Image* out, std::string* error) {
    if (size < 128 || Le32(data + 4) != 124) {
        *error = "DDS: header too short";
        return false;
    }
    const uint8_t* hd = data + 4;
    const uint32_t flags = Le32(hd + 4);
    const uint32_t height = Le32(hd + 8), width = Le32(hd + 12);
    const uint32_t depth = Le32(hd + 20), mipCount = Le32(hd + 24);
    const uint32_t pfFlags = Le32(hd + 76), fourCC = Le32(hd + 80);
    const uint32_t caps2 = Le32(hd + 108);
    if (!CheckImageSize(width, height, error)) return false;

    uint32_t format = 0;  // block or convertible format read with ReadPixels
    MaskLayout masks;
    if (pfFlags & kPfFourCC) {
        if (!IsConvertibleFormat(fourCC)) {
            *error = "DDS: unsupported pixel format";
            return false;
        }
        format = fourCC;
    } else if (pfFlags & (kPfRgb | kPfLuminance | kPfAlpha)) {
        masks.bits = Le32(hd + 84);
        masks.luminance = (pfFlags & kPfLuminance) != 0;
        if (!(pfFlags & kPfAlpha)) {
            masks.mask[0] = Le32(hd + 88);
            masks.mask[1] = Le32(hd + 92);
            masks.mask[2] = Le32(hd + 96);
        }
        if (pfFlags & (kPfAlphaPixels | kPfAlpha)) masks.mask[3] = Le32(hd + 100);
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
    out->format = format ? format : MaskFormat(masks);
    const bool volume = (caps2 & kCaps2Volume) && depth > 1;
    out->resourceType = volume ? 4 : (caps2 & kCaps2Cube) ? 5 : 3;
    out->depth = volume ? int(std::min<uint32_t>(depth, kMaxImageSide)) : 1;
    const int fullChain = std::bit_width(std::max(width, height));
    int levels = (flags & kFlagMipCount) && mipCount > 0 ? int(std::min<uint32_t>(mipCount, 32)) : 1;
    levels = std::min(levels, fullChain);
    if (volume) levels = 1;  // later levels are not stored after the first slice

    // Keep the levels whose data is complete; the first one must be.
    size_t offset = 128;
    int complete = 0;
    for (int i = 0; i < levels; ++i) {
        const int w = std::max(1, int(width) >> i), h = std::max(1, int(height) >> i);
        const size_t bytes = format ? FormatSize(format, w, h) : size_t(w) * size_t(h) * (masks.bits / 8);
        if (bytes > size - offset) break;
        if (pixels) {
            ImageLevel level;
            level.width = w;
            level.height = h;
            level.argb.resize(size_t(w) * size_t(h));
            if (format) {
                ReadPixels(format, data + offset, int(FormatPitch(format, w)), 0, 0, w, h,
                           level.argb.data());
                if (IsBlockFormat(format)) level.blocks.assign(data + offset, data + offset + bytes);
            } else {
                ReadMasked(masks, data + offset, w, h, level.argb.data());
            }
            out->levels.push_back(std::move(level));
        }
        offset += bytes;
        ++complete;
    }
    if (complete == 0) {
        *error = "DDS: pixel data cut short";
        return false;
    }
    out->mipLevels = complete;
    return true;
}

}  // namespace tessark::d3dx
