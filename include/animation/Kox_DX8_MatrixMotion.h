// Key-frame playback of matrices: a time-ordered array of keys, looped over the time of the last
// key, shown as the nearest key or blended between the two keys around the current time. The
// time comes from the "Time Value" child or, without one, from timer 0 of the unique timers.
// Own virtual operations follow the matrix base's (slots 15 to 17).
#pragma once

#include <PluginKit.h>
#include <values/Kox_MatrixChannel.h>

#include <d3dx8math.h>

#include <cstddef>
#include <cstdint>

class Kox_TimersChannel;
class MatrixMotionFrames;

// 7C0A1E01-5A00-4C00-8000-000000000113
inline constexpr GUID KOX_DX8_MATRIXMOTION_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x13}};

// One key: time in ticks of 1/4800 s and the matrix shown at that time. Also the layout of each
// key block in a group file (little-endian, no gaps).
struct SMatrixKey2 {
    uint32_t time;
    D3DXMATRIX matrix;
};
static_assert(sizeof(SMatrixKey2) == 68 && offsetof(SMatrixKey2, matrix) == 4, "SMatrixKey2 is 68 bytes");

class KOX_PLUGIN_API Kox_DX8_MatrixMotion : public Kox_MatrixChannel {
public:
    static constexpr size_t keyBlockSize = 68;

    Kox_DX8_MatrixMotion();
    ~Kox_DX8_MatrixMotion() override;

    bool SaveChannel(ZorFileSaver& saver) override;                              // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;  // 6
    void DoDependencyInit(Zor_List* list) override;                              // 11
    D3DXMATRIX GetMatrix() override;                                             // 13

    virtual D3DXMATRIX GetMotMatrix();                                                        // 15
    virtual void SetMatrixFrames(SMatrixKey2* keys, DWORD count, bool interpolate, bool invertRotation);  // 16
    virtual void CalculateMatrixNr(float& fraction, int& previous, int& next, float time);    // 17

    DWORD GetKeyCount() const { return keyCount; }
    const SMatrixKey2* GetKeys() const { return keys; }
    bool GetInterpolate() const { return interpolate; }
    bool GetInvertRotation() const { return invertRotation; }

protected:
    // Replaces the key array (NULL with count 0) and decomposes the new keys.
    void TakeKeys(SMatrixKey2* newKeys, DWORD count);

    SMatrixKey2* keys;
    DWORD keyCount;
    bool interpolate;
    bool invertRotation;
    MatrixMotionFrames* frames;
    Kox_TimersChannel* timers;  // the engine's
};
KOX_CHANNEL_TYPE(Kox_DX8_MatrixMotion, KOX_DX8_MATRIXMOTION_GUID);
