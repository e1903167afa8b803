// Fonts, memory contexts, DIB sections and text drawn into them.
#include <wingdi_shim.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Tests pin DejaVu Sans so that metrics do not depend on what else is installed.
HFONT MakeFont(int height, int weight = FW_NORMAL, const char* face = "DejaVu Sans",
               DWORD quality = ANTIALIASED_QUALITY) {
    // The height goes through with its sign, negative for the em size and positive for the cell
    // height. A width of 0 leaves the glyphs their natural proportions.
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, quality, VARIABLE_PITCH, face);
}

// A memory context with a 32-bit DIB section selected into it, so that a test draws with GDI calls
// and then reads the pixels straight from bits. It owns the context and the bitmap.
struct Canvas {
    Canvas(int w, int h, bool topDown) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height asks for rows stored from the top down, a positive one for bottom up.
        info.bmiHeader.biHeight = topDown ? -h : h;
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel the rows have no padding, which is what lets At index by row * width
        // + x.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        oldBitmap = SelectObject(dc, bitmap);
        this->topDown = topDown;
    }
    ~Canvas() {
        // The first bitmap goes back in before the deletes, so the canvas's own is no longer
        // selected when it is deleted.
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The pixel at (x, y) counted from the top, whatever the row order in memory.
    uint32_t At(int x, int y) const {
        // In a bottom-up canvas 48 high, y = 0 is row 47 in memory.
        int row = topDown ? y : height - 1 - y;
        return static_cast<const uint32_t*>(bits)[row * width + x];
    }
    // Bounds of the pixels that differ from `background`.
    RECT Ink(uint32_t background) const {
        // Starts inside out, so the first differing pixel sets all four sides. Right and bottom
        // are exclusive: a lone pixel at (3, 4) gives {3, 4, 4, 5}. With no ink the right stays at
        // -1, left of the left side.
        RECT r{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != background) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    int width, height;
    bool topDown;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    void* bits = nullptr;
};

TEST(GdiFont, HeightsFollowTheSignConvention) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HFONT em = MakeFont(-16);
    ASSERT_NE(em, nullptr);
    HGDIOBJ old = SelectObject(dc, em);
    ASSERT_NE(old, nullptr);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    // DejaVu Sans: 2048 units per em, Windows ascent 1901, descent 483.
    EXPECT_EQ(tm.tmAscent, 15);
    // At 16 pixels per em, 1901 * 16 / 2048 is 14.85 and 483 * 16 / 2048 is 3.77, which round to
    // 15 and 4. Their sum is the height, 19, and what exceeds the em, 19 - 16 = 3, is the internal
    // leading.
    EXPECT_EQ(tm.tmDescent, 4);
    EXPECT_EQ(tm.tmHeight, 19);
    EXPECT_EQ(tm.tmInternalLeading, 3);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    char face[64];
    EXPECT_GT(GetTextFaceA(dc, sizeof face, face), 0);
    EXPECT_STREQ(face, "DejaVu Sans");

    // A positive height is the cell height: the same font again.
    HFONT cell = MakeFont(19);
    SelectObject(dc, cell);
    TEXTMETRICA tm2{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm2));
    EXPECT_EQ(tm2.tmHeight, 19);
    EXPECT_EQ(tm2.tmInternalLeading, 3);

    // SelectObject returns what it replaces, here the second font. After this neither font is
    // selected and both can be deleted.
    EXPECT_EQ(SelectObject(dc, old), cell);
    EXPECT_TRUE(DeleteObject(em));
    EXPECT_TRUE(DeleteObject(cell));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiFont, MissingFaceFallsBackAndWeightIsKept) {
    HDC dc = CreateCompatibleDC(nullptr);
    // Creating a font succeeds for an unknown face; the fallback shows in the extents, which must
    // be those of real glyphs.
    HFONT missing = MakeFont(-20, FW_NORMAL, "No Such Face Anywhere");
    ASSERT_NE(missing, nullptr);
    HGDIOBJ old = SelectObject(dc, missing);
    SIZE s{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Hello", 5, &s));
    EXPECT_GT(s.cx, 20);
    // The cell includes the internal leading, so it is taller than the 20-pixel em.
    EXPECT_GT(s.cy, 20);

    // Same face and height, so the wider extent can only come from the weight.
    HFONT regular = MakeFont(-20), bold = MakeFont(-20, FW_BOLD);
    SelectObject(dc, regular);
    SIZE rs{};
    GetTextExtentPoint32A(dc, "Hello", 5, &rs);
    SelectObject(dc, bold);
    SIZE bs{};
    GetTextExtentPoint32A(dc, "Hello", 5, &bs);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_GT(bs.cx, rs.cx);

    SelectObject(dc, old);
    DeleteObject(missing);
    DeleteObject(regular);
    DeleteObject(bold);
    DeleteDC(dc);
}

TEST(GdiFont, WidthsAgreeWithExtent) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = MakeFont(-24);
    HGDIOBJ old = SelectObject(dc, font);
    // "AV" is a pair that kerning would pull together, so the equality below shows that the extent
    // is the plain sum of the character widths.
    const char* text = "AVocado~";
    INT widths[256];
    ASSERT_TRUE(GetCharWidth32A(dc, 0, 255, widths));
    LONG sum = 0;
    // The cast keeps characters above 127 from becoming negative indices where char is signed.
    for (const char* p = text; *p; ++p) sum += widths[uint8_t(*p)];
    SIZE s{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s));
    EXPECT_EQ(s.cx, sum);
    ABC abc[1];
    ASSERT_TRUE(GetCharABCWidthsA(dc, 'W', 'W', abc));
    // A and C are signed and may be negative where a glyph overhangs its cell. B is unsigned, so
    // it is cast to keep the sum in signed arithmetic.
    EXPECT_EQ(abc[0].abcA + int(abc[0].abcB) + abc[0].abcC, widths[uint8_t('W')]);
    EXPECT_GT(abc[0].abcB, 0u);
    // 300 lies beyond the last single-byte character, so the whole range is refused.
    EXPECT_FALSE(GetCharWidth32A(dc, 10, 300, widths));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST(GdiDib, RejectsWhatItCannotHold) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, 16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // Starts non-null, so the first refused call has to clear it for the check to hold.
    void* bits = reinterpret_cast<void*>(1);
    struct Case {
        LONG w, h;
        WORD bpp;
        DWORD compression;
    } cases[] = {{0, 16, 32, BI_RGB}, {16, 0, 32, BI_RGB}, {16, 16, 24, BI_RGB},
                 {16, 16, 32, BI_BITFIELDS}, {100000, 16, 32, BI_RGB}, {16, INT32_MIN, 32, BI_RGB}};
    // Each case spoils one field of a valid 16 x 16 header. The wide one would need only 100000 *
    // 16 * 4 = 6.4 million bytes, so it is the width itself that is refused, and INT32_MIN is a
    // height that cannot be negated.
    for (const Case& c : cases) {
        info.bmiHeader.biWidth = c.w;
        info.bmiHeader.biHeight = c.h;
        info.bmiHeader.biBitCount = c.bpp;
        info.bmiHeader.biCompression = c.compression;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // The address of a plain structure is not a handle that was ever given out, so both deletes
    // must turn it down.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(&info)));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(&info)));
}

// Text is drawn where its extent says, in both row orders, with colours and modes applied.
class GdiText : public ::testing::TestWithParam<bool> {};

// Runs once for each row order; At hides the difference, so the expectations are the same for
// both.
TEST_P(GdiText, DrawnStringMatchesItsExtent) {
    Canvas c(128, 48, GetParam());
    HFONT font = MakeFont(-20);
    HGDIOBJ oldFont = SelectObject(c.dc, font);
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkColor(c.dc, RGB(0, 0, 0));
    SetTextAlign(c.dc, TA_TOP | TA_LEFT);
    SIZE s{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "Hix", 3, &s));
    const int x = 10, y = 5;
    ASSERT_TRUE(TextOutA(c.dc, x, y, "Hix", 3));
    RECT ink = c.Ink(0);
    EXPECT_GE(ink.left, x);
    EXPECT_LE(ink.right, x + s.cx);
    EXPECT_GE(ink.top, y);
    EXPECT_LE(ink.bottom, y + s.cy);
    // The ink must span over half the extent, so a string cut down to its first thin strokes would
    // not pass.
    EXPECT_GT(ink.right - ink.left, s.cx / 2);
    // Upright glyphs: the top of "H" sits below the internal leading, the pixels white on black.
    TEXTMETRICA tm{};
    GetTextMetricsA(c.dc, &tm);
    // One pixel is allowed for rounding and the soft edge. A 20-pixel em has ascent 19 and descent
    // 5, so the leading is 4 and ink may start at 5 + 4 - 1 = 8.
    EXPECT_GE(ink.top, y + tm.tmInternalLeading - 1);
    bool full = false;
    for (int yy = 0; yy < c.height; ++yy)
        for (int xx = 0; xx < c.width; ++xx) full |= c.At(xx, yy) == 0x00FFFFFF;
    EXPECT_TRUE(full);

    // Opaque background fills the text cell with the background colour.
    SetBkColor(c.dc, RGB(0, 0, 255));
    SetBkMode(c.dc, OPAQUE);
    TextOutA(c.dc, 60, 20, "a", 1);
    // A COLORREF has red in its low byte and a DIB pixel has blue there, so RGB(0, 0, 255) is
    // stored as 0x000000FF. The corner of the cell is checked because "a" leaves no ink there.
    EXPECT_EQ(c.At(60, 20), 0x000000FFu);
    // Transparent keeps it.
    SetBkMode(c.dc, TRANSPARENT);
    SetBkColor(c.dc, RGB(255, 0, 0));
    TextOutA(c.dc, 90, 20, "a", 1);
    // The corner is still black although the background colour is now red, since transparent mode
    // does not use it.
    EXPECT_EQ(c.At(90, 20), 0u);
    SelectObject(c.dc, oldFont);
    DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(RowOrder, GdiText, ::testing::Values(true, false));

TEST(GdiTextDraw, MonoQualityHasNoGreysAndDrawingIsClipped) {
    Canvas c(32, 20, true);
    HFONT font = MakeFont(-18, FW_NORMAL, "DejaVu Sans", NONANTIALIASED_QUALITY);
    HGDIOBJ oldFont = SelectObject(c.dc, font);
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkMode(c.dc, TRANSPARENT);
    // Partly outside on every side: nothing is written out of bounds.
    ASSERT_TRUE(TextOutA(c.dc, -7, -6, "WWWWWW", 6));
    // The string now ends at x = 40 and sits on a baseline at y = 25, both outside the 32 x 20
    // canvas, so it is cut on the right and at the bottom.
    SetTextAlign(c.dc, TA_BASELINE | TA_RIGHT);
    ASSERT_TRUE(TextOutA(c.dc, 40, 25, "gy", 2));
    int ink = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            uint32_t p = c.At(x, y);
            EXPECT_TRUE(p == 0 || p == 0x00FFFFFF) << x << "," << y;
            ink += p != 0;
        }
    // Keeps the check for greys from passing on an empty canvas.
    EXPECT_GT(ink, 10);
    // ETO_OPAQUE fills the rectangle even with nothing to draw.
    SetBkColor(c.dc, RGB(1, 2, 3));
    // Right and bottom are exclusive, so the fill covers columns and rows 2 and 3, and (3, 3) is
    // its last pixel.
    RECT r{2, 2, 4, 4};
    ASSERT_TRUE(ExtTextOutA(c.dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr));
    EXPECT_EQ(c.At(3, 3), 0x00010203u);
    SelectObject(c.dc, oldFont);
    DeleteObject(font);
}

TEST(GdiObjects, DeletingASelectedBitmapWaitsForItsContext) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    ASSERT_NE(bits, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(GetObjectType(old), DWORD(OBJ_BITMAP));
    // Reports success while the bitmap is still selected; the pixels have to stay valid until the
    // context lets go of them.
    EXPECT_TRUE(DeleteObject(bm));
    // Still drawable through the context until it is deleted.
    SetBkColor(dc, RGB(9, 9, 9));
    RECT r{0, 0, 8, 8};
    EXPECT_TRUE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr));
    // Index 63 is 7 * 8 + 7, the last pixel of the 8 x 8 bitmap, so the fill reached the end of
    // the memory.
    EXPECT_EQ(static_cast<uint32_t*>(bits)[63], 0x00090909u);
    // The old bitmap is not selected back first: deleting the context is what completes the
    // pending delete, and the type of 0 below shows that the handle is gone.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(GetObjectType(bm), 0u);
}

}  // namespace

namespace {

// A glyph atlas as screen-text drawing builds one: printable characters laid out in rows of a
// 256 x 256 top-down DIB, white on black, each cell as wide as the character's extent. Every
// character inks its own cell and nothing lands outside the cells and the gaps between them.
TEST(GdiAtlas, CharactersInkTheirOwnCells) {
    Canvas c(256, 256, true);
    EXPECT_EQ(SetMapMode(c.dc, MM_TEXT), MM_TEXT);
    // Eight points at 96 pixels per inch are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11 where
    // plain integer division would give 10.
    const int pixels = MulDiv(8, GetDeviceCaps(c.dc, LOGPIXELSY), 72);
    EXPECT_EQ(pixels, 11);
    HFONT font = MakeFont(-pixels);
    HGDIOBJ oldFont = SelectObject(c.dc, font);
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkColor(c.dc, 0);
    SetTextAlign(c.dc, TA_TOP | TA_LEFT);
    struct Cell {
        // One cell for each character from 32 to 126, indexed by the code less 32.
        int x, y, cx, cy;
    } cells[95];
    int x = 0, y = 0;
    for (int ch = 32; ch < 127; ++ch) {
        // Has no terminating zero, so each call is given the length 1.
        const char s[1] = {char(ch)};
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(c.dc, s, 1, &size));
        // The extra 1 is the gap after the cell. At x = 250 a width of 5 still fits, 256 in all,
        // while 6 makes 257 and starts a new row. One font gives one cell height, so any
        // character's cy will do for the step down.
        if (x + size.cx + 1 > 256) {
            x = 0;
            y += size.cy + 1;
        }
        ASSERT_TRUE(ExtTextOutA(c.dc, x, y, ETO_OPAQUE, nullptr, s, 1, nullptr));
        cells[ch - 32] = {x, y, int(size.cx), int(size.cy)};
        x += size.cx + 1;
    }
    EXPECT_GT(y, 0);  // several rows
    // Faint pixels do not count: a blue value of 15 gives 0 and 16 gives 1.
    auto inkAt = [&](int px, int py) { return ((c.At(px, py) >> 4) & 0xF) != 0; };  // upper half of blue
    // Starts at 33 because the space has a cell but no ink.
    for (int ch = 33; ch < 127; ++ch) {
        const Cell& cell = cells[ch - 32];
        int ink = 0;
        for (int py = cell.y; py < cell.y + cell.cy; ++py)
            for (int px = cell.x; px < cell.x + cell.cx; ++px) ink += inkAt(px, py);
        EXPECT_GT(ink, 0) << char(ch);
    }
    int stray = 0;
    for (int py = 0; py < 256; ++py)
        for (int px = 0; px < 256; ++px) {
            if (!inkAt(px, py)) continue;
            bool inCell = false;
            for (const Cell& cell : cells)
                inCell |= px >= cell.x && px < cell.x + cell.cx && py >= cell.y && py < cell.y + cell.cy;
            // The anti-aliased fringe may reach into the one-pixel gap beside a cell, no further.
            bool inGap = false;
            // For a cell at x = 10 that is 6 wide, the gap columns are 9 and 16. Ink above or
            // below a cell is not excused and counts as stray.
            for (const Cell& cell : cells)
                inGap |= (px == cell.x - 1 || px == cell.x + cell.cx) && py >= cell.y && py < cell.y + cell.cy;
            stray += !inCell && !inGap;
        }
    EXPECT_EQ(stray, 0);
    SelectObject(c.dc, oldFont);
    DeleteObject(font);
}

}  // namespace
