// Pixel layouts of the texture formats and their conversion to and from 32-bit ARGB
// (0xAARRGGBB). Formats are D3DFORMAT numeric values so this layer needs no device headers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tessark::d3dx {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

namespace fmt {
constexpr uint32_t Unknown = 0;
constexpr uint32_t R8G8B8 = 20;
constexpr uint32_t A8R8G8B8 = 21;
constexpr uint32_t X8R8G8B8 = 22;
constexpr uint32_t R5G6B5 = 23;
constexpr uint32_t X1R5G5B5 = 24;
constexpr uint32_t A1R5G5B5 = 25;
constexpr uint32_t A4R4G4B4 = 26;
constexpr uint32_t R3G3B2 = 27;
constexpr uint32_t A8 = 28;
constexpr uint32_t A8R3G3B2 = 29;
constexpr uint32_t X4R4G4B4 = 30;
constexpr uint32_t P8 = 41;
constexpr uint32_t L8 = 50;
constexpr uint32_t A8L8 = 51;
constexpr uint32_t A4L4 = 52;
constexpr uint32_t V8U8 = 60;
constexpr uint32_t Q8W8V8U8 = 63;
constexpr uint32_t DXT1 = FourCC('D', 'X', 'T', '1');
constexpr uint32_t DXT2 = FourCC('D', 'X', 'T', '2');
constexpr uint32_t DXT3 = FourCC('D', 'X', 'T', '3');
constexpr uint32_t DXT4 = FourCC('D', 'X', 'T', '4');
constexpr uint32_t DXT5 = FourCC('D', 'X', 'T', '5');
}  // namespace fmt

// True for every format this layer reads and writes. Signed channels (U, V, W, Q from R, G, B, A)
// are stored as the colour value minus 128 and read back plus 128.
PLATFORM_API bool IsConvertibleFormat(uint32_t format);
PLATFORM_API bool IsBlockFormat(uint32_t format);
// Bytes per pixel, or per 4x4 block for the DXT formats; 0 for unknown formats.
PLATFORM_API int FormatBytes(uint32_t format);
PLATFORM_API bool FormatHasAlpha(uint32_t format);
// Tightly packed row pitch (rows of blocks for DXT) and whole size of a width x height image.
PLATFORM_API size_t FormatPitch(uint32_t format, int width);
PLATFORM_API size_t FormatSize(uint32_t format, int width, int height);

// Reads the w x h rectangle at (x, y) of an image whose rows are `pitch` bytes apart into `out`
// (w * h ARGB values). For DXT formats `bits` is the first block row of the image and the
// rectangle may be anywhere; the caller guarantees the blocks it touches lie inside the buffer.
PLATFORM_API void ReadPixels(uint32_t format, const uint8_t* bits, int pitch, int x, int y, int w,
                             int h, uint32_t* out);
// Writes w x h ARGB values to the image at `bits` (its top-left pixel for the rectangle). DXT
// formats take whole images only: `bits` is block (0, 0) and w x h the image's size.
PLATFORM_API void WritePixels(uint32_t format, uint8_t* bits, int pitch, int w, int h,
                              const uint32_t* in);

// DXT blocks: 16 ARGB values in row order.
void DecodeBlock(uint32_t format, const uint8_t* block, uint32_t out[16]);
void EncodeBlock(uint32_t format, const uint32_t in[16], uint8_t* block);

}  // namespace tessark::d3dx
