// The screen text: the glyph atlas, the quads each draw operation makes and how they are
// batched, the state it leaves behind, its children, device loss and its chunks.
#include "DeviceTestSession.h"
#include "GlyphFont.h"

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_TextOutChannel.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_VectorChannel.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace d3dt = tessark::d3d8test;

// Checks the screen text from outside, by reading back what it leaves in the vertex buffer, the
// glyph atlas, the back buffer and the call trace. Vertex mirrors one entry of the text's vertex
// buffer, and LastBatch copies entries out of it. SetUp makes just the session; each test calls
// StartDevice itself, after any change to the capability profile. The glyph font is built by
// CheckDeviceState or by a draw, so Font() has to be fetched again after a change of font or a
// device reset.
struct Vertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
// Seven four-byte fields without padding make 28 bytes. LastBatch copies raw bytes into this
// struct, so any other size would shift every field after the first vertex.
static_assert(sizeof(Vertex) == 28);

// Compares the name together with its opening bracket, so that counting DrawPrimitive does not
// also count DrawPrimitiveUP.
int CountCalls(const std::vector<std::string>& trace, const std::string& name) {
    int n = 0;
    for (const std::string& line : trace)
        if (line.compare(0, name.size() + 1, name + "(") == 0) ++n;
    return n;
}

// Matches as CountCalls does, but keeps the whole lines in call order so that tests can compare
// the arguments.
std::vector<std::string> Calls(const std::vector<std::string>& trace, const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& line : trace)
        if (line.compare(0, name.size() + 1, name + "(") == 0) out.push_back(line);
    return out;
}

class TextOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!devicetest::Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
        session_ = std::make_unique<devicetest::Session>();
    }
    void TearDown() override {
        d3dt::EnableCallTrace(false);
        // The text channel goes first, then the channels that may be linked to it as children, and
        // the session with its engine last. After a skipped SetUp these pointers are null and the
        // deletes do nothing.
        delete textOut_;
        for (Zor_Channel* c : owned_) delete c;
        session_.reset();
    }
    EngineInterface* Engine() const { return session_->Engine(); }

    // The device channel and its device; a capability profile must be set before this.
    void StartDevice() {
        // The assertions here leave just this function when they fail, so a test carries on after
        // a failed start.
        dg_ = session_->UniqueDeviceChannel();
        ASSERT_NE(dg_, nullptr);
        device_ = dg_->GetDirect3dDevice();
        ASSERT_NE(device_, nullptr);
        textOut_ = session_->CreateAs<Kox_DX8_TextOutChannel>(KOX_DX8_TEXTOUT_GUID);
        ASSERT_NE(textOut_, nullptr);
    }
    // Creates a channel that TearDown deletes. The cast is unchecked, so T must be the class that
    // belongs to the GUID.
    template <class T>
    T* Own(const GUID& type) {
        Zor_Channel* c = session_->Create(type);
        EXPECT_NE(c, nullptr);
        owned_.push_back(c);
        return static_cast<T*>(c);
    }
    GlyphFont* Font() const { return textOut_->GetGlyphFont(); }
    // The vertices of the last batch.
    std::vector<Vertex> LastBatch(size_t count) {
        std::vector<uint8_t> bytes;
        // Each batch is written from the start of the buffer, so just the last one can be read.
        // The caller gives the count: six vertices for each drawn character, blanks included and
        // line breaks not.
        EXPECT_TRUE(d3dt::ReadVertexBuffer(Font()->VertexBuffer(), &bytes));
        std::vector<Vertex> out(count);
        EXPECT_GE(bytes.size(), count * sizeof(Vertex));
        // If the buffer is too short, the vertices stay zero and the check above has already
        // recorded the failure.
        if (bytes.size() >= count * sizeof(Vertex)) std::memcpy(out.data(), bytes.data(), count * sizeof(Vertex));
        return out;
    }
    // TexCoords gives left, top, right and bottom as fractions of the atlas. The width fraction
    // times the atlas width gives texels, and dividing by TextScale gives screen pixels: 10 texels
    // at scale 0.5 are drawn 20 pixels wide.
    float GlyphWidth(char c) const {
        const float* t = Font()->TexCoords(c);
        return (t[2] - t[0]) * (float)Font()->TexWidth() / Font()->TextScale();
    }
    // The blank's cell height stands for the line height, converted to screen pixels in the same
    // way as GlyphWidth.
    float LineHeight() const {
        const float* t = Font()->TexCoords(' ');
        return (t[3] - t[1]) * (float)Font()->TexHeight() / Font()->TextScale();
    }

    std::unique_ptr<devicetest::Session> session_;
    Kox_DX8_DirectGraphicsChannel* dg_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    Kox_DX8_TextOutChannel* textOut_ = nullptr;
    // Deleted in TearDown, like textOut_. The device channel and its device are just borrowed from
    // the session.
    std::vector<Zor_Channel*> owned_;
};

}  // namespace

TEST_F(TextOutTest, TypeRecordLinksAndDefaults) {
    StartDevice();
    ChannelType type = textOut_->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 Textout");
    EXPECT_TRUE(type.type == KOX_DX8_TEXTOUT_GUID);
    EXPECT_TRUE(type.baseType == KOX_DX8_TEXTOUT_GUID);
    EXPECT_EQ(type.interfaceVersion, 50);
    const struct {
        const char* name;
        GUID type;
    } links[3] = {{"Pos", KOX_VECTOR_CHANNEL_GUID}, {"Text", KOX_TEXT_CHANNEL_GUID}, {"Color", KOX_VECTOR_CHANNEL_GUID}};
    ASSERT_EQ(channelInternal.GetChildCreationCount(textOut_), 3);
    for (int i = 0; i < 3; ++i) {
        ChildCreation* c = channelInternal.GetChildCreateType(textOut_, i);
        EXPECT_STREQ(c->linkName, links[i].name);
        EXPECT_TRUE(c->acceptedType.type == links[i].type);
        EXPECT_TRUE(c->autoCreate);
        EXPECT_EQ(c->linkOption, 1);
    }
    EXPECT_STREQ(textOut_->GetFontName(), "Arial");
    EXPECT_EQ(textOut_->GetFontSize(), 8);
    // Creating the channel does not build the font yet.
    EXPECT_FALSE(textOut_->GetFontReady());
}

TEST_F(TextOutTest, AtlasSizeFollowsThePointSize) {
    StartDevice();
    const struct {
        int size;
        // The sizes sit on both sides of each step: up to 20 points the side is 256, up to 40 it
        // is 512, and 41 needs 1024.
        UINT side;
    } cases[] = {{8, 256}, {20, 256}, {21, 512}, {40, 512}, {41, 1024}};
    for (const auto& c : cases) {
        textOut_->SetFontSize(c.size);
        textOut_->CheckDeviceState();
        ASSERT_TRUE(textOut_->GetFontReady());
        EXPECT_EQ(Font()->TexWidth(), c.side) << c.size;
        EXPECT_EQ(Font()->TexHeight(), c.side) << c.size;
        EXPECT_EQ(Font()->TextScale(), 1.0f);
    }
}

// Large fonts: the rows still fit the atlas (a larger one, then smaller renditions), and the
// glyphs are drawn at the size asked for.
TEST_F(TextOutTest, LargeFontsFitTheAtlas) {
    StartDevice();
    textOut_->SetFontSize(40);
    textOut_->CheckDeviceState();
    // The reference is taken at 40 points, where the atlas is not scaled.
    const float lineAt40 = LineHeight();
    for (int size : {100, 150, 400, 3000}) {
        textOut_->SetFontSize(size);
        textOut_->CheckDeviceState();
        ASSERT_TRUE(textOut_->GetFontReady());
        GlyphFont* font = Font();
        ASSERT_NE(font->GlyphTexture(), nullptr) << size;
        EXPECT_LE(font->TexWidth(), 2048u) << size;
        for (int c = 32; c <= 126; ++c) {
            const float* t = font->TexCoords(c);
            ASSERT_TRUE(t[0] >= 0.0f && t[1] >= 0.0f && t[2] <= 1.0f && t[3] <= 1.0f) << size << " '" << (char)c << "'";
            ASSERT_GT(t[3], t[1]) << size << " '" << (char)c << "'";
        }
        // Compares the line height per point with a tolerance of 6 percent: at 400 points a line
        // must be about ten times as high as at 40. A smaller rendition that was not scaled back
        // up would fail here.
        EXPECT_NEAR(LineHeight() / (float)size, lineAt40 / 40.0f, 0.06f * lineAt40 / 40.0f) << size;
    }
}

TEST_F(TextOutTest, SmallTexturesScaleTheAtlas) {
    d3dt::CapabilityProfile profile = d3dt::GetCapabilityProfile();
    profile.maxTextureWidth = 256;
    profile.maxTextureHeight = 256;
    // The limits have to be in place before StartDevice creates the device.
    d3dt::SetCapabilityProfile(profile);
    StartDevice();
    textOut_->SetFontSize(30);
    textOut_->CheckDeviceState();
    EXPECT_EQ(Font()->TexWidth(), 256u);
    // 30 points would take a side of 512, but the device allows 256, so the glyphs are rendered at
    // half size.
    EXPECT_EQ(Font()->TextScale(), 0.5f);
    // Glyphs are drawn at the wanted size, and so are the lines.
    const float full = (Font()->TexCoords('M')[3] - Font()->TexCoords('M')[1]) * 256.0f;
    ASSERT_GT(full, 0.0f);
    ASSERT_EQ(textOut_->DrawTextA(0.0f, 0.0f, "M\nM"), S_OK);
    // Two glyphs of six vertices each; the line break adds none.
    const std::vector<Vertex> v = LastBatch(12);
    // Vertex 0 is the bottom left and vertex 1 the top left of a glyph. The height in the atlas is
    // doubled on screen, because the scale is 0.5.
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, 2.0f * full);
    // Vertex 7 is the top left of the second M, so the difference is one line step.
    EXPECT_FLOAT_EQ(v[7].y - v[1].y, LineHeight());
}

TEST_F(TextOutTest, AtlasHoldsWhiteGlyphsLaidOutInRows) {
    StartDevice();
    textOut_->CheckDeviceState();
    GlyphFont* font = Font();
    ASSERT_NE(font->GlyphTexture(), nullptr);
    for (int c = 33; c <= 126; ++c) {
        const float* t = font->TexCoords(c);
        // Each glyph is compared with the one before it, which is why the loop starts at 33 and
        // the blank is the first neighbour.
        const float* before = font->TexCoords(c - 1);
        ASSERT_GE(t[0], 0.0f);
        ASSERT_LE(t[2], 1.0f);
        ASSERT_LE(t[3], 1.0f);
        // Left to right in a row, or the start of a lower one.
        EXPECT_TRUE((t[1] == before[1] && t[0] > before[2]) || (t[0] == 0.0f && t[1] > before[1])) << c;
    }
    EXPECT_GT(font->TexCoords(' ')[3], 0.0f);
    tessark::platform::Frame atlas;
    ASSERT_TRUE(d3dt::ReadTextureLevel(font->GlyphTexture(), 0, &atlas));
    int covered = 0;
    for (uint32_t p : atlas.pixels) {
        // A texel is either entirely zero or white with some alpha. The colour of the text thus
        // comes from the vertices and the atlas supplies just the coverage.
        ASSERT_TRUE(p == 0 || (p & 0xFFFFFF) == 0xFFFFFF) << std::hex << p;
        covered += p != 0;
    }
    // An atlas that is blank throughout would pass the colour check, so some texels must be
    // covered.
    EXPECT_GT(covered, 200);
}

TEST_F(TextOutTest, QuadsPenAndSkippedCharacters) {
    StartDevice();
    // The literal is split before B because a hex escape takes in every hex digit that follows:
    // \xC8B would be read as a single escape.
    ASSERT_EQ(textOut_->DrawTextA(10.0f, 5.0f, 0xFF123456, "A\x07\xC8" "B\nC", 0), S_OK);
    // Three characters are drawn, A, B and C, which makes 18 vertices.
    const std::vector<Vertex> v = LastBatch(18);
    const float* a = Font()->TexCoords('A');
    const float wA = GlyphWidth('A');
    const float hA = (a[3] - a[1]) * (float)Font()->TexHeight();
    // A: (X0, Y1), (X0, Y0), (X1, Y1), (X1, Y0), (X1, Y1), (X0, Y0).
    const float expected[6][4] = {{9.5f, 4.5f + hA, a[0], a[3]}, {9.5f, 4.5f, a[0], a[1]},
                                  {9.5f + wA, 4.5f + hA, a[2], a[3]}, {9.5f + wA, 4.5f, a[2], a[1]},
                                  {9.5f + wA, 4.5f + hA, a[2], a[3]}, {9.5f, 4.5f, a[0], a[1]}};
    // The positions sit half a pixel up and left of the requested (10, 5), at 9.5 and 4.5.
    // Direct3D 8 puts pixel centres at whole coordinates, so this shift lines texels up with
    // pixels.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 0.9f);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].colour, 0xFF123456u);
    }
    // The bell and the byte above 126 neither draw nor move the pen.
    EXPECT_FLOAT_EQ(v[7].x, 9.5f + wA);
    EXPECT_FLOAT_EQ(v[7].y, 4.5f);
    EXPECT_FLOAT_EQ(v[7].u, Font()->TexCoords('B')[0]);
    // C starts the next line at x.
    EXPECT_FLOAT_EQ(v[13].x, 9.5f);
    EXPECT_FLOAT_EQ(v[13].y, 4.5f + LineHeight());
    EXPECT_FLOAT_EQ(v[13].u, Font()->TexCoords('C')[0]);
}

TEST_F(TextOutTest, LongTextsAreDrawnWholeInBatchesOfFiftyGlyphs) {
    StartDevice();
    const std::string text51(51, 'x'), text320(320, 'y');
    d3dt::EnableCallTrace(true);
    ASSERT_EQ(textOut_->DrawTextA(0.0f, 0.0f, 0xFFFFFFFF, text51.c_str(), 0), S_OK);
    std::vector<std::string> trace = d3dt::TakeCallTrace();
    // 51 glyphs make one batch of 50 quads, which is 100 triangles, and one of a single quad,
    // which is 2. The leading 4 is D3DPT_TRIANGLELIST.
    EXPECT_EQ(Calls(trace, "DrawPrimitive"), (std::vector<std::string>{"DrawPrimitive(4, 0, 100)", "DrawPrimitive(4, 0, 2)"}));
    EXPECT_EQ(CountCalls(trace, "SetVertexShader"), 1);
    // 0x144 is D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, the layout that Vertex mirrors.
    EXPECT_EQ(Calls(trace, "SetVertexShader")[0], "SetVertexShader(0x144)");

    // Between StartFontDraw and EndFontDraw the quick strings share one state change.
    textOut_->StartFontDraw();
    EXPECT_EQ(CountCalls(d3dt::TakeCallTrace(), "SetVertexShader"), 1);
    ASSERT_EQ(textOut_->DrawQuickText(0.0f, 0.0f, text320.c_str(), 0.0f), S_OK);
    ASSERT_EQ(textOut_->DrawQuickText(0.0f, 10.0f, "z", 0.0f), S_OK);
    // The trace is taken before EndFontDraw, so the calls that restore the state do not appear in
    // the check below.
    trace = d3dt::TakeCallTrace();
    textOut_->EndFontDraw();
    const std::vector<std::string> draws = Calls(trace, "DrawPrimitive");
    // 320 is 6 * 50 + 20, so the long text takes seven draws and the "z" one more.
    ASSERT_EQ(draws.size(), 8u);  // six full batches, 20 glyphs, then the "z"
    EXPECT_EQ(draws[5], "DrawPrimitive(4, 0, 100)");
    EXPECT_EQ(draws[6], "DrawPrimitive(4, 0, 40)");
    EXPECT_EQ(draws[7], "DrawPrimitive(4, 0, 2)");
    for (const std::string& line : trace) {
        // Nothing but filling and drawing the buffer.
        const bool fill = line == "VertexBuffer::Lock(0, 0, 0x2000)" || line == "VertexBuffer::Unlock()";
        // The lock flag 0x2000 is D3DLOCK_DISCARD, which gives every batch a fresh buffer while
        // the device may still be drawing from the previous one.
        EXPECT_TRUE(fill || line.rfind("DrawPrimitive(", 0) == 0) << line;
    }

    // NULL texts draw nothing.
    EXPECT_EQ(textOut_->DrawTextA(0.0f, 0.0f, nullptr), E_FAIL);
    EXPECT_EQ(textOut_->DrawScaledText(0.0f, 0.0f, 0xFFFFFFFF, nullptr, 4.0f), E_FAIL);
    EXPECT_EQ(CountCalls(d3dt::TakeCallTrace(), "DrawPrimitive"), 0);
}

TEST_F(TextOutTest, ScaledTextIsAFractionOfTheViewportHigh) {
    StartDevice();
    D3DVIEWPORT8 viewport;
    ASSERT_EQ(device_->GetViewport(&viewport), D3D_OK);
    // The expected 12 pixels below depend on this height of 48.
    ASSERT_EQ(viewport.Height, (DWORD)devicetest::Session::kHeight);
    d3dt::EnableCallTrace(true);
    // The text is two blanks around a line break. Blanks get quads too, so the sizes can be read
    // without any visible glyph.
    ASSERT_EQ(textOut_->DrawScaledText(3.0f, 2.0f, 0xFFFFFFFF, " \n ", 4.0f), S_OK);
    const std::vector<std::string> trace = d3dt::TakeCallTrace();
    // Linear filtering for the scaled glyphs: the last filters set before drawing.
    std::string mag, min;
    for (const std::string& line : trace) {
        // Stops at the first draw, because filters set later belong to restoring the caller's
        // state.
        if (line.rfind("DrawPrimitive(", 0) == 0) break;
        if (line.rfind("SetTextureStageState(0, 16, ", 0) == 0) mag = line;
        if (line.rfind("SetTextureStageState(0, 17, ", 0) == 0) min = line;
    }
    // Stage states 16 and 17 are the magnifying and minifying filters, and 2 is D3DTEXF_LINEAR.
    EXPECT_EQ(mag, "SetTextureStageState(0, 16, 2)");
    EXPECT_EQ(min, "SetTextureStageState(0, 17, 2)");
    const std::vector<Vertex> v = LastBatch(12);
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, 12.0f);  // 48 / 4
    // The second line starts at 2 - 0.5 + 12 = 13.5.
    EXPECT_FLOAT_EQ(v[7].y, 1.5f + 12.0f);
    EXPECT_FLOAT_EQ(v[0].z, 0.0f);
    // A divisor of zero gives no usable height, yet the call must still return S_OK.
    EXPECT_EQ(textOut_->DrawScaledText(3.0f, 2.0f, 0xFFFFFFFF, "x", 0.0f), S_OK);  // no size at all
}

TEST_F(TextOutTest, DrawsVisibleGlyphsAndRestoresTheCallerState) {
    StartDevice();
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_NONE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // The snapshot is taken after the caller's states are set, so the comparison at the end is
    // against these values.
    d3dt::StateSnapshot before;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &before));

    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    ASSERT_EQ(textOut_->DrawTextA(2.0f, 2.0f, 0xFFFFFFFF, "HH", 4), S_OK);
    device_->EndScene();
    tessark::platform::Frame frame;
    ASSERT_TRUE(d3dt::ReadBackBuffer(device_, &frame));
    // The box allows one extra pixel to the right and below for rounding; its left and top edges
    // start at 1 because of the half-pixel shift.
    const int right = 2 + (int)(2 * GlyphWidth('H')) + 1, bottom = 2 + (int)LineHeight() + 1;
    int lit = 0, outside = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            // The text is white on black, so the blue byte alone tells whether a pixel is lit. The
            // threshold 0x40 leaves out faint glyph edges.
            const bool on = (frame.pixels[(size_t)y * frame.width + x] & 0xFF) > 0x40;
            if (x >= 1 && x <= right && y >= 1 && y <= bottom)
                lit += on;
            else
                outside += on;
        }
    EXPECT_GT(lit, 10);
    EXPECT_EQ(outside, 0);

    d3dt::StateSnapshot after;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &after));
    // The states the test did not set itself, such as alpha blending and fog, must come back to
    // their earlier values too.
    for (DWORD state : {D3DRS_ZENABLE, D3DRS_SRCBLEND, D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
                        D3DRS_FOGENABLE})
        EXPECT_EQ(after.renderState[state], before.renderState[state]) << state;
    EXPECT_EQ(after.stageState[0][D3DTSS_MAGFILTER], before.stageState[0][D3DTSS_MAGFILTER]);
    EXPECT_EQ(after.stageState[0][D3DTSS_MINFILTER], before.stageState[0][D3DTSS_MINFILTER]);
    EXPECT_EQ(after.stageState[1][D3DTSS_COLOROP], before.stageState[1][D3DTSS_COLOROP]);
    EXPECT_EQ(after.texture[0], before.texture[0]);
}

TEST_F(TextOutTest, CallChannelReadsItsChildrenOncePerTreeCount) {
    StartDevice();
    auto* text = Own<Kox_TextChannel>(KOX_TEXT_CHANNEL_GUID);
    auto* pos = Own<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID);
    auto* color = Own<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID);
    pos->SetVector(D3DXVECTOR3(5.0f, 6.0f, 0.0f));
    color->SetVector(D3DXVECTOR3(1.0f, 0.5f, 0.0f));
    text->SetText("AB");
    int tree = 0;
    // Raises the tree count before each CallChannel, because a second call with the same count
    // draws nothing. Returns the number of DrawPrimitive calls.
    auto frame = [&]() {
        Engine()->SetTreeCalculateCount(++tree);
        d3dt::EnableCallTrace(true);
        textOut_->CallChannel();
        return CountCalls(d3dt::TakeCallTrace(), "DrawPrimitive");
    };

    EXPECT_EQ(frame(), 0);  // no text child
    ASSERT_GE(textOut_->SetChild(pos, -1, 0), 0);
    ASSERT_GE(textOut_->SetChild(text, -1, 1), 0);
    EXPECT_EQ(frame(), 1);
    std::vector<Vertex> v = LastBatch(6);
    EXPECT_EQ(v[0].colour, 0xFF000000u);  // no colour child: opaque black
    EXPECT_FLOAT_EQ(v[1].x, 4.5f);
    EXPECT_FLOAT_EQ(v[1].y, 5.5f);

    ASSERT_GE(textOut_->SetChild(color, -1, 2), 0);
    EXPECT_EQ(frame(), 1);
    // 0.5 * 255 is 127.5, which is cut to 127, or 0x7F.
    EXPECT_EQ(LastBatch(1)[0].colour, 0xFFFF7F00u);
    // Components outside 0..1 keep the low 8 bits of trunc(c * 255).
    color->SetVector(D3DXVECTOR3(2.0f, -0.5f, 0.25f));
    EXPECT_EQ(frame(), 1);
    // Red 2.0 gives 510 = 0x1FE and keeps FE, green -0.5 gives -127 and keeps 81, and blue 0.25
    // gives 63 = 3F. Clamping the components would give a different colour.
    EXPECT_EQ(LastBatch(1)[0].colour, 0xFFFE813Fu);
    d3dt::EnableCallTrace(true);
    // Called directly and not through frame(), which would raise the count.
    textOut_->CallChannel();  // the same tree count
    EXPECT_EQ(CountCalls(d3dt::TakeCallTrace(), "DrawPrimitive"), 0);
    text->SetText(nullptr);
    EXPECT_EQ(frame(), 0);
}

TEST_F(TextOutTest, FontChangesAndDeviceLossRebuildTheFont) {
    // Strict mode is on before the device exists, so its reports cover everything created in this
    // test.
    d3dt::SetStrictMode(true);
    StartDevice();
    ASSERT_EQ(textOut_->DrawTextA(0.0f, 0.0f, "a"), S_OK);
    GlyphFont* first = Font();
    textOut_->SetFontSize(8);
    textOut_->SetFontName("Arial");
    EXPECT_TRUE(textOut_->GetFontReady());  // nothing changed
    // Setting equal values must keep the same font object, not just build an equal one.
    EXPECT_EQ(Font(), first);

    textOut_->SetFontName("DejaVu Sans Mono");
    EXPECT_FALSE(textOut_->GetFontReady());
    EXPECT_STREQ(Font()->FaceName(), "DejaVu Sans Mono");
    // The new name is known at once, but the texture is not made until the draw below.
    EXPECT_EQ(Font()->GlyphTexture(), nullptr);
    ASSERT_EQ(textOut_->DrawTextA(0.0f, 0.0f, "a"), S_OK);
    EXPECT_TRUE(textOut_->GetFontReady());
    // Monospaced: every glyph as wide as the blank.
    EXPECT_FLOAT_EQ(GlyphWidth('i'), GlyphWidth('W'));

    // A reset finds none of the font's buffers alive, even the one bound for drawing.
    ASSERT_TRUE(dg_->ResetDevice());
    // In Direct3D 8 a reset fails while resources in the default pool are alive, so the font has
    // to be released before it.
    EXPECT_EQ(d3dt::TakeStrictReports(), std::vector<std::string>{});
    EXPECT_FALSE(textOut_->GetFontReady());
    // The font object itself is gone after the reset; the next draw makes a new one.
    EXPECT_EQ(Font(), nullptr);
    ASSERT_EQ(textOut_->DrawTextA(0.0f, 0.0f, "a"), S_OK);
    EXPECT_TRUE(textOut_->GetFontReady());

    // Destroyed, the channel leaves no device object behind.
    delete textOut_;
    // Cleared so that TearDown does not delete the channel a second time.
    textOut_ = nullptr;
    dg_->ResetDevice();
    EXPECT_EQ(d3dt::TakeStrictReports(), std::vector<std::string>{});
}

TEST_F(TextOutTest, FailedCreationDrawsNothingUntilTheNextRebuild) {
    StartDevice();
    d3dt::InjectFailure(d3dt::Call::CreateVertexBuffer, D3DERR_OUTOFVIDEOMEMORY);
    textOut_->CheckDeviceState();
    // Ready means that the build was tried, not that it succeeded. The draws below therefore fail
    // without trying again, and a draw has to check the vertex buffer as well.
    EXPECT_TRUE(textOut_->GetFontReady());
    EXPECT_EQ(Font()->VertexBuffer(), nullptr);
    d3dt::EnableCallTrace(true);
    textOut_->StartFontDraw();
    EXPECT_NE(textOut_->DrawQuickText(0.0f, 0.0f, "abc", 0.0f), S_OK);
    textOut_->EndFontDraw();
    EXPECT_NE(textOut_->DrawTextA(0.0f, 0.0f, "abc"), S_OK);
    EXPECT_EQ(CountCalls(d3dt::TakeCallTrace(), "DrawPrimitive"), 0);
    // A different size makes the font due for a rebuild. The injected failure is used up by now,
    // so the next draw succeeds.
    textOut_->SetFontSize(9);
    EXPECT_EQ(textOut_->DrawTextA(0.0f, 0.0f, "abc"), S_OK);
    EXPECT_EQ(CountCalls(d3dt::TakeCallTrace(), "DrawPrimitive"), 1);

    // Without a device channel nothing is built or drawn.
    globalEngine = nullptr;
    // The engine pointer is cleared before this constructor runs, so the channel has no device
    // channel to find. Each call must cope with that, including StartFontDraw and EndFontDraw,
    // which return nothing.
    Kox_DX8_TextOutChannel alone;
    EXPECT_EQ(alone.DrawTextA(0.0f, 0.0f, "abc"), E_FAIL);
    alone.StartFontDraw();
    EXPECT_EQ(alone.DrawQuickText(0.0f, 0.0f, "abc", 0.0f), E_FAIL);
    alone.EndFontDraw();
    EXPECT_FALSE(alone.GetFontReady());
}

TEST_F(TextOutTest, FontChunks) {
    StartDevice();
    Zor_ChannelGroup* group = Engine()->CreateNewGroup("Fonts", false, 0);
    const auto save = [&](Kox_DX8_TextOutChannel* channel) {
        ZorFileSaver saver(Engine());
        saver.OpenMemory();
        EXPECT_TRUE(channel->SaveChannel(saver));
        // The bytes are copied out before CloseMemory, so the result does not depend on the
        // saver's buffer.
        std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
        saver.CloseMemory();
        return bytes;
    };
    // Takes the bytes by value, as the reader works on a writable buffer that must last until
    // LoadChannel returns. The new channel belongs to the fixture.
    const auto load = [&](std::vector<char> bytes) {
        auto* copy = Own<Kox_DX8_TextOutChannel>(KOX_DX8_TEXTOUT_GUID);
        ZorChunkReader reader(Engine());
        reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
        EXPECT_TRUE(copy->LoadChannel(reader, group));
        return copy;
    };

    textOut_->SetFontName("DejaVu Serif");
    textOut_->SetFontSize(17);
    Kox_DX8_TextOutChannel* copy = load(save(textOut_));
    EXPECT_STREQ(copy->GetFontName(), "DejaVu Serif");
    EXPECT_EQ(copy->GetFontSize(), 17);

    textOut_->SetFontName(nullptr);  // no name at all is saved as "Noname"
    copy = load(save(textOut_));
    EXPECT_STREQ(copy->GetFontName(), "Noname");
    textOut_->SetFontName("Arial");  // and a name can be given again
    EXPECT_STREQ(textOut_->GetFontName(), "Arial");

    // A name longer than the reader's buffer is cut to 259 characters.
    ZorFileSaver saver(Engine());
    saver.OpenMemory();
    // Writes just the base channel's part, so that the name chunk can be added by hand and the
    // size chunk left out.
    ASSERT_TRUE(textOut_->Zor_Channel::SaveChannel(saver));
    const std::string longName(400, 'n');
    saver.SaveText("FNTN", longName.c_str());
    std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    copy = load(bytes);
    // 259 characters and the closing zero fill a buffer of 260.
    EXPECT_EQ(std::string(copy->GetFontName()), longName.substr(0, 259));
    // No size was saved, so the channel keeps its default of 8.
    EXPECT_EQ(copy->GetFontSize(), 8);
}
