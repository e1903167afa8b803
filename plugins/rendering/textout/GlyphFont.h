// The screen text's font: the characters 32 to 126 of a font rendered once by GDI into an
// A4R4G4B4 texture, and strings drawn from it as pre-transformed quads through one dynamic
// vertex buffer of 300 vertices. Private to the screen text plug-in; the inline accessors are
// for tests.
#pragma once

#include <d3d8.h>

#include <cstdint>

class GlyphFont {
public:
    static constexpr UINT vertexCount = 300;
    static constexpr UINT vertexStride = 28;
    static constexpr DWORD vertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr DWORD linearFilter = 4;  // draw flag

    GlyphFont(const char* faceName, uint32_t pointSize, uint32_t fontFlags);
    ~GlyphFont();
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;

    HRESULT CreateGlyphTexture(IDirect3DDevice8* device);
    HRESULT CreateDrawObjects();
    void ReleaseDrawObjects();
    void ReleaseGlyphTexture();

    HRESULT DrawGlyphs(float x, float y, DWORD colour, const char* text, DWORD flags);
    HRESULT DrawScaledGlyphs(float x, float y, float linesPerView, DWORD colour, const char* text,
                             DWORD flags);
    HRESULT DrawGlyphsQuick(float x, float y, DWORD colour, const char* text, DWORD flags);
    void BeginGlyphDraw();
    void EndGlyphDraw();

    const char* FaceName() const { return faceName_; }
    uint32_t PointSize() const { return pointSize_; }
    IDirect3DTexture8* GlyphTexture() const { return glyphTexture_; }
    IDirect3DVertexBuffer8* VertexBuffer() const { return vertexBuffer_; }
    uint32_t TexWidth() const { return texWidth_; }
    uint32_t TexHeight() const { return texHeight_; }
    float TextScale() const { return textScale_; }
    const float* TexCoords(int c) const { return texCoords_[c - 32]; }

private:
    // Appends the quads of text and draws them in batches; z and the size factors differ
    // between the draw operations.
    void DrawQuads(float x, float y, DWORD colour, const char* text, float z, float sizeU,
                   float sizeV, float lineStep);
    void SetFilter(DWORD flags);
    // The drawing state; recorded into both state blocks, or set directly on a device that
    // records none.
    void SetDrawState();
    void CaptureCallerState();
    void ApplyDrawState();
    void RestoreCallerState();

    char faceName_[80];
    uint32_t pointSize_;
    uint32_t fontFlags_;  // bit 0 bold, bit 1 italic
    IDirect3DDevice8* device_;
    IDirect3DTexture8* glyphTexture_;
    IDirect3DVertexBuffer8* vertexBuffer_;
    uint32_t texWidth_;
    uint32_t texHeight_;
    float textScale_;
    float texCoords_[96][4];  // per character 32..127: left u, top v, right u, bottom v
    DWORD savedStateBlock_;
    DWORD drawStateBlock_;
    // Without state blocks the caller's values of the drawing state are kept here.
    bool directState_;
    bool callerStateKept_;
    DWORD callerRenderStates_[16];
    DWORD callerStageStates_[13];
    IDirect3DBaseTexture8* callerTexture_;  // referenced while kept
};
