// Small image files for the decoder tests and the fuzzer's seeds.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace tessark::d3dx::fixtures {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline Bytes MakePng(int w, int h, uint32_t format, const std::vector<uint8_t>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

inline Bytes MakeJpeg(int w, int h, int components, const std::vector<uint8_t>& pixels) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &mem, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&pixels[size_t(info.next_scanline) * size_t(w * components)]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&info);
    std::free(mem);
    return out;
}

// A 2 x 2 bitmap info header and pixels; `file` adds the BITMAPFILEHEADER.
inline Bytes MakeBmp(int bpp, bool file) {
    Bytes info;
    Put32(info, 40);
    Put32(info, 2);
    Put32(info, 2);  // positive height: bottom row first
    Put16(info, 1);
    Put16(info, uint32_t(bpp));
    Put32(info, 0);
    Put32(info, 0);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, bpp == 8 ? 2 : 0);
    Put32(info, 0);
    Bytes palette, pixels;
    if (bpp == 8) {
        Put32(palette, 0x000000FF);  // blue
        Put32(palette, 0x0000FF00);  // green
        pixels = {1, 0, 0, 0, 0, 1, 0, 0};  // rows padded to 4 bytes
    } else if (bpp == 24) {
        // bottom row: blue, white; top row: red, green (B, G, R bytes, rows padded to 4)
        pixels = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    } else {
        pixels = {255, 0, 0, 7, 255, 255, 255, 7, 0, 0, 255, 7, 0, 255, 0, 7};
    }
    Bytes out;
    if (file) {
        out = {'B', 'M'};
        Put32(out, uint32_t(14 + info.size() + palette.size() + pixels.size()));
        Put32(out, 0);
        Put32(out, uint32_t(14 + info.size() + palette.size()));
    }
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A 4 x 2 run-length bitmap (BI_RLE8 with 8 bits, BI_RLE4 with 4) over a palette of blue, green
// and red. Bottom row: two blue, a green and a red; top row: red, blue, red, blue (4 bits, one
// alternating run) or red, green, blue, red (8 bits, given as they are).
inline Bytes MakeRleBmp(int bpp) {
    const bool four = bpp == 4;
    Bytes runs;
    if (four) runs = {2, 0x00, 2, 0x12, 0, 0, 4, 0x20, 0, 1};
    else runs = {2, 0, 1, 1, 1, 2, 0, 0, 0, 4, 2, 1, 0, 2, 0, 1};
    Bytes out = {'B', 'M'};
    const uint32_t offset = 14 + 40 + 3 * 4;
    Put32(out, uint32_t(offset + runs.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, 4);
    Put32(out, 2);
    Put16(out, 1);
    Put16(out, uint32_t(bpp));
    Put32(out, four ? 2 : 1);
    Put32(out, uint32_t(runs.size()));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 3);
    Put32(out, 0);
    Put32(out, 0x000000FF);  // blue
    Put32(out, 0x0000FF00);  // green
    Put32(out, 0x00FF0000);  // red
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

// A 2 x 2 run-length TGA, 24 bits, bottom row first: a run of two blue, then red and green as
// they are.
inline Bytes MakeRleTga() {
    Bytes out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    for (uint8_t b : {0x81, 255, 0, 0, 0x01, 0, 0, 255, 0, 255, 0}) out.push_back(b);
    return out;
}

inline Bytes DdsHeader(int w, int h, int mips, uint32_t pfFlags, uint32_t fourCC, uint32_t bits,
                uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    Bytes out = {'D', 'D', 'S', ' '};
    Put32(out, 124);
    Put32(out, 0x1007 | (mips > 1 ? 0x20000u : 0u));
    Put32(out, uint32_t(h));
    Put32(out, uint32_t(w));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, uint32_t(mips));
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);
    Put32(out, pfFlags);
    Put32(out, fourCC);
    Put32(out, bits);
    Put32(out, r);
    Put32(out, g);
    Put32(out, b);
    Put32(out, a);
    Put32(out, 0x1000);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    return out;
}

// One DXT1 block of a single 565 colour.
inline void PutSolidDxt1(Bytes& b, uint32_t c565) {
    Put16(b, c565);
    Put16(b, c565);
    Put32(b, 0);
}

}  // namespace tessark::d3dx::fixtures
