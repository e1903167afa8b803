// The skinned-mesh channel (type KOX_SKINNEDMESH_CHANNEL_GUID): a mesh with bones that can also
// draw itself. It stands in for object data (its base type is the object-data type); its own
// child 0 is the object data it skins. When GetIfDrawsItself answers true, shader effects draw
// it through StreamVertexData (object-data slot 17) instead of their own buffers: it then blends
// its object data's positions and normals by the bones on the processor and draws the result.
//
// Link positions: 0 "ObjectData" (the object data skinned), 1 "Bones" (matrix channels, any
// number; bone i is the i-th). Skin records and the influence count come from the setters and
// are stored in the channel's chunks.
#pragma once

#include "values/KoxValueTypes.h"
#include "values/Kox_SkinStore.h"
#include "values/Kox_SkinnedMeshTypes.h"

#include <rendering/Kox_DX8_ObjectDataChannel.h>

class KOX_PLUGIN_API Kox_DX8_SkinnedMeshChannel : public Kox_DX8_ObjectDataChannel {
public:
    Kox_DX8_SkinnedMeshChannel();
    ~Kox_DX8_SkinnedMeshChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;                                 // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;     // 6
    void StreamVertexData() override;                                               // 17
    void StreamTextureMatrices() override;                                          // 18
    int GetPolygonType() override;                                                  // 35: the object data's
    bool GetIfObjectIsVisible() override;                                           // 57: always

    virtual void SkinnedMeshSlot66();
    virtual void SkinnedMeshSlot67();
    virtual bool GetIfDrawsItself();                     // 68
    virtual void SkinnedMeshSlot69();
    virtual void SkinnedMeshSlot70();
    virtual void SkinnedMeshSlot71();
    virtual SkinVertexRecord GetSkinVertex(int index);   // 72
    virtual void SkinnedMeshSlot73();
    virtual void SkinnedMeshSlot74();
    virtual int GetInfluenceCount();                     // 75
    virtual int GetBoneCount();                          // 76
    virtual D3DXMATRIX GetBoneMatrix(int index);         // 77
    // A new set of zero records (one per vertex of the object data).
    virtual void SetSkinVertexCount(int count);          // 78
    virtual int GetSkinVertexCount();                    // 79
    virtual bool SetSkinVertex(SkinVertexRecord record, int index);  // 80
    virtual void SetInfluenceCount(int count);           // 81
    virtual void SetDrawsItself(bool drawsItself);       // 82

protected:
    // The object data at position 0, NULL when none is linked.
    Kox_DX8_ObjectDataChannel* Skinned();

    Kox_SkinStore skin_;
    bool drawsItself_;
    uint32_t sourceStamp_ = 0;  // the object data's stamp when its mesh was last copied
};
KOX_CHANNEL_TYPE(Kox_DX8_SkinnedMeshChannel, KOX_SKINNEDMESH_CHANNEL_GUID);
