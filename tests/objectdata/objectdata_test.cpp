// The object data: vertex and index arrays, buffer builds, drawing on the software device,
// culling, texture-coordinate generators, device loss and its chunks in channel group files.
#include "ObjectDataFixture.h"

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_Primitive.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>

using namespace objectdatatest;
namespace fs = std::filesystem;

// The object data names itself as its own base type, while the primitive names the object data.
// That base record is what lets code written for object data accept a primitive.
TEST_F(ObjectDataTest, TypeRecordsOfBothPlugins) {
    struct {
        GUID type, base;
        const char* name;
    } cases[] = {{KOX_DX8_OBJECTDATA_GUID, KOX_DX8_OBJECTDATA_GUID, "DX8 3D ObjectData"},
                 {KOX_DX8_PRIMITIVE_GUID, KOX_DX8_OBJECTDATA_GUID, "DX8 Primitive"}};
    for (const auto& c : cases) {
        Zor_Channel* channel = session_->Create(c.type);
        ASSERT_NE(channel, nullptr) << c.name;
        ChannelType type = channel->GetChannelType();
        EXPECT_STREQ(type.name, c.name);
        EXPECT_TRUE(type.type == c.type && type.baseType == c.base) << c.name;
        EXPECT_EQ(type.interfaceVersion, 50);
        EXPECT_STREQ(channel->GetChannelName(), c.name);
        // The cast has to succeed for the primitive as well, although its own type differs from
        // the object data's.
        EXPECT_NE(kox::ChannelCast<Kox_DX8_ObjectDataChannel>(channel), nullptr);
        delete channel;
    }
}

// The setters do not agree on how they answer a bad argument. A vertex number out of range is
// ignored and still returns true, while a texture set or an index position out of range returns
// false. The getters answer zero in each of these cases, so a caller can't tell a missing value
// from a stored zero.
TEST_F(ObjectDataTest, VertexAndIndexAccessorsStayInRange) {
    auto o = Make<Probe>(Engine());
    o->SetVertexCount(3);
    // A vertex count alone brings no position array into use; the flag turns true only after a
    // position has been set.
    EXPECT_FALSE(o->GetVertexPositionUse());
    EXPECT_TRUE(o->SetVertexPosition(D3DXVECTOR3(1, 2, 3), 2));
    EXPECT_TRUE(o->SetVertexPosition(D3DXVECTOR3(9, 9, 9), 3));  // ignored, still true
    EXPECT_TRUE(o->SetVertexPosition(D3DXVECTOR3(9, 9, 9), -1));
    EXPECT_TRUE(o->GetVertexPositionUse());
    EXPECT_EQ(o->GetVertexPosition(2), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(o->GetVertexPosition(3), D3DXVECTOR3(0, 0, 0));
    // The valid texture sets are 0 to 2, so set 3 is refused and is not reported as in use either.
    EXPECT_FALSE(o->SetVertexTUCoord(3, D3DXVECTOR2(1, 1), 0));
    EXPECT_FALSE(o->GetVertexTUUse(3));
    EXPECT_TRUE(o->SetVertexTUCoord(1, D3DXVECTOR2(0.5f, 0.25f), 1));
    EXPECT_EQ(o->GetVertexTUV(1, 1), D3DXVECTOR2(0.5f, 0.25f));
    // Vertex 0 of set 1 was never written and reads as zero because the array exists and was
    // cleared. The colour on the next line reads as zero although no colour was set at all.
    EXPECT_EQ(o->GetVertexTUV(0, 1), D3DXVECTOR2(0, 0));
    EXPECT_EQ(o->GetVertexColor(0), 0u);

    o->SetIndexCount(2);
    EXPECT_TRUE(o->SetIndex(0x12345, 0));
    EXPECT_EQ(o->GetIndexes(0), 0x2345u);  // a 16-bit array keeps the low half
    // With two indices the valid positions are 0 and 1. Position 2 is refused with a message, and
    // reading it gives 0.
    EXPECT_FALSE(o->SetIndex(1, 2));
    EXPECT_TRUE(session_->HasMessage("SetIndex index our of range!! :"));
    EXPECT_EQ(o->GetIndexes(2), 0u);

    // The width is chosen when the index array is first allocated.
    struct {
        int vertices;
        bool wide;
    } widths[] = {{65535, false}, {65536, true}};
    // With 65535 vertices the highest index is 65534, which fits 16 bits. From 65536 vertices on
    // the array is wide. The stored 70000 therefore comes back as 70000 & 0xFFFF = 4464 from the
    // narrow array and whole from the wide one.
    for (const auto& w : widths) {
        // The vertex count has to come before the index count and the first index, since it
        // decides the width. The same object goes from narrow to wide here, so setting the counts
        // again must not keep the earlier narrow array.
        o->SetVertexCount(w.vertices);
        o->SetIndexCount(1);
        o->SetIndex(70000, 0);
        EXPECT_EQ(o->Wide(), w.wide) << w.vertices;
        EXPECT_EQ(o->Narrow(), !w.wide) << w.vertices;
        EXPECT_EQ(o->GetIndexes(0), w.wide ? 70000u : 70000u & 0xFFFF);
    }
    o->SetVertexCount(-5);  // a negative count is an empty mesh
    EXPECT_EQ(o->GetVertexCount(), 0);
    // Vertex 0 is out of range in an empty mesh, so the call returns true like the other ignored
    // writes and brings no normal array into use.
    EXPECT_TRUE(o->SetVertexNormal(D3DXVECTOR3(1, 0, 0), 0));
    EXPECT_FALSE(o->GetVertexNormalUse());
}

TEST_F(ObjectDataTest, BufferFormatStrideAndInterleaving) {
    struct {
        bool positions, normals, colours;
        int sets;  // bit mask of texture sets present
        DWORD fvf;
        // The stride is the sum of the parts: 12 bytes for a position, 12 for a normal, 4 for a
        // colour and 8 for each texture set up to the highest one present. The last case gives 12
        // + 12 + 4 + 3 * 8 = 52, and set 2 without sets 0 and 1 gives 12 + 3 * 8 = 36.
        DWORD stride;
    } cases[] = {
        {true, true, false, 1, 0x112, 32},
        {true, false, true, 0, 0x042, 16},
        {true, false, false, 4, 0x302, 36},  // set 2 alone still gives three sets
        {true, true, true, 7, 0x352, 52},
    };
    for (const auto& c : cases) {
        auto o = Make<Probe>(Engine());
        o->SetVertexCount(2);
        for (int i = 0; i < 2; ++i) {
            // The values grow with the vertex number, so the second record can be told from the
            // first and a wrong stride shows up as a wrong value.
            const float f = (float)(i + 1);
            if (c.positions) o->SetVertexPosition(D3DXVECTOR3(f, 2 * f, 3 * f), i);
            if (c.normals) o->SetVertexNormal(D3DXVECTOR3(0, 0, f), i);
            if (c.colours) o->SetVertexColor(0xFF000000u + (DWORD)i, i);
            for (int s = 0; s < 3; ++s)
                if (c.sets & (1 << s)) o->SetVertexTUCoord(s, D3DXVECTOR2(10.0f * (float)s + f, -f), i);
        }
        ASSERT_TRUE(o->CreateVertexBuffer()) << std::hex << c.fvf;
        EXPECT_EQ(o->GetFVFlags(), c.fvf);
        EXPECT_EQ(o->GetVertexSize(), c.stride);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(d3dt::ReadVertexBuffer(o->VertexBuffer(), &bytes));
        ASSERT_EQ(bytes.size(), 2 * c.stride);
        // The second vertex, field by field in the record's order.
        const uint8_t* v = bytes.data() + c.stride;
        // Reads the k-th 4-byte field of the record. It copies the bytes instead of casting the
        // pointer, which keeps the read within the aliasing rules.
        auto f32 = [&v](int k) {
            float x;
            std::memcpy(&x, v + 4 * k, 4);
            return x;
        };
        // k counts the 4-byte fields passed so far, so each part is looked for right behind the
        // parts that are present. A missing part takes up no room.
        int k = 0;
        if (c.positions) {
            EXPECT_EQ(f32(0), 2.0f);
            EXPECT_EQ(f32(2), 6.0f);
            k += 3;
        }
        if (c.normals) {
            EXPECT_EQ(f32(k + 2), 2.0f);
            k += 3;
        }
        if (c.colours) {
            uint32_t colour;
            std::memcpy(&colour, v + 4 * k, 4);
            EXPECT_EQ(colour, 0xFF000001u);
            k += 1;
        }
        // The loop stops once no higher set is left. For mask 4 the shifted values are 4, 2 and 1,
        // so it runs three times and expects zeros for sets 0 and 1, which only fill the room in
        // front of set 2.
        for (int s = 0; s < 3 && (c.sets >> s); ++s, k += 2) {
            const bool present = c.sets & (1 << s);
            EXPECT_EQ(f32(k), present ? 10.0f * (float)s + 2.0f : 0.0f) << "set " << s;
        }
        // The fields passed must add up to the whole stride, which proves that nothing follows the
        // last texture set.
        EXPECT_EQ((DWORD)(4 * k), c.stride);
    }
}

TEST_F(ObjectDataTest, InvalidIndexOrFailingDeviceLeavesNoValidBuffers) {
    auto o = Make<Probe>(Engine());
    FillSquare(o.get(), 0.5f, 0xFF00FF00);
    // Four vertices allow indices 0 to 3, so 4 is the smallest value that must be refused.
    // SetIndex itself takes it, and the check comes only when the buffers are built.
    o->SetIndex(4, 5);  // equal to the vertex count
    EXPECT_FALSE(o->CreateVertexBuffer());
    EXPECT_FALSE(o->BuffersValid());
    ASSERT_FALSE(session_->Messages().empty());
    EXPECT_EQ(session_->Messages().back().type, MESSAGE_BOX);
    EXPECT_EQ(session_->Messages().back().text, "Kox_DX8_ObjectDataChannel::CreateVertexBuffer Invalid index data");
    // The same object recovers once the index is put right, so a refused build leaves the arrays
    // usable.
    o->SetIndex(3, 5);
    EXPECT_TRUE(o->CreateVertexBuffer());

    struct {
        d3dt::Call call;
        const char* message;
    } failures[] = {{d3dt::Call::CreateVertexBuffer, "Failed to create vertex buffer"},
                    {d3dt::Call::Lock, "Couldn't lock buffer"},
                    {d3dt::Call::CreateIndexBuffer, "Couldn't CreateIndexBuffer"},
                    {d3dt::Call::Lock, "Couldn't lock INDEX buffer"}};
    // Counts the successful locks to let through before one fails. The first Lock row gets 0 and
    // hits the vertex buffer's lock. The second gets 1, lets that lock pass and hits the index
    // buffer's. The other rows pass 0 and leave the counter alone, so the order of the two Lock
    // rows matters.
    int lockSkip = 0;
    for (const auto& f : failures) {
        d3dt::InjectFailure(f.call, D3DERR_OUTOFVIDEOMEMORY, f.call == d3dt::Call::Lock ? lockSkip++ : 0, 1);
        EXPECT_FALSE(o->CreateVertexBuffer()) << f.message;
        EXPECT_TRUE(session_->HasMessage(f.message)) << f.message;
        // The injected failure is cleared before the repeat, so the build that follows meets a
        // working device and must succeed from the unchanged arrays.
        d3dt::ClearInjectedFailures();
        EXPECT_TRUE(o->CreateVertexBuffer()) << f.message;  // the next build tries again
    }
}

TEST_F(ObjectDataTest, DrawsOnTheSoftwareDeviceAndAgainAfterDeviceLoss) {
    PlainStates();
    auto o = Make<Probe>(Engine());
    FillSquare(o.get(), 0.5f, 0xFFFF0000);
    tessark::platform::Frame frame = Draw(o.get());
    const int cx = frame.width / 2, cy = frame.height / 2;
    EXPECT_EQ(Pixel(frame, cx, cy), 0xFF0000u);
    EXPECT_EQ(Pixel(frame, 2, 2), 0u);  // outside the square
    EXPECT_EQ(Pixel(frame, frame.width - 3, frame.height - 3), 0u);

    // Released buffers are rebuilt from the arrays on the next draw.
    o->InvalidateDeviceObjects();
    EXPECT_EQ(o->VertexBuffer(), nullptr);
    EXPECT_EQ(o->IndexBuffer(), nullptr);
    EXPECT_EQ(o->GetVertexCount(), 4);
    // The buffers are gone but the vertex count is still 4, so the draw has all it needs to build
    // them again and the picture must be the same.
    EXPECT_EQ(Pixel(Draw(o.get()), cx, cy), 0xFF0000u);

    // A reset through the device channel finds no default-pool resource of ours alive.
    d3dt::SetStrictMode(true);
    // Reports left from earlier work are thrown away first, so the loop after the reset sees only
    // what the reset itself turned up.
    d3dt::TakeStrictReports();
    ASSERT_TRUE(dg_->ResetDevice());
    for (const std::string& r : d3dt::TakeStrictReports()) ADD_FAILURE() << r;
    d3dt::SetStrictMode(false);
    EXPECT_EQ(o->VertexBuffer(), nullptr);
    // A Direct3D 8 reset puts render and texture stage states back to their defaults, so the plain
    // states have to be set again before pixels are compared.
    PlainStates();
    EXPECT_EQ(Pixel(Draw(o.get()), cx, cy), 0xFF0000u);
}

// The primitive count is derived from the index count and the polygon type, and indices left over
// are dropped: five indices make 5 / 2 = 2 lines of a list or 5 - 1 = 4 lines of a strip, and
// seven make 7 / 3 = 2 triangles. A point list takes its count from the four vertices and is drawn
// without indices.
TEST_F(ObjectDataTest, PolygonTypesDrawTheirPrimitiveCounts) {
    PlainStates();
    struct {
        int type;
        int indices;
        const char* call;
        const char* expected;  // the draw call's trace line
    } cases[] = {
        {ObjectDataLineList, 5, "DrawIndexedPrimitive", "DrawIndexedPrimitive(2, 0, 4, 0, 2)"},
        {ObjectDataLineStrip, 5, "DrawIndexedPrimitive", "DrawIndexedPrimitive(3, 0, 4, 0, 4)"},
        {ObjectDataTriangleList, 7, "DrawIndexedPrimitive", "DrawIndexedPrimitive(4, 0, 4, 0, 2)"},
        {ObjectDataPointList, 0, "DrawPrimitive", "DrawPrimitive(1, 0, 4)"},
    };
    for (const auto& c : cases) {
        auto o = Make<Probe>(Engine());
        FillSquare(o.get(), 0.5f, 0xFFFFFFFF);
        o->SetIndexCount(c.indices);
        // The remainder keeps each index within the square's four vertices, as a larger one would
        // make the buffer build fail.
        for (int i = 0; i < c.indices; ++i) o->SetIndex((DWORD)(i % 4), i);
        o->SetPolygonType(c.type);
        d3dt::EnableCallTrace(true);
        Draw(o.get());
        const std::vector<std::string> trace = d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(false);
        // The trace must hold exactly one such call as well as the expected line, so a second draw
        // with other arguments can't slip through.
        EXPECT_EQ(CountCalls(trace, c.call), 1) << c.expected;
        bool found = false;
        for (const std::string& line : trace) found = found || line == c.expected;
        EXPECT_TRUE(found) << c.expected;
    }
}

// A mesh of four or more vertices is skipped when its box in world space lies out of view, and a
// smaller one is drawn without that test. Both objects are moved ten units aside, so only the
// vertex count separates them.
TEST_F(ObjectDataTest, CullsByTheWorldBoxFromFourVerticesOn) {
    PlainStates();
    D3DXMATRIX away;
    D3DXMatrixTranslation(&away, 10.0f, 0.0f, 0.0f);
    auto square = Make<Probe>(Engine());
    FillSquare(square.get(), 0.5f, 0xFFFFFFFF);
    auto triangle = Make<Probe>(Engine());
    triangle->SetVertexCount(3);
    // The three points lie on one line and would show nothing even in view. The test looks only
    // for the draw call in the trace, not for pixels.
    for (int i = 0; i < 3; ++i) triangle->SetVertexPosition(D3DXVECTOR3((float)i, 0.0f, 0.5f), i);
    triangle->SetIndexCount(3);
    for (int i = 0; i < 3; ++i) triangle->SetIndex((DWORD)i, i);

    d3dt::EnableCallTrace(true);
    for (Probe* o : {square.get(), triangle.get()}) {
        o->SetWorldMatrix(away);
        Draw(o);
        EXPECT_EQ(o->GetWorldMatrix()._41, 10.0f);
    }
    // Taking the trace also empties it, while tracing stays on. The count further down therefore
    // covers only the last draw.
    std::vector<std::string> trace = d3dt::TakeCallTrace();
    EXPECT_EQ(CountCalls(trace, "DrawIndexedPrimitive"), 1);  // the triangle only
    // The square reaches from -0.5 to 0.5 in x, so moving it by 10 puts its box at 9.5 to 10.5.
    // The box is available even though the draw was skipped.
    const BoundingBox box = square->GetObjectTransformedMinMaxBox();
    EXPECT_EQ(box.min.x, 9.5f);
    EXPECT_EQ(box.max.x, 10.5f);

    // Without a given matrix the device's world transform applies again.
    Draw(square.get());
    // A matrix given by SetWorldMatrix serves a single draw. After that draw it could still be
    // read back as 10, but this second draw, with none given, replaces it with the device's own,
    // and the square is in view again.
    EXPECT_EQ(square->GetWorldMatrix()._41, 0.0f);
    trace = d3dt::TakeCallTrace();
    d3dt::EnableCallTrace(false);
    EXPECT_EQ(CountCalls(trace, "DrawIndexedPrimitive"), 1);
}

// The box kept for the world matrix never answers for another matrix, nor for the world matrix
// once it moved; asking through another matrix leaves the world's box as it was.
TEST_F(ObjectDataTest, TheWorldBoxFollowsEveryMatrixAskedFor) {
    auto o = Make<Probe>(Engine());
    FillSquare(o.get(), 0.5f, 0xFFFFFFFF);
    auto at = [](float x) {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, x, 0.0f, 0.0f);
        return m;
    };
    const struct {
        float world;  // the world matrix set before asking (NaN: left as it is)
        float asked;  // the matrix asked through (NaN: the world matrix, by the form without one)
        float minX;
    } steps[] = {
        {2.0f, NAN, 1.5f},  {NAN, 5.0f, 4.5f}, {NAN, NAN, 1.5f}, {NAN, 2.0f, 1.5f},
        {7.0f, NAN, 6.5f},  {NAN, 2.0f, 1.5f}, {NAN, NAN, 6.5f}, {7.0f, 7.0f, 6.5f},
    };
    // The second step asks through a matrix at 5 and gets 4.5, and the third must still find the
    // world box at 1.5. Once the world has moved to 7, asking through 2, the former world matrix,
    // must give 1.5 again and not the 6.5 of the current one. The last step sets and asks the same
    // matrix.
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (!std::isnan(steps[i].world)) o->SetWorldMatrix(at(steps[i].world));
        const BoundingBox box = std::isnan(steps[i].asked) ? o->GetObjectTransformedMinMaxBox()
                                                           : o->GetObjectTransformedMinMaxBox(at(steps[i].asked));
        EXPECT_EQ(box.min.x, steps[i].minX) << i;
        // Translation doesn't change the size, so the box stays one unit wide in each step.
        EXPECT_EQ(box.max.x, steps[i].minX + 1.0f) << i;
    }
}

// A mesh filled again in place, under the same world matrix, is culled where it is now.
TEST_F(ObjectDataTest, AMeshEditedInPlaceIsCulledAtItsNewPlace) {
    PlainStates();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    auto o = Make<Probe>(Engine());
    // Both edits end with the square at z = 40.5, the first by filling it there and the second by
    // adding 40 to the starting 0.5. The two ways must refresh the culling data alike.
    const std::function<void(Probe*)> edits[] = {
        // a new vertex count and positions
        [](Probe* m) { FillSquare(m, 0.5f, 0xFFFFFFFF, 40.5f); },
        // the same count, positions moved, buffers rebuilt
        [](Probe* m) {
            for (int i = 0; i < 4; ++i) m->SetVertexPosition(m->GetVertexPosition((DWORD)i) + D3DXVECTOR3(0, 0, 40), i);
            // The rebuild is part of this edit. The test makes no promise that moved positions are
            // noticed by culling before the buffers are built again.
            m->CreateVertexBuffer();
        },
    };
    for (size_t e = 0; e < std::size(edits); ++e) {
        // Puts the square back in view, so the second edit doesn't start from where the first one
        // left it.
        FillSquare(o.get(), 0.5f, 0xFFFFFFFF);
        o->CreateVertexBuffer();
        o->SetWorldMatrix(identity);
        // Asking here, before the edit, matters: it lets the object work out its box for this
        // matrix, so the question after the edit would fail if that box were used again.
        ASSERT_TRUE(o->GetIfObjectIsVisible()) << e;
        edits[e](o.get());  // beyond the far plane now
        EXPECT_FALSE(o->GetIfObjectIsVisible()) << e;
        EXPECT_EQ(o->GetObjectTransformedMinMaxBox().min.z, 40.5f) << e;
    }
}

TEST_F(ObjectDataTest, SecondDrawInOneTreeCountOnlyRebindsAndDraws) {
    PlainStates();
    auto o = Make<Probe>(Engine());
    FillSquare(o.get(), 0.5f, 0xFFFFFFFF);
    o->SetTextureTransform(0, TextureTransformProjective);
    // Both calls run under one new tree count, as when a channel is reached twice in the same
    // pass. Raising the count between them would make the second call a first draw again.
    Engine()->SetTreeCalculateCount(++treeCount_);
    d3dt::EnableCallTrace(true);
    o->CallChannel();
    o->CallChannel();
    const std::vector<std::string> trace = d3dt::TakeCallTrace();
    d3dt::EnableCallTrace(false);
    EXPECT_EQ(CountCalls(trace, "DrawIndexedPrimitive"), 2);
    // The buffers are built by the first call and used again by the second, but the stream is
    // bound at both, since another object may have bound its own in between.
    EXPECT_EQ(CountCalls(trace, "CreateVertexBuffer"), 1);
    EXPECT_EQ(CountCalls(trace, "SetStreamSource"), 2);
    // Projective matrices only on the first draw; every draw resets the three stages.
    d3dt::StateSnapshot snapshot;
    // The snapshot is taken after both draws and so shows what is left for whoever draws next: an
    // identity matrix and two texture coordinates on stage 0, not the projective setting.
    ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &snapshot));
    EXPECT_EQ(snapshot.textureTransform[0].m[0][0], 1.0f);
    EXPECT_EQ(snapshot.textureTransform[0].m[2][2], 1.0f);
    EXPECT_EQ(dg_->GetCachedTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_COUNT2);
}

namespace {

// A unit cube's eight corners with outward corner normals.
void FillCube(Kox_DX8_ObjectDataChannel* o, int set) {
    o->SetVertexCount(8);
    for (int i = 0; i < 8; ++i) {
        // The lowest three bits of i choose the side on x, y and z: i = 5 (binary 101) gives (0.5,
        // -0.5, 0.5). Doubling the position gives a normal with components of 1 or -1, which
        // points outwards but is not of unit length.
        const D3DXVECTOR3 p((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        o->SetVertexPosition(p, i);
        o->SetVertexNormal(p * 2.0f, i);
        // Writing zeros is what brings the set's array into use. The generators only fill a set
        // that already exists, so this line decides which set they can work on.
        o->SetVertexTUCoord(set, D3DXVECTOR2(0, 0), i);
    }
}

}  // namespace

TEST_F(ObjectDataTest, TextureGeneratorsOffsetsAndNormalising) {
    auto o = Make<Probe>(Engine());
    FillCube(o.get(), 0);
    o->MapTexture(0, TextureMappingPlanarZ, false);
    EXPECT_EQ(o->GetTextureMapping(0), TextureMappingPlanarZ);
    // There is no set 3, and the answer for a set out of range is -1.
    EXPECT_EQ(o->GetTextureMapping(3), -1);
    for (int i = 0; i < 8; ++i) {
        const D3DXVECTOR3 p = o->GetVertexPosition((DWORD)i);
        // Projected along z, u grows with x and v shrinks as y grows: corner (-0.5, 0.5) gets (0,
        // 0) and corner (0.5, -0.5) gets (1, 1).
        EXPECT_FLOAT_EQ(o->GetVertexTUV(0, (DWORD)i).x, p.x + 0.5f);
        EXPECT_FLOAT_EQ(o->GetVertexTUV(0, (DWORD)i).y, 0.5f - p.y);
    }
    EXPECT_TRUE(o->BuffersValid());  // a generator mode rebuilds the buffers

    // Cylinder angles and the per-vertex box projection of vertex (0, 0, 0.25) in the box
    // (-0.5, -0.5, -0.5) to (0.5, 0.5, 0.5), by normal: X projects z and y, Z projects x and y.
    struct {
        D3DXVECTOR3 normal;
        // The values match the angle of the normal's x and z parts as a share of a full turn: +Z
        // is a quarter, 0.25, and -X is a half, 0.5. +X comes out as 1.0 rather than 0. The
        // normal's y part has no effect, so (1, 1, 0) gives the same as (1, 0, 0).
        float cylinderU;
        // Each coordinate is the distance from the low side of the box, with v negated. For an X
        // normal, u is 0.25 + 0.5 = 0.75 from z and v is -(0 + 0.5) = -0.5 from y. The last row is
        // led by Y and takes u from x and v from z, which gives -0.75.
        D3DXVECTOR2 box;
    } normals[] = {{{0, 0, 1}, 0.25f, {0.5f, -0.5f}},
                   {{1, 0, 0}, 1.0f, {0.75f, -0.5f}},
                   {{-1, 0, 0}, 0.5f, {0.75f, -0.5f}},
                   {{1, 1, 0}, 1.0f, {0.75f, -0.5f}},  // ties go to X
                   {{0, 1, 0.5f}, 0.25f, {0.5f, -0.75f}}};
    for (const auto& n : normals) {
        auto m = Make<Probe>(Engine());
        m->SetVertexCount(3);
        // The first two vertices are there only to span the box from -0.5 to 0.5. The third is the
        // one whose coordinates are checked.
        m->SetVertexPosition(D3DXVECTOR3(-0.5f, 0.5f, -0.5f), 0);
        m->SetVertexPosition(D3DXVECTOR3(0.5f, -0.5f, 0.5f), 1);
        m->SetVertexPosition(D3DXVECTOR3(0.0f, 0.0f, 0.25f), 2);
        for (int i = 0; i < 3; ++i) {
            m->SetVertexNormal(n.normal, i);
            m->SetVertexTUCoord(2, D3DXVECTOR2(0, 0), i);
        }
        m->MakeCylinderTexture(2);
        EXPECT_NEAR(m->GetVertexTUV(2, 2).x, n.cylinderU, 1e-6) << n.normal.x << " " << n.normal.z;
        EXPECT_NEAR(m->GetVertexTUV(2, 2).y, 0.5f, 1e-6);
        // The box projection writes over the cylinder's coordinates in the same set and does not
        // build on them.
        m->CubicTexture(2, false);
        EXPECT_NEAR(m->GetVertexTUV(2, 2).x, n.box.x, 1e-6) << n.normal.x << " " << n.normal.z;
        EXPECT_NEAR(m->GetVertexTUV(2, 2).y, n.box.y, 1e-6) << n.normal.x << " " << n.normal.z;
    }

    // Offsets apply to the kept coordinates again at every call.
    auto k = Make<Probe>(Engine());
    k->SetVertexCount(1);
    k->SetVertexPosition(D3DXVECTOR3(0, 0, 0), 0);
    k->SetVertexTUCoord(1, D3DXVECTOR2(0.5f, 0.5f), 0);
    const VertTUVOffset offset = {0, 0, 0.25f, 0, 2, 1};
    // The coordinate is scaled first and then the offset is taken away: 0.5 * 2 - 0.25 = 0.75. The
    // next call starts from that result and gives 0.75 * 2 - 0.25 = 1.25, so setting the same
    // values twice is not the same as setting them once.
    k->SetTUVOffSet(1, offset);
    EXPECT_FLOAT_EQ(k->GetVertexTUV(1, 0).x, 0.75f);
    k->SetTUVOffSet(1, offset);
    EXPECT_FLOAT_EQ(k->GetVertexTUV(1, 0).x, 1.25f);
    EXPECT_EQ(k->GetTUVOffSet(1).appliedOffsetU, 0.25f);
    // A set out of range answers with neutral settings, a scale of 1, instead of failing.
    EXPECT_EQ(k->GetTUVOffSet(5).scaleU, 1.0f);

    // Normalising maps each range to 0..1 and leaves a flat one alone.
    auto r = Make<Probe>(Engine());
    r->SetVertexCount(3);
    // The u values are 2, 3 and 4, so the middle one becomes (3 - 2) / (4 - 2) = 0.5. All v values
    // are 7, a range of zero that can't be divided by, and they stay as they are.
    for (int i = 0; i < 3; ++i) r->SetVertexTUCoord(0, D3DXVECTOR2(2.0f + (float)i, 7.0f), i);
    r->NormalizeTexture(0);
    EXPECT_EQ(r->GetVertexTUV(0, 0), D3DXVECTOR2(0.0f, 7.0f));
    EXPECT_EQ(r->GetVertexTUV(0, 1), D3DXVECTOR2(0.5f, 7.0f));
    EXPECT_EQ(r->GetVertexTUV(0, 2), D3DXVECTOR2(1.0f, 7.0f));

    // Generators never create the array they write.
    auto bare = Make<Probe>(Engine());
    // Only set 1 exists on this cube, so the mapping asked for on set 0 has nothing to write to
    // and must not bring that set into use.
    FillCube(bare.get(), 1);
    bare->MapTexture(0, TextureMappingSphere, true);
    EXPECT_FALSE(bare->GetVertexTUUse(0));
}

namespace {

// Saves `channel` alone into memory and loads the bytes into `into`.
bool RoundTrip(EngineInterface* engine, Zor_Channel* channel, Zor_Channel* into, Zor_ChannelGroup* group) {
    ZorFileSaver saver(engine);
    ZorChunkReader reader(engine);
    saver.OpenMemory();
    if (!channel->SaveChannel(saver)) return false;
    // The bytes are copied out while the memory file is still open, so they don't depend on the
    // saver's buffer after it closes. The copy stays in scope until LoadChannel has returned.
    std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    return into->LoadChannel(reader, group);
}

}  // namespace

TEST_F(ObjectDataTest, ChannelGroupFileKeepsTheMesh) {
    const fs::path dir = fs::path(session_->Root()) / "meshes";
    fs::create_directories(dir);
    // The scope below ends the use of the saved channel, and everything checked afterwards is read
    // through a second group filled from the file.
    const std::string file = (dir / "mesh.cgr").string();
    {
        Zor_ChannelGroup* group = Engine()->CreateNewGroup("Meshes", false, 0);
        auto* o = static_cast<Kox_DX8_ObjectDataChannel*>(
            Engine()->InitChannelFromType(KOX_DX8_OBJECTDATA_GUID, group, false));
        ASSERT_NE(o, nullptr);
        FillSquare(o, 0.5f, 0xFF123456);
        for (int i = 0; i < 4; ++i) o->SetVertexTUCoord(2, D3DXVECTOR2((float)i, 0.5f), i);
        o->SetPolygonType(ObjectDataLineStrip);
        o->MapTexture(1, 42, false);  // not a generator, still stored
        o->SetTextureTransform(2, TextureTransformInverseCamera);
        const VertTUVOffset offset = {0.5f, 0, 0.5f, 0, 1, 3};
        // The settings change the coordinates at once, so the file receives coordinates already
        // shifted and scaled together with the settings that did it.
        o->SetTUVOffSet(2, offset);
        ASSERT_TRUE(group->SaveChannelGroup(file.c_str()));
    }
    Zor_ChannelGroup* loaded = Engine()->CreateNewGroup("Loaded", false, 0);
    ASSERT_TRUE(loaded->LoadChannelGroupFromFile(file.c_str(), false));
    auto* o = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(loaded->GetChannel(0));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetVertexCount(), 4);
    EXPECT_EQ(o->GetIndexCount(), 6);
    EXPECT_EQ(o->GetIndexes(4), 2u);
    EXPECT_EQ(o->GetVertexPosition(2), D3DXVECTOR3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(o->GetVertexColor(3), 0xFF123456u);
    // Vertex 3 was given (3, 0.5), which became (3 - 0.5, 0.5 * 3) = (2.5, 1.5) before saving.
    // Loading must not apply the stored settings again, as that would give (2, 4.5).
    EXPECT_EQ(o->GetVertexTUV(2, 3), D3DXVECTOR2(2.5f, 1.5f));  // u - 0.5, v * 3
    EXPECT_FALSE(o->GetVertexTUUse(0));
    EXPECT_FALSE(o->GetVertexNormalUse());
    // Set 2 is the only one filled, yet the format has to count three sets. The stride checked
    // below follows from that: 12 + 4 + 3 * 8 = 40.
    EXPECT_EQ(o->GetFVFlags(), (DWORD)(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3));
    EXPECT_EQ(o->GetPolygonType(), ObjectDataLineStrip);
    EXPECT_EQ(o->GetTextureMapping(1), 42);
    EXPECT_EQ(o->GetTextureTransform(2), TextureTransformInverseCamera);
    EXPECT_EQ(o->GetTUVOffSet(2).scaleV, 3.0f);
    EXPECT_EQ(o->GetTUVOffSet(1).scaleV, 1.0f);
    EXPECT_EQ(o->GetVertexSize(), 40u);  // built at the end of loading
}

// A mesh past 16-bit indices comes back from its file with every index whole, its buffers
// built, and an index beyond its vertices still refused.
TEST_F(ObjectDataTest, WideIndicesComeBackWholeAndAreStillChecked) {
    Zor_ChannelGroup* group = Engine()->CreateNewGroup("Wide", false, 0);
    // With 70004 vertices the highest valid index is 70003, well past what 16 bits hold.
    const int n = 70000 + 4;
    auto source = Make<Probe>(Engine());
    source->SetVertexCount(n);
    // The position and the colour go to the last two vertices, so arrays cut short anywhere on the
    // way through the file would show.
    source->SetVertexPosition(D3DXVECTOR3(1, 2, 3), n - 1);
    source->SetVertexColor(0xFF102030u, n - 2);
    // The values sit on both sides of the 16-bit limit. Cut to 16 bits, 65536 would come back as 0
    // and 70003 as 4467, while 0 and 65535 would hide the loss.
    const DWORD indices[] = {0, (DWORD)n - 1, 70000, 65535, 65536};
    source->SetIndexCount(5);
    for (int i = 0; i < 5; ++i) source->SetIndex(indices[i], i);
    ASSERT_TRUE(source->Wide());
    auto copy = Make<Probe>(Engine());
    ASSERT_TRUE(RoundTrip(Engine(), source.get(), copy.get(), group));
    EXPECT_TRUE(copy->Wide());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(copy->GetIndexes(i), indices[i]) << i;
    EXPECT_EQ(copy->GetVertexPosition(n - 1), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(copy->GetVertexColor(n - 2), 0xFF102030u);
    EXPECT_TRUE(copy->BuffersValid());
    copy->SetIndex((DWORD)n, 3);
    EXPECT_FALSE(copy->CreateVertexBuffer());
    EXPECT_TRUE(session_->HasMessage("Kox_DX8_ObjectDataChannel::CreateVertexBuffer Invalid index data"));
}

TEST_F(ObjectDataTest, LoadingDamagedOrPartialBlocks) {
    ZorFileSaver probe(Engine());
    ZorChunkReader probeReader(Engine());
    // The blocks can't be written or read without the chunk plug-ins, so the test is skipped
    // rather than failed where they are not installed.
    if (!probe.HasSaverChannel() || !probeReader.HasReaderChannel()) GTEST_SKIP() << "no chunk plug-ins";
    Zor_ChannelGroup* group = Engine()->CreateNewGroup("Damaged", false, 0);

    // Positions and set 1 only.
    auto source = Make<Probe>(Engine());
    source->SetVertexCount(2);
    for (int i = 0; i < 2; ++i) {
        source->SetVertexPosition(D3DXVECTOR3((float)i, 0, 0), i);
        source->SetVertexTUCoord(1, D3DXVECTOR2(0, (float)i), i);
    }
    auto copy = Make<Probe>(Engine());
    // The target starts with colours and six indices that the saved mesh lacks. The checks below
    // find neither, so loading clears old arrays instead of filling in around them.
    FillSquare(copy.get(), 1.0f, 0xFFFFFFFF);  // replaced by what the block holds
    ASSERT_TRUE(RoundTrip(Engine(), source.get(), copy.get(), group));
    // 0x202 is a position with two texture sets. Set 1 is the only one stored, and set 0 is
    // counted in the format without being reported as in use.
    EXPECT_EQ(copy->GetFVFlags(), 0x202u);
    EXPECT_FALSE(copy->GetVertexTUUse(0));
    EXPECT_TRUE(copy->GetVertexTUUse(1));
    EXPECT_FALSE(copy->GetVertexColorUse());
    EXPECT_EQ(copy->GetIndexCount(), 0);
    EXPECT_EQ(copy->GetVertexTUV(1, 1), D3DXVECTOR2(0, 1));

    // Hand-made blocks after the common channel chunks.
    struct Chunk {
        const char* tag;
        // The chunk's contents as 4-byte words, so a single position takes three of them.
        std::vector<int32_t> words;
    };
    struct {
        const char* what;
        std::vector<Chunk> chunks;
        // What LoadChannel must return. A block without its first header still loads, as an empty
        // mesh with a message, while one that breaks off after that header fails.
        bool result;
        const char* message;  // nullptr: none expected
        // The vertex count left after the load. A short block keeps the count already read: 1000
        // positions need 12000 bytes where only 12 are given, and 1000 remains. When an array is
        // missing altogether, the count goes back to 0.
        int vertices;
    } cases[] = {
        {"no VRCO", {}, true, "Couldn't find VRCO header", 0},
        {"no VRFL", {{"VRCO", {1}}}, false, "Couldn't find VRFL header", 0},
        {"short positions", {{"VRCO", {1000}}, {"VRFL", {2}}, {"VPPI", {0, 0, 0}}}, false,
         "Vertex data block too short : VPPI", 1000},
        {"negative count", {{"VRCO", {-4}}, {"VRFL", {2}}}, false, "Invalid vertex count in VRCO header", 0},
        {"short indices", {{"VRCO", {1}}, {"VRFL", {2}}, {"VPPI", {0, 0, 0}}, {"POCO", {9}}, {"PODA", {0}}}, false,
         "Vertex data block too short : PODA", 1},
        {"no POTY", {{"VRCO", {1}}, {"VRFL", {2}}, {"VPPI", {0, 0, 0}}, {"POCO", {0}}}, false,
         "Couldn't find POTY header", 1},
        {"longer block cut", {{"VRCO", {1}}, {"VRFL", {2}}, {"VPPI", {0, 0, 0, 7, 7, 7}}, {"POCO", {0}}, {"POTY", {1}}},
         true, nullptr, 1},
        // Counts whose arrays never came: refused, and nothing is left to walk through.
        {"vertex count without positions", {{"VRCO", {0x7FFFFFFF}}, {"VRFL", {2}}, {"POCO", {0}}, {"POTY", {4}}}, false,
         "Vertex data missing : VPPI", 0},
        {"vertex count of a format without positions", {{"VRCO", {5}}, {"VRFL", {0x40}}, {"VCNC", {1, 2, 3, 4, 5}},
                                                        {"POCO", {0}}, {"POTY", {4}}},
         false, "Vertex data missing : VPPI", 0},
        {"index count without indices", {{"VRCO", {1}}, {"VRFL", {2}}, {"VPPI", {0, 0, 0}}, {"POCO", {0x7FFFFFFF}},
                                         {"POTY", {4}}},
         false, "Vertex data missing : PODA", 0},
    };
    for (const auto& c : cases) {
        ZorFileSaver saver(Engine());
        saver.OpenMemory();
        // The qualified call goes past the object data's own SaveChannel and writes only the
        // common channel chunks. The hand-made ones then follow in the order listed, which is
        // where the loader expects the mesh.
        ASSERT_TRUE(source->Zor_Channel::SaveChannel(saver));
        for (const Chunk& chunk : c.chunks)
            saver.SaveChunk(chunk.tag, chunk.words.data(), (unsigned long)(4 * chunk.words.size()));
        std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
        saver.CloseMemory();
        ZorChunkReader reader(Engine());
        reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
        auto target = Make<Probe>(Engine());
        // Messages from earlier rows are dropped, so a row can't pass on another's message, and
        // the row that expects none can check for an empty list.
        session_->Messages().clear();
        EXPECT_EQ(target->LoadChannel(reader, group), c.result) << c.what;
        if (c.message)
            EXPECT_TRUE(session_->HasMessage(c.message)) << c.what;
        else
            EXPECT_TRUE(session_->Messages().empty()) << c.what;
        EXPECT_EQ(target->GetVertexCount(), c.vertices) << c.what;
        if (!c.result) {
            // The largest index count a failed load may leave is the 9 of the short index block.
            // The huge count of the last row must not survive, or a later walk over the indices
            // would run far past the data.
            EXPECT_LE(target->GetIndexCount(), 9) << c.what;
        }
        // The rows with more than one vertex never received a full position block, so positions
        // must not be reported as in use there, even where the count stayed at 1000.
        EXPECT_FALSE(target->GetVertexPositionUse() && c.vertices > 1) << c.what;
    }
}
