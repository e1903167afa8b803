// A line of 2-D text drawn over the frame: once per tree count it reads a pixel position from
// its "Pos" vector, the text from its "Text" channel and a colour from its "Color" vector. The
// drawing is done by a private glyph font: the printable ASCII characters of a font rendered
// once into a texture, each string drawn as screen-space quads from one dynamic vertex buffer
// inside a pair of state blocks. Hosts and editors may also call the drawing operations
// directly; DrawQuickText calls share one state change between StartFontDraw and EndFontDraw.
#pragma once

#include <PluginKit.h>
#include <rendering/Kox_DX8_D3DDeviceUse.h>

#include <d3dx8math.h>

// 7C0A1E01-5A00-4C00-8000-000000000112
inline constexpr GUID KOX_DX8_TEXTOUT_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x12}};

class GlyphFont;

class KOX_PLUGIN_API Kox_DX8_TextOutChannel : public Kox_DX8_D3DDeviceUse {
public:
    Kox_DX8_TextOutChannel();
    ~Kox_DX8_TextOutChannel() override;                                             // 0

    void CallChannel() override;                                                    // 1
    bool SaveChannel(ZorFileSaver& saver) override;                                 // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;     // 6
    void DoDependencyInit(Zor_List* list) override;                                 // 11
    void InvalidateDeviceObjects() override;                                        // 12

    // Builds the glyph font for the current device when it is not ready.
    virtual void CheckDeviceState();                                                // 14
    virtual HRESULT DrawTextA(float x, float y, const char* text);                  // 15
    // flags bit 2 (4): linear filtering of the glyphs.
    virtual HRESULT DrawTextA(float x, float y, DWORD colour, const char* text, DWORD flags);  // 16
    // Each line is 1 / linesPerView of the viewport high.
    virtual HRESULT DrawScaledText(float x, float y, DWORD colour, const char* text, float linesPerView);  // 17
    // Only between StartFontDraw and EndFontDraw; the last argument is not used.
    virtual HRESULT DrawQuickText(float x, float y, const char* text, float unused);  // 18
    virtual void StartFontDraw();                                                   // 19
    virtual void EndFontDraw();                                                     // 20
    virtual void SetFontName(const char* name);                                     // 21
    virtual const char* GetFontName();                                              // 22
    virtual void SetFontSize(int size);                                             // 23
    virtual int GetFontSize();                                                      // 24

    GlyphFont* GetGlyphFont() const { return font_; }
    bool GetFontReady() const { return fontReady_; }

protected:
    void RemakeFont();

    GlyphFont* font_;  // owned
    bool fontReady_;
    D3DXVECTOR3 position_;
    Zor_String text_;
    Zor_String fontName_;
    int32_t fontSize_;
};
KOX_CHANNEL_TYPE(Kox_DX8_TextOutChannel, KOX_DX8_TEXTOUT_GUID);
