/*
 * Computes one 4x4 matrix from the linked operand channels, with operationType choosing the
 * formula. GetMatrix asks CheckRenderCount whether to recalculate; if so, CalculateMatrix
 * dispatches on the type and the result goes to cachedOutput and, when present, to outputMatrix.
 * Otherwise the cached matrix is returned. Operands are fetched through small helpers that report
 * a missing channel, and the usual answer to that is the identity. Types 24 and 25 read
 * cachedOutput back as their starting pose, so their results depend on earlier evaluations and on
 * the time step; Decompose does the mixing for them and for type 26.
 */
#include <animation/Kox_MatrixOperator.h>

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/SceneCommon.h>
#include <values/Kox_DX8_IndexedMatrixChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_FrameGateChannel.h>
#include <values/Kox_TimeStepChannel.h>
#include <values/Kox_VectorChannel.h>

#include <cmath>

namespace {

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXVECTOR3 Row(const D3DXMATRIX& m, int row) {
    return D3DXVECTOR3(m.m[row][0], m.m[row][1], m.m[row][2]);
}

// Writes three columns only. The fourth column keeps its value, so the matrix must already hold a
// sensible one, as an identity does.
void SetRow(D3DXMATRIX& m, int row, const D3DXVECTOR3& v) {
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
}

// The plane through the position of m, perpendicular to its z axis; y = 0 without m.
D3DXPLANE PlaneOf(const D3DXMATRIX* m) {
    if (!m) return D3DXPLANE(0, 1, 0, 0);
    // A plane satisfies ax + by + cz + d = 0, so d is minus the dot product of normal and
    // position: a z axis of (0, 1, 0) at (0, 5, 0) gives d = -5. The axis may have any length,
    // because D3DXMatrixReflect and D3DXMatrixShadow normalise the plane themselves.
    return D3DXPLANE(m->_31, m->_32, m->_33, -(m->_41 * m->_31 + m->_42 * m->_32 + m->_43 * m->_33));
}

float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

}  // namespace

Kox_MatrixOperator::Kox_MatrixOperator()
    : operationType(1),
      directGraphics(nullptr),
      cachedOutput(Identity()),
      timeStep(nullptr),
      firstEvaluation(true),
      frameGate(nullptr) {
    SetChannelName("MatrixOperator");
    // One wildcard link takes any number of operands, since their kinds depend on operationType.
    static const kox::Link links[] = {{.name = "Matrix Operands", .typeText = "Type depends on setting!",
                                       .type = wildcardTypeGuid, .variable = true, .linkOption = 2}};
    kox::DeclareLinks(*this, links);
    directGraphics = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
    // This channel is created for this object alone and deleted in the destructor, unlike the
    // shared ones from kox::UniqueChannel. Without an engine it stays null and BlendMatrix then
    // works with a step of 0.
    if (engine) timeStep = engine->InitChannelFromType(KOX_TIMESTEP_CHANNEL_GUID, nullptr, false);
}

Kox_MatrixOperator::~Kox_MatrixOperator() { delete timeStep; }

void Kox_MatrixOperator::CallChannel() { GetMatrix(); }

bool Kox_MatrixOperator::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    return saver.SaveInt32("MAOT", operationType);
}

bool Kox_MatrixOperator::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    int32_t type = 0;
    // A file without this chunk leaves the type as it was, which is 1 (multiply) for a new object.
    if (reader.ReadInt32("MAOT", &type)) operationType = type;
    return true;
}

void Kox_MatrixOperator::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DIRECTGRAPHICS_CHANNEL_GUID, list);
}

// The blending types move a little on each recalculation, so a call that CheckRenderCount turns
// down must return the cache; recalculating there would advance the blend again.
D3DXMATRIX Kox_MatrixOperator::GetMatrix() {
    if (CheckRenderCount()) {
        cachedOutput = CalculateMatrix();
        if (outputMatrix) *outputMatrix = cachedOutput;
    }
    return cachedOutput;
}

// Replaces the cache only. The value lasts until the next recalculation, where a blending type may
// use it as its starting pose.
void Kox_MatrixOperator::SetMatrix(D3DXMATRIX matrix) { cachedOutput = matrix; }

// Numbers without a case are accepted and yield the identity. firstEvaluation is not set again, so
// a blend chosen later may continue from whatever matrix is cached.
void Kox_MatrixOperator::SetOperationType(int type) { operationType = type; }

int Kox_MatrixOperator::GetOperationType() { return operationType; }

// Returns false and leaves *out alone when there is no such operand. The index counts within one
// kind of channel: type 17 reads vector 0 and value 0 side by side.
bool Kox_MatrixOperator::InputMatrix(int k, D3DXMATRIX* out) {
    Kox_MatrixChannel* c = kox::Input<Kox_MatrixChannel>(*this, k);
    if (!c) return false;
    *out = c->GetMatrix();
    return true;
}

bool Kox_MatrixOperator::InputVector(int k, D3DXVECTOR3* out) {
    Kox_VectorChannel* c = kox::Input<Kox_VectorChannel>(*this, k);
    if (!c) return false;
    *out = c->GetVector();
    return true;
}

bool Kox_MatrixOperator::InputValue(int k, float* out) {
    Kox_FloatChannel* c = kox::Input<Kox_FloatChannel>(*this, k);
    if (!c) return false;
    *out = c->GetFloat();
    return true;
}

D3DXMATRIX Kox_MatrixOperator::DeviceTransform(int state) {
    D3DXMATRIX m = Identity();
    if (!Valid3DDevice()) return m;
    IDirect3DDevice8* device = directGraphics->GetDirect3dDevice();
    // The device writes into a separate matrix, so a refused read, as on a pure device, leaves the
    // identity in m.
    D3DMATRIX read;
    if (device && device->GetTransform((D3DTRANSFORMSTATETYPE)state, &read) == D3D_OK) m = read;
    return m;
}

D3DXMATRIX Kox_MatrixOperator::CalculateMatrix() {
    // The identity is the answer of a case whose operands are missing, unless that case has a
    // substitute such as the plane y = 0 or its other operand.
    D3DXMATRIX m = Identity();
    D3DXMATRIX a, b;
    D3DXVECTOR3 u, v, w, x;
    float f = 0.0f;
    switch (operationType) {
    case 1:
        return GetMatrixMultiply();
    case 2:
        return GetMatrixInverse();
    case 3:
        return GetMatrixMovement();
    case 4:
        return GetMatrixRotation();
    case 5:
        return DeviceTransform(D3DTS_VIEW);
    case 6:
        return GetOrthoLHWithZoom();
    case 7:
        // Vector 0 is the eye and vector 1 the point looked at; both are needed.
        if (InputVector(0, &u) && InputVector(1, &v)) m = scene::LookAtLH(u, v);
        return m;
    case 8: {
        const bool has = InputMatrix(0, &a);
        const D3DXPLANE plane = PlaneOf(has ? &a : nullptr);
        D3DXMatrixReflect(&m, &plane);
        return m;
    }
    case 9: {
        const bool has = InputMatrix(0, &a);
        const D3DXPLANE plane = PlaneOf(has ? &a : nullptr);
        // D3DXMatrixShadow takes w = 1 as a point light and w = 0 as a directional one. Without a
        // vector the light sits at the origin.
        D3DXVECTOR4 light(0, 0, 0, 1);
        if (InputVector(0, &u)) light = D3DXVECTOR4(u.x, u.y, u.z, 1);
        D3DXMatrixShadow(&m, &light, &plane);
        return m;
    }
    case 10:
        if (InputMatrix(0, &a)) D3DXMatrixTranspose(&m, &a);
        return m;
    case 11:
        return DeviceTransform(D3DTS_PROJECTION);
    case 13:
        return DeviceTransform(D3DTS_WORLD);
    case 14:
        if (Valid3DDevice()) directGraphics->GetViewPortScalingMatrix(m);
        return m;
    case 15:
        if (InputVector(0, &u)) {
            m._11 = u.x;
            m._22 = u.y;
            m._33 = u.z;
        }
        return m;
    case 16:
        // The vector is read as yaw, pitch, roll in radians, so x turns about the y axis and y
        // about the x axis.
        if (InputVector(0, &u)) D3DXMatrixRotationYawPitchRoll(&m, u.x, u.y, u.z);
        return m;
    case 17:
        if (InputVector(0, &u) && InputValue(0, &f)) D3DXMatrixRotationAxis(&m, &u, f);
        return m;
    case 18: {
        // Only a vector channel answers the vector call.
        if (Kox_VectorChannel* first = kox::ChannelCast<Kox_VectorChannel>(GetChild(0))) {
            // Type 18 looks at the child in position 0 itself, and a child of another kind there
            // leaves the identity.
            u = first->GetVector();
            SetRow(m, 3, u);
        }
        return m;
    }
    case 19:
        if (InputMatrix(0, &a)) {
            // Keeps the scale alone. Lengths are never negative, so a mirrored axis comes out
            // positive.
            u = GetMatrixSize(a);
            m._11 = u.x;
            m._22 = u.y;
            m._33 = u.z;
        }
        return m;
    case 20:
        if (InputMatrix(0, &a)) {
            m = a;
            // Moves the x and y translation from row 4 into row 3, with x negated: a translation
            // of (2, 5, 7) gives _31 = -2 and _32 = 5, and 7 is dropped. Direct3D 8 takes the
            // offset of a two-coordinate texture transform from row 3.
            m._31 = -a._41;
            m._32 = a._42;
            m._41 = m._42 = m._43 = 0.0f;
            m._44 = 1.0f;
        }
        return m;
    case 21:
        // The operand order differs from the row order: vector 0 is the position in the last row,
        // vectors 1 to 3 are the x, y and z axes.
        if (InputVector(0, &u) && InputVector(1, &v) && InputVector(2, &w) && InputVector(3, &x)) {
            SetRow(m, 0, v);
            SetRow(m, 1, w);
            SetRow(m, 2, x);
            SetRow(m, 3, u);
        }
        return m;
    case 22: {
        // The index is truncated, so 2.9 picks matrix 2. The range test also fails for NaN, which
        // keeps the conversion to int defined.
        auto* indexed = kox::Input<Kox_DX8_IndexedMatrixChannel>(*this, 0);
        // An index beyond int names no matrix.
        if (indexed && InputValue(0, &f) && std::fabs(f) < 2.0e9f) m = indexed->GetBoneMatrix((int)f);
        return m;
    }
    case 23: {
        if (!InputVector(0, &u) || !InputVector(1, &v)) return m;
        D3DXVECTOR3 d;
        D3DXVec3Normalize(&d, &v);
        D3DXVECTOR3 r1, r2;
        // For a direction along y the side vector (-d.z, 0, d.x) has almost no length and no
        // usable heading, so a fixed set of axes is taken.
        if (1.0 - std::fabs((double)d.y) < (double)0.00001f) {
            r1 = D3DXVECTOR3(0, 0, 1);
            r2 = D3DXVECTOR3(1, 0, 0);
            d = D3DXVECTOR3(0, 1, 0);
        } else {
            // The side is horizontal and at right angles to d, and the remaining axis is d cross
            // side. With d = (0, 0, 1) the rows become (-1, 0, 0), (0, -1, 0) and (0, 0, 1).
            const D3DXVECTOR3 side(-d.z, 0, d.x);
            D3DXVec3Normalize(&r1, &side);
            const D3DXVECTOR3 cross(d.y * r1.z - d.z * r1.y, d.z * r1.x - d.x * r1.z,
                                    d.x * r1.y - d.y * r1.x);
            D3DXVec3Normalize(&r2, &cross);
        }
        SetRow(m, 0, r1);
        SetRow(m, 1, r2);
        SetRow(m, 2, d);
        SetRow(m, 3, u);
        return m;
    }
    case 24:
        if (!InputMatrix(0, &a) || !InputValue(0, &f)) return m;
        // The first evaluation jumps straight to the target; otherwise the blend would visibly
        // start from the identity in the new cache.
        if (firstEvaluation) {
            firstEvaluation = false;
            return a;
        }
        return BlendMatrix(a, f);
    case 25:
        return GatedBlend();
    case 26:
        if (!InputMatrix(0, &a) || !InputValue(0, &f)) return m;
        // With one matrix there is nothing to interpolate towards, so it passes through unchanged.
        if (!InputMatrix(1, &b)) return a;
        return InterpolateMatrix(a, b, f);
    case 27: {
        if (auto* data = kox::Input<Kox_DX8_ObjectDataChannel>(*this, 0)) m = data->GetWorldMatrix();
        return m;
    }
    case 28:
        return TiledPerspective();
    default:  // 0, 12 and numbers outside the table
        return m;
    }
}

D3DXMATRIX Kox_MatrixOperator::GetMatrixMultiply() {
    Kox_MatrixChannel* a = kox::Input<Kox_MatrixChannel>(*this, 0);
    Kox_MatrixChannel* b = kox::Input<Kox_MatrixChannel>(*this, 1);
    if (a && b) {
        const D3DXMATRIX ma = a->GetMatrix();
        const D3DXMATRIX mb = b->GetMatrix();
        D3DXMATRIX m;
        // With row vectors the product applies operand 0 first and operand 1 second; swapping them
        // changes the result.
        D3DXMatrixMultiply(&m, &ma, &mb);
        return m;
    }
    if (a) return a->GetMatrix();
    if (b) return b->GetMatrix();
    return Identity();
}

D3DXMATRIX Kox_MatrixOperator::GetMatrixInverse() {
    D3DXMATRIX m = Identity();
    Kox_MatrixChannel* first = kox::ChannelCast<Kox_MatrixChannel>(GetChild(0));
    if (!first) return m;
    const D3DXMATRIX value = first->GetMatrix();
    D3DXMATRIX inverse;
    // A singular matrix has no inverse: the identity stands in for it.
    if (D3DXMatrixInverse(&inverse, nullptr, &value)) m = inverse;
    return m;
}

D3DXMATRIX Kox_MatrixOperator::GetMatrixMovement() {
    D3DXMATRIX m = Identity();
    Kox_MatrixChannel* first = kox::ChannelCast<Kox_MatrixChannel>(GetChild(0));
    if (!first) return m;
    const D3DXMATRIX value = first->GetMatrix();
    m._41 = value._41;
    m._42 = value._42;
    m._43 = value._43;
    return m;
}

// Strips scale and translation by giving each axis row length 1: (0, 3, 0) becomes (0, 1, 0). A
// zero row stays zero, and rows that are not at right angles are not straightened.
D3DXMATRIX Kox_MatrixOperator::GetMatrixRotation(D3DXMATRIX m) {
    D3DXMATRIX r = Identity();
    for (int row = 0; row < 3; ++row) {
        D3DXVECTOR3 v = Row(m, row);
        if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) D3DXVec3Normalize(&v, &v);
        SetRow(r, row, v);
        r.m[row][3] = 0.0f;
    }
    return r;
}

D3DXMATRIX Kox_MatrixOperator::GetMatrixRotation() {
    Kox_MatrixChannel* first = kox::ChannelCast<Kox_MatrixChannel>(GetChild(0));
    if (!first) return Identity();
    return GetMatrixRotation(first->GetMatrix());
}

D3DXMATRIX Kox_MatrixOperator::GetCameraMatrix() {
    if (!directGraphics) return Identity();
    return directGraphics->GetCameraMatrix();
}

D3DXMATRIX Kox_MatrixOperator::GetOrthoLHWithZoom() {
    float zoom = 1.0f;
    if (Kox_FloatChannel* first = kox::ChannelCast<Kox_FloatChannel>(GetChild(0))) zoom = first->GetFloat();
    D3DXMATRIX m = Identity();
    // A zoom of 0 (or one that is not a number) has no finite view.
    if (zoom == 0.0f || !std::isfinite(zoom)) return m;
    // The view width is zoom / 1.611, so zoom 1 gives about 0.62 and zoom 5 about 3.10; a larger
    // zoom shows more.
    const float k = 5.0f / zoom;
    D3DXMatrixOrthoLH(&m, 1.0f / (0.3222f * k), 1.0f / (0.43086666f * k), 200.0f, 10000.0f);
    return m;
}

// Must hold before directGraphics is dereferenced, since both the channel and its device can be
// absent.
bool Kox_MatrixOperator::Valid3DDevice() {
    return directGraphics && directGraphics->GetDirect3dDevice();
}

// Splits both matrices into rotation, size and position, mixes each on its own and rebuilds the
// result. Mixing the raw elements instead would shrink the axes halfway through a turn.
D3DXMATRIX Kox_MatrixOperator::Decompose(const D3DXMATRIX& from, const D3DXMATRIX& to, float t) {
    const D3DXMATRIX rc = GetMatrixRotation(from);
    const D3DXMATRIX rt = GetMatrixRotation(to);
    D3DXQUATERNION qc, qt, q;
    // The quaternion conversion expects a pure rotation, which is why the scale was removed first.
    D3DXQuaternionRotationMatrix(&qc, &rc);
    D3DXQuaternionRotationMatrix(&qt, &rt);
    const D3DXVECTOR3 sc = GetMatrixSize(from), st = GetMatrixSize(to);
    const D3DXVECTOR3 pc = Row(from, 3), pt = Row(to, 3);
    const D3DXVECTOR3 p = pc + (pt - pc) * t;
    const D3DXVECTOR3 s = sc + (st - sc) * t;
    D3DXQuaternionSlerp(&q, &qc, &qt, t);
    D3DXMATRIX scale = Identity(), rotation, result;
    scale._11 = s.x;
    scale._22 = s.y;
    scale._33 = s.z;
    D3DXMatrixRotationQuaternion(&rotation, &q);
    // Scale comes before rotation so that it acts along the object's own axes; the position goes
    // in last because the product has none.
    D3DXMatrixMultiply(&result, &scale, &rotation);
    SetRow(result, 3, p);
    return result;
}

// Starts from the cached matrix, so each evaluation closes a share of the gap that is left. Rate
// 0.5 with step 0.1 covers 5 percent of it.
D3DXMATRIX Kox_MatrixOperator::BlendMatrix(D3DXMATRIX target, float rate) {
    float step = 0.0f;
    if (auto* channel = kox::ChannelCast<Kox_TimeStepChannel>(timeStep)) step = channel->GetTimeStep();
    // A long frame reaches the target; going past it would swing further each frame.
    return Decompose(cachedOutput, target, Clamp01(Clamp01(rate) * step));
}

D3DXMATRIX Kox_MatrixOperator::InterpolateMatrix(D3DXMATRIX a, D3DXMATRIX b, float t) {
    return Decompose(a, b, Clamp01(t));
}

D3DXVECTOR3 Kox_MatrixOperator::GetMatrixSize(D3DXMATRIX m) {
    const D3DXVECTOR3 r1 = Row(m, 0), r2 = Row(m, 1), r3 = Row(m, 2);
    return D3DXVECTOR3(D3DXVec3Length(&r1), D3DXVec3Length(&r2), D3DXVec3Length(&r3));
}

D3DXMATRIX Kox_MatrixOperator::GatedBlend() {
    D3DXMATRIX target;
    float rate = 0.0f;
    if (!InputMatrix(0, &target) || !InputValue(0, &rate)) return Identity();
    // Created on first use, so only type 25 needs the gate. If that fails, it is tried again next
    // time and the blend runs ungated.
    if (!frameGate) frameGate = kox::UniqueChannel<Kox_FrameGateChannel>(engine);
    if (frameGate) {
        // The first evaluation, or a gate reporting 0, holds the cached matrix. Unlike type 24,
        // this never jumps to the target.
        if (firstEvaluation || frameGate->GetIfFrameUpdate() == 0) {
            firstEvaluation = false;
            return cachedOutput;
        }
    }
    return BlendMatrix(target, rate);
}

D3DXMATRIX Kox_MatrixOperator::TiledPerspective() {
    D3DXMATRIX m = Identity();
    float zn, zf, zoom, countValue, indexValue;
    if (!InputValue(0, &zn) || !InputValue(1, &zf) || !InputValue(2, &zoom) ||
        !InputValue(3, &countValue) || !InputValue(4, &indexValue))
        return m;
    // Counts and indices beyond int have no tile.
    if (!(std::fabs(countValue) < 2.0e9f) || !(std::fabs(indexValue) < 2.0e9f)) return m;
    const int count = (int)countValue;
    const int index = (int)indexValue;
    const float k = zoom == 0.0f ? 0.0f : 1.0f / zoom;
    // No tiles, or a negative count whose square root is not a number.
    if (count <= 0) return m;
    // For a square count this is the number of tiles per side. With zoom 1, count 4 and index 3, s
    // is 2, column and row are 1, and the tile spans 0 to 0.2154 across and 0 to 0.1611 up: the
    // upper right quarter.
    const float s = std::sqrt((float)count);
    const float w = 0.43086666f * k / s;
    const float h = 0.3222f * k / s;
    const float column = std::fmod((float)index, s);
    // count is at least 1 here, so (int)s cannot be zero.
    const int row = index / (int)s;
    const float l = column * w - 0.21543333f * k;
    const float r = l + w;
    const float b = (float)row * h - 0.1611f * k;
    const float t = b + h;
    if (r == l || t == b || zf == zn) return m;  // zoom 0 or an empty depth range
    // Starts from zeros, not the identity, because _44 must be 0 for w to equal the view depth
    // taken from _34. _33 and _43 map zn to depth 0 and zf to depth 1.
    D3DXMATRIX p(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    p._11 = 2.0f * zn / (r - l);
    p._22 = 2.0f * zn / (t - b);
    p._31 = -(r + l) / (r - l);
    p._32 = -(t + b) / (t - b);
    p._33 = zf / (zf - zn);
    p._34 = 1.0f;
    p._43 = -zn * p._33;
    return p;
}

KOX_PLUGIN(Kox_MatrixOperator, "MatrixOperator", KOX_MATRIXOPERATOR_GUID, KOX_MATRIX_CHANNEL_GUID);

