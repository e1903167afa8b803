// GDI fonts, memory device contexts and 32-bit DIB sections, drawn with FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi_internal.h"
#include "wingdi_shim.h"

namespace {


constexpr LONG kDefaultCellHeight = 16;  // lfHeight 0
constexpr int kLogPixels = 96;
// Limits either side of a bitmap, so the largest pixel block is 16384 * 16384 * 4 bytes, which is
// 1 GiB.
constexpr LONG kMaxDibSide = 16384;
// Upper limit for emX and emY, which bounds the size at which glyphs are rendered however large
// the requested height is.
constexpr LONG kMaxEm = 2048;

enum class Kind { Font, Bitmap };

// Base of what a GDI handle can refer to. The object table owns these through Object pointers,
// hence the virtual destructor, and `kind` tells which static_cast is valid.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    // Set by Stock. DeleteObject reports success for such an object but leaves it alone, so the
    // pointers kept in State::stock remain valid.
    bool stock = false;
    int selections = 0;         // device contexts it is selected into
    bool deletePending = false;  // DeleteObject while selected: freed when deselected
};

// Cached results for one character of one font, filled in two stages: widths by Metrics, pixels by
// Image. Measuring text therefore does not render it.
struct Glyph {
    bool metricsLoaded = false;
    int advance = 0;
    int abcA = 0;
    int abcB = 0;
    bool aa = false;  // which kind of image `coverage` holds
    bool imageLoaded = false;
    // `left` is the distance from the pen to the first column and `top` the height of the first
    // row above the baseline, both in pixels.
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;  // width * height, 0..255
};

// A logical font tied to a face at a certain size. The face belongs to State::faces and may be
// shared with other fonts, so a Font must neither free it nor expect it to keep its size.
struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTA lf{};
    FT_Face face = nullptr;
    int emX = 0, emY = 0;
    bool emboldenOutline = false;
    bool slantOutline = false;
    bool antialias = true;
    TEXTMETRICA tm{};
    int underlinePos = 0, underlineThick = 1;
    // Indexed by the ANSI byte itself, not by code point or glyph index.
    Glyph glyphs[256];
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    // The pixels must come from calloc or its relatives to match this free; the pointer handed out
    // by CreateDIBSection dies here too.
    ~Bitmap() override { std::free(bits); }
    LONG width = 0, height = 0;
    bool topDown = false;
    uint32_t* bits = nullptr;
    // Maps a row counted from the top to its place in memory. In a bottom-up bitmap of height 10,
    // row 0 is the tenth stored row. There is no range check, so y must lie in 0..height - 1.
    uint32_t* Row(LONG y) const { return bits + size_t(topDown ? y : height - 1 - y) * size_t(width); }
};

// Holds plain pointers to the selected objects. They stay valid because `selections` counts them
// and a counted object is not destroyed until it is deselected.
struct Dc {
    Font* font = nullptr;
    Bitmap* bitmap = nullptr;
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    int mapMode = MM_TEXT;
    LONG cpX = 0, cpY = 0;
};

// Process-wide state, never destroyed: objects may be deleted from other static destructors.
struct State {
    // Every GDI call runs under this lock: the FreeType library and its faces are not thread-safe.
    std::recursive_mutex lock;
    FT_Library library = nullptr;
    // Open faces by file path and index within the file. Entries are kept for the life of the
    // process, so Font::face cannot dangle.
    std::map<std::pair<std::string, int>, FT_Face> faces;
    // Owns the objects, keyed by their own address, which is also the handle value given to
    // callers.
    std::unordered_map<const void*, std::unique_ptr<Object>> objects;
    std::unordered_map<const void*, std::unique_ptr<Dc>> dcs;
    // Pointers into `objects`, not owners. Besides the stock font numbers it uses OBJ_BITMAP as
    // the key of the default bitmap.
    std::map<int, Object*> stock;
};
State& S() {
    static State* state = new State;
    return *state;
}

// Looks the handle up as a bare address and never follows it, so a stale or invented handle yields
// null instead of a bad read. Dc handles are resolved the same way.
Object* FindObject(HGDIOBJ h) {
    auto it = S().objects.find(h);
    return it == S().objects.end() ? nullptr : it->second.get();
}
Dc* FindDc(HDC h) {
    auto it = S().dcs.find(h);
    return it == S().dcs.end() ? nullptr : it->second.get();
}
// Returns nothing, which is why callers write `return Fail(code), value`: the comma sets the error
// and then yields the result.
void Fail(DWORD code) { SetLastError(code); }

bool EnsureLibrary() {
    if (S().library) return true;
    if (FT_Init_FreeType(&S().library) != 0) {
        // Resetting to null keeps the test above honest, so the next font request tries the
        // initialisation again.
        S().library = nullptr;
        return false;
    }
    return true;
}

// The windows-1252 code page: bytes 0x80..0x9F map to these code points (0 = unassigned).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
// Bytes outside 0x80..0x9F equal their Unicode code point. Byte 0x93, for example, takes entry
// 0x13, the twentieth, of the table; an unassigned byte becomes code point 0.
FT_ULong CodePoint(uint8_t c) { return (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c; }

// Needs EnsureLibrary to have succeeded. Returns a face from the cache where possible, so fonts
// that differ in size or style can end up with the same FT_Face.
FT_Face OpenFace(const std::string& path, int index) {
    auto key = std::make_pair(path, index);
    auto it = S().faces.find(key);
    if (it != S().faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(S().library, path.c_str(), index, &face) != 0) return nullptr;
    // Faces made of fixed-size bitmaps are turned down, because sizing, slanting and emboldening
    // here all work on outlines.
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    // CodePoint produces Unicode values, so lookups have to go through the Unicode character map.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    S().faces[key] = face;
    return face;
}

// Resolves a face name, weight and slant through fontconfig; unknown names end at a sans font.
FT_Face MatchFace(const char* name, int weight, bool italic, bool* gotBold, bool* gotItalic) {
    if (!FcInit()) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    // The requested family is added first and so preferred; sans-serif follows as the fallback. An
    // empty name leaves just the fallback.
    if (name && name[0]) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    // The weight is reduced to two steps: 600 and above asks for bold, anything lower for regular.
    // BuildFont makes up for a face that turns out not to be bold.
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= FW_SEMIBOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Fontconfig expects both substitutions to be applied before a match: the first adds the
    // configured aliases, the second fills in unset properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FT_Face face = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // `file` points into `match`, so the face has to be opened before the pattern is
        // destroyed.
        face = OpenFace(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(match);
    if (face) {
        *gotBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        *gotItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    }
    return face;
}

void SetSize(Font* f) { FT_Set_Pixel_Sizes(f->face, FT_UInt(f->emX), FT_UInt(f->emY)); }

FT_Int32 LoadFlags(const Font* f) {
    // Embedded bitmaps are refused so that the slot holds an outline, which Metrics measures and
    // the styling calls modify. The hinting target has to agree with the render mode used in
    // Image.
    return FT_LOAD_NO_BITMAP | (f->antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
}

// Loads and styles a glyph into the face's slot at the font's size.
bool LoadSlot(Font* f, uint8_t c) {
    // The face may have been sized for another font since the last call, so the size is set again
    // on every load.
    SetSize(f);
    FT_UInt index = FT_Get_Char_Index(f->face, CodePoint(c));
    if (FT_Load_Glyph(f->face, index, LoadFlags(f)) != 0) return false;
    // The slot belongs to the face and is overwritten by its next load; callers must take what
    // they need before loading another glyph.
    if (f->slantOutline) FT_GlyphSlot_Oblique(f->face->glyph);
    if (f->emboldenOutline) FT_GlyphSlot_Embolden(f->face->glyph);
    return true;
}

Glyph& Metrics(Font* f, uint8_t c) {
    Glyph& g = f->glyphs[c];
    if (g.metricsLoaded) return g;
    // Marked before loading, so a glyph that fails keeps zero widths and is not tried again at
    // each call.
    g.metricsLoaded = true;
    if (!LoadSlot(f, c)) return g;
    FT_GlyphSlot slot = f->face->glyph;
    // FreeType advances are in 1/64 pixel. Adding 32 rounds to the nearest: 467 (about 7.3) gives
    // 7 and 480 (7.5) gives 8.
    g.advance = int((slot->advance.x + 32) >> 6);
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Rounds outwards so the box covers partly touched pixels: xMin -20 becomes -1 and xMax 400
    // becomes 7, which gives abcA -1 and abcB 8.
    long x0 = box.xMin >> 6, x1 = (box.xMax + 63) >> 6;
    g.abcA = int(x0);
    g.abcB = int(std::max(0L, x1 - x0));
    return g;
}

Glyph& Image(Font* f, uint8_t c) {
    Glyph& g = Metrics(f, c);
    if (g.imageLoaded && g.aa == f->antialias) return g;
    g.imageLoaded = true;
    g.aa = f->antialias;
    g.coverage.clear();
    // Cleared first, so a glyph that cannot be loaded or rendered has an empty image: DrawText
    // paints nothing for it but still moves the pen.
    g.width = g.height = 0;
    // The outline is loaded again even right after Metrics, because cached widths say nothing
    // about what the slot holds now.
    if (!LoadSlot(f, c)) return g;
    FT_GlyphSlot slot = f->face->glyph;
    if (FT_Render_Glyph(slot, f->antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            uint8_t v;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                // Mono rows pack eight pixels a byte, leftmost in the high bit: x = 10 is byte 1,
                // mask 0x20. Widening to 0 or 255 lets drawing treat both image kinds alike.
                v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            } else {
                v = src[x];
            }
            g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = v;
        }
    }
    return g;
}

// Picks a face, turns the requested height into an em size, derives the metrics and registers the
// font, in that order. The caller must hold the lock. Null means that FreeType or a matching face
// was not available, and nothing has been registered then.
Font* BuildFont(const LOGFONTA& lf) {
    if (!EnsureLibrary()) return nullptr;
    auto font = std::make_unique<Font>();
    font->lf = lf;
    // The caller's structure may fill the whole name array without a terminator, and the name is
    // read as a C string below.
    font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : int(std::clamp<LONG>(lf.lfWeight, 1, 1000));
    bool italic = lf.lfItalic != 0;
    bool gotBold = false, gotItalic = false;
    font->face = MatchFace(font->lf.lfFaceName, weight, italic, &gotBold, &gotItalic);
    if (!font->face) return nullptr;
    // Bold and italic are synthesised just where the matched face lacks them; doing it to a truly
    // bold face would thicken it twice.
    font->emboldenOutline = weight >= FW_SEMIBOLD && !gotBold;
    font->slantOutline = italic && !gotItalic;
    font->antialias = lf.lfQuality != NONANTIALIASED_QUALITY && lf.lfQuality != DRAFT_QUALITY;

    FT_Face face = font->face;
    const double units = face->units_per_EM ? double(face->units_per_EM) : 2048.0;
    double winAscent = face->ascender, winDescent = -double(face->descender);
    double avgWidth = 0;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        // The Windows ascent and descent define the cell when the face has them; otherwise the
        // general ascender and descender, set above, stand.
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
        }
        avgWidth = os2->xAvgCharWidth;
    }
    // At least 1, because the positive-height formula divides by it.
    double cellUnits = std::max(1.0, winAscent + winDescent);
    LONG height = lf.lfHeight == 0 ? kDefaultCellHeight : lf.lfHeight;
    // Negative: the em square is that many pixels; positive: ascent + descent is.
    double em = height < 0 ? -double(height) : double(height) * units / cellUnits;
    // With 2048 units per em and a cell of 1854 + 434 = 2288 units, lfHeight 16 gives 16 * 2048 /
    // 2288 = 14.3, so emY is 14. lfHeight -11 gives 11 directly.
    font->emY = int(std::clamp(std::lround(em), 1L, long(kMaxEm)));
    font->emX = font->emY;
    if (lf.lfWidth > 0 && avgWidth > 0) {
        double natural = avgWidth * font->emY / units;
        // Stretches the horizontal size alone to reach the requested average width: at emY 14 with
        // a natural average of 7 pixels, lfWidth 10 gives emX 20.
        font->emX = int(std::clamp(std::lround(font->emY * lf.lfWidth / natural), 1L, long(kMaxEm)));
    }
    const double scale = font->emY / units;
    TEXTMETRICA& tm = font->tm;
    tm.tmAscent = LONG(std::lround(winAscent * scale));
    tm.tmDescent = LONG(std::lround(winDescent * scale));
    // Summed from the rounded parts so that height equals ascent plus descent exactly. In the
    // example above 12.67 and 2.97 round to 13 and 3, making 16, and the internal leading is 16 -
    // 14 = 2.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - font->emY);
    if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
        // The part of the face's own line spacing that the cell does not already cover; a negative
        // remainder counts as 0.
        double gap = hhea->Line_Gap + hhea->Ascender - hhea->Descender - cellUnits;
        tm.tmExternalLeading = LONG(std::max(0L, std::lround(gap * scale)));
    }
    const double xscale = double(font->emX) / units;
    tm.tmAveCharWidth = avgWidth > 0 ? LONG(std::lround(avgWidth * xscale)) : 0;
    tm.tmMaxCharWidth = LONG(std::lround((face->bbox.xMax - face->bbox.xMin) * xscale));
    tm.tmWeight = weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = kLogPixels;
    tm.tmDigitizedAspectY = kLogPixels;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = italic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // The low bit of tmPitchAndFamily is set for variable-pitch fonts; 0x06 marks TrueType vectors.
    tm.tmPitchAndFamily = BYTE((FT_IS_FIXED_WIDTH(face) ? 0 : 1) | 0x06 | (lf.lfPitchAndFamily & 0xF0));
    tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
    // Font units count upwards from the baseline and rows count downwards, hence the sign change:
    // -217 units at 14 pixels per 2048 becomes 1 row below the baseline.
    font->underlinePos = int(std::lround(-face->underline_position * scale));
    font->underlineThick = std::max(1, int(std::lround(face->underline_thickness * scale)));
    // Fallback when the face gives no usable average. It loads a glyph, so the face, both em sizes
    // and the style flags must be set by now.
    if (tm.tmAveCharWidth == 0) tm.tmAveCharWidth = Metrics(font.get(), 'x').advance;

    Font* raw = font.get();
    S().objects[raw] = std::move(font);
    return raw;
}

// Creates a stock object at its first use and returns the same one afterwards. A failure is not
// remembered, so a later call tries again.
Object* Stock(int which) {
    auto it = S().stock.find(which);
    if (it != S().stock.end()) return it->second;
    Object* obj = nullptr;
    if (which == SYSTEM_FONT || which == DEFAULT_GUI_FONT || which == ANSI_VAR_FONT) {
        LOGFONTA lf{};
        lf.lfHeight = which == DEFAULT_GUI_FONT ? -11 : kDefaultCellHeight;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        std::strcpy(lf.lfFaceName, "sans-serif");
        obj = BuildFont(lf);
    } else if (which == OBJ_BITMAP) {  // the 1x1 bitmap of a new memory context
        auto bm = std::make_unique<Bitmap>();
        bm->width = bm->height = 1;
        bm->bits = static_cast<uint32_t*>(std::calloc(1, 4));
        obj = bm.get();
        S().objects[obj] = std::move(bm);
    }
    if (obj) {
        obj->stock = true;
        S().stock[which] = obj;
    }
    return obj;
}

void Destroy(Object* obj) { S().objects.erase(obj); }

// Drops one selection and completes a postponed DeleteObject when it was the last. The object may
// be gone afterwards, so the pointer must not be used again.
void Deselect(Object* obj) {
    if (!obj) return;
    --obj->selections;
    if (obj->selections == 0 && obj->deletePending) Destroy(obj);
}

// ---------------------------------------------------------------- drawing
void FillRect(Bitmap* bm, LONG x0, LONG y0, LONG x1, LONG y1, const RECT& clip, COLORREF color) {
    x0 = std::max<LONG>({x0, clip.left, 0});
    y0 = std::max<LONG>({y0, clip.top, 0});
    x1 = std::min({x1, clip.right, bm->width});
    y1 = std::min({y1, clip.bottom, bm->height});
    // COLORREF keeps red in the low byte, while the pixels keep it in bits 16 to 23: RGB(255, 128,
    // 0) is 0x000080FF and becomes 0x00FF8000.
    const uint32_t px = (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
    for (LONG y = y0; y < y1; ++y) std::fill(bm->Row(y) + x0, bm->Row(y) + x1, px);
}

uint32_t Blend(uint32_t dst, COLORREF fg, unsigned cov) {
    // Weighted mean with rounding. Coverage 0 returns d and 255 returns s exactly; d = 0, s = 255
    // and cov = 128 give 128.
    auto mix = [cov](unsigned d, unsigned s) { return (d * (255 - cov) + s * cov + 127) / 255; };
    unsigned r = mix((dst >> 16) & 0xFF, GetRValue(fg));
    unsigned g = mix((dst >> 8) & 0xFF, GetGValue(fg));
    unsigned b = mix(dst & 0xFF, GetBValue(fg));
    return (r << 16) | (g << 8) | b;
}

int Advance(Font* f, const uint8_t* text, const INT* dx, UINT i) {
    // A caller's spacing array replaces the font's advances completely. Measuring and drawing both
    // come through here, so backgrounds, lines and glyphs agree on positions.
    return dx ? dx[i] : Metrics(f, text[i]).advance;
}

LONG Extent(Font* f, const uint8_t* text, UINT count, const INT* dx) {
    LONG cx = 0;
    for (UINT i = 0; i < count; ++i) cx += Advance(f, text, dx, i);
    return cx;
}

BOOL DrawText(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR str, UINT count,
              const INT* dx) {
    // Shared body of TextOutA and ExtTextOutA, which hold the lock around it. It settles the
    // position first, then paints background, glyphs and lines in that order.
    Dc* dc = FindDc(hdc);
    if (!dc) return Fail(ERROR_INVALID_HANDLE), FALSE;
    if (count > 0 && !str) return Fail(ERROR_INVALID_PARAMETER), FALSE;
    Font* f = dc->font;
    Bitmap* bm = dc->bitmap;
    const auto* text = reinterpret_cast<const uint8_t*>(str);
    // Starts as the whole bitmap and can just shrink below, so a pixel inside `clip` is inside the
    // bitmap. The unchecked row writes in the glyph loop depend on that.
    RECT clip = {0, 0, bm ? bm->width : 0, bm ? bm->height : 0};
    if (rect && (options & ETO_CLIPPED)) {
        clip.left = std::max(clip.left, rect->left);
        clip.top = std::max(clip.top, rect->top);
        clip.right = std::min(clip.right, rect->right);
        clip.bottom = std::min(clip.bottom, rect->bottom);
    }
    if (dc->align & TA_UPDATECP) {
        x = dc->cpX;
        y = dc->cpY;
    }
    const LONG cx = f ? Extent(f, text, count, dx) : 0;
    LONG left = x;
    // TA_CENTER contains the bits of TA_RIGHT, so it serves as the mask and the cases compare the
    // whole field. TA_BASELINE does the same for TA_BOTTOM below.
    switch (dc->align & TA_CENTER) {
        case TA_RIGHT: left = x - cx; break;
        case TA_CENTER: left = x - cx / 2; break;
        default: break;
    }
    const LONG ascent = f ? f->tm.tmAscent : 0, height = f ? f->tm.tmHeight : 0;
    LONG top = y;
    switch (dc->align & TA_BASELINE) {
        case TA_BASELINE: top = y - ascent; break;
        case TA_BOTTOM: top = y - height; break;
        default: break;
    }
    if (dc->align & TA_UPDATECP) {
        // The current position moves past the text in the direction it was laid out; centred text
        // leaves it where it was. This happens even when nothing gets painted.
        if ((dc->align & TA_CENTER) == TA_LEFT) dc->cpX = x + cx;
        else if ((dc->align & TA_CENTER) == TA_RIGHT) dc->cpX = x - cx;
    }
    if (!bm) return TRUE;
    // The rectangle is filled whatever the background mode is, and also for an empty string.
    if (rect && (options & ETO_OPAQUE)) FillRect(bm, rect->left, rect->top, rect->right, rect->bottom, clip, dc->bk);
    if (!f || count == 0) return TRUE;
    // The background of the whole run is laid down before the first glyph; filling it glyph by
    // glyph would wipe out parts that reach into a neighbour's cell.
    if (dc->bkMode == OPAQUE) FillRect(bm, left, top, left + cx, top + height, clip, dc->bk);
    const LONG baseline = top + ascent;
    LONG pen = left;
    for (UINT i = 0; i < count; ++i) {
        Glyph& g = Image(f, text[i]);
        for (int gy = 0; gy < g.height; ++gy) {
            // Image rows are placed from the baseline: with baseline 13 and g.top 10, the first
            // row lands on row 3.
            LONG py = baseline - g.top + gy;
            if (py < clip.top || py >= clip.bottom) continue;
            uint32_t* row = bm->Row(py);
            for (int gx = 0; gx < g.width; ++gx) {
                LONG px = pen + g.left + gx;
                if (px < clip.left || px >= clip.right) continue;
                unsigned cov = g.coverage[size_t(gy) * size_t(g.width) + size_t(gx)];
                if (cov) row[px] = Blend(row[px], dc->text, cov);
            }
        }
        pen += Advance(f, text, dx, i);
    }
    auto line = [&](LONG ly) { FillRect(bm, left, ly, left + cx, ly + f->underlineThick, clip, dc->text); };
    if (f->lf.lfUnderline) line(baseline + f->underlinePos);
    // Three tenths of the em above the baseline: emY 14 gives 42 / 10, so 4 rows up.
    if (f->lf.lfStrikeOut) line(baseline - LONG(f->emY) * 3 / 10);
    return TRUE;
}

}  // namespace

namespace tessark::gdi {
bool WithSelectedFace(HDC hdc, const std::function<void(const SelectedFace&)>& fn) {
    // The lock is held while `fn` runs, so no other thread can resize the shared face meanwhile.
    // The face carries the size of its last glyph load, so `fn` should set the size it needs.
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    if (!dc || !dc->font) return false;
    fn(SelectedFace{dc->font->face, dc->font->lf, dc->font->emboldenOutline, dc->font->slantOutline});
    return true;
}
uint32_t AnsiCodePoint(uint8_t c) { return uint32_t(CodePoint(c)); }
}  // namespace tessark::gdi

// ---------------------------------------------------------------- objects
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic);
    lf.lfUnderline = BYTE(underline);
    lf.lfStrikeOut = BYTE(strikeOut);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    // The structure starts zeroed and the last byte is never written, so a longer name is cut at
    // 31 characters and stays terminated.
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    std::lock_guard lock(S().lock);
    Font* f = BuildFont(*font);
    if (!f) Fail(ERROR_FILE_NOT_FOUND);
    // The handle is the Object address, the same value that the object table is searched by.
    return reinterpret_cast<HFONT>(static_cast<Object*>(f));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared before the checks, so the caller sees null after any failure.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // A larger biSize is accepted, which lets in the extended headers that begin with the same
    // fields.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biBitCount != 32 || h.biCompression != BI_RGB)
        return Fail(ERROR_INVALID_PARAMETER), nullptr;
    // A negative height means top-down rows. Widening before the sign change matters because the
    // lowest LONG has no positive counterpart in 32 bits.
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    if (h.biWidth > kMaxDibSide || height > kMaxDibSide)
        return Fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    auto bm = std::make_unique<Bitmap>();
    bm->width = h.biWidth;
    bm->height = LONG(height);
    bm->topDown = h.biHeight < 0;
    // Zeroed memory makes a new bitmap black. Rows need no padding, since 32-bit pixels already
    // end on a 4-byte boundary.
    bm->bits = static_cast<uint32_t*>(std::calloc(size_t(bm->width) * size_t(height), 4));
    if (!bm->bits) return Fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    if (bits) *bits = bm->bits;
    std::lock_guard lock(S().lock);
    Object* raw = bm.get();
    S().objects[raw] = std::move(bm);
    return reinterpret_cast<HBITMAP>(raw);
}

HGDIOBJ GetStockObject(int object) {
    // Limits callers to the fonts, so the internal OBJ_BITMAP key of Stock cannot be requested by
    // number.
    if (object != SYSTEM_FONT && object != DEFAULT_GUI_FONT && object != ANSI_VAR_FONT) return nullptr;
    std::lock_guard lock(S().lock);
    return Stock(object);
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(S().lock);
    Object* obj = FindObject(object);
    if (!obj) return Fail(ERROR_INVALID_HANDLE), FALSE;
    if (obj->stock) return TRUE;
    // Deleting a selected object would leave the context pointing at freed pixels.
    if (obj->selections > 0) {
        // The caller gets success at once; Deselect frees the object when the last context lets
        // go, and SelectObject refuses it from now on.
        obj->deletePending = true;
        return TRUE;
    }
    Destroy(obj);
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    std::lock_guard lock(S().lock);
    Object* obj = FindObject(object);
    if (!obj) return Fail(ERROR_INVALID_HANDLE), 0;
    if (obj->kind == Kind::Font) {
        if (!buffer) return int(sizeof(LOGFONTA));
        // A font may be copied in part, up to the caller's size, whereas a bitmap below needs room
        // for the whole BITMAP.
        int n = std::min(size, int(sizeof(LOGFONTA)));
        if (n <= 0) return 0;
        std::memcpy(buffer, &static_cast<Font*>(obj)->lf, size_t(n));
        return n;
    }
    auto* bm = static_cast<Bitmap*>(obj);
    if (!buffer) return int(sizeof(BITMAP));
    if (size < int(sizeof(BITMAP))) return 0;
    // The pixel pointer of the default bitmap is withheld, as new contexts all share that one
    // bitmap.
    BITMAP out{0, bm->width, bm->height, bm->width * 4, 1, 32, bm->stock ? nullptr : bm->bits};
    std::memcpy(buffer, &out, sizeof(out));
    return int(sizeof(BITMAP));
}

DWORD GetObjectType(HGDIOBJ object) {
    std::lock_guard lock(S().lock);
    Object* obj = FindObject(object);
    if (!obj) return 0;
    return obj->kind == Kind::Font ? OBJ_FONT : OBJ_BITMAP;
}

// ---------------------------------------------------------------- device contexts
HDC CreateCompatibleDC(HDC) {
    std::lock_guard lock(S().lock);
    auto dc = std::make_unique<Dc>();
    // A new context starts with the shared stock objects. The font can be null when no face was
    // found, which is why other functions test dc->font.
    dc->font = static_cast<Font*>(Stock(SYSTEM_FONT));
    dc->bitmap = static_cast<Bitmap*>(Stock(OBJ_BITMAP));
    if (dc->font) ++dc->font->selections;
    if (dc->bitmap) ++dc->bitmap->selections;
    Dc* raw = dc.get();
    S().dcs[raw] = std::move(dc);
    return reinterpret_cast<HDC>(raw);
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    if (!dc) return Fail(ERROR_INVALID_HANDLE), FALSE;
    // Both objects are released before the erase, since the pointers to them live in the Dc.
    Deselect(dc->font);
    Deselect(dc->bitmap);
    S().dcs.erase(hdc);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    Object* obj = FindObject(object);
    if (!dc || !obj || obj->deletePending) return Fail(ERROR_INVALID_HANDLE), nullptr;
    Object* previous;
    if (obj->kind == Kind::Font) {
        previous = dc->font;
        dc->font = static_cast<Font*>(obj);
    } else {
        // A bitmap is selected into one memory context at a time.
        if (obj->selections > 0 && !obj->stock && dc->bitmap != obj) return Fail(ERROR_INVALID_PARAMETER), nullptr;
        previous = dc->bitmap;
        dc->bitmap = static_cast<Bitmap*>(obj);
    }
    // Counted before the old object is released, so reselecting the current object goes from 1 to
    // 2 and back to 1.
    ++obj->selections;
    // The previous object stays alive for the caller unless it was deleted meanwhile.
    HGDIOBJ result = previous;
    // Must be decided before Deselect, which frees the object in this case. The new selection has
    // taken effect even though the result is null.
    if (previous && previous->deletePending && previous->selections == 1) result = nullptr;
    Deselect(previous);
    return result;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    if (!dc) return nullptr;
    if (type == OBJ_FONT) return static_cast<Object*>(dc->font);
    if (type == OBJ_BITMAP) return static_cast<Object*>(dc->bitmap);
    return nullptr;
}

int GetDeviceCaps(HDC hdc, int index) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    // Resolution and colour depth are constants and need no valid context; the two sizes are those
    // of the selected bitmap, so a new context reports 1 by 1.
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY: return kLogPixels;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case HORZRES: return dc && dc->bitmap ? int(dc->bitmap->width) : 0;
        case VERTRES: return dc && dc->bitmap ? int(dc->bitmap->height) : 0;
        default: return 0;
    }
}

// Generates a setter that returns the previous value and a getter for one Dc field. For an unknown
// context both return `bad`, but just the setter records an error. Values are stored unchecked.
#define TESSARK_DC_SETTING(Set, Get, type, field, bad)  \
    type Set(HDC hdc, type value) {                     \
        std::lock_guard lock(S().lock);                   \
        Dc* dc = FindDc(hdc);                           \
        if (!dc) return Fail(ERROR_INVALID_HANDLE), bad; \
        type old = dc->field;                           \
        dc->field = value;                              \
        return old;                                     \
    }                                                   \
    type Get(HDC hdc) {                                 \
        std::lock_guard lock(S().lock);                   \
        Dc* dc = FindDc(hdc);                           \
        return dc ? dc->field : bad;                    \
    }
TESSARK_DC_SETTING(SetTextColor, GetTextColor, COLORREF, text, CLR_INVALID)
TESSARK_DC_SETTING(SetBkColor, GetBkColor, COLORREF, bk, CLR_INVALID)
TESSARK_DC_SETTING(SetTextAlign, GetTextAlign, UINT, align, GDI_ERROR)
#undef TESSARK_DC_SETTING

int SetBkMode(HDC hdc, int mode) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    // Zero can signal failure because neither valid mode is zero.
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return Fail(ERROR_INVALID_PARAMETER), 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}
int GetBkMode(HDC hdc) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    return dc ? dc->bkMode : 0;
}
// Only MM_TEXT mapping is drawn; other modes are remembered.
int SetMapMode(HDC hdc, int mode) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return Fail(ERROR_INVALID_PARAMETER), 0;
    int old = dc->mapMode;
    dc->mapMode = mode;
    return old;
}
int GetMapMode(HDC hdc) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    return dc ? dc->mapMode : 0;
}
// Drawing writes straight into the bitmap's memory under the lock, so there is nothing queued to
// flush.
BOOL GdiFlush() { return TRUE; }

// ---------------------------------------------------------------- text
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
    // Tested before the conversion to UINT, where -1 would turn into 4294967295 characters.
    if (count < 0) return Fail(ERROR_INVALID_PARAMETER), FALSE;
    std::lock_guard lock(S().lock);
    return DrawText(hdc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx) {
    std::lock_guard lock(S().lock);
    return DrawText(hdc, x, y, options, rect, text, count, dx);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    if (!dc || !size || count < 0 || (count > 0 && !text)) return Fail(ERROR_INVALID_PARAMETER), FALSE;
    if (!dc->font) {
        *size = {0, 0};
        return TRUE;
    }
    // Uses the same sum as DrawText without a spacing array, so the measured width is the distance
    // the pen will travel. The height is the font's cell height even for an empty string.
    size->cx = Extent(dc->font, reinterpret_cast<const uint8_t*>(text), UINT(count), nullptr);
    size->cy = dc->font->tm.tmHeight;
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    if (!dc || !dc->font || !metrics) return Fail(ERROR_INVALID_PARAMETER), FALSE;
    *metrics = dc->font->tm;
    return TRUE;
}

int GetTextFaceA(HDC hdc, int count, LPSTR faceName) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    if (!dc || !dc->font) return Fail(ERROR_INVALID_HANDLE), 0;
    // This is the family of the face that was matched, which can differ from the name the font was
    // created with.
    const char* name = dc->font->face->family_name ? dc->font->face->family_name : "";
    int length = int(std::strlen(name));
    if (!faceName) return length + 1;
    if (count <= 0) return 0;
    // Leaves room for the terminator: "Sans" with count 3 copies "Sa" and returns 2. Without a
    // buffer the result is 5, terminator included.
    int n = std::min(length, count - 1);
    std::memcpy(faceName, name, size_t(n));
    faceName[n] = 0;
    return n;
}

BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, INT* widths) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    // The limit of 255 keeps `c` within the glyph array and unchanged by the cast to a byte.
    // `widths` needs room for last - first + 1 entries.
    if (!dc || !dc->font || !widths || first > last || last > 255) return Fail(ERROR_INVALID_PARAMETER), FALSE;
    for (UINT c = first; c <= last; ++c) widths[c - first] = Metrics(dc->font, uint8_t(c)).advance;
    return TRUE;
}

BOOL GetCharABCWidthsA(HDC hdc, UINT first, UINT last, LPABC widths) {
    std::lock_guard lock(S().lock);
    Dc* dc = FindDc(hdc);
    if (!dc || !dc->font || !widths || first > last || last > 255) return Fail(ERROR_INVALID_PARAMETER), FALSE;
    for (UINT c = first; c <= last; ++c) {
        const Glyph& g = Metrics(dc->font, uint8_t(c));
        // The third width is what remains, so the three add up to the advance: 7 with abcA 1 and
        // abcB 8 leaves -2, a glyph that reaches past its cell.
        widths[c - first] = ABC{g.abcA, UINT(g.abcB), g.advance - g.abcA - g.abcB};
    }
    return TRUE;
}
