// Whether the cursor points at a linked 3D object: 1.0 when the pick ray through the cursor hits a
// front-facing triangle of one of the object's surfaces, else 0.0; also the nearest surface hit.
// Virtual operations in their fixed slot order (19 on).
#pragma once

#include <PluginKit.h>
#include <values/Kox_DX8_InputChannel.h>
#include <values/Kox_FloatChannel.h>

#include <d3dx8math.h>

#include <cstdint>

class Kox_DX8_DirectGraphicsChannel;

// 7C0A1E01-5A00-4C00-8000-000000000116
inline constexpr GUID KOX_DX8_DETECTMOUSECOLLISION_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x16}};

// The last pick; positions and the normal are in the hit surface's object-data space.
struct CollisionResult {
    D3DXVECTOR3 hitPoint;
    D3DXVECTOR3 normal;  // (p1 - p0) x (p2 - p0), not normalised
    int32_t surface;
    float squaredDistance;
    bool hit;
};

class KOX_PLUGIN_API Kox_DX8_DetectMouseCollision : public Kox_FloatChannel {
public:
    Kox_DX8_DetectMouseCollision();
    ~Kox_DX8_DetectMouseCollision() override;

    void DoDependencyInit(Zor_List* list) override;  // 11
    float GetFloat() override;                       // 12

    virtual void CalculateCollision(bool nearest);                       // 19
    virtual void CalculateCollisionSurface(int surface, bool nearest);   // 20
    virtual int GetSelectedSurface();                                    // 21
    virtual CollisionResult* Result();                                   // 22

protected:
    Kox_DX8_InputChannel* inputChannel;             // not owned
    Kox_DX8_DirectGraphicsChannel* directGraphics;  // not owned
    CollisionResult result;
};
KOX_CHANNEL_TYPE(Kox_DX8_DetectMouseCollision, KOX_DX8_DETECTMOUSECOLLISION_GUID);
