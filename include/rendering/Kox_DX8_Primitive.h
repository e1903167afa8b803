// An object data whose mesh is generated from a shape type and a complexity (its float child
// at position 2) instead of being stored. Only the shape settings are saved; the mesh is made
// again after loading and whenever the complexity changes. Outside callers cannot set its
// vertex data. Own virtual operations follow the object data's (slots 66 to 73).
#pragma once

#include <PluginKit.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>

struct ID3DXMesh;

// 7C0A1E01-5A00-4C00-8000-000000000105
inline constexpr GUID KOX_DX8_PRIMITIVE_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05}};

enum PrimitiveType : int32_t {
    PrimitiveBox = 0,
    PrimitiveQuad = 1,
    PrimitiveSphere = 2,
    PrimitiveCylinder = 3,
    PrimitiveCone = 4,
    PrimitiveTorus = 5,
    PrimitivePolygon = 6,
    PrimitivePolyLine = 7,
};

class KOX_PLUGIN_API Kox_DX8_Primitive : public Kox_DX8_ObjectDataChannel {
public:
    Kox_DX8_Primitive();
    ~Kox_DX8_Primitive() override;                                                  // 0

    void CallChannel() override;                                                    // 1
    bool SaveChannel(ZorFileSaver& saver) override;                                 // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;     // 6
    void Release() override;                                                        // 14
    void UpdateData() override;                                                     // 16
    void SetVertexCount(int count) override;                                        // 20
    void SetIndexCount(int count) override;                                         // 22
    bool SetIndex(DWORD value, int index) override;                                 // 24
    bool SetVertexPosition(D3DXVECTOR3 position, int index) override;               // 26
    bool SetVertexNormal(D3DXVECTOR3 normal, int index) override;                   // 28
    bool SetVertexColor(DWORD color, int index) override;                           // 32
    void SetPolygonType(int type) override;                                         // 34

    virtual void CreateShape();                                                     // 66
    virtual bool CheckIfPrimitiveChange();                                          // 67
    virtual void SetPrimitiveType(int type);                                        // 68
    virtual int GetPrimitiveType();                                                 // 69
    virtual bool GetPolygonFlip();                                                  // 70
    virtual void SetPolygonFlip(bool flip);                                         // 71
    virtual void DrawLine(D3DXVECTOR3 from, D3DXVECTOR3 to);                        // 72
    virtual void DrawLine();                                                        // 73

    int GetComplexity() const { return complexity; }

protected:
    bool FillFromMesh(ID3DXMesh* mesh);
    void MakeQuad();
    void DrawSegment(IDirect3DDevice8* device, const D3DXVECTOR3& from, const D3DXVECTOR3& to);

    bool built;
    int32_t primitiveType;
    int32_t complexity;
    bool polygonFlip;
    bool textureSetInUse[textureSetCount];
};
KOX_CHANNEL_TYPE(Kox_DX8_Primitive, KOX_DX8_PRIMITIVE_GUID);
