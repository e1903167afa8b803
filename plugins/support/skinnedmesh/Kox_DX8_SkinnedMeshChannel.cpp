/*
 * Blends a linked mesh with its bones on the CPU and passes the result to the object data channel
 * this class builds on. The source mesh is the first child, the bones hang on link position 1, and
 * the per-vertex weights and bone numbers live in skin_, which is saved with the channel.
 * StreamVertexData joins the three: it copies the parts that do not move when the source changes,
 * blends positions and normals on each call, then has the base fill its buffers. The drawsItself_
 * flag is stored and reported here, but StreamVertexData does not test it.
 */
#include "values/Kox_DX8_SkinnedMeshChannel.h"

#include <vector>

Kox_DX8_SkinnedMeshChannel::Kox_DX8_SkinnedMeshChannel() : drawsItself_(false) {
    SetChannelName("DX8 SkinnedMesh");
    kox::DeclareLinks<kSkinLinks>(*this);
}

Kox_DX8_SkinnedMeshChannel::~Kox_DX8_SkinnedMeshChannel() = default;

// Since this class is object data too, it could be linked as its own source; that case gives null,
// or GetPolygonType would call itself without end.
Kox_DX8_ObjectDataChannel* Kox_DX8_SkinnedMeshChannel::Skinned() {
    Kox_DX8_ObjectDataChannel* data = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(GetChild(0));
    return data != this ? data : nullptr;
}

bool Kox_DX8_SkinnedMeshChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    skin_.Save(saver);
    const unsigned char draws = drawsItself_ ? 1 : 0;
    saver.SaveChunk("SKDI", &draws, 1);
    return true;
}

bool Kox_DX8_SkinnedMeshChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    skin_.Load(reader);
    reader.ReadBool("SKDI", &drawsItself_);
    return true;
}

// Position 1 holds bones, not texture matrices.
void Kox_DX8_SkinnedMeshChannel::StreamTextureMatrices() {}

int Kox_DX8_SkinnedMeshChannel::GetPolygonType() {
    Kox_DX8_ObjectDataChannel* data = Skinned();
    return data ? data->GetPolygonType() : polygonType;
}

bool Kox_DX8_SkinnedMeshChannel::GetIfObjectIsVisible() { return true; }

// Drawing itself: the object data's vertices blended by the bones into this channel's own
// arrays, which then draw as any object data's. The rest of the mesh is copied when it changes.
void Kox_DX8_SkinnedMeshChannel::StreamVertexData() {
    Kox_DX8_ObjectDataChannel* data = Skinned();
    if (!data || !Device()) return;
    const int n = data->GetVertexCount();
    if (n <= 0) return;
    // Texture coordinates, colours, indices and polygon type do not depend on the bones, so they
    // are copied again just when the source's vertex count or time stamp differs from the last
    // copy.
    if (n != vertexCount || data->GetTimeStamp() != sourceStamp_) {
        Release();
        SetVertexCount(n);
        for (int set = 0; set < textureSetCount; ++set)
            if (data->GetVertexTUUse(set))
                for (int i = 0; i < n; ++i) SetVertexTUCoord(set, data->GetVertexTUV(set, (DWORD)i), i);
        if (data->GetVertexColorUse())
            for (int i = 0; i < n; ++i) SetVertexColor(data->GetVertexColor((DWORD)i), i);
        const int indices = data->GetIndexCount();
        SetIndexCount(indices);
        for (int i = 0; i < indices; ++i) SetIndex(data->GetIndexes((DWORD)i), i);
        SetPolygonType(data->GetPolygonType());
        sourceStamp_ = (uint32_t)data->GetTimeStamp();
    }
    const int boneCount = GetBoneCount();
    std::vector<D3DXMATRIX> bones((size_t)boneCount);
    // Each matrix is fetched once per call, not once per vertex and influence in the loop below.
    for (int b = 0; b < boneCount; ++b) bones[(size_t)b] = GetBoneMatrix(b);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const bool withNormals = data->GetVertexNormalUse();
    for (int i = 0; i < n; ++i) {
        float w[4];
        const SkinVertexRecord record = skin_.Get(i);
        SkinWeights(record, skin_.GetInfluenceCount(), w);
        const D3DXVECTOR3 p = data->GetVertexPosition((DWORD)i), normal = data->GetVertexNormals((DWORD)i);
        D3DXVECTOR3 position(0, 0, 0), blended(0, 0, 0);
        for (int k = 0; k < 4; ++k) {
            if (w[k] == 0.0f) continue;
            const int b = SkinBone(record, k);
            // A bone number past the linked bones falls back to identity, so that share of the
            // weight holds the vertex at its source position.
            const D3DXMATRIX& m = b < boneCount ? bones[(size_t)b] : identity;
            D3DXVECTOR3 q;
            D3DXVec3TransformCoord(&q, &p, &m);
            // Weighted sum of the vertex as each bone would place it: weights 0.75 and 0.25, with
            // the first bone moving it 4 units along x and the second leaving it, shift it by 3.
            position += q * w[k];
            D3DXVec3TransformNormal(&q, &normal, &m);
            blended += q * w[k];
        }
        SetVertexPosition(position, i);
        if (withNormals) {
            // A sum of unit normals comes out short: two at right angles, weighted 0.5 each, give
            // a length of about 0.71. The lighting needs length 1 again.
            D3DXVec3Normalize(&blended, &blended);
            SetVertexNormal(blended, i);
        }
    }
    // The buffers follow the blended arrays; the rebuild is no change for the channel's readers.
    const uint32_t stamp = timeStamp;
    // The stamp was taken after the copy and the blend, so what those did to it stays; only the
    // effect of the rebuild is undone at the end.
    InvalidateDeviceObjects();
    // Both boxes were worked out from the previous pose and must not outlive the new positions.
    localBoxValid = false;
    worldBoxStale = true;
    Kox_DX8_ObjectDataChannel::StreamVertexData();
    timeStamp = stamp;
}

bool Kox_DX8_SkinnedMeshChannel::GetIfDrawsItself() { return drawsItself_; }
SkinVertexRecord Kox_DX8_SkinnedMeshChannel::GetSkinVertex(int index) { return skin_.Get(index); }
int Kox_DX8_SkinnedMeshChannel::GetInfluenceCount() { return skin_.GetInfluenceCount(); }
int Kox_DX8_SkinnedMeshChannel::GetBoneCount() { return Kox_SkinStore::BoneCount(this, 1); }
D3DXMATRIX Kox_DX8_SkinnedMeshChannel::GetBoneMatrix(int index) { return Kox_SkinStore::Bone(this, 1, index); }
void Kox_DX8_SkinnedMeshChannel::SetSkinVertexCount(int count) { skin_.SetCount(count); }
int Kox_DX8_SkinnedMeshChannel::GetSkinVertexCount() { return skin_.GetCount(); }
// The store takes the index first, the reverse of this method's own order.
bool Kox_DX8_SkinnedMeshChannel::SetSkinVertex(SkinVertexRecord record, int index) { return skin_.Set(index, record); }
void Kox_DX8_SkinnedMeshChannel::SetInfluenceCount(int count) { skin_.SetInfluenceCount(count); }
void Kox_DX8_SkinnedMeshChannel::SetDrawsItself(bool drawsItself) { drawsItself_ = drawsItself; }

// Unnamed slots: nothing relies on them.
void Kox_DX8_SkinnedMeshChannel::SkinnedMeshSlot66() {}
void Kox_DX8_SkinnedMeshChannel::SkinnedMeshSlot67() {}
void Kox_DX8_SkinnedMeshChannel::SkinnedMeshSlot69() {}
void Kox_DX8_SkinnedMeshChannel::SkinnedMeshSlot70() {}
void Kox_DX8_SkinnedMeshChannel::SkinnedMeshSlot71() {}
void Kox_DX8_SkinnedMeshChannel::SkinnedMeshSlot73() {}
void Kox_DX8_SkinnedMeshChannel::SkinnedMeshSlot74() {}

// The second GUID is that of the object data channel, the type this class builds on, not its own.
KOX_PLUGIN(Kox_DX8_SkinnedMeshChannel, "DX8 SkinnedMesh", KOX_SKINNEDMESH_CHANNEL_GUID, KOX_OBJECTDATA_CHANNEL_GUID);
