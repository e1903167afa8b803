// The projection-parameter channel: a matrix channel whose matrix is a perspective projection
// made from a near plane, a far plane, a zoom factor and a width factor. A camera reads the three
// values directly (slots 15-17). Each value comes from a float channel linked at its position
// (0 near, 1 far, 2 zoom) or, without one, from the stored value.
#pragma once

#include <PluginKit.h>
#include "values/Kox_MatrixChannel.h"

class KOX_PLUGIN_API Kox_ProjectionParameterChannel : public Kox_MatrixChannel {
public:
    Kox_ProjectionParameterChannel();
    ~Kox_ProjectionParameterChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;

    // Slot 13: the projection for the current values. Values that make no projection (zoom 0,
    // far equal to near) keep the previous matrix.
    D3DXMATRIX GetMatrix() override;

    // Slots 15-22.
    virtual float GetNearPlane();
    virtual float GetFarPlane();
    virtual float GetZoomFactor();
    virtual void SetNearPlane(float value);
    virtual void SetFarPlane(float value);
    virtual void SetZoomFactor(float value);
    virtual float GetProjectionFactor();
    virtual void SetProjectionFactor(float value);

protected:
    float LinkedValue(int position, float stored);
    void SetLinkedValue(int position, float value, float& stored);

    float nearPlane;
    float farPlane;
    float zoomFactor;
    float projectionFactor;
};
KOX_CHANNEL_TYPE(Kox_ProjectionParameterChannel, KOX_PROJECTIONPARAMETER_CHANNEL_GUID);
