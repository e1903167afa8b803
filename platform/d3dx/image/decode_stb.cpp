// BMP, DIB and TGA through stb_image, built here with only those readers and
// kept private to this file.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 16384
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wunused-parameter"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <climits>
#include <cstring>

#include "image.h"
#include "pixels.h"

namespace tessark::d3dx {
namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// The bitmap header's description of its pixels (`h` is the info header).
uint32_t BitmapFormat(const uint8_t* h, size_t avail) {
    if (avail < 16) return fmt::X8R8G8B8;
    const uint32_t headerSize = Le32(h);
    const uint32_t bpp = headerSize == 12 ? Le16(h + 10) : Le16(h + 14);
    const uint32_t compression = headerSize == 12 || avail < 20 ? 0 : Le32(h + 16);
    if (bpp <= 8) return fmt::P8;
    if (bpp == 24) return fmt::R8G8B8;
    const bool masks = compression == 3 && avail >= 52;
    if (bpp == 16) return masks && Le32(h + 44) == 0x07E0 ? fmt::R5G6B5 : fmt::X1R5G5B5;
    const bool alphaMask = headerSize >= 56 && avail >= 56 && Le32(h + 52) != 0;
    return alphaMask ? fmt::A8R8G8B8 : fmt::X8R8G8B8;
}

uint32_t TgaFormat(const uint8_t* p, size_t size) {
    if (size < 18) return fmt::A8R8G8B8;
    const uint32_t type = p[2] & 7, depth = p[16];
    if (type == 1) return fmt::P8;
    if (type == 3) return fmt::L8;
    if (depth == 32) return fmt::A8R8G8B8;
    if (depth == 24) return fmt::R8G8B8;
    if (depth == 16) return fmt::A1R5G5B5;
    return fmt::X1R5G5B5;
}

}  // namespace

bool LooksLikeDib(const uint8_t* p, size_t size) {
    if (size < 16) return false;
    const uint32_t headerSize = Le32(p);
    if (headerSize == 12) return Le16(p + 8) == 1 && Le16(p + 10) != 0;
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return false;
    const uint32_t bpp = Le16(p + 14);
    return Le16(p + 12) == 1 && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 ||
                                 bpp == 32);
}

bool DecodeStb(const uint8_t* data, size_t size, FileFormat format, bool pixels, Image* out,
               std::string* error) {
    std::vector<uint8_t> withHeader;
    if (format == FileFormat::DIB) {
        // Give the bitmap the file header it lacks; its pixel offset follows the palette.
        const uint32_t headerSize = Le32(data);
        uint32_t bpp = headerSize == 12 ? Le16(data + 10) : Le16(data + 14);
        uint32_t colours = headerSize >= 36 && size >= 36 ? Le32(data + 32) : 0;
        if (colours == 0 && bpp <= 8) colours = 1u << bpp;
        if (colours > 256) colours = 256;
        uint32_t offset = 14 + headerSize + colours * (headerSize == 12 ? 3 : 4);
        if (headerSize == 40 && size >= 20 && Le32(data + 16) == 3) offset += 12;
        if (size > size_t(INT_MAX) - 14) {
            *error = "bitmap too large";
            return false;
        }
        withHeader.resize(14 + size);
        uint8_t* h = withHeader.data();
        h[0] = 'B';
        h[1] = 'M';
        const uint32_t fileSize = uint32_t(14 + size);
        for (int i = 0; i < 4; ++i) {
            h[2 + i] = uint8_t(fileSize >> (8 * i));
            h[6 + i] = 0;
            h[10 + i] = uint8_t(offset >> (8 * i));
        }
        std::memcpy(h + 14, data, size);
        data = withHeader.data();
        size = withHeader.size();
    }
    if (size > size_t(INT_MAX)) {
        *error = "image too large";
        return false;
    }
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &comp)) {
        *error = format == FileFormat::TGA ? "unrecognised image data" : stbi_failure_reason();
        return false;
    }
    if (!CheckImageSize(w, h, error)) return false;
    out->fileFormat = format;
    out->width = w;
    out->height = h;
    switch (format) {
    case FileFormat::BMP:
    case FileFormat::DIB: out->format = BitmapFormat(data + 14, size - 14); break;
    default: out->format = TgaFormat(data, size); break;
    }
    if (!pixels) return true;
    int x = 0, y = 0, c = 0;
    stbi_uc* rgba = stbi_load_from_memory(data, int(size), &x, &y, &c, 4);
    if (!rgba) {
        *error = stbi_failure_reason();
        return false;
    }
    if (x != w || y != h) {
        stbi_image_free(rgba);
        *error = "inconsistent image size";
        return false;
    }
    // Bitmaps without an alpha mask are opaque whatever their fourth byte holds.
    const bool opaque = !FormatHasAlpha(out->format) && out->format != fmt::P8;
    ImageLevel level;
    level.width = w;
    level.height = h;
    level.argb.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < level.argb.size(); ++i) {
        const stbi_uc* s = rgba + 4 * i;
        const uint32_t a = opaque ? 255u : s[3];
        level.argb[i] = a << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    }
    stbi_image_free(rgba);
    out->levels.push_back(std::move(level));
    return true;
}

}  // namespace tessark::d3dx
