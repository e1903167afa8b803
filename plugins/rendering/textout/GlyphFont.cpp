/*
 * Renders the printable ASCII characters of a Windows font into one texture and draws strings as
 * textured screen quads. CreateGlyphTexture must run first, since it sets the device and the
 * atlas; CreateDrawObjects then adds the vertex buffer and state blocks. DrawGlyphs and
 * DrawScaledGlyphs save the caller's state, set their own, draw through DrawQuads and restore.
 * DrawGlyphsQuick leaves that to a surrounding BeginGlyphDraw and EndGlyphDraw, so many strings
 * can share one state change. Where state blocks cannot be recorded, directState_ switches to
 * reading and writing the states one by one.
 */
#include "GlyphFont.h"

#include <wingdi_shim.h>

#include <cstring>
#include <iterator>

namespace {

// A vertex already in screen coordinates: rhw makes Direct3D skip transformation and lighting. The
// members add up to 16 + 4 + 8 = 28 bytes, and their order must match vertexFormat.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == GlyphFont::vertexStride);

constexpr UINT kVertexBufferBytes = GlyphFont::vertexCount * GlyphFont::vertexStride;
constexpr float kScaledZ = 0.0f;

// Points beyond this cannot fit any atlas; keeps MulDiv and the rasteriser in range.
constexpr uint32_t kLargestPointSize = 0x7FFF;

// An atlas grows to hold large glyphs up to this side (2048 x 2048 A4R4G4B4 is 8 MB); beyond it
// the glyphs are rendered smaller and drawn scaled up.
constexpr UINT kLargestAtlasSide = 2048;

// Lays characters 32 to 126 of the font selected into `dc` out in rows across a square of
// `side`, calling place(character, x, y, extent) for each; false when one of them falls outside.
template <class Place>
bool LayOutGlyphs(HDC dc, UINT side, Place place) {
    // Positions depend only on the selected font and the side, so a trial run with an empty place
    // predicts exactly where the drawing run puts the glyphs.
    bool fits = true;
    int x = 0, y = 0;
    for (int c = 32; c <= 126; ++c) {
        const char ch = (char)c;
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, &ch, 1, &extent);
        // One pixel is kept free after a glyph and below a row, so filtering does not pick up a
        // neighbour. With a side of 256, x = 250 and a width of 10, 261 exceeds 256 and the glyph
        // starts a new row.
        if (x + extent.cx + 1 > (int)side) {
            x = 0;
            y += extent.cy + 1;
        }
        // The loop goes on after a misfit, so place is called for the remaining characters too.
        if (extent.cx > (int)side || y + extent.cy > (int)side) fits = false;
        place(ch, x, y, extent);
        x += extent.cx + 1;
    }
    return fits;
}

// The position of an entry in this table is also its index in callerRenderStates_, so saving and
// restoring must walk the same table.
struct RenderStateValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
constexpr RenderStateValue kRenderStates[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHAREF, 0x08},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_EDGEANTIALIAS, FALSE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
};

struct StageStateValue {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};
// Texture times vertex colour, for both colour and alpha, gives tinted glyphs; stage 1 is switched
// off so a caller's second texture does not mix in. Positions here index callerStageStates_.
constexpr StageStateValue kStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_MINFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};

}  // namespace

// The saved values are stored by table index, so a changed count has to be matched in the arrays
// that hold them.
static_assert(std::size(kRenderStates) == 16 && std::size(kStageStates) == 13);

GlyphFont::GlyphFont(const char* faceName, uint32_t pointSize, uint32_t fontFlags)
    : faceName_{},
      pointSize_(pointSize),
      fontFlags_(fontFlags),
      device_(nullptr),
      glyphTexture_(nullptr),
      vertexBuffer_(nullptr),
      texWidth_(0),
      texHeight_(0),
      textScale_(1.0f),
      texCoords_{},
      savedStateBlock_(0),
      drawStateBlock_(0),
      directState_(false),
      callerStateKept_(false),
      callerRenderStates_{},
      callerStageStates_{},
      callerTexture_(nullptr) {
    // The buffer starts zeroed and its last byte is never written, so a longer name is cut but
    // still terminated.
    if (faceName) std::strncpy(faceName_, faceName, sizeof faceName_ - 1);
}

GlyphFont::~GlyphFont() {
    // This order matters: ReleaseGlyphTexture clears device_, which ReleaseDrawObjects needs to
    // unbind the buffer and delete the state blocks.
    ReleaseDrawObjects();
    ReleaseGlyphTexture();
}

// ---------------------------------------------------------------- the atlas

HRESULT GlyphFont::CreateGlyphTexture(IDirect3DDevice8* device) {
    if (!device) return D3DERR_INVALIDCALL;
    // The pointer is kept without a reference of its own, so the device has to outlive this use
    // until ReleaseGlyphTexture clears it.
    device_ = device;
    textScale_ = 1.0f;
    // Up to 20 points start with 256, 21 to 40 with 512, and larger sizes with 1024.
    const UINT wanted = pointSize_ > 40 ? 1024 : pointSize_ > 20 ? 512 : 256;
    UINT side = wanted;
    D3DCAPS8 caps = {};
    const bool known = SUCCEEDED(device->GetDeviceCaps(&caps));
    if (known && caps.MaxTextureWidth > 0 && caps.MaxTextureWidth < wanted) {
        side = caps.MaxTextureWidth;
        // If the device allows only 256 where 512 is wanted, glyphs are made at scale 0.5, and
        // drawing divides by the same factor.
        textScale_ = (float)side / (float)wanted;
    }
    // The atlas is square, so the smaller of the two limits counts. With unknown capabilities the
    // limit is 0 and kLargestAtlasSide applies.
    const UINT limit = !known ? 0 : caps.MaxTextureWidth < caps.MaxTextureHeight ? caps.MaxTextureWidth : caps.MaxTextureHeight;
    const UINT largest = limit > 0 && limit < kLargestAtlasSide ? limit : kLargestAtlasSide;

    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return E_FAIL;
    SetMapMode(dc, MM_TEXT);
    const int points = (int)(pointSize_ < kLargestPointSize ? pointSize_ : kLargestPointSize);
    // Captures by reference, so a later call sees the side and scale as the loop below has changed
    // them.
    auto makeFont = [&]() {
        // Points become pixels by dpi / 72: 36 points at 96 dpi and scale 1 give 48. The negative
        // height passed on asks GDI for character height without internal leading.
        int pixelHeight = MulDiv(points, (int)((float)GetDeviceCaps(dc, LOGPIXELSY) * textScale_), 72);
        // A glyph taller than the atlas could not be stored anyway.
        if (pixelHeight > (int)side) pixelHeight = (int)side;
        return CreateFontA(-pixelHeight, 0, 0, 0, (fontFlags_ & 1) ? FW_BOLD : FW_NORMAL, (fontFlags_ & 2) ? TRUE : FALSE,
                           FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, VARIABLE_PITCH, faceName_);
    };
    // Large fonts overflow the wanted atlas: a larger one holds the glyphs at their size, and past
    // the largest the glyphs are rendered smaller (the draw operations scale them back up).
    HFONT font = makeFont();
    // Each misfit changes one thing: the side doubles while that stays within the largest, and
    // after that the scale falls to 0.8, 0.64 and so on. The count bounds the loop for a font that
    // never fits.
    for (int tries = 0; font && tries < 64; ++tries) {
        HGDIOBJ previous = SelectObject(dc, font);
        const bool fits = LayOutGlyphs(dc, side, [](char, int, int, SIZE) {});
        // The font must be out of the context before it can be deleted.
        SelectObject(dc, previous);
        if (fits) break;
        DeleteObject(font);
        if (side * 2 <= largest)
            side *= 2;
        else
            textScale_ *= 0.8f;
        font = makeFont();
    }
    if (!font) {
        DeleteDC(dc);
        return E_FAIL;
    }
    texWidth_ = side;
    texHeight_ = side;

    // Managed textures survive a device reset, so the atlas does not have to be rendered again,
    // unlike the vertex buffer.
    HRESULT hr = device->CreateTexture(side, side, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &glyphTexture_);
    if (FAILED(hr) || !glyphTexture_) {
        glyphTexture_ = nullptr;
        DeleteObject(font);
        DeleteDC(dc);
        return FAILED(hr) ? hr : E_FAIL;
    }

    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = (LONG)side;
    // A negative height makes the bitmap top-down, so its row 0 matches row 0 of the texture.
    info.bmiHeader.biHeight = -(LONG)side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        DeleteObject(font);
        DeleteDC(dc);
        return E_FAIL;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    // White on black makes the brightness of a pixel equal to the glyph's coverage, which becomes
    // alpha further down.
    SetTextColor(dc, 0x00FFFFFF);
    SetBkColor(dc, 0x00000000);
    SetTextAlign(dc, TA_TOP | TA_LEFT);

    LayOutGlyphs(dc, side, [&](char ch, int x, int y, SIZE extent) {
        ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, &ch, 1, nullptr);
        // Left, top, right and bottom as fractions of the atlas, stored at character minus 32; 'A'
        // (65) goes to entry 33.
        float* t = texCoords_[(unsigned char)ch - 32];
        t[0] = (float)x / (float)side;
        t[1] = (float)y / (float)side;
        t[2] = (float)(x + extent.cx) / (float)side;
        t[3] = (float)(y + extent.cy) / (float)side;
    });
    // GDI may batch its calls; the flush makes sure the drawing has reached the bitmap before its
    // bits are read directly.
    GdiFlush();

    D3DLOCKED_RECT locked;
    hr = glyphTexture_->LockRect(0, &locked, nullptr, 0);
    if (SUCCEEDED(hr)) {
        const DWORD* source = static_cast<const DWORD*>(bits);
        for (UINT row = 0; row < side; ++row) {
            // Rows are stepped by the texture's pitch, which may be wider than the pixels of a
            // row.
            unsigned char* line = static_cast<unsigned char*>(locked.pBits) + (size_t)row * (size_t)locked.Pitch;
            for (UINT column = 0; column < side; ++column) {
                const DWORD pixel = source[(size_t)row * side + column];
                // The top four bits of the lowest colour byte become alpha, with white as the
                // colour: 0x80 gives alpha 8 and texel 0x8FFF. Zero coverage gives a fully
                // transparent 0.
                const WORD alpha = (WORD)((pixel >> 4) & 0x0F);
                const WORD texel = alpha > 0 ? (WORD)(0x0FFF | (alpha << 12)) : (WORD)0;
                std::memcpy(line + 2 * (size_t)column, &texel, 2);
            }
        }
        glyphTexture_->UnlockRect(0);
    }

    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteObject(font);
    return hr;
}

void GlyphFont::ReleaseGlyphTexture() {
    if (glyphTexture_) {
        // A texture still bound would be kept alive by the device.
        if (device_) {
            IDirect3DBaseTexture8* bound = nullptr;
            // GetTexture adds a reference to what it returns, so it is released whether or not it
            // is the atlas.
            if (SUCCEEDED(device_->GetTexture(0, &bound)) && bound) {
                if (bound == glyphTexture_) device_->SetTexture(0, nullptr);
                bound->Release();
            }
        }
        glyphTexture_->Release();
        glyphTexture_ = nullptr;
    }
    // With device_ null the drawing methods return early.
    device_ = nullptr;
}

// ---------------------------------------------------------------- buffer and state blocks

HRESULT GlyphFont::CreateDrawObjects() {
    // Requires a successful CreateGlyphTexture, because the recorded state includes the atlas
    // texture. The buffer is in the default pool, so it must be released before a device reset and
    // created again afterwards.
    if (!device_) return D3DERR_INVALIDCALL;
    HRESULT hr = device_->CreateVertexBuffer(kVertexBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                             D3DPOOL_DEFAULT, &vertexBuffer_);
    if (FAILED(hr) || !vertexBuffer_) {
        vertexBuffer_ = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The first block captures the caller's values of exactly the states the second one sets.
    DWORD* const blocks[2] = {&savedStateBlock_, &drawStateBlock_};
    for (DWORD* block : blocks) {
        if (FAILED(device_->BeginStateBlock())) {
            directState_ = true;
            break;
        }
        // Between BeginStateBlock and EndStateBlock these calls are recorded instead of changing
        // the device.
        SetDrawState();
        if (FAILED(device_->EndStateBlock(block))) {
            *block = 0;
            directState_ = true;
            break;
        }
    }
    if (directState_) {
        // If only the second recording failed, the first block still exists and is deleted here.
        // Drawing works without blocks, so the result is still success.
        if (savedStateBlock_) device_->DeleteStateBlock(savedStateBlock_);
        if (drawStateBlock_) device_->DeleteStateBlock(drawStateBlock_);
        savedStateBlock_ = drawStateBlock_ = 0;
    }
    return S_OK;
}

void GlyphFont::ReleaseDrawObjects() {
    if (vertexBuffer_) {
        // A buffer still bound would be kept alive by the device and block a reset.
        if (device_) {
            IDirect3DVertexBuffer8* bound = nullptr;
            UINT stride = 0;
            if (SUCCEEDED(device_->GetStreamSource(0, &bound, &stride)) && bound) {
                if (bound == vertexBuffer_) device_->SetStreamSource(0, nullptr, 0);
                bound->Release();
            }
        }
        vertexBuffer_->Release();
        vertexBuffer_ = nullptr;
    }
    if (device_) {
        // The blocks belong to the device, so they can be deleted only while device_ is set.
        if (savedStateBlock_) device_->DeleteStateBlock(savedStateBlock_);
        if (drawStateBlock_) device_->DeleteStateBlock(drawStateBlock_);
    }
    savedStateBlock_ = 0;
    drawStateBlock_ = 0;
    directState_ = false;
    callerStateKept_ = false;
    // A reference is still held here if a capture was not followed by a restore.
    if (callerTexture_) callerTexture_->Release();
    callerTexture_ = nullptr;
}

// Serves both for recording the blocks and for setting states directly, so both paths cover the
// same set. The vertex shader and stream source are not part of it.
void GlyphFont::SetDrawState() {
    device_->SetTexture(0, glyphTexture_);
    for (const RenderStateValue& r : kRenderStates) device_->SetRenderState(r.state, r.value);
    for (const StageStateValue& t : kStageStates) device_->SetTextureStageState(t.stage, t.type, t.value);
}

void GlyphFont::CaptureCallerState() {
    if (!directState_) {
        // Refreshes the block with the current values of the states it was recorded with; its
        // earlier contents are overwritten.
        if (savedStateBlock_) device_->CaptureStateBlock(savedStateBlock_);
        return;
    }
    // Drops the reference of an earlier capture that was not restored. The one GetTexture adds
    // next is held until RestoreCallerState.
    if (callerTexture_) callerTexture_->Release();
    callerTexture_ = nullptr;
    device_->GetTexture(0, &callerTexture_);
    for (size_t i = 0; i < std::size(kRenderStates); ++i)
        device_->GetRenderState(kRenderStates[i].state, &callerRenderStates_[i]);
    for (size_t i = 0; i < std::size(kStageStates); ++i)
        device_->GetTextureStageState(kStageStates[i].stage, kStageStates[i].type, &callerStageStates_[i]);
    callerStateKept_ = true;
}

void GlyphFont::ApplyDrawState() {
    if (!directState_) {
        if (drawStateBlock_) device_->ApplyStateBlock(drawStateBlock_);
        return;
    }
    SetDrawState();
}

void GlyphFont::RestoreCallerState() {
    if (!directState_) {
        if (savedStateBlock_) device_->ApplyStateBlock(savedStateBlock_);
        return;
    }
    // Without a preceding capture the arrays hold no caller values, so nothing is written to the
    // device.
    if (!callerStateKept_) return;
    callerStateKept_ = false;
    device_->SetTexture(0, callerTexture_);
    if (callerTexture_) callerTexture_->Release();
    callerTexture_ = nullptr;
    for (size_t i = 0; i < std::size(kRenderStates); ++i)
        device_->SetRenderState(kRenderStates[i].state, callerRenderStates_[i]);
    for (size_t i = 0; i < std::size(kStageStates); ++i)
        device_->SetTextureStageState(kStageStates[i].stage, kStageStates[i].type, callerStageStates_[i]);
}

// ---------------------------------------------------------------- drawing

void GlyphFont::SetFilter(DWORD flags) {
    // Point sampling comes from the stage table; this changes only the two filters. Both are in
    // that table, so RestoreCallerState undoes the change.
    if (!(flags & linearFilter)) return;
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
}

void GlyphFont::DrawQuads(float x, float y, DWORD colour, const char* text, float z, float sizeU, float sizeV,
                          float lineStep) {
    BYTE* data = nullptr;
    // Discarding hands out fresh memory, so the device can still read the previous batch while
    // this one is written.
    if (FAILED(vertexBuffer_->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) return;
    UINT triangles = 0;
    float sx = x, sy = y;
    // Bytes are read unsigned, so characters above 127 do not turn negative and are caught by the
    // range test below.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        if (c == '\n') {
            sx = x;
            sy += lineStep;
            continue;
        }
        // Characters outside the atlas are skipped and take up no width.
        if (c < 32 || c > 126) continue;
        const float* t = texCoords_[c - 32];
        // A glyph 16 pixels wide in a 256 atlas is drawn 16 wide when sizeU is 256 and 32 wide
        // when it is 512.
        const float w = (t[2] - t[0]) * sizeU;
        const float h = (t[3] - t[1]) * sizeV;
        // The half pixel shift puts texel centres on pixel centres, as Direct3D 8 needs for sharp
        // screen-space text.
        const float x0 = sx - 0.5f, x1 = sx + w - 0.5f, y0 = sy - 0.5f, y1 = sy + h - 0.5f;
        const ScreenVertex quad[6] = {
            {x0, y1, z, 1.0f, colour, t[0], t[3]}, {x0, y0, z, 1.0f, colour, t[0], t[1]},
            {x1, y1, z, 1.0f, colour, t[2], t[3]}, {x1, y0, z, 1.0f, colour, t[2], t[1]},
            {x1, y1, z, 1.0f, colour, t[2], t[3]}, {x0, y0, z, 1.0f, colour, t[0], t[1]},
        };
        std::memcpy(data + (size_t)triangles * 3 * vertexStride, quad, sizeof quad);
        triangles += 2;
        sx += w;
        // Flushes when another six vertices would not fit. Were vertexCount 300, the test would
        // hold off at 294 and draw at 300.
        if (3 * triangles > vertexCount - 6) {
            vertexBuffer_->Unlock();
            device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
            triangles = 0;
            data = nullptr;
            if (FAILED(vertexBuffer_->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) return;
        }
    }
    vertexBuffer_->Unlock();
    if (triangles > 0) device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
}

HRESULT GlyphFont::DrawGlyphs(float x, float y, DWORD colour, const char* text, DWORD flags) {
    if (!text || !device_ || !vertexBuffer_) return E_FAIL;
    CaptureCallerState();
    ApplyDrawState();
    device_->SetVertexShader(vertexFormat);
    device_->SetStreamSource(0, vertexBuffer_, vertexStride);
    SetFilter(flags);
    // Glyphs are drawn at the wanted size when the atlas had to be smaller; lines follow them.
    const float sizeU = (float)texWidth_ / textScale_;
    const float sizeV = (float)texHeight_ / textScale_;
    // Entry 0 is the space, whose cell has the height of a text row. A cell of 20 in a 256 atlas
    // made at scale 0.5 gives 20 / 256 * 512 = 40 pixels per line.
    const float lineStep = (texCoords_[0][3] - texCoords_[0][1]) * sizeV;
    DrawQuads(x, y, colour, text, 0.9f, sizeU, sizeV, lineStep);
    RestoreCallerState();
    return S_OK;
}

HRESULT GlyphFont::DrawScaledGlyphs(float x, float y, float linesPerView, DWORD colour, const char* text,
                                    DWORD flags) {
    if (!device_ || !text || !vertexBuffer_) return E_FAIL;
    CaptureCallerState();
    ApplyDrawState();
    device_->SetVertexShader(vertexFormat);
    device_->SetStreamSource(0, vertexBuffer_, vertexStride);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetFilter(flags);
    D3DVIEWPORT8 viewport = {};
    device_->GetViewport(&viewport);
    // Zero lines per view gives a factor of 0, so the quads collapse to no size and division by
    // zero is avoided.
    const float f = linesPerView == 0.0f ? 0.0f : 1.0f / linesPerView;
    const float lineHeight = (texCoords_[0][3] - texCoords_[0][1]) * (float)texHeight_;
    // Scales the atlas so that linesPerView rows fill the viewport: height 600 and 20 lines make
    // rows of 30 pixels, so a 24 pixel cell gets k = 1.25. Width uses the same k, which keeps the
    // proportions. textScale_ is not needed, as k starts from the real cell height.
    const float k = lineHeight > 0.0f ? (float)viewport.Height * f / lineHeight : 0.0f;
    DrawQuads(x, y, colour, text, kScaledZ, (float)texWidth_ * k, (float)texHeight_ * k,
              (float)viewport.Height * f);
    RestoreCallerState();
    return S_OK;
}

HRESULT GlyphFont::DrawGlyphsQuick(float x, float y, DWORD colour, const char* text, DWORD flags) {
    // Sets no texture, format or stream of its own, so it must run between BeginGlyphDraw and
    // EndGlyphDraw. A linear filter chosen here stays on for later strings until the end call.
    if (!text || !device_ || !vertexBuffer_) return E_FAIL;
    SetFilter(flags);
    const float sizeU = (float)texWidth_ / textScale_;
    const float sizeV = (float)texHeight_ / textScale_;
    const float lineStep = (texCoords_[0][3] - texCoords_[0][1]) * sizeV;
    DrawQuads(x, y, colour, text, 0.9f, sizeU, sizeV, lineStep);
    return S_OK;
}

void GlyphFont::BeginGlyphDraw() {
    if (!device_) return;
    // There is one place for the caller's state. A second begin, DrawGlyphs or DrawScaledGlyphs
    // before the end call would overwrite it with the font's own states.
    CaptureCallerState();
    ApplyDrawState();
    device_->SetVertexShader(vertexFormat);
    if (vertexBuffer_) device_->SetStreamSource(0, vertexBuffer_, vertexStride);
}

void GlyphFont::EndGlyphDraw() {
    // Gives the caller back the states captured by BeginGlyphDraw.
    if (device_) RestoreCallerState();
}
