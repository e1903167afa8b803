// The 3D text: building the mesh from the text, font and complexity children, when it is made
// again, culling with the given world matrix, and the settings chunks.
#include "ObjectDataFixture.h"

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_3DText.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_Win32FontChannel.h>

#include <cstring>

using namespace objectdatatest;

namespace {

// Checks the 3D text by changing its child channels and then looking at the mesh counts, the
// change check and the traced draw calls. The fixture owns text_ and attaches a text channel at
// link 2; AddFont and AddComplexity fill links 3 and 4 when a test needs them. The usual order is
// to change a child, ask CheckIfTextChange, call UpdateData and read the result. Tests that need a
// channel made by the engine create their own beside text_.
class Text3DTest : public ObjectDataTest {
protected:
    void SetUp() override {
        ObjectDataTest::SetUp();
        // A skip in the base SetUp leaves just that function, so this one has to stop as well
        // before it uses the engine.
        if (IsSkipped()) return;
        text_ = Make<Kox_DX8_3DText>(Engine());
        textChild_ = New<Kox_TextChannel>(KOX_TEXT_CHANNEL_GUID);
        ASSERT_GE(text_->SetChild(textChild_, -1, 2), 0);
    }
    void TearDown() override {
        // The text goes before the base tears down; left to the member's destructor, it would
        // outlive whatever the base releases here.
        text_.reset();
        ObjectDataTest::TearDown();
    }
    Kox_FloatChannel* AddComplexity(float value) {
        auto* f = New<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID);
        f->SetFloat(value);
        EXPECT_GE(text_->SetChild(f, -1, 4), 0);
        return f;
    }
    Kox_Win32FontChannel* AddFont() {
        auto* f = New<Kox_Win32FontChannel>(KOX_WIN32FONT_CHANNEL_GUID);
        EXPECT_GE(text_->SetChild(f, -1, 3), 0);
        return f;
    }
    // Traces one Draw of text_ and counts its DrawIndexedPrimitive calls: 1 means the mesh was
    // submitted, 0 that it was culled or empty. Tracing is switched off again, so calls between
    // two counts are not recorded.
    int DrawCalls() {
        d3dt::EnableCallTrace(true);
        Draw(text_.get());
        const int n = CountCalls(d3dt::TakeCallTrace(), "DrawIndexedPrimitive");
        d3dt::EnableCallTrace(false);
        return n;
    }

    std::unique_ptr<Kox_DX8_3DText> text_;
    Kox_TextChannel* textChild_ = nullptr;
};

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

}  // namespace

TEST_F(Text3DTest, TypeRecordAndLinks) {
    auto* made = New<Kox_DX8_3DText>(KOX_DX8_3DTEXT_GUID);
    ChannelType type = made->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 3DText");
    EXPECT_TRUE(type.type == KOX_DX8_3DTEXT_GUID);
    EXPECT_TRUE(type.baseType == KOX_DX8_OBJECTDATA_GUID);
    EXPECT_STREQ(text_->GetChannelName(), "DX8 3DText");
    EXPECT_EQ(channelInternal.GetChildCreationCount(text_.get()), 5);
    const char* names[5] = {"Texture Matrix Set 0", "Texture Matrix Set 1", "Text to convert to 3d text",
                            "Font to use for the Text", "Text Complexity"};
    for (int i = 0; i < 5; ++i) {
        ChildCreation* c = channelInternal.GetChildCreateType(text_.get(), i);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->linkName, names[i]);
        EXPECT_EQ(c->requestLink, i);
        // Only link 2, the text, is made together with the channel. The font and complexity links
        // start empty, so the channel must work without them.
        EXPECT_EQ(c->autoCreate, i == 2);
    }
    EXPECT_TRUE(channelInternal.GetChildCreateType(text_.get(), 3)->acceptedType.type == KOX_WIN32FONT_CHANNEL_GUID);
}

TEST_F(Text3DTest, BuildsAMeshFromTheTextAndDrawsIt) {
    PlainStates();
    EXPECT_FALSE(text_->IsBuilt());
    text_->UpdateData();  // no text yet: nothing, and the check stays true
    EXPECT_FALSE(text_->IsBuilt());
    EXPECT_TRUE(text_->CheckIfTextChange());

    textChild_->SetText("Hi");
    text_->UpdateData();
    ASSERT_TRUE(text_->IsBuilt());
    const int vertices = text_->GetVertexCount();
    EXPECT_GT(vertices, 0);
    EXPECT_GT(text_->GetIndexCount(), 0);
    // The indices form whole triangles, and the loop below checks that each one points at an
    // existing vertex.
    EXPECT_EQ(text_->GetIndexCount() % 3, 0);
    for (int i = 0; i < text_->GetIndexCount(); ++i) ASSERT_LT(text_->GetIndexes((DWORD)i), (DWORD)vertices);
    EXPECT_TRUE(text_->GetVertexNormalUse());
    EXPECT_TRUE(text_->GetVertexTUUse(0) && text_->GetVertexTUUse(1) && !text_->GetVertexTUUse(2));
    // Extruded 0.15 towards -z from the baseline at the origin, along +x.
    EXPECT_NEAR(text_->GetBoundingBoxMin().z, -0.15f, 1e-4);
    EXPECT_NEAR(text_->GetBoundingBoxMax().z, 0.0f, 1e-4);
    EXPECT_GT(text_->GetBoundingBoxMax().x, 0.5f);
    EXPECT_FALSE(text_->CheckIfTextChange());
    EXPECT_EQ(DrawCalls(), 1);

    // A new text is a new mesh; a text that goes away empties it.
    textChild_->SetText("Hi there");
    EXPECT_TRUE(text_->CheckIfTextChange());
    text_->UpdateData();
    EXPECT_GT(text_->GetVertexCount(), vertices);
    textChild_->SetText(nullptr);
    // No UpdateData follows the null text: the check returns false, and the mesh must already be
    // empty by then.
    EXPECT_FALSE(text_->CheckIfTextChange());
    EXPECT_EQ(text_->GetVertexCount(), 0);
    EXPECT_EQ(DrawCalls(), 0);
}

TEST_F(Text3DTest, EmptyTextDrawsNothing) {
    PlainStates();
    textChild_->SetText("Hi");
    text_->UpdateData();
    // There must be a mesh first, or the zero counts below would prove nothing.
    ASSERT_GT(text_->GetVertexCount(), 0);
    textChild_->SetText("");
    text_->UpdateData();
    EXPECT_EQ(text_->GetVertexCount(), 0);
    EXPECT_EQ(text_->GetIndexCount(), 0);  // no indices left over from the earlier text
    EXPECT_EQ(DrawCalls(), 0);
}

TEST_F(Text3DTest, ComplexityGivesTheDeviation) {
    textChild_->SetText("o");
    text_->UpdateData();
    EXPECT_FLOAT_EQ(text_->GetDeviation(), 0.005f);  // no complexity child
    Kox_FloatChannel* complexity = AddComplexity(0.0f);
    const struct {
        float complexity, deviation;
    } cases[] = {{1.0f, 0.001f}, {0.0f, 0.021f}, {2.0f, 0.001f}, {-3.0f, 0.021f}, {0.5f, 0.011f}};
    // The case 0.5 has to stay last, because the threshold checks after the loop start from its
    // deviation.
    for (const auto& c : cases) {
        complexity->SetFloat(c.complexity);
        text_->UpdateData();
        EXPECT_NEAR(text_->GetDeviation(), c.deviation, 1e-6) << c.complexity;
        EXPECT_TRUE(text_->IsBuilt());
    }
    // From 0.5 (0.011): 0.504 moves the deviation by 0.00008 and keeps the mesh, 0.506 does not.
    complexity->SetFloat(0.504f);
    // The check must not store the new deviation. The next value, 0.506, is measured against 0.011
    // and differs by 0.00012; measured against 0.504 it would differ by just 0.00004 and the mesh
    // would be kept.
    EXPECT_FALSE(text_->CheckIfTextChange());
    complexity->SetFloat(0.506f);
    EXPECT_TRUE(text_->CheckIfTextChange());
    text_->UpdateData();
    EXPECT_NEAR(text_->GetDeviation(), 0.01088f, 1e-6);
}

TEST_F(Text3DTest, FontChild) {
    Kox_Win32FontChannel* font = AddFont();
    // GetFont supplies a full LOGFONTA, so the test changes single fields and leaves the others as
    // the channel had them.
    LOGFONTA lf = font->GetFont();
    lf.lfFaceName[0] = 0;
    font->SetFont(lf);
    textChild_->SetText("A");
    text_->UpdateData();
    EXPECT_FALSE(text_->IsBuilt());  // an empty face name builds nothing
    EXPECT_EQ(text_->GetVertexCount(), 0);

    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    font->SetFont(lf);
    text_->UpdateData();
    ASSERT_TRUE(text_->IsBuilt());
    EXPECT_FALSE(text_->CheckIfTextChange());
    // The check compares the font's contents: setting equal values is no change, while a different
    // weight alone is one.
    font->SetFont(lf);  // the same font again
    EXPECT_FALSE(text_->CheckIfTextChange());
    lf.lfWeight = FW_BOLD;
    font->SetFont(lf);
    EXPECT_TRUE(text_->CheckIfTextChange());
    text_->UpdateData();
    EXPECT_FALSE(text_->CheckIfTextChange());
}

TEST_F(Text3DTest, CullsWithTheGivenWorldMatrixOnly) {
    PlainStates();
    textChild_->SetText("Hi");
    // The device's world transform is not taken: far away there, the text is still drawn.
    const D3DXMATRIX far = Translation(50.0f, 0.0f, 0.5f);
    device_->SetTransform(D3DTS_WORLD, &far);
    // This test never calls UpdateData itself; the mesh is made on the way through Draw.
    EXPECT_EQ(DrawCalls(), 1);
    text_->SetWorldMatrix(far);
    EXPECT_EQ(DrawCalls(), 0);
    EXPECT_EQ(DrawCalls(), 0);  // the last given matrix stays
    // A small shift left and down keeps the text in view, and z = 0.5 moves its depth range from
    // -0.15..0 to 0.35..0.5.
    text_->SetWorldMatrix(Translation(-0.5f, -0.2f, 0.5f));
    EXPECT_EQ(DrawCalls(), 1);
}

// Drawn through a surface, the text culls where the surface places it.
TEST_F(Text3DTest, SurfaceGivesTheTextItsWorldMatrix) {
    PlainStates();
    const D3DXMATRIX view = Translation(50.0f, 0.0f, 0.0f);  // the origin lies far to the right
    device_->SetTransform(D3DTS_VIEW, &view);
    // The view was set directly on the device, so the frustum planes have to be computed again
    // afterwards; culling would otherwise use planes from the earlier view.
    dg_->CalcFrustumPlanes();
    auto* text = New<Kox_DX8_3DText>(KOX_DX8_3DTEXT_GUID);
    ASSERT_GE(text->SetChild(textChild_, -1, 2), 0);
    textChild_->SetText("Hi");
    auto* surface = New<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID);
    ASSERT_EQ(surface->SetChild(text, 0, 0), 0);
    // The view adds 50 to x and this matrix takes away 50.5, so the text ends up at x = -0.5, in
    // sight. If the surface did not hand its matrix on, the text would be culled at x = 50 and the
    // count would be 0.
    surface->SetWorldMatrix(Translation(-50.5f, -0.2f, 0.5f));
    Engine()->SetTreeCalculateCount(1);
    d3dt::EnableCallTrace(true);
    device_->BeginScene();
    surface->DrawSurface();
    device_->EndScene();
    EXPECT_EQ(CountCalls(d3dt::TakeCallTrace(), "DrawIndexedPrimitive"), 1);
    d3dt::EnableCallTrace(false);
    surface->RemoveChild(0);
}

TEST_F(Text3DTest, SettingsSurviveTheGroupFileAndTheMeshIsMadeAgain) {
    const std::string file = session_->Root() + "/text3d.cgr";
    {
        Zor_ChannelGroup* group = Engine()->CreateNewGroup("Texts", false, 0);
        auto* t = static_cast<Kox_DX8_3DText*>(Engine()->InitChannelFromType(KOX_DX8_3DTEXT_GUID, group, true));
        ASSERT_NE(t, nullptr);
        auto* child = static_cast<Kox_TextChannel*>(t->GetChildFromLinkPosition(2, 0));
        ASSERT_NE(child, nullptr);  // made with the text
        ASSERT_TRUE(child->GetChannelType().type == KOX_TEXT_CHANNEL_GUID);
        child->SetText("Saved");
        t->SetTextureTransform(1, TextureTransformProjective);
        // The fourth and sixth numbers come back after loading as offsetV 0.5 and scaleV 3.
        t->SetTUVOffSet(2, {0, 0, 0.25f, 0.5f, 2, 3});
        t->MapTexture(0, TextureMappingPlanarZ, false);
        // The mesh is built before saving, so the zero vertex count after loading shows that the
        // file does not carry it.
        t->UpdateData();
        ASSERT_TRUE(t->IsBuilt());
        ASSERT_TRUE(group->SaveChannelGroup(file.c_str()));
    }
    Zor_ChannelGroup* loaded = Engine()->CreateNewGroup("Loaded", false, 0);
    ASSERT_TRUE(loaded->LoadChannelGroupFromFile(file.c_str(), false));
    Kox_DX8_3DText* t = nullptr;
    // The group also holds the text's child, so the 3D text is found by its type and not by a
    // fixed position.
    for (int i = 0; i < 4 && !t; ++i) {
        Zor_Channel* c = loaded->GetChannel(i);
        if (c && c->GetChannelType().type == KOX_DX8_3DTEXT_GUID) t = static_cast<Kox_DX8_3DText*>(c);
    }
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->IsBuilt());
    EXPECT_EQ(t->GetVertexCount(), 0);  // no mesh in the file
    EXPECT_EQ(t->GetTextureTransform(1), TextureTransformProjective);
    EXPECT_EQ(t->GetTUVOffSet(2).offsetV, 0.5f);
    EXPECT_EQ(t->GetTUVOffSet(2).scaleV, 3.0f);
    EXPECT_EQ(t->GetTextureMapping(0), TextureMappingPlanarZ);
    // The loaded text child is enough to build the mesh again.
    t->UpdateData();
    EXPECT_TRUE(t->IsBuilt());
    EXPECT_GT(t->GetVertexCount(), 0);

    // Short and missing chunks: what is there is read, the rest keeps its defaults.
    ZorFileSaver saver(Engine());
    saver.OpenMemory();
    // The qualified call writes just the base channel's part, which leaves the test free to add
    // its own incomplete chunks.
    ASSERT_TRUE(text_->Zor_Channel::SaveChannel(saver));
    // Four bytes hold one little-endian int, 2, for set 0. Set 1 gets nothing and must keep its
    // default of 0.
    const unsigned char shortModes[4] = {2, 0, 0, 0};
    saver.SaveChunk("POTM", shortModes, sizeof shortModes);
    // One byte switches off texture coordinates for set 0; set 1 is not in the chunk and stays on.
    saver.SaveByte("VTUT", 0);
    std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    ZorChunkReader reader(Engine());
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    auto copy = Make<Kox_DX8_3DText>(Engine());
    ASSERT_TRUE(copy->LoadChannel(reader, loaded));
    EXPECT_EQ(copy->GetTextureMapping(0), 2);
    EXPECT_EQ(copy->GetTextureMapping(1), 0);
    EXPECT_EQ(copy->GetTUVOffSet(0).scaleU, 1.0f);
    // The copy was made without a text child, so it needs one before a mesh can show which
    // coordinate sets are used.
    auto* child = New<Kox_TextChannel>(KOX_TEXT_CHANNEL_GUID);
    child->SetText("x");
    copy->SetChild(child, -1, 2);
    copy->UpdateData();
    ASSERT_TRUE(copy->IsBuilt());
    EXPECT_FALSE(copy->GetVertexTUUse(0));
    EXPECT_TRUE(copy->GetVertexTUUse(1));
}
