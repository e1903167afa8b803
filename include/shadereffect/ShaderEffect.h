// The base of every shader effect a pixel-shader surface draws through. An effect draws the
// surface's object data (child 0), or a skinned mesh standing in for it, with vertex programs
// and, for some effects, pixel programs assembled from the plug-in's "EFFECTS" resources.
//
// Writing an effect: derive from ShaderEffect and override
//   Init()            release old programs, LoadText each text, CreateVS / CreatePS into fixed
//                     indices, then CreateBuffers (or build buffers of your own and set
//                     buffersValid_); return false at the first failure (retried next draw).
//   Render()          constants, states, programs and textures, then DrawGeometry; restore what
//                     was changed on the device directly.
//   UsesComponent(n)  which vertex components the buffer holds (VertexComponent below); the
//                     buffer holds them in the write order 0 1 2 3 4 5 9 11 6 7 8 10, then skin data.
//   GetDecl()         the vertex declaration matching that layout (GetSkinDecl with skin data).
//   Description()     the text an editor shows.
//   UsesPS()          true when Render binds a pixel program: the surface then runs the effect
//                     only on devices with vertex-program support.
//   SupportsSkinning() true to accept a skinned mesh at the surface's position 0.
// Add the class to the factory in Kox_DX8_PixelShaderSurface.cpp (one line) and its source to
// plugins/shadereffect/CMakeLists.txt. Program texts go into plugins/shadereffect/effects/.
//
// Virtual operations are declared in their fixed slot order (0 to 32); an effect appends its own
// from slot 33 on.
#pragma once

#include <shadereffect/ShaderEffectTypes.h>

#include <Zor_String.h>
#include <d3d8.h>
#include <d3dx8math.h>

class EngineInterface;
class Zor_Channel;
class Kox_DX8_PixelShaderSurface;
class Kox_DX8_DirectGraphicsChannel;
class Kox_DX8_ObjectDataChannel;
class Kox_DX8_Texture;
struct ID3DXBuffer;

// Vertex components (UsesComponent) and their bytes in the effect's vertex buffer.
enum ShaderVertexComponent : int {
    ComponentPosition = 0,     // 12: position
    ComponentNormal = 1,       // 12: normal
    ComponentZeroDword = 2,    // 4: a zero DWORD
    ComponentZeroVector = 3,   // 12: three zero floats
    ComponentU = 4,            // 4: u of texture-coordinate set 0
    ComponentUV = 5,           // 8: u, v of set 0
    ComponentTangentS = 6,     // 12: S, the tangent along u (TangentBasis)
    ComponentTangentT = 7,     // 12: T, the tangent along v (TangentBasis)
    ComponentTangentSxT = 8,   // 12: S x T (TangentBasis)
    ComponentUV2 = 9,          // 8: u, v of set 0, a second copy
    ComponentVertexFloat = 10, // 4: VertexFloat(i)
    ComponentUVSet1 = 11,      // 8: u, v of set 1
    shaderVertexComponentCount = 12,
};

class KOX_PLUGIN_API ShaderEffect {
public:
    static constexpr int programCount = 10;  // vertex and pixel program slots each
    static constexpr int maxSkinBones = 25;
    static constexpr int firstBoneRegister = 20;  // bone b at c[20 + 3b] .. c[22 + 3b]

    ShaderEffect();
    ShaderEffect(const ShaderEffect&) = delete;
    ShaderEffect& operator=(const ShaderEffect&) = delete;

    virtual ~ShaderEffect();                                                      // 0
    virtual void ReleaseAll();                                                    // 1
    virtual bool Init();                                                          // 2
    virtual void Invalidate();                                                    // 3
    // NULL code: GetCode(); NULL declaration: GetSkinDecl() for a skinned mesh, else GetDecl().
    virtual bool CreateVS(int index, const char* code, const DWORD* declaration); // 4
    virtual bool CreatePS(int index, const char* code);                           // 5
    virtual void SetSurface(Kox_DX8_PixelShaderSurface* surface);                 // 6
    virtual void SetDevice(Kox_DX8_DirectGraphicsChannel* device);                // 7
    virtual void DoShaderEffect();                                                // 8
    virtual void Render();                                                        // 9
    virtual const char* GetErrorText();                                           // 10
    virtual const char* GetCode();                                                // 11
    virtual const DWORD* GetDecl();                                               // 12
    virtual bool UsesPS();                                                        // 13
    virtual void SetDebugMode(bool debug);                                        // 14
    virtual bool GetDebugMode();                                                  // 15
    virtual bool CreateBuffers();                                                 // 16
    virtual void DrawGeometry();                                                  // 17
    virtual HRESULT TangentBasis(IDirect3DVertexBuffer8* vertices,
                                 IDirect3DIndexBuffer8* indices);                 // 18
    virtual bool UsesComponent(int component);                                    // 19
    virtual DWORD GetVS(int index);                                               // 20
    virtual DWORD GetPS(int index);                                               // 21
    // The "EFFECTS" resource of that name (any letter case) as text, NULL when missing.
    virtual const char* LoadText(const char* name);                               // 22
    virtual float VertexFloat(int vertex);                                        // 23
    virtual const DWORD* GetSkinDecl();                                           // 24
    virtual bool IsSkinnedObject();                                               // 25
    virtual bool SupportsSkinning();                                              // 26
    virtual bool SetSkinMatrices();                                               // 27
    virtual const char* Description();                                            // 28
    // Writes the mesh's indices as 16-bit values, or as 32-bit ones when `wide` (meshes of
    // more than 65535 vertices draw from a 32-bit index buffer).
    virtual void CopyIndices(Kox_DX8_ObjectDataChannel* data, void* out, bool wide);  // 29
    // The vertex array in the effect's layout (new[]; the caller deletes it).
    virtual void* BuildVertices(Kox_DX8_ObjectDataChannel* data, Zor_Channel* skinA,
                                Zor_Channel* skinB);                              // 30
    virtual int WriteSkinData(const float* eight, float* out);                    // 31
    virtual int SkinDataSize();                                                   // 32

    // Set by the surface right after creation; messages go through its functors.
    void SetEngine(EngineInterface* engine) { engine_ = engine; }
    EngineInterface* GetEngine() const { return engine_; }
    bool GetBuffersValid() const { return buffersValid_; }

    // Bytes a component takes in the vertex (0 for an unknown number).
    static int ComponentSize(int component);

protected:
    // The device, NULL without device channel or device.
    IDirect3DDevice8* Device();
    // The surface's children: child 0 (mesh), 1 (material); the shader-info container.
    Zor_Channel* SurfaceChild(int index);
    Zor_Channel* ShaderInfo();
    // Value k / Value Vector k of the shader-info container when present and of that base type.
    float ShaderInfoFloat(int k, float fallback);
    bool ShaderInfoVector(int k, D3DXVECTOR3* out);
    // Texture child k of the surface (by own or base type).
    Kox_DX8_Texture* SurfaceTexture(int k);

    void SetVSConstant(DWORD reg, float x, float y, float z, float w);
    void SetVSConstants(DWORD reg, const D3DXMATRIX& m, DWORD rows = 4);
    // The standard transform block: c9 (0, 0.5, 1, -1), c4 the light direction normalised as a
    // 4-vector, and the transforms below.
    void UploadStandardBlock(const D3DXVECTOR4& light = D3DXVECTOR4(1.0f, 0.0f, -1.0f, 0.0f),
                             bool identityWorldInClip = false);
    // From the device channel's matrices: c10 camera position, c0-c3
    // transpose(World x Camera x Projection), c5-c8 inverse World, c11-c14 World. Bones carry a
    // skinned mesh into world space: `identityWorldInClip` leaves World out of c0-c3 only.
    void UploadStandardTransforms(bool identityWorldInClip = false);

    void ReportError(const char* text);
    void ReportError(const char* text, const char* text2);
    void ReportError(const char* text, int value);

    // The object data (and skin sources) the buffers are built from, as CreateBuffers finds them.
    Kox_DX8_ObjectDataChannel* FindMeshSources(Zor_Channel** skinA, Zor_Channel** skinB,
                                               bool update);
    void ReleaseBuffers();
    // The device holds what is bound to it: unbound, buffers go with their last reference, as
    // a reset needs.
    void UnbindBuffers(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices);
    void DeletePrograms();

    // Where a tangent builder finds a vertex's parts (byte offsets; every offset + 12 within the
    // stride, the set-0 u, v at `uv`).
    struct TangentLayout {
        uint32_t stride;
        size_t normal, uv, s, t, sxt;
    };
    // S and T from the derivatives of u and v over every whole triangle, S x T facing along the
    // normal; rebuilds the vertices and indices and writes them into both buffers.
    HRESULT BuildTangentBasis(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices,
                              const TangentLayout& layout);

    EngineInterface* engine_;
    bool debugMode_;
    bool compiled_;
    ID3DXBuffer* shaderCode_;
    ID3DXBuffer* shaderErrors_;
    DWORD vertexShaders_[programCount];
    Kox_DX8_PixelShaderSurface* surface_;
    Kox_DX8_DirectGraphicsChannel* deviceChannel_;
    Zor_String shaderText_;
    Zor_String shaderText2_;
    DWORD pixelShaders_[programCount];
    uint32_t vertexSize_;
    uint32_t vertexCount_;
    uint32_t indexCount_;
    IDirect3DVertexBuffer8* vertexBuffer_;
    IDirect3DIndexBuffer8* indexBuffer_;
    bool buffersValid_;
    uint32_t objectStamp_;
    bool skinned_;
};
