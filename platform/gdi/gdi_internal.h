// What other parts of the platform library may reach of the GDI fonts (not exported).
#pragma once

#include <functional>

#include "wingdi_shim.h"

struct FT_FaceRec_;

namespace tessark::gdi {

// The FreeType face behind the font selected into a device context, and how to synthesise
// styles the file itself lacks.
struct SelectedFace {
    FT_FaceRec_* face;
    LOGFONTA font;
    bool emboldenOutline;
    bool slantOutline;
};

// Runs fn with the selected font's face under the GDI lock (the face is shared: fn may set its
// size but must not keep it). False when dc is not a device context.
bool WithSelectedFace(HDC dc, const std::function<void(const SelectedFace&)>& fn);

// The code point of a byte of text (windows-1252; unassigned bytes give 0).
uint32_t AnsiCodePoint(uint8_t c);

}  // namespace tessark::gdi
