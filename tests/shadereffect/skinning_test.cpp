// The skinned-mesh channels and what the effects take from them: skin data in the vertex, the
// bone limit and the bone registers, a mesh that draws itself, and the channels' chunks.
#include "ShaderFixture.h"

#include "channel_test_helpers.h"

#include <values/Kox_DX8_IndexedMatrixChannel.h>
#include <values/Kox_DX8_SkinnedMeshChannel.h>
#include <values/Kox_MatrixChannel.h>

using namespace shadertest;
using tessark::test::VirtualSlot;

namespace {

// Checks what an effect makes of a skin channel placed between a surface and its mesh. Most tests
// wrap a triangle in a skin channel, hang it on a probe surface through SkinnedProbe, let the
// effect build its buffers or upload its bone matrices, and then read the result back from the
// vertex buffer, the shader constants or a drawn frame. The vertex buffer can be read only after
// CreateBuffers has run, and surface_ always means the surface of the latest SkinnedProbe call.
// The remaining tests question the channels directly: bounds of bones and records, vtable
// positions, and saving and loading.
class SkinningTest : public ShaderTest {
protected:
    // Every call makes a new surface and overwrites surface_, so a loop gets a fresh effect on
    // each pass. Skinning and the component list are set before the caller builds any buffers,
    // because they decide the vertex layout: with components {0} a vertex holds the position and
    // the skin data, nothing else.
    ProbeEffect* SkinnedProbe(Zor_Channel* mesh) {
        surface_ = NewProbeSurface();
        ProbeEffect* effect = UseProbe(surface_);
        effect->skinning = true;
        effect->components = {0};
        EXPECT_EQ(surface_->SetChild(mesh, 0, 0), 0);
        return effect;
    }
    // A failed read is recorded but does not stop the test, and the result may then be empty.
    // Callers therefore assert the size before they index. Three vertices of 44 bytes give 33
    // floats.
    std::vector<float> Floats(ProbeEffect* effect) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(d3dt::ReadVertexBuffer(effect->VertexBuffer(), &bytes));
        std::vector<float> f(bytes.size() / 4);
        std::memcpy(f.data(), bytes.data(), f.size() * 4);
        return f;
    }
    ProbeSurface* surface_ = nullptr;
};

// Pins the vtable positions of the setters. A virtual function added, removed or moved ahead of
// them shifts these numbers and breaks callers built against the old layout.
TEST_F(SkinningTest, SlotsOfTheSetters) {
    EXPECT_EQ(VirtualSlot(&Kox_DX8_SkinnedMeshChannel::SetSkinVertexCount), 78);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_SkinnedMeshChannel::SetDrawsItself), 82);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_IndexedMatrixChannel::SetSkinVertexCount), 86);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_IndexedMatrixChannel::SetInfluenceCount), 89);
}

// Weights corrected by the influence count; bone k's register from byte k of the indices.
TEST_F(SkinningTest, SkinDataFollowsThePositionInEachVertex) {
    // The low byte of the first constant is 0, so the OR simply puts 5 there and gives 0x03020105.
    // The weights add up to 0.9, not 1, which makes the corrected weight differ from the stored
    // one.
    const SkinVertexRecord record = {{0.3f, 0.5f, 0.1f}, 0x03020100u | 0x00000005u};  // bones 5, 1, 2, 3
    // The weight at position influences - 1 becomes one minus the weights before it, and stored
    // weights after it stay as they are. With two influences that is 1 - 0.3 = 0.7, while the
    // unused third weight is still 0.1. The fourth has no stored value and is 0 unless there are
    // four influences.
    struct Row {
        int influences;
        float w[4];
    } rows[] = {
        {1, {1.0f, 0.5f, 0.1f, 0.0f}},
        {2, {0.3f, 0.7f, 0.1f, 0.0f}},
        {3, {0.3f, 0.5f, 1.0f - 0.3f - 0.5f, 0.0f}},
        {4, {0.3f, 0.5f, 0.1f, 1.0f - (0.3f + 0.5f + 0.1f)}},
    };
    for (const Row& row : rows) {
        // Both channel types have to yield identical vertices. Six bones are the fewest that make
        // bone index 5 valid.
        for (const GUID& type : {KOX_INDEXEDMATRIX_CHANNEL_GUID, KOX_SKINNEDMESH_CHANNEL_GUID}) {
            SCOPED_TRACE(row.influences);
            Zor_Channel* skin =
                type == KOX_INDEXEDMATRIX_CHANNEL_GUID
                    ? (Zor_Channel*)SkinOf<Kox_DX8_IndexedMatrixChannel>(type, Triangle(), 6, record, row.influences)
                    : (Zor_Channel*)SkinOf<Kox_DX8_SkinnedMeshChannel>(type, Triangle(), 6, record, row.influences);
            ProbeEffect* effect = SkinnedProbe(skin);
            ASSERT_TRUE(effect->CreateBuffers());
            EXPECT_TRUE(effect->Skinned());
            // 12 bytes of position, then four float weights and four float register numbers, 16
            // bytes each: 44 bytes or 11 floats.
            ASSERT_EQ(effect->VertexSize(), 12u + 32u);
            const std::vector<float> f = Floats(effect);
            ASSERT_EQ(f.size(), 3u * 11u);
            for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f[3 + k], row.w[k]) << k;
            // A bone fills three constant registers and bone 0 starts at register 20, so bones 5,
            // 1, 2 and 3 give 35, 23, 26 and 29. All four are written whatever the influence
            // count.
            EXPECT_EQ(std::vector<float>(f.begin() + 7, f.begin() + 11),
                      (std::vector<float>{3 * 5 + 20, 3 * 1 + 20, 3 * 2 + 20, 3 * 3 + 20}));
            EXPECT_EQ(f[0], -0.2f);  // the skinned object data's position comes first
        }
    }
}

TEST_F(SkinningTest, WithoutSkinningSupportASkinnedMeshIsNoMesh) {
    auto* skin = SkinOf<Kox_DX8_IndexedMatrixChannel>(KOX_INDEXEDMATRIX_CHANNEL_GUID, Triangle(), 1,
                                                      {{1, 0, 0}, 0}, 1);
    ProbeEffect* effect = SkinnedProbe(skin);
    effect->skinning = false;
    EXPECT_FALSE(effect->CreateBuffers());  // the channel itself holds no vertices
    EXPECT_FALSE(effect->SetSkinMatrices());
}

TEST_F(SkinningTest, SkinnedMeshInsideIndexedMatrixGivesTheInnerRecords) {
    auto* inner = SkinOf<Kox_DX8_SkinnedMeshChannel>(KOX_SKINNEDMESH_CHANNEL_GUID, Triangle(), 1,
                                                     {{0.25f, 0.25f, 0.25f}, 0x00000001u}, 4);
    auto* outer = SkinOf<Kox_DX8_IndexedMatrixChannel>(KOX_INDEXEDMATRIX_CHANNEL_GUID, inner, 1,
                                                       {{0.5f, 0.5f, 0.0f}, 0x00000002u}, 4);
    // The two records differ in first weight and first bone, so the checks below tell them apart:
    // the inner one gives 0.25 and register 23, the outer one would give 0.5 and 26.
    ProbeEffect* effect = SkinnedProbe(outer);
    ASSERT_TRUE(effect->CreateBuffers());
    const std::vector<float> f = Floats(effect);
    ASSERT_EQ(f.size(), 3u * 11u);
    EXPECT_FLOAT_EQ(f[3], 0.25f);
    EXPECT_FLOAT_EQ(f[7], 3 * 1 + 20);
}

TEST_F(SkinningTest, MissingInnerMeshIsReported) {
    auto* skin = New<Kox_DX8_IndexedMatrixChannel>(KOX_INDEXEDMATRIX_CHANNEL_GUID);
    ProbeEffect* effect = SkinnedProbe(skin);
    EXPECT_FALSE(effect->CreateBuffers());
    EXPECT_TRUE(session_->HasMessage("No objectdata found"));
}

TEST_F(SkinningTest, BoneLimitAndBoneRegisters) {
    const std::string tooMany = "Error more then 25 skinning matrixes in object";
    // The last count that fits and the first that does not. 25 bones end at register 20 + 3 * 25 -
    // 1 = 94, within the 96 constants vs.1.1 guarantees; a 26th would end at 97.
    for (int bones : {25, 26}) {
        SCOPED_TRACE(bones);
        session_->Messages().clear();
        auto* skin = SkinOf<Kox_DX8_SkinnedMeshChannel>(KOX_SKINNEDMESH_CHANNEL_GUID, Triangle(), bones,
                                                        {{1, 0, 0}, 0}, 1);
        EXPECT_EQ(skin->GetBoneCount(), bones);
        ProbeEffect* effect = SkinnedProbe(skin);
        ASSERT_TRUE(effect->CreateBuffers());  // built either way
        EXPECT_EQ(session_->CountMessages(tooMany), bones > 25 ? 1 : 0);
        // Bone 24 starts at register 20 + 3 * 24 = 92. The marker there tells an upload that was
        // refused from one that took place.
        const float marker[4] = {7, 7, 7, 7};
        device_->SetVertexShaderConstant(20 + 3 * 24, marker, 1);
        EXPECT_EQ(effect->SetSkinMatrices(), bones <= 25);
        float row[3][4];
        device_->GetVertexShaderConstant(20 + 3 * 24, row, 3);
        if (bones > 25) {
            EXPECT_EQ(row[0][0], 7.0f) << "nothing uploaded";
        } else {
            // Bone 24 is a translation by 24 along x: transposed, its first row ends in 24.
            EXPECT_EQ(std::vector<float>(row[0], row[0] + 4), (std::vector<float>{1, 0, 0, 24}));
            EXPECT_EQ(std::vector<float>(row[1], row[1] + 4), (std::vector<float>{0, 1, 0, 0}));
            EXPECT_EQ(std::vector<float>(row[2], row[2] + 4), (std::vector<float>{0, 0, 1, 0}));
        }
    }
}

TEST_F(SkinningTest, BoneMatricesFromLinkedMatrices) {
    auto* skin = SkinOf<Kox_DX8_IndexedMatrixChannel>(KOX_INDEXEDMATRIX_CHANNEL_GUID, Triangle(), 3,
                                                      {{1, 0, 0}, 0}, 1);
    EXPECT_EQ(skin->GetBoneCount(), 3);
    EXPECT_EQ(skin->GetBoneMatrix(2)._41, 2.0f);
    // A bone index outside 0 to 2 gives the identity matrix on either side of the range.
    EXPECT_EQ(skin->GetBoneMatrix(3), Identity());
    EXPECT_EQ(skin->GetBoneMatrix(-1), Identity());
    // The triangle has records 0 to 2. Reading past them gives a zero record, and writing past
    // them is refused instead of growing the list.
    EXPECT_EQ(skin->GetSkinVertex(3).boneIndices, 0u);
    EXPECT_FALSE(skin->SetSkinVertex({{1, 1, 1}, 1}, 3));
    EXPECT_EQ(skin->GetPolygonType(), ObjectDataTriangleList);
}

// A mesh that draws itself is blended on the processor and drawn instead of the effect's buffers.
TEST_F(SkinningTest, SkinnedMeshDrawsItselfWhereItsBonesPutIt) {
    D3DXMATRIX right;
    D3DXMatrixTranslation(&right, 0.6f, 0.0f, 0.0f);
    auto* skin = New<Kox_DX8_SkinnedMeshChannel>(KOX_SKINNEDMESH_CHANNEL_GUID);
    ASSERT_EQ(skin->SetChild(Triangle(-0.6f), 0, 0), 0);
    // Position -1 appends, so the order of these calls numbers the bones: the identity is bone 0
    // and the shift by 0.6 is bone 1.
    skin->SetChild(NewMatrix(Identity()), -1, 1);
    skin->SetChild(NewMatrix(right), -1, 1);
    // The count has to come before the records, since a record at or beyond it is refused.
    skin->SetSkinVertexCount(3);
    // Byte 0 names bone 0 with weight 0, byte 1 names bone 1. With two influences the second
    // weight is 1 - 0 = 1, so bone 1 alone moves the vertex.
    for (int i = 0; i < 3; ++i) skin->SetSkinVertex({{0.0f, 1.0f, 0.0f}, 0x00000100u}, i);  // all on bone 1
    skin->SetInfluenceCount(2);
    ProbeEffect* effect = SkinnedProbe(skin);
    static const DWORD skinDecl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT4),
                                     D3DVSD_REG(2, D3DVSDT_FLOAT4), D3DVSD_END()};
    effect->skinDeclaration = skinDecl;
    // The program copies the position and ignores weights and registers, so a draw through the
    // effect's buffers shows the triangle unmoved at x = -0.6. Only blending by the mesh itself
    // can bring it to x = 0.
    effect->program = "vs.1.1\r\nmov oPos, v0\r\n";
    SetTransforms(Identity(), Identity(), Identity());
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    surface_->SetCheckDepthBuffer(false);

    auto frame = Draw(surface_);
    EXPECT_EQ(effect->renders, 1) << "drawn through the effect's buffers";
    EXPECT_NE(Pixel(frame, 12, 26), 0u);
    EXPECT_EQ(Pixel(frame, 32, 26), 0u);

    skin->SetDrawsItself(true);
    frame = Draw(surface_);
    EXPECT_EQ(effect->renders, 1);
    EXPECT_EQ(Pixel(frame, 12, 26), 0u);
    EXPECT_NE(Pixel(frame, 32, 26), 0u) << "moved right by bone 1";
}

TEST_F(SkinningTest, ChunksRoundTripAndShortBlocksKeepWholeRecords) {
    auto* skin = SkinOf<Kox_DX8_SkinnedMeshChannel>(KOX_SKINNEDMESH_CHANNEL_GUID, Triangle(), 0,
                                                    {{0.1f, 0.2f, 0.3f}, 0x04030201u}, 3);
    // One record differs from the others, so a loader that repeated the first record would be
    // noticed.
    skin->SetSkinVertex({{0.7f, 0.0f, 0.0f}, 9}, 2);
    skin->SetDrawsItself(true);
    const std::string bytes = tessark::test::SaveToMemory(engine_, skin);
    auto* loaded = New<Kox_DX8_SkinnedMeshChannel>(KOX_SKINNEDMESH_CHANNEL_GUID);
    ASSERT_TRUE(tessark::test::LoadFromMemory(engine_, loaded, bytes, Group()));
    EXPECT_EQ(loaded->GetSkinVertexCount(), 3);
    EXPECT_EQ(loaded->GetInfluenceCount(), 3);
    EXPECT_TRUE(loaded->GetIfDrawsItself());
    EXPECT_EQ(loaded->GetSkinVertex(0).weights[1], 0.2f);
    EXPECT_EQ(loaded->GetSkinVertex(0).boneIndices, 0x04030201u);
    EXPECT_EQ(loaded->GetSkinVertex(2).weights[0], 0.7f);
    EXPECT_EQ(loaded->GetSkinVertex(2).boneIndices, 9u);

    // A record block cut inside its second record keeps the first only.
    ZorFileSaver saver(engine_);
    saver.OpenMemory();
    // The qualified call bypasses virtual dispatch and writes just the base channel's chunks; the
    // skin chunks are then added by hand.
    ASSERT_TRUE(New<Zor_Channel>(KOX_MATRIX_CHANNEL_GUID)->Zor_Channel::SaveChannel(saver));
    saver.SaveInt32("SKIC", 2);
    // A record takes 16 bytes, three float weights and then the bone indices at offset 12. The 23
    // bytes hold one whole record and 7 bytes of a second, and the 5 at offset 12 is the low byte
    // of the first record's indices.
    unsigned char block[16 + 7] = {};
    block[12] = 5;
    saver.SaveChunk("SKVR", block, sizeof block);
    saver.CloseMemory();
    auto* indexed = New<Kox_DX8_IndexedMatrixChannel>(KOX_INDEXEDMATRIX_CHANNEL_GUID);
    ASSERT_TRUE(tessark::test::LoadFromMemory(
        engine_, indexed, std::string(saver.GetBuffer(), saver.GetBufferSize()), Group()));
    EXPECT_EQ(indexed->GetSkinVertexCount(), 1);
    EXPECT_EQ(indexed->GetSkinVertex(0).boneIndices, 5u);
    EXPECT_EQ(indexed->GetInfluenceCount(), 2);
}

}  // namespace
