// The ocean effect on a surface: the grid it streams and draws, the constants of its four
// tiles, regeneration on a changed wave setting, the height query, and its failure paths.
#include "OceanGrid.h"
#include "OceanSpectrum.h"
#include "ShaderFixture.h"

#include "DrawRecorder.h"

#include <shadereffect/OceanWaveEffect.h>

#include <d3dx8.h>

#include <cmath>
#include <cstring>

namespace {

using shadertest::Identity;
namespace d3dt = tessark::d3d8test;
namespace og = ocean_grid;

// Half of pi, used as the wave direction: second argument of Generate and fourth value of the
// surface.
constexpr float kPi2 = 1.5707964f;

using GridDraw = drawrecord::Draw;

// The grid a spectrum with these settings gives at `time`, as the effect streams it.
std::vector<uint8_t> ReferenceGrid(float time, float height = 256.0f, unsigned seed = 4357) {
    // The effect's grid is compared with this one byte for byte, so these settings must equal
    // those the effect uses when a test leaves them unset. Generate makes the field and Update
    // then moves it to the wanted time, so the order matters.
    OceanSpectrum spectrum;
    spectrum.Generate(seed, kPi2, 16.0f, height, 2.0f, 0.015f, 0.00005f);
    spectrum.Update(time);
    std::vector<uint8_t> bytes(og::kVertexBytes);
    // The grid is written through a cast into plain bytes because the recorder also hands back the
    // vertex buffer as bytes.
    og::WriteVertices(spectrum, reinterpret_cast<og::Vertex*>(bytes.data()));
    return bytes;
}

// An ocean whose spectrum a test may disturb.
class ProbeOcean : public OceanWaveEffect {
public:
    // Replaces the waves without touching a channel value. If a later draw still shows these
    // waves, the effect did not regenerate them from its settings.
    void Disturb() { spectrum_->Generate(99, 0.3f, 9.0f, 100.0f, 2.0f, 0.015f, 0.00005f); }
};

// Shared steps of the ocean tests: make a surface with the ocean effect, attach its values, draw
// it under the recorder and compare the recorded buffers and constants with a separately computed
// spectrum.
class OceanEffectTest : public shadertest::ShaderTest {
protected:
    // The base set-up may skip or fail. The camera is placed only after it has come through, since
    // Look works on what it prepared.
    void SetUp() override {
        ShaderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Look();
    }
    // Above the water looking down and ahead, far enough to see all four tiles.
    void Look() {
        D3DXMATRIX view, projection;
        // The tiles cover -512 to 512 in x and z around the origin, which is the point looked at.
        // The far plane of 5000 lies well behind their far edge.
        const D3DXVECTOR3 eye(0.0f, 300.0f, -600.0f), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 4.0f / 3.0f, 1.0f, 5000.0f);
        SetTransforms(Identity(), view, projection);
    }
    Kox_DX8_PixelShaderSurface* OceanSurface() {
        Kox_DX8_PixelShaderSurface* surface = NewSurface();
        surface->SetShaderEffect(OceanWaveEffect::effectNumber);
        return surface;
    }
    // Values 0.. in order: time, intensity, repeat, direction, speed, height, ...
    std::vector<Kox_FloatChannel*> Values(Kox_DX8_PixelShaderSurface* surface,
                                          std::initializer_list<float> values) {
        // The list order decides which setting a value becomes, so the returned vector can be
        // indexed by setting: values[0] is the time and values[5] the height. A short list such as
        // {2.0f} sets the time alone and leaves the rest at the effect's defaults.
        std::vector<Kox_FloatChannel*> out;
        for (float v : values) {
            out.push_back(NewFloat(v));
            ShaderInfoOf(surface)->SetChild(out.back(), -1, 0);
        }
        return out;
    }
    // Tests that inject failures pass false for readBuffers and look just at how many draws were
    // recorded.
    std::vector<GridDraw> DrawRecorded(Kox_DX8_SurfaceChannel* surface, bool readBuffers = true) {
        return drawrecord::Recorded(device_, readBuffers, [&] { Draw(surface); });
    }
};

TEST_F(OceanEffectTest, StreamsTheWholeGridAndDrawsItAsOneStripPerTile) {
    Kox_DX8_PixelShaderSurface* surface = OceanSurface();
    Values(surface, {2.0f});
    d3dt::EnableCallTrace(true);
    // Takes and drops what the trace already holds, so the count at the end covers this one draw
    // of the surface.
    d3dt::TakeCallTrace();
    const auto draws = DrawRecorded(surface);
    const auto trace = d3dt::TakeCallTrace();
    // Tracing is switched off before the first ASSERT, which would leave the test early and keep
    // it on for later tests.
    d3dt::EnableCallTrace(false);

    ASSERT_EQ(draws.size(), 4u);
    const GridDraw& d = draws[0];
    EXPECT_EQ(d.stride, 32u);
    // 65 x 65 vertices of 32 bytes: 4225 x 32 = 135200.
    EXPECT_EQ(d.vertexDesc.Size, 135200u);
    // A buffer rewritten on every draw is dynamic, and Direct3D 8 does not allow dynamic buffers
    // in the managed pool. It therefore has to be released before a device reset.
    EXPECT_EQ(d.vertexDesc.Usage, DWORD(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
    EXPECT_EQ(d.vertexDesc.Pool, D3DPOOL_DEFAULT);
    const std::vector<uint8_t> expected = ReferenceGrid(2.0f);
    ASSERT_EQ(d.vertices.size(), expected.size());
    EXPECT_EQ(std::memcmp(d.vertices.data(), expected.data(), expected.size()), 0);

    std::vector<uint16_t> strip(og::kIndexCount);
    og::WriteStrip(strip.data());
    // The recorded indices are bytes too: 8446 indices of two bytes each make 16892.
    ASSERT_EQ(d.indices.size(), 16892u);
    EXPECT_EQ(std::memcmp(d.indices.data(), strip.data(), d.indices.size()), 0);

    // Type 5 is the triangle strip. A strip of 8446 indices holds 8446 - 2 = 8444 triangles, and
    // the same 4225 vertices serve all four tiles, which differ by constants alone.
    EXPECT_EQ(drawrecord::CountLines(trace, "DrawIndexedPrimitive(",
                                     "DrawIndexedPrimitive(5, 0, 4225, 0, 8444)"),
              4);
}

TEST_F(OceanEffectTest, TilesAndTheirConstants) {
    Kox_DX8_PixelShaderSurface* surface = OceanSurface();
    // Time 0, intensity 3 and repeat 6. The last two come back below in c15.x and in the first two
    // components of c10.
    Values(surface, {0.0f, 3.0f, 6.0f});
    EXPECT_FALSE(surface->GetCurrentShaderClass()->UsesPS());  // drawn on every device
    Kox_DX8_Texture* environment = NewTexture({0x336699});
    // This texture is the one expected at stage 3 further down.
    surface->SetChild(environment, -1, 2);
    const auto draws = DrawRecorded(surface);
    ASSERT_EQ(draws.size(), 4u);

    // Tile offsets in whole tiles, x changing fastest. The expected order of the draws follows
    // this table.
    const float tiles[4][2] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
    D3DXMATRIX view = dg_->GetCameraMatrix(), inverse;
    // The last row of the inverted view matrix is the camera's position in the world, which c4
    // must hold.
    D3DXMatrixInverse(&inverse, nullptr, &view);
    D3DXMATRIX clip = Identity() * view * dg_->GetProjectionMatrix();
    // Direct3D matrices multiply row vectors, while a vertex program takes the dot product of the
    // position with one register per result. Transposing puts the factors of one clip coordinate
    // into each of c0 to c3.
    D3DXMatrixTranspose(&clip, &clip);
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const GridDraw& d = draws[size_t(t)];
        const float(*c)[4] = d.vs;
        auto expectRegister = [&](int reg, float x, float y, float z, float w) {
            EXPECT_FLOAT_EQ(c[reg][0], x) << "c" << reg;
            EXPECT_FLOAT_EQ(c[reg][1], y) << "c" << reg;
            EXPECT_FLOAT_EQ(c[reg][2], z) << "c" << reg;
            EXPECT_FLOAT_EQ(c[reg][3], w) << "c" << reg;
        };
        // The tile's offset in world units: the first tile gets (-512, 0, -512), the last one
        // zero.
        expectRegister(12, tiles[t][0] * 512, 0, tiles[t][1] * 512, 0);
        // Scales the grid, which runs from 0 to 1 across a tile, to 512 units, and heights by 8.
        expectRegister(11, 512, 8, 512, 1);
        expectRegister(10, 6, 6, 0, 0);
        // Factor for the drop of the surface with the squared distance from the camera: at 1000
        // units a vertex sinks by 0.00001 x 1000000 = 10 units.
        expectRegister(13, 0.00001f, 0, 0, 0);
        expectRegister(14, 8, 0, 0, 0);
        expectRegister(15, 3, 0.25f, 0, 0);
        expectRegister(5, 0, 0.5f, 1, 2);
        // The camera position comes out of a matrix inversion and has coordinates in the hundreds,
        // so it gets a wider tolerance than the clip matrix.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[4][k], (&inverse._41)[k], 1e-3f);
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[row][k], clip.m[row][k], 1e-5f);

        EXPECT_NE(d.pixelShader, 0u);
        // Pixel constant 0 is the surface colour and constant 1 the water colour, the same values
        // the pixel program test blends. Red and blue are compared here.
        EXPECT_NEAR(d.ps[0][0], 0.2647059f, 1e-6f);
        EXPECT_NEAR(d.ps[0][2], 0.5470588f, 1e-6f);
        EXPECT_NEAR(d.ps[1][0], 0.1411765f, 1e-6f);
        EXPECT_NEAR(d.ps[1][2], 0.3647059f, 1e-6f);
        // An ASSERT, because the texture of the first draw is dereferenced after the loop.
        ASSERT_NE(d.textures[0], nullptr);
        // Stages 1 and 2 carry just coordinates, two rows of the bump transform, and so have no
        // texture. The reflection is looked up at stage 3.
        EXPECT_EQ(d.textures[1], nullptr);
        EXPECT_EQ(d.textures[2], nullptr);
        EXPECT_EQ(d.textures[3], static_cast<IDirect3DBaseTexture8*>(environment->GetTexture()));
    }

    // The bump texture holds the field's normals.
    auto* bump = static_cast<IDirect3DTexture8*>(draws[0].textures[0]);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(bump->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_Q8W8V8U8);
    EXPECT_EQ(desc.Width, 64u);
    // No Generate here: the built-in settings of a new spectrum have to agree with the effect's
    // defaults for the texels to match.
    OceanSpectrum spectrum;
    spectrum.Update(0.0f);
    std::vector<uint8_t> expected(64 * 64 * 4);
    og::WriteBumpTexels(spectrum, expected.data(), 64 * 4);
    D3DLOCKED_RECT rect;
    ASSERT_EQ(bump->LockRect(0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Compared row by row because the driver's pitch may be larger than the 256 bytes of texels in
    // a row.
    for (int r = 0; r < 64; ++r)
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(rect.pBits) + r * rect.Pitch, &expected[size_t(r) * 256], 256), 0)
            << "row " << r;
    bump->UnlockRect(0);
    // Nothing stays bound after the ocean.
    for (DWORD s = 0; s < 4; ++s) {
        IDirect3DBaseTexture8* t = nullptr;
        // GetTexture adds a reference to whatever it returns, so a texture found here has to be
        // released again.
        device_->GetTexture(s, &t);
        EXPECT_EQ(t, nullptr) << "stage " << s;
        if (t) t->Release();
    }
}

TEST_F(OceanEffectTest, AChangedWaveSettingTakesEffectFromTheNextDrawOnce) {
    shadertest::ProbeSurface* surface = NewProbeSurface();
    auto* ocean = new ProbeOcean();
    // The test creates the effect itself so that it keeps a pointer through which to call Disturb
    // later.
    surface->UseEffect(ocean, OceanWaveEffect::effectNumber);
    auto values = Values(surface, {1.5f, 4.0f, 10.0f, kPi2, 16.0f, 256.0f});

    auto draws = DrawRecorded(surface);
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].vertices, ReferenceGrid(1.5f, 256.0f));

    // The height is followed over two draws: the first must still show 256, the second 512.
    values[5]->SetFloat(512.0f);
    draws = DrawRecorded(surface);
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].vertices, ReferenceGrid(1.5f, 256.0f));  // written before the change was seen
    draws = DrawRecorded(surface);
    EXPECT_EQ(draws[0].vertices, ReferenceGrid(1.5f, 512.0f));

    // Unchanged settings do not make the spectrum again.
    ocean->Disturb();
    draws = DrawRecorded(surface);
    // The channels still ask for a height of 512, so regenerated waves would equal
    // ReferenceGrid(1.5f, 512.0f). The grid expected instead is the one made with Disturb's
    // settings, moved to the same time.
    OceanSpectrum disturbed;
    disturbed.Generate(99, 0.3f, 9.0f, 100.0f, 2.0f, 0.015f, 0.00005f);
    disturbed.Update(1.5f);
    std::vector<uint8_t> expected(og::kVertexBytes);
    og::WriteVertices(disturbed, reinterpret_cast<og::Vertex*>(expected.data()));
    EXPECT_EQ(draws[0].vertices, expected);

    // Time 0 is a still ocean: the same grid on every draw.
    values[0]->SetFloat(0.0f);
    // Going back to 256 is a change of setting, which also makes the effect replace the disturbed
    // spectrum.
    values[5]->SetFloat(256.0f);
    // This draw still streams the old waves, as a change shows one draw later, so its result is
    // dropped.
    DrawRecorded(surface);
    const auto first = DrawRecorded(surface)[0].vertices;
    EXPECT_EQ(first, ReferenceGrid(0.0f));
    EXPECT_EQ(DrawRecorded(surface)[0].vertices, first);
}

TEST_F(OceanEffectTest, HeightUnderAPointFollowsTheSurface) {
    Kox_DX8_PixelShaderSurface* surface = OceanSurface();
    Values(surface, {3.0f});
    D3DXMATRIX world;
    // The surface is moved off the origin so that the query must take the point back into the
    // surface's own space. World point (130, 75) becomes local (30, 25).
    D3DXMatrixTranslation(&world, 100.0f, 20.0f, 50.0f);
    surface->SetWorldMatrix(world);
    // The ocean is drawn at time 3 before it is asked for a height, and the spectrum below is
    // brought to the same time.
    Draw(surface);

    OceanWaveEffect* ocean = OceanWaveEffect::FromSurface(surface);
    ASSERT_NE(ocean, nullptr);
    OceanSpectrum spectrum;
    spectrum.Update(3.0f);
    // The second point is local (-400, 350), on a tile with negative x. Its y of 999 must have no
    // influence, since the height is sought along the vertical.
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(130.0f, 0, 75.0f), D3DXVECTOR3(-300.0f, 999.0f, 400.0f)}) {
        // The outputs start at -1 so that a component the query leaves alone can be told from one
        // it writes.
        D3DXVECTOR3 got(-1, -1, -1), normal, want(-1, -1, -1), wantNormal;
        ocean->GetHeightAt(p, &got, &normal);
        ASSERT_TRUE(og::HeightAt(spectrum, world, p, &want, &wantNormal));
        EXPECT_FLOAT_EQ(got.y, want.y);
        EXPECT_EQ(got.x, -1);
        EXPECT_FLOAT_EQ(normal.y, wantNormal.y);
        EXPECT_GT(got.y, 0.0f);  // around the surface's height of 20
    }
    // Local x is 512.5, half a unit past the edge of the tiles, so neither the height nor the
    // normal may be written.
    D3DXVECTOR3 outside(-1, -1, -1), normal(-1, -1, -1);
    ocean->GetHeightAt(D3DXVECTOR3(100.0f + 512.5f, 0, 50.0f), &outside, &normal);
    EXPECT_EQ(outside.y, -1);
    EXPECT_EQ(normal.y, -1);

    // With another effect number on the surface FromSurface must give null instead of treating a
    // foreign effect as an ocean.
    surface->SetShaderEffect(7);
    EXPECT_EQ(OceanWaveEffect::FromSurface(surface), nullptr);
}

TEST_F(OceanEffectTest, AFailedVertexLockDrawsNothing) {
    Kox_DX8_PixelShaderSurface* surface = OceanSurface();
    // Makes the buffers and the texture first. Otherwise the index buffer's lock during creation
    // would be counted among the locks below.
    Draw(surface);
    // The bump texture's lock comes first in a draw, then the grid's.
    d3dt::InjectFailure(d3dt::Call::Lock, D3DERR_INVALIDCALL, 1, 1);
    // One lock is let through and the next one fails, which is the grid's. The failure is then
    // used up, so the following draw succeeds in full.
    EXPECT_TRUE(DrawRecorded(surface, false).empty());
    EXPECT_EQ(DrawRecorded(surface, false).size(), 4u);
}

TEST_F(OceanEffectTest, InitFailuresAreReportedAndTriedAgain) {
    struct Case {
        d3dt::Call call;
        // Number of matching calls that succeed before the failing one. Zero fails the first call
        // of that kind.
        int skip;
        const char* message;
    };
    const Case cases[] = {
        {d3dt::Call::CreateVertexBuffer, 0, "Failed to create dynamic vertex buffer!"},
        {d3dt::Call::CreateIndexBuffer, 0, "Failed to create dynamic index buffer!"},
        {d3dt::Call::Lock, 0, "Failed to lock dynamic index buffer!"},
        {d3dt::Call::CreateTexture, 0, "Couldn't create bump texture!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case takes a new surface, so the effect goes through its creation steps from the
        // start and meets the injected failure there.
        Kox_DX8_PixelShaderSurface* surface = OceanSurface();
        // Messages of the previous case are dropped so that the one found below belongs to this
        // failure.
        session_->Messages().clear();
        d3dt::InjectFailure(c.call, D3DERR_OUTOFVIDEOMEMORY, c.skip, 1);
        EXPECT_TRUE(DrawRecorded(surface, false).empty());
        EXPECT_TRUE(session_->HasMessage(c.message));
        // The failure applies to one call, so this draw shows that a failed start is not
        // remembered and creation is tried again.
        EXPECT_EQ(DrawRecorded(surface, false).size(), 4u);
        d3dt::ClearInjectedFailures();
        surface->SetShaderEffect(-1);
    }
}

TEST_F(OceanEffectTest, AResetReleasesTheGridAndTheNextDrawMakesItAgain) {
    Kox_DX8_PixelShaderSurface* surface = OceanSurface();
    Values(surface, {1.0f});
    for (int i = 0; i < 3; ++i) Draw(surface);
    // Strict mode covers just the reset. Resources left in the default pool make a Direct3D 8
    // reset fail, so the ocean has to give up its dynamic buffer first.
    d3dt::SetStrictMode(true);
    EXPECT_TRUE(dg_->ResetDevice());
    EXPECT_TRUE(d3dt::TakeStrictReports().empty());
    d3dt::SetStrictMode(false);
    // A reset loses the device's transforms, so the camera is set again.
    Look();
    const auto draws = DrawRecorded(surface);
    ASSERT_EQ(draws.size(), 4u);
    // A newly created buffer has no defined contents, so equality shows that the grid was streamed
    // into it again.
    EXPECT_EQ(draws[0].vertices, ReferenceGrid(1.0f));
}

class OceanWithoutProgramsTest : public OceanEffectTest {
protected:
    // The profile is set before the device exists, so the effect meets an adapter without programs
    // or hardware transform from its first call. Everything else is inherited from
    // OceanEffectTest.
    void BeforeDevice() override {
        d3dt::CapabilityProfile profile;
        profile.vertexShaderVersion = 0;
        profile.pixelShaderVersion = 0;
        profile.hardwareTransform = false;
        d3dt::SetCapabilityProfile(profile);
    }
};

TEST_F(OceanWithoutProgramsTest, TheGridStillDrawsInSoftware) {
    {
        // Software vertex processing runs vertex programs whatever the adapter reports.
        ID3DXBuffer* code = nullptr;
        const char text[] = "vs.1.1\nmov oPos, v0\n";
        // The length leaves out the terminating zero of the text.
        ASSERT_EQ(D3DXAssembleShader(text, sizeof text - 1, 0, nullptr, &code, nullptr), D3D_OK);
        const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
        DWORD handle = 0;
        // Tries a minimal program in software processing. If the device refuses it, the ocean's
        // own program cannot run either and the test is skipped.
        const HRESULT hr = device_->CreateVertexShader(
            declaration, static_cast<const DWORD*>(code->GetBufferPointer()), &handle,
            D3DUSAGE_SOFTWAREPROCESSING);
        // Released before the result is looked at, because the skip leaves the test at once.
        code->Release();
        if (FAILED(hr)) GTEST_SKIP() << "the device runs no vertex programs in software processing yet";
        device_->DeleteVertexShader(handle);
    }
    Kox_DX8_PixelShaderSurface* surface = OceanSurface();
    Values(surface, {2.0f});
    const auto draws = DrawRecorded(surface);
    ASSERT_EQ(draws.size(), 4u);
    // The processor reads the vertices here, so the buffer is marked for software processing and
    // not as write-only.
    EXPECT_EQ(draws[0].vertexDesc.Usage, DWORD(D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DYNAMIC));
    EXPECT_EQ(draws[0].vertices, ReferenceGrid(2.0f));
    EXPECT_EQ(draws[0].pixelShader, 0u);
    EXPECT_EQ(draws[0].textures[0], nullptr);  // no bump texture
}

}  // namespace
