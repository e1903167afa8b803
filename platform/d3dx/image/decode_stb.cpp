// BMP, DIB and TGA: uncompressed and run-length TGA and uncompressed BMP through stb_image, built
// here with only those readers and kept private to this file; run-length BMP (4 and 8 bits) by
// our own reader. Data cut short is refused before stb_image sees it, since it would fill the
// missing pixels with zero.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
// stb_image itself refuses a width or height above this.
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

#include <algorithm>
#include <climits>
#include <cstring>

#include "image.h"
#include "pixels.h"

namespace tessark::d3dx {
namespace {

// Reading byte by byte works at any alignment, which matters because header fields may start at
// odd addresses.
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// The bitmap header's description of its pixels (`h` is the info header).
uint32_t BitmapFormat(const uint8_t* h, size_t avail) {
    // The bit depth sits at offset 14 in the longer headers, so fewer than 16 bytes cannot tell
    // the format.
    if (avail < 16) return fmt::X8R8G8B8;
    const uint32_t headerSize = Le32(h);
    // The 12-byte header keeps width and height in 16 bits each, which moves the bit depth from
    // offset 14 to offset 10.
    const uint32_t bpp = headerSize == 12 ? Le16(h + 10) : Le16(h + 14);
    const uint32_t compression = headerSize == 12 || avail < 20 ? 0 : Le32(h + 16);
    if (bpp <= 8) return fmt::P8;
    if (bpp == 24) return fmt::R8G8B8;
    const bool masks = compression == 3 && avail >= 52;
    // The green mask at offset 44 tells the two 16-bit layouts apart: 0x07E0 has six bits set,
    // which is 5-6-5. Without masks the layout is 5-5-5.
    if (bpp == 16) return masks && Le32(h + 44) == 0x07E0 ? fmt::R5G6B5 : fmt::X1R5G5B5;
    const bool alphaMask = headerSize >= 56 && avail >= 56 && Le32(h + 52) != 0;
    return alphaMask ? fmt::A8R8G8B8 : fmt::X8R8G8B8;
}

// The fields of either header kind in one shape, filled by ReadBitmapHeader. Width and height are
// 64 bits wide so that negating the lowest 32-bit height cannot overflow. Compression and colours
// stay 0 for the 12-byte header, which has neither.
struct BitmapHeader {
    uint32_t headerSize = 0, bpp = 0, compression = 0, colours = 0;
    int64_t width = 0, height = 0;  // a negative height is stored top-down
    size_t pixelOffset = 0;         // from the start of the file header
    size_t paletteOffset = 0;
};

// `file` begins with the 14-byte file header (a DIB has been given one).
bool ReadBitmapHeader(const uint8_t* file, size_t size, BitmapHeader* b, std::string* error) {
    // 14 bytes of file header plus 16 cover the header size and each field read from the 12-byte
    // kind.
    if (size < 14 + 16) {
        *error = "BMP: header cut short";
        return false;
    }
    const uint8_t* h = file + 14;
    b->headerSize = Le32(h);
    if (b->headerSize == 12) {
        b->width = Le16(h + 4);
        b->height = Le16(h + 6);
        b->bpp = Le16(h + 10);
    } else {
        // Sizes from 13 to 39 are refused, and the whole header must be present, so the reads up
        // to offset 35 below stay inside the data.
        if (b->headerSize < 40 || size < 14 + size_t(b->headerSize)) {
            *error = "BMP: header cut short";
            return false;
        }
        b->width = int32_t(Le32(h + 4));
        // The cast to a signed type keeps a top-down height negative instead of turning it into a
        // huge positive one.
        b->height = int32_t(Le32(h + 8));
        b->bpp = Le16(h + 14);
        b->compression = Le32(h + 16);
        b->colours = Le32(h + 32);
    }
    b->pixelOffset = Le32(file + 10);
    // With a 40-byte header and compression 3, three 4-byte masks stand between header and
    // palette, so the palette starts at 14 + 40 + 12 = 66.
    b->paletteOffset = 14 + size_t(b->headerSize) + (b->headerSize == 40 && b->compression == 3 ? 12 : 0);
    return true;
}

// Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32
// * 4 = 16 bytes. The width must not be negative here.
size_t BitmapRowBytes(const BitmapHeader& b) { return (size_t(b.width) * b.bpp + 31) / 32 * 4; }

// Every pixel row of an uncompressed bitmap lies inside the data.
bool BitmapComplete(const BitmapHeader& b, size_t size, std::string* error) {
    // The sign of the height gives only the row order, so the count uses its magnitude.
    const uint64_t rows = uint64_t(b.height < 0 ? -b.height : b.height);
    if (b.width <= 0 || rows == 0 || b.pixelOffset > size ||
        BitmapRowBytes(b) * rows > size - b.pixelOffset) {
        *error = "BMP: pixel data cut short";
        return false;
    }
    return true;
}

// A 32-bit bitmap without masks whose fourth bytes are not all zero carries alpha in them.
bool BitmapHoldsAlpha(const BitmapHeader& b, const uint8_t* file, size_t size) {
    // The offset test also keeps the subtraction on the next line from wrapping round.
    if (b.bpp != 32 || b.compression != 0 || b.pixelOffset >= size) return false;
    // Bounded by the pixel count as well as the data, so bytes after the last pixel are not taken
    // for alpha.
    const size_t count = std::min<size_t>((size - b.pixelOffset) / 4, size_t(b.width) * size_t(b.height < 0 ? -b.height : b.height));
    for (size_t i = 0; i < count; ++i)
        if (file[b.pixelOffset + 4 * i + 3] != 0) return true;
    return false;
}

// Run-length bitmaps (BI_RLE8 with 8 bits, BI_RLE4 with 4), bottom row first. Pixels the runs skip
// take palette entry 0.
bool DecodeRle(const BitmapHeader& b, const uint8_t* file, size_t size, ImageLevel* level, std::string* error) {
    const bool four = b.compression == 2;
    // `put` assumes rows stored from the bottom up, so a top-down height is refused along with a
    // bit depth that does not match the compression.
    if (b.bpp != (four ? 4u : 8u) || b.height <= 0 || b.width <= 0) {
        *error = "BMP: run-length data with this layout is not supported";
        return false;
    }
    // A count of 0 means the full palette, 16 or 256 entries; a larger count than the depth can
    // index is cut to that.
    const uint32_t entries = b.colours ? std::min<uint32_t>(b.colours, 1u << b.bpp) : 1u << b.bpp;
    if (b.paletteOffset > size || size - b.paletteOffset < size_t(entries) * 4) {
        *error = "BMP: palette cut short";
        return false;
    }
    // All 256 slots exist and start at zero, so an index beyond the stored entries still reads
    // inside the array.
    uint32_t palette[256] = {};
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = file + b.paletteOffset + 4 * i;
        // Entries are stored blue, green, red and an unused byte, so alpha is set to opaque here.
        palette[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    const int w = int(b.width), h = int(b.height);
    level->width = w;
    level->height = h;
    level->argb.assign(size_t(w) * size_t(h), palette[0]);
    auto put = [&](int x, int y, uint32_t index) {
        // Pixels beyond the right edge are dropped, not wrapped to the next row. File row 0 is the
        // bottom one: with h = 4 it lands in row 3 of the output.
        if (x < w && y < h) level->argb[size_t(h - 1 - y) * size_t(w) + size_t(x)] = palette[index & 0xFF];
    };
    size_t at = b.pixelOffset;
    int x = 0, y = 0;
    // `at` starts at the header's pixel offset, which nothing has checked yet for run-length data,
    // so it is compared with the size before the subtraction.
    auto need = [&](size_t n) { return at <= size && size - at >= n; };
    while (y < h) {
        if (!need(2)) {
            *error = "BMP: run-length data cut short";
            return false;
        }
        const uint32_t count = file[at], value = file[at + 1];
        at += 2;
        if (count > 0) {  // a run of one index (two alternating ones for 4 bits)
            // For 4 bits, count 5 with value 0x12 writes the indices 1, 2, 1, 2, 1.
            for (uint32_t i = 0; i < count; ++i, ++x)
                put(x, y, four ? (i & 1 ? value & 0xF : value >> 4) : value);
        } else if (value == 0) {  // end of the row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of the bitmap
            return true;
        } else if (value == 2) {  // move right and up
            if (!need(2)) {
                *error = "BMP: run-length data cut short";
                return false;
            }
            x += file[at];
            // This may carry y to h or beyond, which ends the loop as a finished image.
            y += file[at + 1];
            at += 2;
        } else {  // `value` indices as they are, padded to an even number of bytes
            // Five 4-bit indices take (5 + 1) / 2 = 3 bytes, and one byte of padding makes 4. The
            // padding is checked for and skipped but not decoded.
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (!need(bytes + (bytes & 1))) {
                *error = "BMP: run-length data cut short";
                return false;
            }
            for (uint32_t i = 0; i < value; ++i, ++x) {
                const uint8_t byte = file[at + (four ? i / 2 : i)];
                put(x, y, four ? (i & 1 ? byte & 0xF : byte >> 4) : byte);
            }
            at += bytes + (bytes & 1);
        }
    }
    return true;  // every row written; no end marker needed after the last one
}

// Bytes a TGA needs, from its header and (for run-length images) its packets; 0 when the header
// itself is not there.
bool TgaComplete(const uint8_t* p, size_t size, std::string* error) {
    // Offsets up to 17 are read below, so the 18-byte header must be there in full.
    if (size < 18) {
        *error = "TGA: header cut short";
        return false;
    }
    const uint32_t type = p[2], depth = p[16];
    const uint64_t w = Le16(p + 12), h = Le16(p + 14);
    // Map entries take whole bytes, so 15-bit entries count as 2 bytes each. The map length counts
    // only if the header says a map is present.
    const uint64_t mapLength = Le16(p + 5), mapBytes = p[1] ? mapLength * ((p[7] + 7) / 8) : 0;
    const uint64_t pixelBytes = (depth + 7) / 8;
    // Pixel data follows the header, an identification field of p[0] bytes and the colour map.
    uint64_t at = 18 + uint64_t(p[0]) + mapBytes;
    if (at > size || pixelBytes == 0) {
        *error = "TGA: header cut short";
        return false;
    }
    const uint64_t pixels = w * h;
    if (type == 1 || type == 2 || type == 3) {
        if (pixels * pixelBytes > size - at) {
            *error = "TGA: pixel data cut short";
            return false;
        }
        return true;
    }
    if (type == 9 || type == 10 || type == 11) {
        // Walks the packets without decoding them. The last packet may run past the final pixel;
        // only the bytes it occupies are checked.
        for (uint64_t done = 0; done < pixels;) {
            if (at >= size) {
                *error = "TGA: run-length data cut short";
                return false;
            }
            const uint8_t packet = p[at++];
            const uint64_t count = (packet & 0x7F) + 1u;
            // The low seven bits hold the pixel count less one. At 3 bytes per pixel, packet 0x83
            // repeats one pixel four times and takes 3 bytes, while 0x03 holds four separate
            // pixels and takes 12.
            const uint64_t bytes = packet & 0x80 ? pixelBytes : count * pixelBytes;
            if (bytes > size - at) {
                *error = "TGA: run-length data cut short";
                return false;
            }
            at += bytes;
            done += count;
        }
        return true;
    }
    return true;  // other types: stb_image refuses them
}

uint32_t TgaFormat(const uint8_t* p, size_t size) {
    if (size < 18) return fmt::A8R8G8B8;
    // Masking with 7 folds the run-length types onto the plain ones: 9, 10 and 11 become 1, 2 and
    // 3.
    const uint32_t type = p[2] & 7, depth = p[16];
    if (type == 1) return fmt::P8;
    if (type == 3) return fmt::L8;
    if (depth == 32) return fmt::A8R8G8B8;
    if (depth == 24) return fmt::R8G8B8;
    if (depth == 16) return fmt::A1R5G5B5;
    return fmt::X1R5G5B5;
}

}  // namespace

// A DIB has no signature, so the header size, the plane count of 1 and the bit depth must all be
// plausible. A true result also means at least 16 bytes, which DecodeStb relies on when it reads
// the depth of a DIB.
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

// Handles BMP, DIB and TGA in one path. A DIB is first rebuilt as a BMP, then run-length bitmaps
// go to DecodeRle, and the rest are checked for completeness before stb_image reads them. On
// failure `out` may be partly filled; DecodeImage clears it.
bool DecodeStb(const uint8_t* data, size_t size, FileFormat format, bool pixels, Image* out,
               std::string* error) {
    // Declared at function level because `data` points into it for the rest of the call once a DIB
    // has been copied.
    std::vector<uint8_t> withHeader;
    if (format == FileFormat::DIB) {
        // Give the bitmap the file header it lacks; its pixel offset follows the palette.
        const uint32_t headerSize = Le32(data);
        uint32_t bpp = headerSize == 12 ? Le16(data + 10) : Le16(data + 14);
        uint32_t colours = headerSize >= 36 && size >= 36 ? Le32(data + 32) : 0;
        if (colours == 0 && bpp <= 8) colours = 1u << bpp;
        if (colours > 256) colours = 256;
        // Palette entries are 3 bytes after a 12-byte header and 4 otherwise. For 8 bits and no
        // stored count the offset is 14 + 40 + 256 * 4 = 1078, or 14 + 12 + 256 * 3 = 794 with the
        // short header.
        uint32_t offset = 14 + headerSize + colours * (headerSize == 12 ? 3 : 4);
        if (headerSize == 40 && size >= 20 && Le32(data + 16) == 3) offset += 12;
        // stb_image takes the length as an int, so the size must still fit after 14 bytes are
        // added.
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
    const bool bitmap = format != FileFormat::TGA;
    BitmapHeader bmp;
    if (bitmap) {
        if (!ReadBitmapHeader(data, size, &bmp, error)) return false;
        if (bmp.compression == 1 || bmp.compression == 2) {
            // Comes before the casts to int and before DecodeRle allocates the level.
            if (!CheckImageSize(bmp.width, bmp.height, error)) return false;
            out->fileFormat = format;
            out->width = int(bmp.width);
            out->height = int(bmp.height);
            out->format = fmt::P8;
            ImageLevel level;
            // Decodes even when only the description is wanted, so damaged run-length data is
            // reported in both cases.
            if (!DecodeRle(bmp, data, size, &level, error)) return false;
            if (pixels) out->levels.push_back(std::move(level));
            return true;
        }
        if (!BitmapComplete(bmp, size, error)) return false;
    } else if (!TgaComplete(data, size, error)) {
        return false;
    }
    int w = 0, h = 0, comp = 0;
    // Reads only the header, so the size can be checked before stb_image allocates memory for
    // pixels.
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
    case FileFormat::DIB:
        // Alpha found in the fourth bytes wins over the header's description, which reports such a
        // bitmap as having none.
        out->format = BitmapHoldsAlpha(bmp, data, size) ? fmt::A8R8G8B8 : BitmapFormat(data + 14, size - 14);
        break;
    default: out->format = TgaFormat(data, size); break;
    }
    if (!pixels) return true;
    int x = 0, y = 0, c = 0;
    // The final 4 asks for RGBA whatever the file holds, which the 4-byte steps in the copy loop
    // depend on.
    stbi_uc* rgba = stbi_load_from_memory(data, int(size), &x, &y, &c, 4);
    if (!rgba) {
        *error = stbi_failure_reason();
        return false;
    }
    // The loop below is sized by w and h but reads a buffer of x by y pixels, so the two must
    // agree.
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
