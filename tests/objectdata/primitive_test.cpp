// The primitive shapes: counts and bounds of each shape, the complexity child, flipping,
// refused vertex setters, the poly-line and the settings chunks.
#include "ObjectDataFixture.h"

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_Primitive.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_VectorChannel.h>

using namespace objectdatatest;

namespace {

// Builds primitives whose complexity comes from a float channel set as a child in slot 2. A test
// changes that channel through complexity_ and calls UpdateData to get the new mesh.
class PrimitiveTest : public ObjectDataTest {
protected:
    std::unique_ptr<Kox_DX8_Primitive> MakePrimitive(int type, float complexity) {
        auto p = Make<Kox_DX8_Primitive>(Engine());
        complexity_ = New<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID);
        // Without the float channel the primitive goes back with neither child nor shape type set.
        if (!complexity_) return p;
        complexity_->SetFloat(complexity);
        EXPECT_GE(p->SetChild(complexity_, -1, 2), 0);
        p->SetPrimitiveType(type);
        return p;
    }
    // Belongs to the primitive made last. Each MakePrimitive call points it at a new channel, so a
    // test with two primitives can only steer the second one through it.
    Kox_FloatChannel* complexity_ = nullptr;
};

}  // namespace

TEST_F(PrimitiveTest, ShapeCountsAndBounds) {
    PlainStates();
    struct {
        int type;
        // The counts follow from the complexity, here 8. The sphere takes twice as many slices as
        // stacks: 7 inner rings of 16 vertices and 2 poles make 114. The polygon has 8 corners and
        // a centre, and 8 triangles make 24 indices.
        int vertices, indices;
        D3DXVECTOR3 max;  // the shapes are centred: min is -max
    } cases[] = {
        {PrimitiveBox, 24, 36, {0.5f, 0.5f, 0.5f}},
        {PrimitiveQuad, 4, 6, {0.5f, 0.5f, 0.0f}},
        {PrimitiveSphere, 16 * 7 + 2, 3 * 2 * 16 * 7, {1.0f, 1.0f, 1.0f}},       // 16 slices, 8 stacks
        {PrimitiveCylinder, 8 * 5 + 2, 3 * 2 * 8 * 3, {1.0f, 1.0f, 0.5f}},       // 8 slices, 2 stacks
        {PrimitiveCone, 8 * 5 + 2, 3 * 2 * 8 * 3, {1.0f, 1.0f, 0.5f}},
        {PrimitiveTorus, 8 * 16, 3 * 2 * 8 * 16, {1.5f, 1.5f, 0.5f}},            // 8 sides, 16 rings
        {PrimitivePolygon, 9, 24, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        auto p = MakePrimitive(c.type, 8.0f);
        p->UpdateData();
        EXPECT_EQ(p->GetComplexity(), 8);
        EXPECT_EQ(p->GetVertexCount(), c.vertices) << c.type;
        EXPECT_EQ(p->GetIndexCount(), c.indices) << c.type;
        // Texture sets 0 and 1 come with each shape, and set 2 does not.
        EXPECT_TRUE(p->GetVertexTUUse(0) && p->GetVertexTUUse(1) && !p->GetVertexTUUse(2)) << c.type;
        const D3DXVECTOR3 lo = p->GetBoundingBoxMin(), hi = p->GetBoundingBoxMax();
        // The polygon's row holds no usable bound, so it is checked apart. Its sides add up to pi,
        // and a corner lies (pi / 8) / (2 * sin(pi / 8)), about 0.513, from the centre. The wide
        // tolerance covers the difference from the circle's 0.5.
        if (c.type == PrimitivePolygon) {
            // Eight sides of pi / 8: a disc of diameter about 1 in the z = 0 plane.
            EXPECT_NEAR(hi.x, 0.5f, 0.03f);
            EXPECT_EQ(hi.z, 0.0f);
        } else {
            EXPECT_NEAR(hi.x, c.max.x, 1e-4) << c.type;
            EXPECT_NEAR(hi.y, c.max.y, 1e-4) << c.type;
            EXPECT_NEAR(hi.z, c.max.z, 1e-4) << c.type;
            EXPECT_NEAR(lo.x, -c.max.x, 1e-4) << c.type;
            EXPECT_NEAR(lo.z, -c.max.z, 1e-4) << c.type;
        }
        for (int i = 0; i < p->GetIndexCount(); ++i)
            ASSERT_LT(p->GetIndexes((DWORD)i), (DWORD)p->GetVertexCount()) << c.type;
        // Drawn like any object data.
        p->InvalidateDeviceObjects();
        // The device buffers were just released, so this draw has to build them from the arrays
        // before its single draw call.
        d3dt::EnableCallTrace(true);
        Draw(p.get());
        EXPECT_EQ(CountCalls(d3dt::TakeCallTrace(), "DrawIndexedPrimitive"), 1) << c.type;
        d3dt::EnableCallTrace(false);
    }
}

TEST_F(PrimitiveTest, ComplexityChildDecidesWhenToRebuild) {
    auto p = MakePrimitive(PrimitiveSphere, 12.0f);
    p->UpdateData();
    EXPECT_FALSE(p->CheckIfPrimitiveChange());
    complexity_->SetFloat(12.5f);  // stored as 12, so it differs at every check
    p->UpdateData();
    EXPECT_EQ(p->GetComplexity(), 12);
    EXPECT_TRUE(p->CheckIfPrimitiveChange());
    // Four stacks and eight slices leave three inner rings of 8 vertices and two poles, 26 in all.
    // The new value reaches the mesh only through UpdateData.
    complexity_->SetFloat(4.0f);
    p->UpdateData();
    EXPECT_EQ(p->GetVertexCount(), 8 * 3 + 2);

    // Too few slices: no mesh, and the next check tries again.
    auto c = MakePrimitive(PrimitiveCylinder, 3.0f);
    c->UpdateData();
    EXPECT_EQ(c->GetVertexCount(), 0);
    EXPECT_TRUE(c->CheckIfPrimitiveChange());
    // complexity_ now steers the cylinder. A float beyond the range of int has no defined
    // conversion to it, so the two huge values test that the range is dealt with and end in no
    // mesh, just like the negative one.
    for (float bad : {-3.0f, 1e30f, -1e30f}) {
        complexity_->SetFloat(bad);
        c->UpdateData();
        EXPECT_EQ(c->GetVertexCount(), 0) << bad;
    }
}

TEST_F(PrimitiveTest, FlipTurnsNormalsAndWindingOfMeshesButNotTheQuad) {
    for (int type : {PrimitiveSphere, PrimitiveQuad}) {
        auto plain = MakePrimitive(type, 6.0f);
        plain->UpdateData();
        auto flipped = MakePrimitive(type, 6.0f);
        flipped->SetPolygonFlip(true);
        flipped->UpdateData();
        ASSERT_EQ(plain->GetIndexCount(), flipped->GetIndexCount());
        const int n = plain->GetIndexCount();
        const bool quad = type == PrimitiveQuad;
        // A flipped mesh holds the whole index list backwards: (a, b, c), (d, e, f) becomes (f, e,
        // d), (c, b, a). That turns the winding of each triangle and also the order of the
        // triangles. The quad ignores the flag and keeps its list.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(flipped->GetIndexes((DWORD)i), plain->GetIndexes((DWORD)(quad ? i : n - 1 - i))) << type;
        for (int i = 0; i < plain->GetVertexCount(); ++i) {
            const D3DXVECTOR3 a = plain->GetVertexNormals((DWORD)i), b = flipped->GetVertexNormals((DWORD)i);
            // Vertices stay in their places and only their normals change sign, so lighting agrees
            // with the turned winding.
            ASSERT_EQ(b, quad ? a : -a) << type;
        }
    }
}

// Like the quad, the flat polygon faces a camera looking along +z: its normals point at the
// camera and its triangles run clockwise as the camera sees them; flipped, it faces away.
TEST_F(PrimitiveTest, FlatShapesFaceTheDefaultCamera) {
    for (int type : {PrimitiveQuad, PrimitivePolygon}) {
        for (bool flip : {false, true}) {
            auto p = MakePrimitive(type, 6.0f);
            p->SetPolygonFlip(flip);
            p->UpdateData();
            ASSERT_GT(p->GetIndexCount(), 0);
            // Expected to face the camera: the quad with or without the flag, the polygon only
            // without it.
            const bool towards = type == PrimitiveQuad || !flip;
            for (int i = 0; i < p->GetVertexCount(); ++i)
                ASSERT_EQ(p->GetVertexNormals((DWORD)i).z < 0.0f, towards) << type << flip << " vertex " << i;
            for (int k = 0; k + 2 < p->GetIndexCount(); k += 3) {
                const D3DXVECTOR3 a = p->GetVertexPosition(p->GetIndexes((DWORD)k));
                const D3DXVECTOR3 b = p->GetVertexPosition(p->GetIndexes((DWORD)k + 1));
                const D3DXVECTOR3 c = p->GetVertexPosition(p->GetIndexes((DWORD)k + 2));
                // This is the z part of the cross product of two sides. Going up and then right,
                // from (0, 0) to (0, 1) to (1, 0), gives 0 * 0 - 1 * 1 = -1, which is clockwise
                // with y pointing up.
                const float turn = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);  // < 0: clockwise
                ASSERT_EQ(turn < 0.0f, towards) << type << flip << " triangle " << k / 3;
            }
        }
    }
}

// The primitive builds its own mesh, so changes from outside are turned away. The setters that
// return a value answer false, and the others leave the mesh as it was, even Release.
TEST_F(PrimitiveTest, OutsideSettersAreRefused) {
    auto p = MakePrimitive(PrimitiveQuad, 12.0f);
    p->UpdateData();
    session_->Messages().clear();
    EXPECT_FALSE(p->SetVertexPosition(D3DXVECTOR3(5, 5, 5), 0));
    EXPECT_FALSE(p->SetVertexPosition(D3DXVECTOR3(5, 5, 5), 1));
    EXPECT_FALSE(p->SetIndex(1, 0));
    EXPECT_FALSE(p->SetVertexNormal(D3DXVECTOR3(1, 0, 0), 0));
    EXPECT_FALSE(p->SetVertexColor(0xFFFFFFFF, 0));
    p->SetVertexCount(100);
    p->SetIndexCount(1);
    p->SetPolygonType(ObjectDataPointList);
    p->Release();
    // Nine calls are turned away but only two of them leave this warning, so the count of messages
    // is not a count of refusals.
    EXPECT_EQ(session_->CountMessages("Warning setting new 3d data for a primitive will not be saved!"), 2);
    EXPECT_EQ(session_->Messages().back().type, MESSAGE_USER_WARNING);
    EXPECT_EQ(p->GetVertexCount(), 4);
    EXPECT_EQ(p->GetIndexCount(), 6);
    EXPECT_EQ(p->GetPolygonType(), ObjectDataTriangleList);
    EXPECT_EQ(p->GetVertexPosition(0), D3DXVECTOR3(-0.5f, 0.5f, 0.0f));
    EXPECT_FALSE(p->GetVertexColorUse());
}

// Three points make two segments, and each goes out in its own draw call with its vertices passed
// from memory. No mesh is built, which is why the vertex count stays at 0.
TEST_F(PrimitiveTest, PolyLineDrawsOneSegmentPerNeighbourPair) {
    PlainStates();
    auto p = MakePrimitive(PrimitivePolyLine, 12.0f);
    const D3DXVECTOR3 points[3] = {{-0.8f, 0.0f, 0.5f}, {0.8f, 0.0f, 0.5f}, {0.8f, 0.8f, 0.5f}};
    for (const D3DXVECTOR3& point : points) {
        auto* v = New<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID);
        ASSERT_NE(v, nullptr);
        v->SetVector(point);
        // Slot 3 takes one child after another, and the order in which the points are added is the
        // order in which the line joins them.
        ASSERT_GE(p->SetChild(v, -1, 3), 0);
    }
    // The colour is taken from the texture factor, so the line comes out in one known green that
    // can be counted in the frame.
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
    d3dt::EnableCallTrace(true);
    tessark::platform::Frame frame = Draw(p.get());
    EXPECT_EQ(CountCalls(d3dt::TakeCallTrace(), "DrawIndexedPrimitiveUP"), 2);
    d3dt::EnableCallTrace(false);
    EXPECT_EQ(p->GetVertexCount(), 0);
    int green = 0;
    // The mask leaves the alpha byte out of the comparison.
    for (uint32_t pixel : frame.pixels) green += (pixel & 0xFFFFFF) == 0x00FF00;
    EXPECT_GT(green, frame.width);  // the horizontal segment and part of the vertical one
}

TEST_F(PrimitiveTest, SettingsSurviveTheGroupFileAndTheMeshIsMadeAgain) {
    const std::string file = session_->Root() + "/primitive.cgr";
    int vertices = 0;
    {
        Zor_ChannelGroup* group = Engine()->CreateNewGroup("Shapes", false, 0);
        auto* p = static_cast<Kox_DX8_Primitive*>(Engine()->InitChannelFromType(KOX_DX8_PRIMITIVE_GUID, group, false));
        ASSERT_NE(p, nullptr);
        p->SetPrimitiveType(PrimitiveTorus);
        p->SetPolygonFlip(true);
        p->SetTextureTransform(1, TextureTransformProjective);
        const VertTUVOffset offset = {0, 0, 0, 0.5f, 2, 2};
        p->SetTUVOffSet(0, offset);
        // The shape, the flip and the offsets are all set before the mesh is made, so the count
        // kept here belongs to the settings that go into the file.
        p->UpdateData();
        vertices = p->GetVertexCount();
        ASSERT_GT(vertices, 0);
        ASSERT_TRUE(group->SaveChannelGroup(file.c_str()));
    }
    Zor_ChannelGroup* loaded = Engine()->CreateNewGroup("Loaded", false, 0);
    ASSERT_TRUE(loaded->LoadChannelGroupFromFile(file.c_str(), false));
    Zor_Channel* channel = loaded->GetChannel(0);
    ASSERT_NE(channel, nullptr);
    // The type is checked before the static cast, which does no check of its own.
    ASSERT_TRUE(channel->GetChannelType().type == KOX_DX8_PRIMITIVE_GUID);
    auto* p = static_cast<Kox_DX8_Primitive*>(channel);
    EXPECT_EQ(p->GetPrimitiveType(), PrimitiveTorus);
    EXPECT_TRUE(p->GetPolygonFlip());
    EXPECT_EQ(p->GetTextureTransform(1), TextureTransformProjective);
    EXPECT_EQ(p->GetTUVOffSet(0).offsetV, 0.5f);
    EXPECT_EQ(p->GetVertexCount(), vertices);  // made again while loading
    EXPECT_TRUE(p->GetVertexTUUse(1));

    // Saved before any mesh exists, the texture sets in use are kept.
    auto fresh = Make<Kox_DX8_Primitive>(Engine());
    auto copy = Make<Kox_DX8_Primitive>(Engine());
    ZorFileSaver saver(Engine());
    ZorChunkReader reader(Engine());
    saver.OpenMemory();
    ASSERT_TRUE(fresh->SaveChannel(saver));
    std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    ASSERT_TRUE(copy->LoadChannel(reader, loaded));
    // No type was set on either primitive, and the loaded one has the 24 vertices of a box. The
    // source never called UpdateData, so the mesh was made by the loading itself.
    EXPECT_EQ(copy->GetVertexCount(), 24);
    EXPECT_TRUE(copy->GetVertexTUUse(0) && copy->GetVertexTUUse(1));
}
