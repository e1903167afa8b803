// What both skinned-mesh channels keep: one skin record per vertex and the influence count, with
// their chunks, and the bone matrices of a link position of matrix channels. Header only; each
// channel holds one and forwards its operations to it.
#pragma once

#include "values/KoxValueTypes.h"
#include "values/Kox_MatrixChannel.h"
#include "values/Kox_SkinnedMeshTypes.h"

#include <ZorChunkReader.h>
#include <Zor_Channel.h>

#include <cstring>
#include <vector>

// The link positions of both: the object data skinned, then its bones.
inline const kox::Link kSkinLinks[] = {
    {"ObjectData", "Object Data Channel", KOX_OBJECTDATA_CHANNEL_GUID},
    {.name = "Bones", .typeText = "Matrix", .type = KOX_MATRIX_CHANNEL_GUID, .variable = true},
};

class Kox_SkinStore {
public:
    static constexpr int recordBytes = 16;      // three floats and the packed indices, stored
    static constexpr int maxRecords = 1 << 24;  // no mesh the effects draw has more vertices

    // New records, all zero; a count outside 0 to maxRecords keeps none.
    void SetCount(int count) { records_.assign(count > 0 && count <= maxRecords ? (size_t)count : 0, SkinVertexRecord{}); }
    int GetCount() const { return (int)records_.size(); }
    // A record beyond the count is ignored (set) or zero (get).
    bool Set(int index, const SkinVertexRecord& record) {
        if (index < 0 || index >= GetCount()) return false;
        records_[(size_t)index] = record;
        return true;
    }
    SkinVertexRecord Get(int index) const {
        if (index < 0 || index >= GetCount()) return SkinVertexRecord{{0.0f, 0.0f, 0.0f}, 0};
        return records_[(size_t)index];
    }
    void SetInfluenceCount(int count) { influences_ = count; }
    int GetInfluenceCount() const { return influences_; }

    // Chunks "SKIC" (influence count) and "SKVR" (the records), after the channel's common block.
    void Save(ZorFileSaver& saver) const {
        saver.SaveInt32("SKIC", influences_);
        std::vector<unsigned char> block(records_.size() * recordBytes);
        for (size_t i = 0; i < records_.size(); ++i) {
            unsigned char* out = block.data() + i * recordBytes;
            kox_values::PutFloats(records_[i].weights, 3, out);
            records::PutU32(out + 12, records_[i].boneIndices);
        }
        saver.SaveChunk("SKVR", block.data(), (unsigned long)block.size());
    }
    // The records the block holds whole; a missing chunk leaves what is there.
    void Load(ZorChunkReader& reader) {
        int32_t influences = 0;
        if (reader.ReadInt32("SKIC", &influences)) influences_ = influences;
        if (!reader.GetInfoIfTag("SKVR")) return;
        size_t size = 0;
        const unsigned char* block = reader.CurrentBlock(&size);
        const size_t count = block ? size / recordBytes : 0;
        records_.assign(count <= (size_t)maxRecords ? count : (size_t)maxRecords, SkinVertexRecord{});
        for (size_t i = 0; i < records_.size(); ++i) {
            const unsigned char* in = block + i * recordBytes;
            kox_values::GetFloats(in, 3, records_[i].weights);
            records_[i].boneIndices = records::GetU32(in + 12);
        }
    }

    // Bone i is the i-th channel at `position` of `owner`: its matrix when it is a matrix channel,
    // the identity otherwise or beyond the bones there are.
    static int BoneCount(Zor_Channel* owner, int position) { return owner->GetChildLinkPositionCount(position); }
    static D3DXMATRIX Bone(Zor_Channel* owner, int position, int index) {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        if (index < 0 || index >= BoneCount(owner, position)) return m;
        if (Kox_MatrixChannel* bone = kox::ChannelCast<Kox_MatrixChannel>(owner->GetChildFromLinkPosition(position, index)))
            m = bone->GetMatrix();
        return m;
    }

private:
    std::vector<SkinVertexRecord> records_;
    int32_t influences_ = 0;
};
