// The pixel-shader surface: its type and links, the effect factory, its chunks, the capability
// check and the texture stages it sets up around the effect.
#include "ShaderFixture.h"

#include "channel_test_helpers.h"

#include <ZorChunkReader.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <values/Kox_DX8_MaterialChannel.h>

using namespace shadertest;

namespace {

// Checks the pixel-shader surface from its links and chunks to the device state it leaves behind.
// Plain surface tests pick an effect by number and look at the object, its texts and what survives
// saving and loading. The capability tests vary the reported vertex shader version before the
// device exists and count the messages that drawing gives. The stage tests hang textures or a
// material on a probe surface, draw it, and compare the recorded device calls and the resulting
// states; what they read depends on whether the draw resets the stages afterwards.
class SurfaceTest : public ShaderTest {};

TEST_F(SurfaceTest, TypeRecordAndLinkPositions) {
    Kox_DX8_PixelShaderSurface* surface = NewSurface();
    ASSERT_NE(surface, nullptr);
    const ChannelType type = surface->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 ShaderSurface");
    EXPECT_EQ(type.type, KOX_DX8_PIXELSHADERSURFACE_GUID);
    EXPECT_EQ(type.baseType, KOX_DX8_SURFACE_GUID);
    EXPECT_STREQ(surface->GetChannelName(), "DX8 ShaderSurface");
    struct Expected {
        const char* link;
        GUID type;
        int requestLink;
        bool autoCreate;
    } expected[] = {
        {"ObjectData", KOX_DX8_OBJECTDATA_GUID, 0, false},
        {"DX8 Material", KOX_DX8_MATERIAL_GUID, 1, false},
        {"Textures", KOX_DX8_TEXTURE_GUID, -1, false},
        {"Shader Info", KOX_SHADERINFO_CHANNEL_GUID, 3, true},
    };
    // The object data, material and shader info links ask for their own position, while textures
    // use -1, so further textures are appended instead of replacing one another. Only the shader
    // info child is created automatically.
    for (int position = 0; position < 4; ++position) {
        ChildCreation* link = channelInternal.GetChildCreateType(surface, position);
        ASSERT_NE(link, nullptr) << position;
        EXPECT_STREQ(link->linkName, expected[position].link);
        EXPECT_EQ(link->acceptedType.type, expected[position].type);
        EXPECT_EQ(link->acceptedType.baseType, wildcardTypeGuid);
        EXPECT_EQ(link->requestLink, expected[position].requestLink);
        EXPECT_EQ(link->autoCreate, expected[position].autoCreate);
        EXPECT_EQ(link->linkOption, 1);
    }
    // -1 is the number of a surface that has not been given an effect. Passing the matrix on is
    // the default here, unlike after loading a block that lacks the setting.
    EXPECT_EQ(surface->GetShaderEffect(), -1);
    EXPECT_TRUE(surface->GetUseUpdateMatrix());
    EXPECT_EQ(surface->GetCurrentShaderClass(), nullptr);
}

// The factory: which numbers have a class, the description it gives, and what a number without
// one leaves behind. Rows gain their class as the effects are built.
TEST_F(SurfaceTest, FactoryOverEveryEffectNumber) {
    // The last two rows lie just past the highest number with a class and below zero.
    struct Row {
        int number;
        const char* description;  // start of the text; NULL: no effect for the number
    } rows[] = {
        {0, "Bumpmapping (Reflective)"},
        {1, "Creates a membrane effect."},
        {2, "Children that need to be linked to this channel:"},
        {3, "Shader needs to have linked:"},
        {4, "This shader needs the following children."},
        {5, "The shader channel itself needs the following channel linked:"},
        {6, "Children that need to be linked to this channel:"},
        {7, "Blur Pixel Shader"},
        {8, "This shader uses a convolution filter to achieve a edge detect effect."},
        {9, "This shader will sharpen the source texture."},
        {10, "Dynamic Hair (unfinished)"},
        {11, "The channel itself needs the following channels linked:"},
        {12, "A radial blur effect on the source texture."},
        {13, "The Ocen Waves Pixel/Vertext shader needs the"},
        {14, "This shader needs the following children."},
        {15, nullptr},
        {-5, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        Kox_DX8_PixelShaderSurface* surface = NewSurface();
        ASSERT_NE(surface, nullptr);
        // The number is kept even when no class belongs to it, so GetShaderEffect alone does not
        // tell whether an effect exists; GetCurrentShaderClass does.
        surface->SetShaderEffect(row.number);
        EXPECT_EQ(surface->GetShaderEffect(), row.number);
        ShaderEffect* effect = surface->GetCurrentShaderClass();
        if (!row.description) {
            EXPECT_EQ(effect, nullptr);
            EXPECT_EQ(surface->GetShaderDesctiption(), nullptr);
            EXPECT_EQ(surface->GetShaderErrorCode(), nullptr);
            // The debug flag lives in the effect object. Without one, setting it has no effect and
            // reading it gives false.
            surface->SetDebugMode(true);
            EXPECT_FALSE(surface->GetDebugMode());
            // Saved as it is, and read back as the same number.
            const std::string bytes = tessark::test::SaveToMemory(engine_, surface);
            Kox_DX8_PixelShaderSurface* loaded = NewSurface();
            ASSERT_TRUE(tessark::test::LoadFromMemory(engine_, loaded, bytes, Group()));
            EXPECT_EQ(loaded->GetShaderEffect(), row.number);
            EXPECT_EQ(loaded->GetCurrentShaderClass(), nullptr);
            continue;
        }
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetEngine(), engine_);
        ASSERT_NE(surface->GetShaderDesctiption(), nullptr);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test;
        // the rest of the description may change freely.
        EXPECT_EQ(std::string(surface->GetShaderDesctiption()).rfind(row.description, 0), 0u);
        // No buffers have been built yet, so the effect still reports that it has no vertex
        // shader.
        EXPECT_STREQ(surface->GetShaderErrorCode(), "No vertex shader compiled or error creating vertex shader");
        surface->SetDebugMode(true);
        EXPECT_TRUE(surface->GetDebugMode());
        // The same number keeps the object (and its debug flag); another replaces it.
        surface->SetShaderEffect(row.number);
        EXPECT_EQ(surface->GetCurrentShaderClass(), effect);
        EXPECT_TRUE(surface->GetDebugMode());
        // The replacement must be a different number, or the object would be kept: row 1 switches
        // to 3, all the others to 1. The new pointer is not compared with the old one, because the
        // allocator may hand out the same address again; the cleared debug flag shows that the
        // object is new.
        surface->SetShaderEffect(row.number == 1 ? 3 : 1);
        EXPECT_NE(surface->GetCurrentShaderClass(), nullptr);
        EXPECT_FALSE(surface->GetDebugMode());
        // Release drops the effect and puts the number back to -1, yet the surface object itself
        // can still be queried.
        surface->Release();
        EXPECT_EQ(surface->GetCurrentShaderClass(), nullptr);
        EXPECT_EQ(surface->GetShaderEffect(), -1);
    }
}

TEST_F(SurfaceTest, ChunksRoundTripAndOlderBlocksDefault) {
    Kox_DX8_PixelShaderSurface* surface = NewSurface();
    // The effect number and the matrix flag are set away from their defaults of -1 and true, so a
    // load that did nothing would be caught.
    surface->SetShaderEffect(3);
    surface->SetUseUpdateMatrix(false);
    surface->SetZBias(5);
    const std::string bytes = tessark::test::SaveToMemory(engine_, surface);
    Kox_DX8_PixelShaderSurface* loaded = NewSurface();
    ASSERT_TRUE(tessark::test::LoadFromMemory(engine_, loaded, bytes, Group()));
    EXPECT_EQ(loaded->GetShaderEffect(), 3);
    ASSERT_NE(loaded->GetCurrentShaderClass(), nullptr);
    EXPECT_FALSE(loaded->GetUseUpdateMatrix());
    EXPECT_EQ(loaded->GetZBias(), 5u);

    // A plain surface's block: no effect, and without "PIUM" the matrix is not passed on.
    auto* plain = New<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID);
    ASSERT_NE(plain, nullptr);
    Kox_DX8_PixelShaderSurface* old = NewSurface();
    // A new surface starts with the matrix flag on, so the false below comes from loading: a
    // missing block counts as off and does not leave the constructor's value in place.
    ASSERT_TRUE(tessark::test::LoadFromMemory(engine_, old, tessark::test::SaveToMemory(engine_, plain), Group()));
    EXPECT_EQ(old->GetShaderEffect(), -1);
    EXPECT_EQ(old->GetCurrentShaderClass(), nullptr);
    EXPECT_FALSE(old->GetUseUpdateMatrix());

    // "PISE" alone chooses the effect, "PIUM" still missing.
    ZorFileSaver saver(engine_);
    saver.OpenMemory();
    // The plain surface writes everything up to the point where the shader surface's own blocks
    // would begin, and the effect number is added behind it.
    ASSERT_TRUE(plain->SaveChannel(saver));
    // The number 1 as a little-endian 32-bit value.
    const unsigned char one[4] = {1, 0, 0, 0};
    // Tag, size and data have to follow in this order, and the size must equal the number of bytes
    // written after it.
    saver.SaveTag("PISE");
    saver.SaveBlockSize(4);
    saver.SaveDataToFile(one, 4);
    saver.CloseMemory();
    Kox_DX8_PixelShaderSurface* chosen = NewSurface();
    // The length is passed explicitly because the buffer contains zero bytes, at which a string
    // built from the pointer alone would end.
    ASSERT_TRUE(tessark::test::LoadFromMemory(
        engine_, chosen, std::string(saver.GetBuffer(), saver.GetBufferSize()), Group()));
    EXPECT_EQ(chosen->GetShaderEffect(), 1);
    EXPECT_NE(chosen->GetCurrentShaderClass(), nullptr);
    EXPECT_FALSE(chosen->GetUseUpdateMatrix());
}

// ---------------------------------------------------------------- the capability check

struct CapsCase {
    DWORD vertexShaderVersion;
    bool support;
};

class CapsTest : public ShaderTest, public ::testing::WithParamInterface<CapsCase> {
protected:
    // The profile has to be in place before the device is made, so it is set in this hook and not
    // in the test body.
    void BeforeDevice() override {
        d3dt::CapabilityProfile profile;
        profile.vertexShaderVersion = GetParam().vertexShaderVersion;
        d3dt::SetCapabilityProfile(profile);
    }
};

TEST_P(CapsTest, VertexShaderVersionDecidesSupportOncePerDeviceState) {
    ProbeSurface* surface = NewProbeSurface();
    UseProbe(surface);
    const std::string message = "This 3D device has no Pixel Shader support";
    surface->DrawSurface();
    EXPECT_TRUE(surface->CapsChecked());
    EXPECT_EQ(surface->GetVertexShaderSupport(), GetParam().support);
    // One message per check without support, none with it.
    const int expected = GetParam().support ? 0 : 1;
    EXPECT_EQ(session_->CountMessages(message), expected);
    for (const devicetest::Message& m : session_->Messages())
        if (m.text == message) {
            EXPECT_EQ(m.type, MESSAGE_DEBUG);
        }
    surface->DrawSurface();
    EXPECT_EQ(session_->CountMessages(message), expected);  // checked once
    // Invalidating the device objects forgets the result, so the next draw checks again. The total
    // is then 2 without support and still 0 with it.
    surface->InvalidateDeviceObjects();
    EXPECT_FALSE(surface->CapsChecked());
    surface->DrawSurface();
    EXPECT_EQ(session_->CountMessages(message), 2 * expected);
}

// No vertex shaders at all, then versions 1.0 and 1.1: the lower of the two is already enough.
INSTANTIATE_TEST_SUITE_P(Versions, CapsTest,
                         ::testing::Values(CapsCase{0, false}, CapsCase{D3DVS_VERSION(1, 0), true},
                                           CapsCase{D3DVS_VERSION(1, 1), true}));

TEST_F(SurfaceTest, WithoutDeviceChannelTheCheckReportsAndNothingIsDrawn) {
    ProbeSurface* surface = NewProbeSurface();
    ProbeEffect* effect = UseProbe(surface);
    // Takes the device channel away from the surface, so the draw finds a null pointer, reports it
    // and returns without support and without reaching the effect.
    surface->InvalidateDirectGraphics();
    surface->DrawSurface();
    EXPECT_TRUE(session_->HasMessage("Kox_DX8_PixelShaderSurface : directGraphics_==NULL"));
    EXPECT_FALSE(surface->GetVertexShaderSupport());
    EXPECT_EQ(effect->renders, 0);
}

// ---------------------------------------------------------------- stages around the effect

class StageTest : public ShaderTest {
protected:
    // Draws once with `textures` texture children (no reset) and returns the device calls.
    std::vector<std::string> DrawWith(ProbeSurface* surface, int textures) {
        // Position -1 appends, so textures add up over calls on the same surface: a later call
        // with 0 draws again with those already there.
        for (int i = 0; i < textures; ++i) surface->SetChild(NewTexture({0xFF0000, 0x0000FF}), -1, 2);
        d3dt::EnableCallTrace(true);
        // Empties the trace, so that what is returned covers this draw alone. Tracing is switched
        // on after the textures are attached, which keeps their creation out of it as well.
        d3dt::TakeCallTrace();
        device_->BeginScene();
        // With false the stages are not reset after the draw, so the tests can read the states the
        // effect was drawn with.
        surface->DoDrawSurface(false);
        device_->EndScene();
        std::vector<std::string> trace = d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(false);
        return trace;
    }
    static int Count(const std::vector<std::string>& trace, const std::string& prefix) {
        int n = 0;
        for (const std::string& line : trace)
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // True if any call in the trace bound a real texture to the stage, even if a later one unbound
    // it. A null pointer may be printed as "(nil)" or as "0", so both are excluded.
    static bool BoundTexture(const std::vector<std::string>& trace, int stage) {
        const std::string prefix = "SetTexture(" + std::to_string(stage) + ", ";
        for (const std::string& line : trace)
            if (line.rfind(prefix, 0) == 0 && line != prefix + "(nil))" && line != prefix + "0)") return true;
        return false;
    }
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
        DWORD value = 0;
        device_->GetTextureStageState(stage, type, &value);
        return value;
    }
};

TEST_F(StageTest, EightTexturesBindSevenStagesAndSwitchTheEighthOff) {
    ProbeSurface* surface = NewProbeSurface();
    UseProbe(surface);
    // The value comes first and the stage second: stage 2 adds, and stage 4 clamps in both
    // directions.
    surface->SetColorOp(D3DTOP_ADD, 2);
    surface->SetTillingMode(D3DTADDRESS_CLAMP, 4);
    const auto trace = DrawWith(surface, 8);
    for (int stage = 0; stage < 7; ++stage) EXPECT_TRUE(BoundTexture(trace, stage)) << stage;
    EXPECT_FALSE(BoundTexture(trace, 7));
    EXPECT_EQ(StageState(7, D3DTSS_COLOROP), (DWORD)D3DTOP_DISABLE);
    EXPECT_EQ(StageState(2, D3DTSS_COLOROP), (DWORD)D3DTOP_ADD);
    EXPECT_EQ(StageState(4, D3DTSS_ADDRESSU), (DWORD)D3DTADDRESS_CLAMP);
    EXPECT_EQ(StageState(4, D3DTSS_ADDRESSV), (DWORD)D3DTADDRESS_CLAMP);

    // Drawn again unchanged, no stage state is set.
    const auto again = DrawWith(surface, 0);
    EXPECT_EQ(Count(again, "SetTextureStageState("), 0);
}

TEST_F(StageTest, OneTextureBindsStageZeroAndDisablesStageOne) {
    ProbeSurface* surface = NewProbeSurface();
    UseProbe(surface);
    // Stage 1 is disabled by default in Direct3D. Without this line the last check would pass even
    // if the surface never touched the stage.
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    const auto trace = DrawWith(surface, 1);
    EXPECT_TRUE(BoundTexture(trace, 0));
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), (DWORD)D3DTOP_DISABLE);
}

TEST_F(StageTest, WithoutTexturesStageZeroModulatesUnlessDisabled) {
    // A stage 0 that is in use is set to modulate, while one that was switched off stays off.
    // Stage 1 starts as modulate each time, so its disabled state at the end must come from the
    // draw.
    for (DWORD before : {(DWORD)D3DTOP_SELECTARG1, (DWORD)D3DTOP_DISABLE}) {
        SCOPED_TRACE(before);
        ProbeSurface* surface = NewProbeSurface();
        UseProbe(surface);
        dg_->SetTextureStageState(0, D3DTSS_COLOROP, before);
        dg_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        DrawWith(surface, 0);
        EXPECT_EQ(StageState(0, D3DTSS_COLOROP), before == D3DTOP_DISABLE ? (DWORD)D3DTOP_DISABLE : (DWORD)D3DTOP_MODULATE);
        EXPECT_EQ(StageState(1, D3DTSS_COLOROP), (DWORD)D3DTOP_DISABLE);
    }
}

TEST_F(StageTest, PixelEffectLeavesTheColourStagesAlone) {
    ProbeSurface* surface = NewProbeSurface();
    ProbeEffect* effect = UseProbe(surface);
    // An effect with a pixel shader does its own colour work, so the surface still binds the
    // texture but sets no colour operation. The add requested for stage 0 does not arrive, and
    // stage 1 keeps its modulate where the fixed pipeline would have disabled it.
    effect->pixel = true;
    surface->SetColorOp(D3DTOP_ADD, 0);
    surface->SetCoordIndex(1, 0);
    dg_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    const auto trace = DrawWith(surface, 1);
    EXPECT_TRUE(BoundTexture(trace, 0));
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE);  // the device default
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE);
    EXPECT_EQ(effect->renders, 0) << "the probe has no buffers";
}

TEST_F(StageTest, ResetAfterTheDrawPutsTheStagesBack) {
    ProbeSurface* surface = NewProbeSurface();
    UseProbe(surface);
    for (int i = 0; i < 2; ++i) surface->SetChild(NewTexture({0xFFFFFF}), -1, 2);
    surface->SetTextureWrap(D3DWRAP_U, 1);
    surface->SetColorArg1(D3DTA_TEXTURE, 1);
    // Unlike DrawWith, this draw includes the reset, so the states below are those left for
    // whatever is drawn next.
    surface->DrawSurface();
    // Starts at a value other than the expected 0, so a failed query cannot pass for a reset wrap
    // mode.
    DWORD wrap = 1;
    device_->GetRenderState(D3DRS_WRAP1, &wrap);
    EXPECT_EQ(wrap, 0u);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE);
    // The reset writes values of its own and not the Direct3D defaults: the first colour argument
    // of an untouched stage is the texture, but here stage 0 ends on diffuse and stage 1 on
    // current.
    EXPECT_EQ(StageState(0, D3DTSS_COLORARG1), (DWORD)D3DTA_DIFFUSE);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), (DWORD)D3DTOP_DISABLE);
    EXPECT_EQ(StageState(1, D3DTSS_COLORARG1), (DWORD)D3DTA_CURRENT);
    EXPECT_EQ(StageState(1, D3DTSS_COLORARG2), (DWORD)D3DTA_TEXTURE);
    d3dt::StateSnapshot snapshot;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &snapshot));
    // Both textures must be unbound, or the next draw would still sample them and the device would
    // keep its references to them.
    EXPECT_EQ(snapshot.texture[0], nullptr);
    EXPECT_EQ(snapshot.texture[1], nullptr);
}

// The material child is applied when it is a material, only called otherwise; none is fine.
TEST_F(StageTest, MaterialChildAppliedOrCalled) {
    ProbeSurface* surface = NewProbeSurface();
    UseProbe(surface);
    DrawWith(surface, 0);  // no material child
    auto* material = New<Zor_Channel>(KOX_DX8_MATERIAL_GUID);
    ASSERT_NE(material, nullptr);
    // The returned 1 is the position taken, which is the material link.
    ASSERT_EQ(surface->SetChild(material, 1, 1), 1);
    D3DMATERIAL8 red = {};
    red.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    // static_cast checks nothing at run time; it relies on the material GUID having produced this
    // class.
    static_cast<Kox_DX8_MaterialChannel*>(material)->SetMaterial(red);
    DrawWith(surface, 0);
    d3dt::StateSnapshot snapshot;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &snapshot));
    EXPECT_EQ(snapshot.material.Diffuse.r, 1.0f);
    // Green is checked as well, because a white material would also have a red of 1.
    EXPECT_EQ(snapshot.material.Diffuse.g, 0.0f);
}

}  // namespace
