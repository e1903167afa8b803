// The indexed-matrix channel (type KOX_INDEXEDMATRIX_CHANNEL_GUID): a skinned mesh whose bone
// matrices are also read one by one by the matrix operator. It stands in for object data (its
// base type is the object-data type); its own child 0 is the object data it skins.
//
// Link positions: 0 "ObjectData" (the object data skinned), 1 "Bones" (matrix channels, any
// number; bone i is the i-th). Skin records and the influence count come from the setters and
// are stored in the channel's chunks.
#pragma once

#include "values/KoxValueTypes.h"
#include "values/Kox_SkinStore.h"
#include "values/Kox_SkinnedMeshTypes.h"

#include <rendering/Kox_DX8_ObjectDataChannel.h>

class KOX_PLUGIN_API Kox_DX8_IndexedMatrixChannel : public Kox_DX8_ObjectDataChannel {
public:
    Kox_DX8_IndexedMatrixChannel();
    ~Kox_DX8_IndexedMatrixChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;                                 // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;     // 6
    void StreamTextureMatrices() override;                                          // 18
    int GetPolygonType() override;                                                  // 35: the object data's
    bool GetIfObjectIsVisible() override;                                           // 57: always

    virtual void IndexedMatrixSlot66();
    virtual void IndexedMatrixSlot67();
    virtual void IndexedMatrixSlot68();
    virtual void IndexedMatrixSlot69();
    virtual void IndexedMatrixSlot70();
    virtual void IndexedMatrixSlot71();
    virtual void IndexedMatrixSlot72();
    virtual SkinVertexRecord GetSkinVertex(int index);   // 73
    virtual void IndexedMatrixSlot74();
    virtual void IndexedMatrixSlot75();
    virtual void IndexedMatrixSlot76();
    virtual void IndexedMatrixSlot77();
    virtual void IndexedMatrixSlot78();
    virtual int GetInfluenceCount();                     // 79
    virtual void IndexedMatrixSlot80();
    virtual void IndexedMatrixSlot81();
    virtual void IndexedMatrixSlot82();
    virtual void IndexedMatrixSlot83();
    virtual int GetBoneCount();                          // 84
    virtual D3DXMATRIX GetBoneMatrix(int index);         // 85
    // A new set of zero records (one per vertex of the object data).
    virtual void SetSkinVertexCount(int count);          // 86
    virtual int GetSkinVertexCount();                    // 87
    virtual bool SetSkinVertex(SkinVertexRecord record, int index);  // 88
    virtual void SetInfluenceCount(int count);           // 89

protected:
    Kox_SkinStore skin_;
};
KOX_CHANNEL_TYPE(Kox_DX8_IndexedMatrixChannel, KOX_INDEXEDMATRIX_CHANNEL_GUID);
