/*
 * Answers what a texel format looks like in memory and how many bytes a row or a whole image of it
 * takes. Everything rests on one constant table: Find turns a D3DFORMAT value into a table row,
 * RowPitch takes the unit size from that row, and ImageSize multiplies the pitch by the number of
 * rows. Nothing here changes at run time, so the functions can be called in any order.
 */
#include "format/format.h"

#include <d3d8types.h>

namespace tessark::formats {

namespace {

constexpr uint16_t kColour = kCodec;
constexpr uint16_t kColourAlpha = kCodec | kAlpha;

// Columns follow Info: format, bytes, depth bits, stencil bits, flags. Rows may stand in any
// order, because the index below is built from their positions.
constexpr Info kTable[] = {
    {D3DFMT_R8G8B8, 3, 0, 0, kColour},
    {D3DFMT_A8R8G8B8, 4, 0, 0, kColourAlpha},
    {D3DFMT_X8R8G8B8, 4, 0, 0, kColour},
    {D3DFMT_R5G6B5, 2, 0, 0, kColour},
    {D3DFMT_X1R5G5B5, 2, 0, 0, kColour},
    {D3DFMT_A1R5G5B5, 2, 0, 0, kColourAlpha},
    {D3DFMT_A4R4G4B4, 2, 0, 0, kColourAlpha},
    {D3DFMT_R3G3B2, 1, 0, 0, kColour},
    {D3DFMT_A8, 1, 0, 0, kColourAlpha},
    {D3DFMT_A8R3G3B2, 2, 0, 0, kColourAlpha},
    {D3DFMT_X4R4G4B4, 2, 0, 0, kColour},
    {D3DFMT_A2B10G10R10, 4, 0, 0, kAlpha},
    {D3DFMT_G16R16, 4, 0, 0, 0},
    {D3DFMT_A8P8, 2, 0, 0, kAlpha},
    {D3DFMT_P8, 1, 0, 0, 0},
    {D3DFMT_L8, 1, 0, 0, kColour | kLuminance},
    {D3DFMT_A8L8, 2, 0, 0, kColourAlpha | kLuminance},
    {D3DFMT_A4L4, 1, 0, 0, kColourAlpha | kLuminance},
    // The codec reads signed channels as their value plus 128.
    {D3DFMT_V8U8, 2, 0, 0, kSigned | kCodec},
    {D3DFMT_L6V5U5, 2, 0, 0, kSigned},
    {D3DFMT_X8L8V8U8, 4, 0, 0, kSigned},
    {D3DFMT_Q8W8V8U8, 4, 0, 0, kSigned | kCodec},
    {D3DFMT_V16U16, 4, 0, 0, kSigned},
    {D3DFMT_W11V11U10, 4, 0, 0, kSigned},
    {D3DFMT_A2W10V10U10, 4, 0, 0, kSigned | kAlpha},
    {D3DFMT_D16_LOCKABLE, 2, 16, 0, kDepth},
    {D3DFMT_D32, 4, 32, 0, kDepth},
    {D3DFMT_D15S1, 2, 15, 1, kDepth},
    {D3DFMT_D24S8, 4, 24, 8, kDepth},
    {D3DFMT_D16, 2, 16, 0, kDepth},
    {D3DFMT_D24X8, 4, 24, 0, kDepth},
    {D3DFMT_D24X4S4, 4, 24, 4, kDepth},
    {D3DFMT_DXT1, 8, 0, 0, kBlock | kColourAlpha},
    {D3DFMT_DXT2, 16, 0, 0, kBlock | kColourAlpha},
    {D3DFMT_DXT3, 16, 0, 0, kBlock | kColourAlpha},
    {D3DFMT_DXT4, 16, 0, 0, kBlock | kColourAlpha},
    {D3DFMT_DXT5, 16, 0, 0, kBlock | kColourAlpha},
};
constexpr int kCount = int(sizeof kTable / sizeof kTable[0]);

// Formats below 128 are found by index; the few four-character codes by search.
struct Index {
    // Holds table positions, with -1 for a value that has no row. The int8_t limits the table to
    // 128 rows.
    int8_t at[128];
    constexpr Index() : at() {
        for (int k = 0; k < 128; ++k) at[k] = -1;
        for (int k = 0; k < kCount; ++k)
            if (kTable[k].format < 128) at[kTable[k].format] = int8_t(k);
    }
};
constexpr Index kIndex;

}  // namespace

const Info* Find(uint32_t format) {
    // The bound must equal the length of the index array. A8R8G8B8 is 21, and at[21] holds 1, its
    // position in the table.
    if (format < 128) {
        const int i = kIndex.at[format];
        return i < 0 ? nullptr : &kTable[i];
    }
    for (int k = 0; k < kCount; ++k)
        if (kTable[k].format == format) return &kTable[k];
    return nullptr;
}

size_t RowPitch(uint32_t format, int width, int align) {
    const Info* i = Find(format);
    if (!i || width <= 0 || align <= 0) return 0;
    // A partly covered block still takes a whole one: a DXT1 row 5 pixels wide is 2 blocks, 16
    // bytes.
    const size_t units = i->flags & kBlock ? size_t(width + 3) / 4 : size_t(width);
    const size_t bytes = units * i->bytes;
    // Rounds up to the alignment, which need not be a power of two: 5 pixels of R8G8B8 are 15
    // bytes, and align 4 makes them 16.
    return (bytes + size_t(align) - 1) / size_t(align) * size_t(align);
}

size_t ImageSize(uint32_t format, int width, int height, int align) {
    if (height <= 0) return 0;
    const size_t rows = IsBlock(format) ? size_t(height + 3) / 4 : size_t(height);
    // The last row is padded like the others. An unknown format or a bad width gives a pitch of 0
    // and so a size of 0.
    return RowPitch(format, width, align) * rows;
}

}  // namespace tessark::formats
