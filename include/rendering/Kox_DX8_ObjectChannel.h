// A 3D object: places its surfaces in the world with one object matrix (an orientation child,
// optionally preceded by an offset child) and draws them in an opaque and a transparent pass.
// It can cull itself as a whole against the view frustum with a box gathered from its
// surfaces' meshes. Virtual operations are declared in their fixed slot order (12 on).
#pragma once

#include <Zor_Channel.h>
#include <d3dx8math.h>
#include <PluginKit.h>
#include <rendering/DrawFetch.h>
#include <values/Kox_MatrixChannel.h>

class Kox_DX8_DirectGraphicsChannel;
class Kox_DX8_SurfaceChannel;

// 7C0A1E01-5A00-4C00-8000-000000000119
inline constexpr GUID KOX_DX8_OBJECT_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x19}};

class KOX_PLUGIN_API Kox_DX8_ObjectChannel : public Zor_Channel {
public:
    Kox_DX8_ObjectChannel();
    ~Kox_DX8_ObjectChannel() override;

    void CallChannel() override;                                                   // 1
    void OneTimeInitialize() override;                                             // 2
    bool SaveChannel(ZorFileSaver& saver) override;                                // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;    // 6
    void DoDependencyInit(Zor_List* list) override;                                // 11

    virtual void DrawSurfaces();                                                   // 12
    virtual void DrawTransparentSurfaces();                                        // 13
    virtual D3DXMATRIX GetObjectMatrix();                                          // 14
    virtual Kox_MatrixChannel* GetOrientation();                                   // 15
    virtual Kox_MatrixChannel* GetOffset();                                        // 16
    virtual Kox_DX8_SurfaceChannel* Getsurface(int i);                             // 17
    virtual int GetSurfaceCount();                                                 // 18
    virtual D3DXVECTOR3 GetDeltaMovement();                                        // 19
    virtual void SetDeltaMovement(D3DXVECTOR3 delta);                              // 20
    virtual D3DXVECTOR3 GetPosition();                                             // 21
    virtual void SetUseFullObjectCulling(bool use);                                // 22
    virtual bool GetUseFullObjectCulling();                                        // 23
    virtual void CalculateCulling();                                               // 24
    virtual bool GetIfObjectIsVisible();                                           // 25
    virtual void DoTransFormMinMax(D3DXMATRIX matrix);                             // 26
    virtual void GetBoundingBoxMinMax(D3DXVECTOR3* min, D3DXVECTOR3* max);         // 27
    virtual void GetLocalBoundingBoxMinMax(D3DXVECTOR3* min, D3DXVECTOR3* max);    // 28
    virtual bool SurfacesAreHierarchy();                                           // 29
    virtual D3DXMATRIX GetSurfaceMatrix(int surface);                              // 30

    // Fetches ahead the lines of the channel at `channel` that a draw reads (nothing is read).
    static void FetchDrawLines(const void* channel);
    // Only what working out the object matrix reads and writes of it (nothing is read).
    static void FetchMatrixPassLines(const void* channel);
    // Fetches ahead the lines its orientation and offset matrices give GetObjectMatrix. Reads the
    // links kept inside the channel (a guess: a wrong one fetches in vain).
    void FetchMatrixLines() const;

protected:
    // The shared start of the draw passes: false when nothing is to be drawn.
    bool DrawPreamble(D3DXMATRIX* matrix, int* childCount);
    void SurfacePass(const D3DXMATRIX& matrix, int childCount, bool transparent);

    Kox_DX8_DirectGraphicsChannel* directGraphics_;  // first member: others read it here
    bool previousPositionValid_;
    D3DXVECTOR3 previousPosition_;
    D3DXVECTOR3 deltaMovement_;
    D3DXMATRIX objectMatrix_;
    bool fullObjectCulling_;
    D3DXVECTOR3 localMin_;
    D3DXVECTOR3 localMax_;
    D3DXVECTOR3 worldMin_;
    D3DXVECTOR3 worldMax_;
    bool localBoxValid_;
};

// Its front, the entries of "Draw Object" and of its first surface (a draw reaches the matrices
// through the matrix kept), then the device channel, the matrix and the culling flag.
inline void Kox_DX8_ObjectChannel::FetchDrawLines(const void* channel) {
    using C = Kox_DX8_ObjectChannel;
    constexpr size_t entries = KOX_MEMBER_OFFSET(C, ownEntries);
    kox::FetchSpan(channel, 0, KOX_CHANNEL_FRONT_END(C));
    kox::FetchSpan(channel, entries + (cachedHeaders - 1) * sizeof(ChildInfo), kox::EntriesEnd(entries, cachedHeaders + 1));
    kox::FetchSpan(channel, KOX_MEMBER_OFFSET(C, directGraphics_), KOX_MEMBER_OFFSET(C, fullObjectCulling_) + 1);
}
// Its front, the entries of its two matrices, and the members GetObjectMatrix reads and writes.
inline void Kox_DX8_ObjectChannel::FetchMatrixPassLines(const void* channel) {
    using C = Kox_DX8_ObjectChannel;
    kox::FetchSpan(channel, 0, kox::EntriesEnd(KOX_MEMBER_OFFSET(C, ownEntries), 2));
    kox::FetchSpan(channel, KOX_MEMBER_OFFSET(C, previousPositionValid_), KOX_MEMBER_OFFSET(C, fullObjectCulling_) + 1);
}
// The headers of positions 0 and 1 sit in their own slots as a rule. Read from our own memory
// only as addresses.
inline void Kox_DX8_ObjectChannel::FetchMatrixLines() const {
    Kox_MatrixChannel::FetchMatrixLines(ownEntries[0].channel);
    Kox_MatrixChannel::FetchMatrixLines(ownEntries[1].channel);
}
KOX_CHANNEL_TYPE(Kox_DX8_ObjectChannel, KOX_DX8_OBJECT_GUID);
