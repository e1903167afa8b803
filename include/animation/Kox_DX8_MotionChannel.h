// A world matrix from three vector children (position, rotation angles in radians, size),
// optionally aimed at a look-at matrix and placed inside a parent matrix; computed once per tree
// count. The camera and the light create one under their matrix links. Own virtual operations
// follow the matrix base's (slots 15 to 20).
#pragma once

#include <PluginKit.h>
#include <values/Kox_MatrixChannel.h>

#include <d3dx8math.h>

class Kox_VectorChannel;

// 7C0A1E01-5A00-4C00-8000-000000000115
inline constexpr GUID KOX_DX8_MOTION_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x15}};

class KOX_PLUGIN_API Kox_DX8_MotionChannel : public Kox_MatrixChannel {
public:
    // Link positions; every one is fixed, so child index and position agree.
    enum { positionLink = 0, rotationLink = 1, sizeLink = 2, lookAtLink = 3, parentLink = 4 };

    Kox_DX8_MotionChannel();
    ~Kox_DX8_MotionChannel() override;

    void OneTimeInitialize() override;               // 2
    void DoDependencyInit(Zor_List* list) override;  // 11
    D3DXMATRIX GetMatrix() override;                 // 13

    // Linked children of the expected type, else NULL.
    virtual Kox_VectorChannel* GetPosition();          // 15
    virtual Kox_VectorChannel* GetRotation();          // 16
    virtual Kox_VectorChannel* GetScale();             // 17
    virtual Kox_MatrixChannel* GetParent();            // 18
    virtual Kox_MatrixChannel* GetLookAt();            // 19
    // Applied to a point before everything else.
    virtual void SetBeginMatrix(D3DXMATRIX matrix);    // 20

protected:
    Kox_VectorChannel* VectorChild(int index);
    Kox_MatrixChannel* MatrixChild(int index);

    D3DXMATRIX* beginMatrix;  // owned; NULL until SetBeginMatrix
};
KOX_CHANNEL_TYPE(Kox_DX8_MotionChannel, KOX_DX8_MOTION_GUID);
