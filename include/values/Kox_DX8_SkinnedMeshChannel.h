// The skinned-mesh channel (type KOX_SKINNEDMESH_CHANNEL_GUID): a mesh with bones that can also
// draw itself. It stands in for object data (its base type is the object-data type); its own
// child 0 is the object data it skins. When GetIfDrawsItself answers true, shader effects draw
// it through StreamVertexData (object-data slot 17) instead of their own buffers.
#pragma once

#include "values/KoxValueTypes.h"
#include "values/Kox_SkinnedMeshTypes.h"

#include <rendering/Kox_DX8_ObjectDataChannel.h>

class KOX_PLUGIN_API Kox_DX8_SkinnedMeshChannel : public Kox_DX8_ObjectDataChannel {
public:
    Kox_DX8_SkinnedMeshChannel();
    ~Kox_DX8_SkinnedMeshChannel() override;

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
};
KOX_CHANNEL_TYPE(Kox_DX8_SkinnedMeshChannel, KOX_SKINNEDMESH_CHANNEL_GUID);
