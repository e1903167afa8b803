/*
 * Draws one string in screen space from three child channels for position, text and colour, and
 * offers direct text calls that share the same font. The drawing calls first go through
 * CheckDeviceState, which builds the font's device objects while fontReady_ is false. A new face
 * or size, or a device invalidation, clears that flag and drops the font, so the next drawing call
 * builds it again. Face and size are the only settings stored with the channel, and loading them
 * invalidates the font in the same way.
 */
#include <rendering/Kox_DX8_TextOutChannel.h>

#include "GlyphFont.h"

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <ZorChunkReader.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_VectorChannel.h>

#include <cmath>
#include <cstring>

namespace {

enum : int { kPosPosition = 0, kTextPosition = 1, kColorPosition = 2 };

constexpr DWORD kOpaqueBlack = 0xFF000000;
constexpr size_t kFontNameBuffer = 260;

// Rows in the order of the positions above.
const kox::Link kLinks[] = {
    {.name = "Pos", .typeText = "Value Vector", .type = KOX_VECTOR_CHANNEL_GUID, .autoCreate = true},
    {.name = "Text", .typeText = "Text", .type = KOX_TEXT_CHANNEL_GUID, .autoCreate = true},
    {.name = "Color", .typeText = "Value Vector", .type = KOX_VECTOR_CHANNEL_GUID, .autoCreate = true},
};

// trunc(value * 255), low 8 bits; defined for any float.
DWORD ColourByte(float value) {
    // Values above 1 wrap instead of clamping: 1.5 gives 382.5, fmod leaves 126.5 and the result
    // is 126. The fmod also keeps the integer conversion in range, which would be undefined for a
    // huge float. A negative value keeps its low byte, so -0.1 gives -25 and then 231.
    const float scaled = value * 255.0f;
    if (!std::isfinite(scaled)) return 0;
    const double whole = std::trunc(std::fmod((double)scaled, 256.0));
    return (DWORD)(int64_t)whole & 0xFF;
}

// Two null names count as equal and a null never equals a string, so strcmp is reached only with
// two real strings.
bool SameText(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

}  // namespace

// No font is made here; font_ stays null until the first drawing call or a change of face or size.
Kox_DX8_TextOutChannel::Kox_DX8_TextOutChannel()
    : font_(nullptr), fontReady_(false), position_(0.0f, 0.0f, 0.0f), fontSize_(8) {
    fontName_.SetString("Arial");
    SetChannelName("DX8 Textout");
    kox::DeclareLinks<kLinks>(*this);
}

Kox_DX8_TextOutChannel::~Kox_DX8_TextOutChannel() {
    if (font_) {
        font_->ReleaseDrawObjects();
        font_->ReleaseGlyphTexture();
        delete font_;
        font_ = nullptr;
    }
}

// ---------------------------------------------------------------- the font

void Kox_DX8_TextOutChannel::RemakeFont() {
    // The constructor gets no device, so the new font waits for CheckDeviceState to give it its
    // texture and draw objects.
    delete font_;
    font_ = new GlyphFont(fontName_.GetString(), (uint32_t)fontSize_, 0);
}

// Leaves font_ set even when there is no device, which the drawing methods rely on, as they call
// through it without a test. Until a device appears fontReady_ stays false and each call makes the
// font anew.
void Kox_DX8_TextOutChannel::CheckDeviceState() {
    if (fontReady_ && font_) return;
    RemakeFont();
    IDirect3DDevice8* device = directGraphics_ ? directGraphics_->GetDirect3dDevice() : nullptr;
    if (!device) return;
    // Ready whatever the two steps give: a failed step is retried only after the next
    // invalidation or font change.
    font_->CreateGlyphTexture(device);
    font_->CreateDrawObjects();
    fontReady_ = true;
}

void Kox_DX8_TextOutChannel::InvalidateDeviceObjects() {
    if (font_) {
        font_->ReleaseDrawObjects();
        font_->ReleaseGlyphTexture();
        delete font_;
        font_ = nullptr;
    }
    fontReady_ = false;
}

// The comparison keeps a repeated name from costing a new glyph texture. InvalidateDeviceObjects
// leaves font_ null, hence the RemakeFont at the end.
void Kox_DX8_TextOutChannel::SetFontName(const char* name) {
    if (SameText(fontName_.GetString(), name)) return;
    fontReady_ = false;
    fontName_.SetString(name);
    InvalidateDeviceObjects();
    RemakeFont();
}

const char* Kox_DX8_TextOutChannel::GetFontName() { return fontName_.GetString(); }

void Kox_DX8_TextOutChannel::SetFontSize(int size) {
    if (size == fontSize_) return;
    fontReady_ = false;
    fontSize_ = size;
    InvalidateDeviceObjects();
    RemakeFont();
}

int Kox_DX8_TextOutChannel::GetFontSize() { return fontSize_; }

// ---------------------------------------------------------------- drawing

void Kox_DX8_TextOutChannel::CallChannel() {
    if (!CheckRenderCount()) return;
    position_ = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    if (auto* pos = kox::ChannelCast<Kox_VectorChannel>(GetChildFromLinkPosition(kPosPosition, 0)))
        position_ = pos->GetVector();
    auto* textChild = kox::ChannelCast<Kox_TextChannel>(GetChildFromLinkPosition(kTextPosition, 0));
    if (!textChild) return;
    text_.SetString(textChild->GetText());
    DWORD colour = kOpaqueBlack;
    if (auto* color = kox::ChannelCast<Kox_VectorChannel>(GetChildFromLinkPosition(kColorPosition, 0))) {
        const D3DXVECTOR3 c = color->GetVector();
        // x, y and z become red, green and blue under full alpha: (1, 0.5, 0) gives 0xFFFF7F00.
        colour = kOpaqueBlack | ColourByte(c.x) << 16 | ColourByte(c.y) << 8 | ColourByte(c.z);
    }
    DrawTextA(position_.x, position_.y, colour, text_.GetString(), 0);
}

HRESULT Kox_DX8_TextOutChannel::DrawTextA(float x, float y, const char* text) {
    return DrawTextA(x, y, kOpaqueBlack, text, 0);
}

HRESULT Kox_DX8_TextOutChannel::DrawTextA(float x, float y, DWORD colour, const char* text, DWORD flags) {
    CheckDeviceState();
    return font_->DrawGlyphs(x, y, colour, text, flags);
}

HRESULT Kox_DX8_TextOutChannel::DrawScaledText(float x, float y, DWORD colour, const char* text, float linesPerView) {
    CheckDeviceState();
    return font_->DrawScaledGlyphs(x, y, linesPerView, colour, text, GlyphFont::linearFilter);
}

// The unnamed last argument has no effect, and the text is drawn in opaque black.
HRESULT Kox_DX8_TextOutChannel::DrawQuickText(float x, float y, const char* text, float) {
    CheckDeviceState();
    return font_->DrawGlyphsQuick(x, y, kOpaqueBlack, text, 0);
}

void Kox_DX8_TextOutChannel::StartFontDraw() {
    CheckDeviceState();
    font_->BeginGlyphDraw();
}

void Kox_DX8_TextOutChannel::EndFontDraw() {
    CheckDeviceState();
    font_->EndGlyphDraw();
}

// ---------------------------------------------------------------- persistence

void Kox_DX8_TextOutChannel::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DX8_D3DDEVICEUSE_GUID, list);
}

bool Kox_DX8_TextOutChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    if (!fontName_.GetString()) fontName_.SetString("Noname");
    saver.SaveText("FNTN", fontName_.GetString());
    saver.SaveInt32("FNTS", fontSize_);
    return true;
}

bool Kox_DX8_TextOutChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    // The buffer starts zeroed and one byte less is offered for reading, so a name that fills the
    // limit still ends in a zero.
    char name[kFontNameBuffer] = {};
    if (reader.ReadText("FNTN", name, kFontNameBuffer - 1) && !SameText(name, fontName_.GetString())) {
        fontName_.SetString(name);
        // No RemakeFont is needed here: the next drawing call makes the font from the new name and
        // whatever size is read below.
        InvalidateDeviceObjects();
    }
    int32_t size = 0;
    if (reader.ReadInt32("FNTS", &size)) SetFontSize(size);
    return true;
}

KOX_PLUGIN(Kox_DX8_TextOutChannel, "DX8 Textout", KOX_DX8_TEXTOUT_GUID, KOX_DX8_TEXTOUT_GUID);
