/*
 * Builds a perspective matrix from near plane, far plane, zoom and a projection factor. The first
 * three come from a linked float channel when there is one, otherwise from the stored member.
 * GetMatrix works the result out afresh at each call, so it follows linked values that change on
 * their own, and leaves it in outputMatrix. The setters only store the value and set the time
 * stamp.
 */
#include "values/Kox_ProjectionParameterChannel.h"

#include "values/Kox_FloatChannel.h"
#include "values/ValueChunks.h"

#include <cmath>

namespace {

// The order is fixed: the getters and setters address near, far and zoom as positions 0, 1 and 2.
const kox::Link kLinks[] = {
    {"Near Plane", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Far Plane", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Zoom Factor", "Value", KOX_FLOAT_CHANNEL_GUID},
};

}  // namespace

Kox_ProjectionParameterChannel::Kox_ProjectionParameterChannel()
    : nearPlane(0.4f), farPlane(4000.0f), zoomFactor(1.0f), projectionFactor(2.0f) {
    SetChannelName("Projection Parameter");
    kox::DeclareLinks<kLinks>(*this);
    // Fills outputMatrix from the defaults, so GetMatrix has a valid projection to fall back on
    // from the start.
    GetMatrix();
}

Kox_ProjectionParameterChannel::~Kox_ProjectionParameterChannel() = default;

float Kox_ProjectionParameterChannel::LinkedValue(int position, float stored) {
    Kox_FloatChannel* child = kox::ChannelCast<Kox_FloatChannel>(GetChildFromLinkPosition(position, 0));
    return child ? child->GetFloat() : stored;
}

// With a child linked, the stored value stays untouched. If near is stored as 0.4 and 1.0 is set
// through the link, the getter gives 1.0, and 0.4 again once the child is gone.
void Kox_ProjectionParameterChannel::SetLinkedValue(int position, float value, float& stored) {
    if (Kox_FloatChannel* child = kox::ChannelCast<Kox_FloatChannel>(GetChildFromLinkPosition(position, 0)))
        child->SetFloat(value);
    else
        stored = value;
    SetTimeStamp();
}

float Kox_ProjectionParameterChannel::GetNearPlane() { return LinkedValue(0, nearPlane); }
float Kox_ProjectionParameterChannel::GetFarPlane() { return LinkedValue(1, farPlane); }
float Kox_ProjectionParameterChannel::GetZoomFactor() { return LinkedValue(2, zoomFactor); }
void Kox_ProjectionParameterChannel::SetNearPlane(float value) { SetLinkedValue(0, value, nearPlane); }
void Kox_ProjectionParameterChannel::SetFarPlane(float value) { SetLinkedValue(1, value, farPlane); }
void Kox_ProjectionParameterChannel::SetZoomFactor(float value) { SetLinkedValue(2, value, zoomFactor); }
float Kox_ProjectionParameterChannel::GetProjectionFactor() { return projectionFactor; }

void Kox_ProjectionParameterChannel::SetProjectionFactor(float value) {
    projectionFactor = value;
    SetTimeStamp();
}

// The same left-handed perspective the device channel builds from these values: half extents
// 0.21543333 by 0.1611 at zoom 1, narrowed by the zoom.
D3DXMATRIX Kox_ProjectionParameterChannel::GetMatrix() {
    const float nearZ = GetNearPlane(), farZ = GetFarPlane(), zoom = GetZoomFactor();
    const float factor = projectionFactor;
    // These inputs would divide by zero or spread NaN or infinity through the matrix, so the last
    // good result is returned instead.
    if (zoom == 0.0f || farZ == nearZ || !std::isfinite(zoom) || !std::isfinite(nearZ) ||
        !std::isfinite(farZ) || !std::isfinite(factor))
        return *outputMatrix;
    const float z = 1.0f / zoom;
    const float r = 0.21543333f * z, l = -0.21543333f * z, t = 0.1611f * z, b = -0.1611f * z;
    D3DXMATRIX m;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) m.m[row][col] = 0.0f;
    // With the defaults this is 0.4 * 2 / 0.43086666, about 1.857, and _22 is 0.8 / 0.3222, about
    // 2.483. Zoom 2 halves the extents and so doubles both.
    m._11 = nearZ * factor / (r - l);
    m._22 = nearZ * factor / (t - b);
    m._31 = -(l + r) / (r - l);
    m._32 = -(t + b) / (t - b);
    // Together with _43 this maps depth to 0 at the near plane and 1 at the far plane after the
    // divide by w.
    m._33 = farZ / (farZ - nearZ);
    m._34 = 1.0f;
    m._43 = -nearZ * farZ / (farZ - nearZ);
    *outputMatrix = m;
    return m;
}

// "PJVA": stored near, far, zoom and factor.
bool Kox_ProjectionParameterChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    // Takes the members, not the getters, so values from linked channels are not written here.
    const float values[4] = {nearPlane, farPlane, zoomFactor, projectionFactor};
    return kox_values::SaveFloatChunk(saver, "PJVA", values, 4);
}

bool Kox_ProjectionParameterChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    float values[4];
    switch (kox_values::LoadFloatChunk(reader, "PJVA", values, 4)) {
    case kox_values::ChunkRead::ok:
        nearPlane = values[0];
        farPlane = values[1];
        zoomFactor = values[2];
        projectionFactor = values[3];
        break;
    case kox_values::ChunkRead::badSize:
        ReportError("Projection parameter channel: stored values have the wrong size, kept the defaults");
        break;
    case kox_values::ChunkRead::absent:
        break;
    }
    return true;
}

// Stands in for a matrix at link positions: cameras accept it where they take a matrix.
KOX_PLUGIN(Kox_ProjectionParameterChannel, "Projection Parameter", KOX_PROJECTIONPARAMETER_CHANNEL_GUID, KOX_MATRIX_CHANNEL_GUID);

