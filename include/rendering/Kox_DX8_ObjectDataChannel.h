// Geometry of one mesh: per-vertex arrays (position, normal, three texture-coordinate sets,
// diffuse colour), an index array and the Direct3D buffers built lazily from them. Surfaces,
// shader effects, mouse collision, the matrix operator and the particle object read a mesh
// through these operations, so their order is fixed (slots 14 to 65 after the device-use base).
// The primitive shapes, the 3D text and the particle object derive from it.
#pragma once

#include <PluginKit.h>
#include <rendering/DrawFetch.h>
#include <rendering/Kox_DX8_D3DDeviceUse.h>

#include <d3d8.h>
#include <d3dx8math.h>

#include <cstdint>

struct BoundingBox {
    D3DXVECTOR3 min;
    D3DXVECTOR3 max;
};

// Scale and offset of one texture-coordinate set; stored raw (24 bytes) in files.
struct VertTUVOffset {
    float appliedOffsetU;
    float appliedOffsetV;
    float offsetU;  // target, applied by CalculateTextureCoords
    float offsetV;
    float scaleU;
    float scaleV;
};
static_assert(sizeof(VertTUVOffset) == 24);

// Texture-coordinate generator of a set (MapTexture / GetTextureMapping).
enum TextureMapping : int32_t {
    TextureMappingPlanarX = 0,
    TextureMappingPlanarY = 1,
    TextureMappingPlanarZ = 2,
    TextureMappingCubic = 3,        // box, projection chosen per vertex by its normal
    TextureMappingSphere = 4,
    TextureMappingCylinder = 5,
    TextureMappingCubicByFace = 6,  // box, projection chosen by the first triangle
    TextureMappingKeep = 7,         // coordinates set by the owner, left alone
};

// Texture-transform mode of stages 0 to 2 (SetTextureTransform / GetTextureTransform).
enum TextureTransformMode : int32_t {
    TextureTransformNone = 0,
    TextureTransformInverseCamera = 1,
    TextureTransformProjective = 2,
};

// Polygon types (SetPolygonType / GetPolygonType).
enum : int32_t {
    ObjectDataPointList = 1,
    ObjectDataLineList = 2,
    ObjectDataLineStrip = 3,
    ObjectDataTriangleList = 4,
};

class KOX_PLUGIN_API Kox_DX8_ObjectDataChannel : public Kox_DX8_D3DDeviceUse {
public:
    static constexpr int textureSetCount = 3;

    Kox_DX8_ObjectDataChannel();
    ~Kox_DX8_ObjectDataChannel() override;                                          // 0

    void CallChannel() override;                                                    // 1
    bool SaveChannel(ZorFileSaver& saver) override;                                 // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;     // 6
    void DoDependencyInit(Zor_List* list) override;                                 // 11
    void InvalidateDeviceObjects() override;                                        // 12

    virtual void Release();                                                         // 14
    virtual void ReleaseVertexData();                                               // 15
    virtual void UpdateData();                                                      // 16
    virtual void StreamVertexData();                                                // 17
    virtual void StreamTextureMatrices();                                           // 18
    virtual bool CreateVertexBuffer();                                              // 19
    virtual void SetVertexCount(int count);                                         // 20
    virtual int GetVertexCount();                                                   // 21
    virtual void SetIndexCount(int count);                                          // 22
    virtual int GetIndexCount();                                                    // 23
    virtual bool SetIndex(DWORD value, int index);                                  // 24
    virtual DWORD GetIndexes(DWORD index);                                          // 25
    virtual bool SetVertexPosition(D3DXVECTOR3 position, int index);                // 26
    virtual D3DXVECTOR3 GetVertexPosition(DWORD index);                             // 27
    virtual bool SetVertexNormal(D3DXVECTOR3 normal, int index);                    // 28
    virtual D3DXVECTOR3 GetVertexNormals(DWORD index);                              // 29
    virtual bool SetVertexTUCoord(int set, D3DXVECTOR2 uv, int index);              // 30
    virtual D3DXVECTOR2 GetVertexTUV(int set, DWORD index);                         // 31
    virtual bool SetVertexColor(DWORD color, int index);                            // 32
    virtual DWORD GetVertexColor(DWORD index);                                      // 33
    virtual void SetPolygonType(int type);                                          // 34
    virtual int GetPolygonType();                                                   // 35
    virtual void MapTexture(int set, int mode, bool resetOffsets);                  // 36
    virtual int GetTextureMapping(int set);                                         // 37
    virtual void MakeSphereTexture(int set);                                        // 38
    virtual void MakeCylinderTexture(int set);                                      // 39
    virtual void CubicTexture(int set, bool byFace);                                // 40
    virtual void PlanarTexture(int set, int axis);                                  // 41
    virtual void MakeObjectSizeBoundrys(D3DXVECTOR3& min, D3DXVECTOR3& max);        // 42
    virtual bool GetVertexPositionUse();                                            // 43
    virtual bool GetVertexNormalUse();                                              // 44
    virtual bool GetVertexTUUse(int set);                                           // 45
    virtual bool GetVertexColorUse();                                               // 46
    virtual DWORD GetFVFlags();                                                     // 47
    virtual DWORD GetVertexSize();                                                  // 48
    virtual void NormalizeTexture(int set);                                         // 49
    virtual void RemapTexture();                                                    // 50
    virtual void CalculateTextureCoords(int set);                                   // 51
    virtual VertTUVOffset GetTUVOffSet(int set);                                    // 52
    virtual void SetTUVOffSet(int set, VertTUVOffset offset);                       // 53
    virtual D3DXVECTOR3 GetBoundingBoxMin();                                        // 54
    virtual D3DXVECTOR3 GetBoundingBoxMax();                                        // 55
    virtual void CalculateBoundingBox();                                            // 56
    virtual bool GetIfObjectIsVisible();                                            // 57
    virtual BoundingBox GetObjectTransformedMinMaxBox(D3DXMATRIX matrix);           // 58
    virtual BoundingBox GetObjectTransformedMinMaxBox();                            // 59
    virtual bool SetDataToStream(int stream);                                       // 60
    virtual void DoCustomPreRenderStates();                                         // 61
    virtual void SetWorldMatrix(D3DXMATRIX matrix);                                 // 62
    virtual D3DXMATRIX GetWorldMatrix();                                            // 63
    virtual void SetTextureTransform(int stage, int mode);                          // 64
    virtual int GetTextureTransform(int stage);                                     // 65

    static constexpr VertTUVOffset defaultOffset = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};

    // Fetches ahead the lines of the channel at `channel` that a draw reads (nothing is read).
    static void FetchDrawLines(const void* channel);

protected:
    // Format and stride the present arrays give.
    void ComputeVertexFormat(DWORD& format, DWORD& stride);
    void FreeIndexArrays();
    void ReleaseBuffers();
    int HighestTextureSet();  // -1 without texture coordinates
    IDirect3DDevice8* Device();  // NULL without device channel or device
    void BindBuffers(IDirect3DDevice8* device, int stream);
    void ApplyPlanar(int set, int axis, const D3DXVECTOR3& min, const D3DXVECTOR3& max);
    // The positions changed: the local box, and the world box made from it, are computed again.
    void InvalidateLocalBox() {
        localBoxValid = false;
        worldBoxStale = true;
    }

    // What a frame reads (binding, drawing, the box test, the texture transforms) comes first,
    // next to the device channel; load, edit and build-only members after.
    int32_t vertexCount;
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    int32_t indexCount;
    DWORD vertexSize;
    DWORD vertexFormat;
    int32_t polygonType;
    int32_t textureTransformModes[textureSetCount];
    D3DXMATRIX worldMatrix;
    BoundingBox localBox;
    BoundingBox cachedWorldBox;  // localBox through worldMatrix while worldBoxStale is false
    bool buffersValid;
    bool localBoxValid;
    bool worldBoxStale;
    bool textureMatricesSet;
    bool worldMatrixGiven;

    WORD* indices16;   // when the vertex count was at most 65535 at allocation
    DWORD* indices32;  // otherwise; at most one of the two exists
    D3DXVECTOR3* positions;
    D3DXVECTOR3* normals;
    D3DXVECTOR2* textureCoords[textureSetCount];
    D3DCOLOR* colors;
    VertTUVOffset* offsets;  // textureSetCount records, owned
    int32_t mappingModes[textureSetCount];
    DWORD bufferUsage;

private:
    // The world matrix becomes `matrix`; the world box is computed again only when it changed.
    void TakeWorldMatrix(const D3DXMATRIX& matrix);
};

// The entries of its two texture matrices, then the device channel and the members a frame reads.
inline void Kox_DX8_ObjectDataChannel::FetchDrawLines(const void* channel) {
    using C = Kox_DX8_ObjectDataChannel;
    kox::FetchSpan(channel, 0, kox::EntriesEnd(KOX_MEMBER_OFFSET(C, ownEntries), 2));
    kox::FetchSpan(channel, KOX_MEMBER_OFFSET(C, directGraphics_), KOX_MEMBER_OFFSET(C, worldMatrixGiven) + sizeof(bool));
}
KOX_CHANNEL_TYPE(Kox_DX8_ObjectDataChannel, KOX_DX8_OBJECTDATA_GUID);
