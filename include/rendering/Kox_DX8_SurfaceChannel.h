// A drawable surface: the material, blend, depth, world-matrix and per-texture-stage settings
// of one mesh (its child at link position 0). Objects draw it with DrawSurface in the opaque
// pass and DrawTransparentSurface in the transparent pass; both reach DoDrawSurface, which a
// derived class (the shader surface) replaces. The base draws with the fixed-function pipeline.
// Virtual operations are declared in their fixed slot order (14 on).
#pragma once

#include <PluginKit.h>
#include <rendering/DrawFetch.h>
#include <rendering/Kox_DX8_D3DDeviceUse.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/Kox_DX8_MaterialChannel.h>

#include <d3d8.h>
#include <d3dx8math.h>

class KOX_PLUGIN_API Kox_DX8_SurfaceChannel : public Kox_DX8_D3DDeviceUse {
public:
    static constexpr int stageCount = 8;

    Kox_DX8_SurfaceChannel();
    ~Kox_DX8_SurfaceChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;                               // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;   // 6
    void InvalidateDeviceObjects() override;                                      // 12

    virtual void DrawSurface();                                   // 14: opaque pass
    virtual void DoDrawSurface(bool resetStages);                 // 15
    virtual void DrawTransparentSurface();                        // 16: transparent pass
    virtual void SetAlphaRejectValue(DWORD value);                // 17
    virtual DWORD GetAlphaRejectValue();                          // 18
    virtual void SetAlphaRejectTest(bool test);                   // 19
    virtual bool GetAlphaRejectTest();                            // 20
    virtual void SetTransparentSurface(bool transparent);         // 21
    virtual bool GetTransparentSurface();                         // 22
    virtual void SetVisible(bool visible);                        // 23
    virtual bool GetVisible();                                    // 24
    virtual void SetSourceBlend(DWORD blend);                     // 25
    virtual DWORD GetSourceBlend();                               // 26
    virtual void SetDestBlend(DWORD blend);                       // 27
    virtual DWORD GetDestBlend();                                 // 28
    virtual DWORD GetColorOp(int stage);                          // 29
    virtual void SetColorOp(DWORD op, int stage);                 // 30
    virtual DWORD GetAplhaOp(int stage);                          // 31
    virtual void SetAplhaOp(DWORD op, int stage);                 // 32
    virtual DWORD GetCoordIndex(int stage);                       // 33
    virtual void SetCoordIndex(DWORD index, int stage);           // 34
    virtual DWORD GetTextureWrap(int stage);                      // 35
    virtual void SetTextureWrap(DWORD wrap, int stage);           // 36
    virtual void SetWriteDepthBuffer(bool write);                 // 37
    virtual bool GetWriteDepthBuffer();                           // 38
    virtual void SetCheckDepthBuffer(bool check);                 // 39
    virtual bool GetCheckDepthBuffer();                           // 40
    virtual void SetTillingMode(DWORD mode, int stage);           // 41
    virtual DWORD GetTillingMode(int stage);                      // 42
    virtual DWORD GetColorArg1(int stage);                        // 43
    virtual void SetColorArg1(DWORD arg, int stage);              // 44
    virtual DWORD GetColorArg2(int stage);                        // 45
    virtual void SetColorArg2(DWORD arg, int stage);              // 46
    virtual DWORD GetAlphaArg1(int stage);                        // 47
    virtual void SetAlphaArg1(DWORD arg, int stage);              // 48
    virtual DWORD GetAlphaArg2(int stage);                        // 49
    virtual void SetAlphaArg2(DWORD arg, int stage);              // 50
    virtual DWORD GetZBias();                                     // 51
    virtual void SetZBias(DWORD bias);                            // 52
    virtual Zor_Channel* GetObjectData();                         // 53
    virtual void SetWorldMatrix(D3DXMATRIX matrix);               // 54
    virtual D3DXMATRIX GetWorldMatrix();                          // 55
    virtual void SetNoLightsForPreLight(bool noLights);           // 56
    virtual bool GetNoLightsForPreLight();                        // 57
    // Material values by index: diffuse r g b a, ambient r g b a, specular r g b a,
    // emissive r g b a, power (0 to 16).
    virtual void SetMaterialValue(float value, int index);        // 58
    virtual float GetMaterialValue(int index);                    // 59
    virtual Zor_Channel* GetTextureFromStageNr(int stage);        // 60
    virtual void SetTextureAsStage(Zor_Channel* texture, int stage);  // 61
    virtual void DrawSmartSurface();                              // 62
    virtual void SetSmartSurface(bool smart);                     // 63
    virtual Kox_DX8_SurfaceChannel* GetResourceSurfaceChannel();  // 64
    virtual bool GetSmartSurface();                               // 65
    virtual int GetSmartSurfaceNr();                              // 66
    virtual void SetSmartSurfaceNr(int number);                   // 67
    virtual bool GetIfSmartSurface();                             // 68
    virtual void ClearTextureStage(int stage);                    // 69

    // One texture stage's values, together: a draw reads a stage's values at once.
    struct Stage {
        DWORD colorOp, alphaOp, coordIndex, textureWrap, tillingMode;
        DWORD colorArg1, colorArg2, alphaArg1, alphaArg2;
    };
    // The settings the surface's own chunk stores (in an order of its own); also what the
    // default constructor sets. What every draw reads comes first: the flags, the bias and the
    // stages; the blend factors (transparent draws only), the alpha reference (with the test
    // only), the smart number and the own material (without a material child only) after.
    struct Settings {
        // One bit each, in one byte: a draw reads the matrix, these, the bias and stage 0 as one run.
        uint8_t alphaRejectTest : 1, transparent : 1, visible : 1, writeDepth : 1, checkDepth : 1,
            noLightsForPreLight : 1, smart : 1;
        DWORD zBias;
        Stage stage[stageCount];
        DWORD sourceBlend, destBlend;
        DWORD alphaRejectValue;
        int32_t smartNumber;
        float material[17];
    };

    // Fetches ahead the lines of the channel at `channel` that a draw reads (nothing is read).
    static void FetchDrawLines(const void* channel);
    // Only what a pass that does not draw it reads: its type, the matrix and the flags.
    static void FetchPassLines(const void* channel);
    // Fetches ahead the lines its draw reads of the mesh, material and first texture it links.
    // Reads the links kept inside the channel (a guess: a wrong one fetches in vain).
    void FetchLinkedDrawLines() const;

protected:
    static bool ValidStage(int stage) { return stage >= 0 && stage < stageCount; }
    // Where its first plain entry sits: past its three positions' headers.
    static constexpr int firstTextureSlot = FirstPlainSlot(3);

    // The matrix first, then the settings: a draw reads the matrix, the flags and stage 0 from
    // neighbouring lines.
    D3DXMATRIX worldMatrix_;
    Settings settings_;
};

// Its links' entries (the mesh's, material's and textures' headers, the first texture's
// channel), then the device channel, the matrix, the flags, the bias and stage 0.
inline void Kox_DX8_SurfaceChannel::FetchDrawLines(const void* channel) {
    using C = Kox_DX8_SurfaceChannel;
    kox::FetchSpan(channel, 0, KOX_MEMBER_OFFSET(C, ownEntries) + firstTextureSlot * sizeof(ChildInfo) + sizeof(Zor_Channel*));
    kox::FetchSpan(channel, KOX_MEMBER_OFFSET(C, directGraphics_), KOX_MEMBER_OFFSET(C, settings_.stage) + sizeof(Stage));
}
inline void Kox_DX8_SurfaceChannel::FetchPassLines(const void* channel) {
    using C = Kox_DX8_SurfaceChannel;
    kox::FetchSpan(channel, 0, KOX_CHANNEL_FRONT_END(C));
    kox::FetchSpan(channel, KOX_MEMBER_OFFSET(C, worldMatrix_), KOX_MEMBER_OFFSET(C, settings_.zBias));
}
// The entries kept inside the channel: the mesh's and the material's headers, then plain
// entries (the first texture's, as a rule). Read from our own memory only as addresses.
inline void Kox_DX8_SurfaceChannel::FetchLinkedDrawLines() const {
    Kox_DX8_ObjectDataChannel::FetchDrawLines(ownEntries[0].channel);
    Kox_DX8_MaterialChannel::FetchDrawLines(ownEntries[1].channel);
    Kox_DX8_Texture::FetchDrawLines(ownEntries[firstTextureSlot].channel);
}

KOX_CHANNEL_TYPE(Kox_DX8_SurfaceChannel, KOX_DX8_SURFACE_GUID);
