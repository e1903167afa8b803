// The image filters and the radial blur on a surface: what their passes draw into and with,
// the filtered image of a known source, the device references and states they leave behind,
// and what happens without render targets.
#include "ShaderFixture.h"

#include "DrawRecorder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using shadertest::Bmp;
using shadertest::Identity;
namespace d3dt = tessark::d3d8test;

// Effect numbers as SetShaderEffect takes them. In these tests the first three draw three passes
// and then the object, while kRadial draws as many passes as its count asks for, so its draw
// counts are checked apart.
constexpr int kBlur = 7, kEdge = 8, kSharpen = 9, kRadial = 12;

using DrawRecord = drawrecord::Draw;

// The returned pointer is borrowed: it stays valid while the texture lives and must not be
// released by the caller. A null texture gives null, so an empty stage can be compared like a
// bound one. The cast assumes a plain 2D texture.
IDirect3DSurface8* LevelZero(IDirect3DBaseTexture8* texture) {
    if (!texture) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    static_cast<IDirect3DTexture8*>(texture)->GetSurfaceLevel(0, &surface);
    if (surface) surface->Release();  // the texture keeps it
    return surface;
}

// Release returns the count that is left, so after the AddRef it gives the count from before the
// call. The object must be non-null and held by somebody else.
int References(IUnknown* object) {
    object->AddRef();
    return int(object->Release());
}

class FilterEffectTest : public shadertest::ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        // GTEST_SKIP and ASSERT in the base SetUp return from that function alone, so control
        // still comes back here. The device channel must not be touched then.
        if (IsSkipped() || HasFatalFailure()) return;
        dg_->SetRenderState(D3DRS_LIGHTING, FALSE);
        // With three identity matrices, mesh positions are clip space coordinates, which Quad
        // relies on.
        SetTransforms(Identity(), Identity(), Identity());
    }

    // A quad from x0 to x1 (clip space) over the whole height, its texture mapped once.
    Kox_DX8_ObjectDataChannel* Quad(float x0 = -1.0f, float x1 = 1.0f) {
        Kox_DX8_ObjectDataChannel* mesh = NewMesh();
        mesh->SetVertexCount(4);
        // Counter-clockwise from the bottom left. The texture coordinates below follow from it: u
        // is 1 at the right corners 1 and 2, and v is 1 at the bottom corners 0 and 1, because v
        // runs down the image.
        const float corners[4][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, 1}};
        for (int i = 0; i < 4; ++i) {
            mesh->SetVertexPosition(D3DXVECTOR3(corners[i][0], corners[i][1], 0.5f), i);
            mesh->SetVertexNormal(D3DXVECTOR3(0, 0, -1), i);
            mesh->SetVertexTUCoord(0, D3DXVECTOR2(i == 1 || i == 2 ? 1.0f : 0.0f, i < 2 ? 1.0f : 0.0f), i);
        }
        mesh->SetIndexCount(6);
        // Both triangles run clockwise on the screen, such as bottom left, top right, bottom
        // right. That is the front side under Direct3D's default culling.
        const DWORD indices[6] = {0, 2, 1, 0, 3, 2};
        for (int i = 0; i < 6; ++i) mesh->SetIndex(indices[i], i);
        return mesh;
    }
    // A width x height black image with one white column (the middle one unless given).
    Kox_DX8_Texture* LineTexture(int width = 64, int height = 48, int column = -1) {
        std::vector<uint32_t> row(size_t(width), 0x000000);
        // A width of 64 puts the line in column 32. at() throws for a column outside the row
        // instead of writing past it.
        row.at(size_t(column < 0 ? width / 2 : column)) = 0xFFFFFF;
        auto* texture = New<Kox_DX8_Texture>(KOX_DX8_TEXTURE_GUID);
        const std::string bytes = Bmp(row, height);
        EXPECT_TRUE(texture->LoadTextureFromMemoryAndCopyBuffer(const_cast<char*>(bytes.data()),
                                                                int(bytes.size())));
        return texture;
    }
    // Without a mesh the object covers the whole frame. A null source leaves the surface without a
    // texture, so a test can link one later and watch the targets appear.
    Kox_DX8_PixelShaderSurface* FilterSurface(int effect, Kox_DX8_Texture* source,
                                              Kox_DX8_ObjectDataChannel* mesh = nullptr) {
        Kox_DX8_PixelShaderSurface* surface = NewSurface();
        EXPECT_EQ(surface->SetChild(mesh ? mesh : Quad(), 0, 0), 0);
        if (source) surface->SetChild(source, -1, 2);
        surface->SetCheckDepthBuffer(false);
        surface->SetShaderEffect(effect);
        return surface;
    }
    // Effect parameters are children of the surface's shader info channel. A test that adds none
    // gets the effect's default value.
    void AddValue(Kox_DX8_PixelShaderSurface* surface, float value) {
        ShaderInfoOf(surface)->SetChild(NewFloat(value), -1, 0);
    }
    std::vector<DrawRecord> DrawRecorded(Kox_DX8_PixelShaderSurface* surface,
                                         D3DCOLOR clear = 0xFF000000) {
        // The lambda holds its arguments by reference, which works because the recording is
        // finished before this function returns.
        return drawrecord::Recorded(device_, false, [&] { Draw(surface, clear); });
    }
    // Borrowed like LevelZero's result: the device keeps the back buffer, and the tests use the
    // pointer for comparisons and reference counts. It must be fetched again after a device reset.
    IDirect3DSurface8* BackBuffer() {
        IDirect3DSurface8* back = nullptr;
        device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        if (back) back->Release();
        return back;
    }
    // Red channel of the middle row, columns from..to.
    static std::vector<int> Row(const tessark::platform::Frame& frame, int from, int to) {
        std::vector<int> out;
        // The pictures read here are grey, so the red byte, bits 16 to 23, stands for all three
        // channels.
        for (int x = from; x <= to; ++x) out.push_back(int((Pixel(frame, x, 24) >> 16) & 0xFF));
        return out;
    }
};

TEST_F(FilterEffectTest, EachFilterChangesALineAsItsPassesSay) {
    struct Case {
        const char* name;
        int effect;
        float blurriness;  // < 0: no value linked
        std::vector<int> columns26to39;
    };
    // Worked out from the passes with Direct3D's pixel centres (a pixel samples between two
    // texels): four samples at the set's offsets, chained three times for blur and sharpen,
    // one edge pass for edge detection, 8-bit targets between, and the linear display draw.
    const Case cases[] = {
        {"blurriness 0", kBlur, 0, {0, 0, 0, 0, 0, 0, 16, 64, 96, 64, 16, 0, 0, 0}},
        {"default blurriness 4 spreads wider", kBlur, -1, {0, 0, 0, 0, 1, 8, 28, 56, 71, 56, 27, 8, 1, 0}},
        {"sharpen", kSharpen, -1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 128, 0, 0, 0}},
        {"edges darken at the line", kEdge, -1,
         {255, 255, 255, 255, 255, 255, 128, 0, 128, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kox_DX8_PixelShaderSurface* surface = FilterSurface(c.effect, LineTexture());
        // Blurriness 0 is a real value and is linked; the negative marker leaves the parameter
        // out, so that the default is tested.
        if (c.blurriness >= 0) AddValue(surface, c.blurriness);
        const auto frame = Draw(surface);
        // Blurriness 0 picks the set of zero offsets, so each of the three passes and the display
        // draw averages column x with column x - 1. Four such halvings turn a line of 255 into 1,
        // 4, 6, 4, 1 sixteenths: 16, 64, 96, 64, 16 in columns 32 to 36. The line is therefore
        // centred on column 34, not 32.
        const std::vector<int> row = Row(frame, 26, 39);
        // The tolerance of 3 takes up the rounding to 8 bits after each draw.
        for (size_t i = 0; i < row.size(); ++i)
            EXPECT_NEAR(row[i], c.columns26to39[i], 3) << "column " << 26 + i;
        // Column 5 lies far from the line: flat areas turn white under edge detection and stay
        // black under the other filters.
        EXPECT_EQ(Row(frame, 5, 5)[0], c.effect == kEdge ? 255 : 0);
    }
}

TEST_F(FilterEffectTest, PassesChainThroughTheirTargetsThenTheObjectDrawsTheLast) {
    struct Case {
        int effect;
        bool chained;  // each pass reads the previous pass's target
    };
    for (const Case& c : {Case{kBlur, true}, Case{kSharpen, true}, Case{kEdge, false}}) {
        SCOPED_TRACE(c.effect);
        // The source is smaller than the frame, so the size checks below can tell targets made
        // after the source from targets made after the back buffer.
        Kox_DX8_Texture* source = LineTexture(32, 16);
        Kox_DX8_PixelShaderSurface* surface = FilterSurface(c.effect, source);
        EXPECT_TRUE(surface->GetCurrentShaderClass()->UsesPS());
        // Drawn once outside the recording, so that the draws and the trace below hold the work of
        // an ordinary frame without the set-up.
        Draw(surface);  // Init
        d3dt::EnableCallTrace(true);
        // Throws away what the trace may already hold, so the later take returns this frame's
        // calls.
        d3dt::TakeCallTrace();
        const auto draws = DrawRecorded(surface);
        const auto trace = d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(false);

        // Three passes and the object's own draw. This has to be an ASSERT because the code below
        // indexes up to draws[3].
        ASSERT_EQ(draws.size(), 4u);
        IDirect3DTexture8* sourceTexture = source->GetTexture();
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            const DrawRecord& d = draws[size_t(p)];
            EXPECT_NE(d.target, BackBuffer());
            EXPECT_EQ(d.targetDesc.Width, 32u);
            EXPECT_EQ(d.targetDesc.Height, 16u);
            EXPECT_EQ(d.targetDesc.Format, D3DFMT_X8R8G8B8);
            // Null stands for "the previous pass's target". It can occur only from the second pass
            // on, so draws[p - 1] below is always a valid index.
            IDirect3DBaseTexture8* input =
                c.chained && p > 0 ? nullptr : static_cast<IDirect3DBaseTexture8*>(sourceTexture);
            for (int s = 0; s < 4; ++s) {
                // All four stages must hold the same texture, since a filter combines four samples
                // of one image taken at different offsets.
                if (input) {
                    EXPECT_EQ(d.textures[s], input) << "stage " << s;
                } else {
                    EXPECT_EQ(LevelZero(d.textures[s]), draws[size_t(p - 1)].target) << "stage " << s;
                }
            }
            // A pass reads the previous target, or comes after it, and a texture cannot be sampled
            // while it is being drawn into. Neighbouring passes therefore need different targets.
            if (p > 0) {
                EXPECT_NE(d.target, draws[size_t(p - 1)].target);
            }
            EXPECT_NE(d.pixelShader, 0u);
        }
        // Edge detection switches programs after the luminance pass; the others keep one.
        if (c.effect == kEdge) {
            EXPECT_NE(draws[1].pixelShader, draws[0].pixelShader);
            EXPECT_NE(draws[2].pixelShader, draws[1].pixelShader);
        } else {
            EXPECT_EQ(draws[1].pixelShader, draws[0].pixelShader);
            EXPECT_EQ(draws[2].pixelShader, draws[0].pixelShader);
        }
        const DrawRecord& last = draws[3];
        // The object itself is drawn with no pixel program and shows the third target on stage 0.
        // Stages 1 to 3 must be empty again, or the pass inputs would leak into ordinary drawing.
        EXPECT_EQ(last.target, BackBuffer());
        EXPECT_EQ(last.pixelShader, 0u);
        EXPECT_EQ(LevelZero(last.textures[0]), draws[2].target);
        for (int s = 1; s < 4; ++s) EXPECT_EQ(last.textures[s], nullptr);

        // Besides the frame's own clear: one red clear of each target, colour only.
        EXPECT_EQ(drawrecord::CountLines(trace, "Clear(0, 0x1,", "Clear(0, 0x1, 0xffff0000, 1, 0)"), 3);
    }
}

TEST_F(FilterEffectTest, OffsetSetsFollowTheSourceSize) {
    // Width and height differ, so an offset that mixes up the two texel sizes shows.
    Kox_DX8_PixelShaderSurface* surface = FilterSurface(kBlur, LineTexture(256, 128, 10));
    AddValue(surface, 1.0f);
    Draw(surface);
    const auto draws = DrawRecorded(surface);
    ASSERT_EQ(draws.size(), 4u);
    const DrawRecord& d = draws[0];
    EXPECT_EQ(d.vs[4][0], 1.0f);  // the offset set is the blurriness
    const float du = 1 / 256.f, dv = 1 / 128.f;
    struct Offset {
        int set, stage;
        float x, y;
    };
    // A selection from the five sets, in texels of the source. Set 3, for example, has three
    // points one texel from the centre and 120 degrees apart: (0, -1), (0.866, 0.5) and (-0.866,
    // 0.5).
    const Offset offsets[] = {
        {0, 0, 0, 0},
        {0, 3, 0, 0},
        // Blurriness 1: the four diagonal half-texel neighbours.
        {1, 0, -du / 2, -dv / 2},
        {1, 1, -du / 2, dv / 2},
        {1, 2, du / 2, dv / 2},
        {1, 3, du / 2, -dv / 2},
        {2, 1, 0.001f - du / 2, 1.5f * dv - 0.001f},
        {2, 3, 1.5f * du - 0.001f, 0.001f - dv / 2},
        {3, 1, 0, -dv},
        {3, 2, du * 0.8660254f, dv * 0.5f},
        {3, 3, -du * 0.8660254f, dv * 0.5f},
        {4, 0, -0.6666667f * du, -0.6666667f * dv},
        {4, 2, 0.6666667f * du, 0.6666667f * dv},
    };
    for (const Offset& o : offsets) {
        // The sets lie stage by stage from c8 on, five registers for each stage. Stage 2 with set
        // 4 is c[8 + 10 + 4], which is c22.
        const float* r = d.vs[8 + 5 * o.stage + o.set];
        EXPECT_NEAR(r[0], o.x, 1e-7f) << "set " << o.set << " stage " << o.stage;
        EXPECT_NEAR(r[1], o.y, 1e-7f) << "set " << o.set << " stage " << o.stage;
        EXPECT_EQ(r[2], 0.0f);
        EXPECT_EQ(r[3], 0.0f);
    }
    // c0..c3 map the quad's corners onto the whole target.
    for (float x : {-1.0f, 1.0f}) {
        for (float y : {-1.0f, 1.0f}) {
            float clip[4];
            // Each register is one matrix row, multiplied here with (x, y, 0, 1); the third column
            // drops out because z is taken as 0.
            for (int row = 0; row < 4; ++row)
                clip[row] = d.vs[row][0] * x + d.vs[row][1] * y + d.vs[row][3];
            EXPECT_NEAR(clip[0] / clip[3], x, 1e-5f);
            EXPECT_NEAR(clip[1] / clip[3], y, 1e-5f);
            // Direct3D clips depth outside 0 to 1, so a pass quad beyond that range would draw
            // nothing.
            EXPECT_GE(clip[2] / clip[3], 0.0f);
            EXPECT_LE(clip[2] / clip[3], 1.0f);
        }
    }
}

TEST_F(FilterEffectTest, ReferencesAreGivenBackEveryFrameAndAcrossAReset) {
    for (int effect : {kBlur, kEdge, kSharpen, kRadial}) {
        SCOPED_TRACE(effect);
        Kox_DX8_PixelShaderSurface* surface = FilterSurface(effect, LineTexture());
        IDirect3DSurface8* back = BackBuffer();
        IDirect3DSurface8* depth = nullptr;
        ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
        depth->Release();
        // Counted before the effect's first draw, so references kept from its set-up would show as
        // well as those lost in a frame.
        const int backRefs = References(back), depthRefs = References(depth);
        // One reference too many per frame adds up to a hundred, as does one released too often.
        for (int i = 0; i < 100; ++i) Draw(surface);
        EXPECT_EQ(References(back), backRefs);
        EXPECT_EQ(References(depth), depthRefs);

        // The targets go with the reset and come back on the next draw.
        d3dt::SetStrictMode(true);
        // Direct3D 8 refuses a reset while default pool resources such as render targets exist, so
        // the effect has to let go of its own first. The back and depth pointers from above are
        // not used after this.
        ASSERT_TRUE(dg_->ResetDevice());
        EXPECT_TRUE(d3dt::TakeStrictReports().empty());
        d3dt::SetStrictMode(false);
        dg_->SetRenderState(D3DRS_LIGHTING, FALSE);  // the reset set the defaults again
        const auto draws = DrawRecorded(surface);
        // Without a linked pass count the radial blur draws 64 passes, and the object's draw makes
        // 65.
        EXPECT_EQ(draws.size(), effect == kRadial ? 65u : 4u);
        const auto row = Row(Draw(surface), 0, 63);
        EXPECT_GT(*std::max_element(row.begin(), row.end()), 50);  // the filtered line is back
        surface->SetShaderEffect(-1);
    }
}

TEST_F(FilterEffectTest, WithoutTargetsThePassesLeaveTheSceneAlone) {
    for (int effect : {kBlur, kRadial}) {
        SCOPED_TRACE(effect);
        // The object covers the left half; the right half shows what was there.
        Kox_DX8_Texture* source = LineTexture();
        Kox_DX8_PixelShaderSurface* surface = FilterSurface(effect, source, Quad(-1.0f, 0.0f));
        // Set after the source and the surface are built, so the failure meets what the draws try
        // to create. It lasts through all six frames.
        d3dt::InjectFailure(d3dt::Call::CreateTexture, D3DERR_OUTOFVIDEOMEMORY, 0, -1);
        session_->Messages().clear();
        for (int i = 0; i < 6; ++i) {
            const auto frame = Draw(surface, 0xFF00FF00);
            // The object ends at clip x 0, which is column 32, so column 50 must keep the green
            // clear colour. A pass drawn into the back buffer for want of a target would cover it.
            EXPECT_EQ(Pixel(frame, 50, 24), 0x00FF00u) << "frame " << i;
            // Both errors must have come by the second frame. Clearing the messages here makes the
            // count after the loop cover frames 2 to 5, where the same source must not be reported
            // again.
            if (i == 1) {
                EXPECT_TRUE(session_->HasMessage("Error creating render target"));
                EXPECT_TRUE(session_->HasMessage("Error Initializing Texture Shader"));
                session_->Messages().clear();
            }
        }
        d3dt::ClearInjectedFailures();
        // Reported when tried, not again on every frame for the same source.
        EXPECT_EQ(session_->CountMessages("Error creating render target"), 0);
        surface->SetShaderEffect(-1);
    }
}

TEST_F(FilterEffectTest, TargetsAreMadeWhenTheSourceComesOrChangesSize) {
    for (int effect : {kSharpen, kRadial}) {
        SCOPED_TRACE(effect);
        Kox_DX8_PixelShaderSurface* surface = FilterSurface(effect, nullptr);
        auto draws = DrawRecorded(surface);
        // No source gives no size for the targets, so the passes are left out and the object is
        // still drawn.
        EXPECT_EQ(draws.size(), 1u);  // the object only

        Kox_DX8_Texture* first = LineTexture(32, 16);
        surface->SetChild(first, -1, 2);
        draws = DrawRecorded(surface);
        ASSERT_GT(draws.size(), 1u);
        EXPECT_EQ(draws[0].targetDesc.Width, 32u);
        EXPECT_EQ(draws[0].targetDesc.Height, 16u);

        // The old texture is unlinked first, so the surface has one source when the smaller one
        // arrives.
        channelInternal.RemoveChild(surface, first);
        surface->SetChild(LineTexture(16, 8, 3), -1, 2);
        draws = DrawRecorded(surface);
        ASSERT_GT(draws.size(), 1u);
        EXPECT_EQ(draws[0].targetDesc.Width, 16u);
        EXPECT_EQ(draws[0].targetDesc.Height, 8u);
        surface->SetShaderEffect(-1);
    }
}

TEST_F(FilterEffectTest, RadialPassCountIsLimitedAndWeightsUseItUnrounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float passes;
        size_t drawn;
    };
    // The count is cut to a whole number and held between 0 and 256: 3.9 draws 3 passes and 0.5
    // none. NaN counts as 0. Converting NaN or 1e30 straight to an integer is undefined in C++,
    // hence these cases.
    const Case cases[] = {{nan, 0}, {-3.0f, 0}, {0.5f, 0}, {3.9f, 3}, {1e30f, 256}, {inf, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        Kox_DX8_PixelShaderSurface* surface = FilterSurface(kRadial, LineTexture());
        Zor_Channel* info = ShaderInfoOf(surface);
        info->SetChild(NewVector(D3DXVECTOR3(0.25f, 0.75f, 0)), -1, 0);  // centre
        info->SetChild(NewVector(D3DXVECTOR3(1.0f, 0.5f, 0.25f)), -1, 0);  // colour
        info->SetChild(NewFloat(c.passes), -1, 0);
        info->SetChild(NewFloat(0.5f), -1, 0);   // alpha intensity
        info->SetChild(NewFloat(0.01f), -1, 0);  // step
        Draw(surface);
        const auto draws = DrawRecorded(surface);
        // The object is drawn even when no pass is, so a count of 0 still records one draw.
        ASSERT_EQ(draws.size(), c.drawn + 1);
        // The bound of 10 keeps the register checks to the 3.9 case; with an infinite count the
        // weight formula would give NaN.
        for (size_t i = 0; i < c.drawn && c.drawn < 10; ++i) {
            // For 3.9 the weights are 1, 2.9 / 3.9 = 0.744 and 1.9 / 3.9 = 0.487. Dividing by the
            // rounded count 3 would give 0.667 for the second pass, which the checks would catch.
            const float weight = (c.passes - float(i)) / c.passes;
            const DrawRecord& d = draws[i];
            EXPECT_FLOAT_EQ(d.ps[0][0], weight * 1.0f);
            EXPECT_FLOAT_EQ(d.ps[0][1], weight * 0.5f);
            EXPECT_FLOAT_EQ(d.ps[0][2], weight * 0.25f);
            EXPECT_FLOAT_EQ(d.ps[0][3], weight * 0.5f);
            // c4 holds the pass's scale and then the centre. The scale shrinks by one step a pass:
            // 1, 0.99, 0.98.
            EXPECT_FLOAT_EQ(d.vs[4][0], 1.0f - float(i) * 0.01f);
            EXPECT_EQ(d.vs[4][1], 0.25f);
            EXPECT_EQ(d.vs[4][2], 0.75f);
            EXPECT_EQ(d.vs[4][3], 2.0f);
        }
        surface->SetShaderEffect(-1);
    }
}

TEST_F(FilterEffectTest, DeviceStateAfterTheEffectIsWhatTheCacheHolds) {
    // Set through the device channel, so the cache knows them; the passes change them on the
    // device directly.
    dg_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dg_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dg_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dg_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    for (DWORD s = 0; s < 4; ++s) {
        dg_->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        dg_->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dg_->SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    }
    const DWORD renderStates[] = {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                  D3DRS_ZENABLE, D3DRS_CULLMODE};
    const DWORD stageStates[] = {D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_ALPHAOP,
                                 D3DTSS_MAGFILTER, D3DTSS_MINFILTER, D3DTSS_MIPFILTER,
                                 D3DTSS_ADDRESSU,  D3DTSS_ADDRESSV};
    for (int effect : {kBlur, kEdge, kRadial}) {
        SCOPED_TRACE(effect);
        Kox_DX8_PixelShaderSurface* surface = FilterSurface(effect, LineTexture());
        Draw(surface);
        // The second draw starts from the state the first one left, so a state that drifts from
        // frame to frame shows too.
        Draw(surface);
        for (DWORD state : renderStates) {
            DWORD value = 0;
            device_->GetRenderState(D3DRENDERSTATETYPE(state), &value);
            // The passes write to the device behind the channel's back. If they did not put the
            // states back, the cache would describe a device that no longer exists, and later code
            // relying on it would draw wrongly.
            EXPECT_EQ(value, dg_->GetCachedRenderState(state)) << "render state " << state;
        }
        for (DWORD s = 0; s < 4; ++s) {
            for (DWORD type : stageStates) {
                DWORD value = 0;
                device_->GetTextureStageState(s, D3DTEXTURESTAGESTATETYPE(type), &value);
                EXPECT_EQ(value, dg_->GetCachedTextureStageState(s, type))
                    << "stage " << s << " state " << type;
            }
        }
        // Starts at 1 so that a call which writes nothing cannot pass for "no pixel program".
        DWORD pixelShader = 1;
        device_->GetPixelShader(&pixelShader);
        EXPECT_EQ(pixelShader, 0u);
        surface->SetShaderEffect(-1);
    }
}

}  // namespace
