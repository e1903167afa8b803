/*
 * Builds a placement matrix from position, rotation and size vectors, with an optional parent and
 * an optional target to face. GetMatrix reads the children afresh when CheckRenderCount allows and
 * stores the result in *outputMatrix, which it returns otherwise. Without a target the rotation
 * vector sets all three angles; with one, the facing comes from a look-at view and only the roll
 * is still used. A matrix given through SetBeginMatrix is applied ahead of everything else.
 */
#include "animation/Kox_DX8_MotionChannel.h"

#include <rendering/SceneCommon.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_VectorChannel.h>

#include <cmath>
#include <new>

namespace {

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXMATRIX Scaling(const D3DXVECTOR3& size) {
    D3DXMATRIX s = Identity();
    s._11 = size.x;
    s._22 = size.y;
    s._33 = size.z;
    return s;
}

// Roll about z by -angle (row vectors).
D3DXMATRIX RollZ(float angle) {
    D3DXMATRIX z = Identity();
    const float c = std::cos(angle), s = std::sin(angle);
    // For angle pi/2 the row vector (1, 0, 0) becomes (0, -1, 0).
    z._11 = c;
    z._12 = -s;
    z._21 = s;
    z._22 = c;
    return z;
}

}  // namespace

Kox_DX8_MotionChannel::Kox_DX8_MotionChannel() : beginMatrix(nullptr) {
    SetChannelName("DX8 Motion");
    // The accessors fetch children by link index, so this order has to agree with positionLink and
    // the other index constants.
    static const kox::Link links[] = {
        {.name = "Position Vector", .typeText = "Value Vector", .type = KOX_VECTOR_CHANNEL_GUID, .autoCreate = true},
        {.name = "Rotation Vector", .typeText = "Value Vector", .type = KOX_VECTOR_CHANNEL_GUID, .autoCreate = true},
        {.name = "Size Vector", .typeText = "Value Vector", .type = KOX_VECTOR_CHANNEL_GUID, .autoCreate = true},
        {"Look At Matrix", "Matrix", KOX_MATRIX_CHANNEL_GUID},
        {"Parent Matrix", "Matrix", KOX_MATRIX_CHANNEL_GUID},
    };
    kox::DeclareLinks(*this, links);
}

Kox_DX8_MotionChannel::~Kox_DX8_MotionChannel() { delete beginMatrix; }

Kox_VectorChannel* Kox_DX8_MotionChannel::VectorChild(int index) {
    return kox::ChannelCast<Kox_VectorChannel>(GetChild(index));
}

Kox_MatrixChannel* Kox_DX8_MotionChannel::MatrixChild(int index) {
    return kox::ChannelCast<Kox_MatrixChannel>(GetChild(index));
}

Kox_VectorChannel* Kox_DX8_MotionChannel::GetPosition() { return VectorChild(positionLink); }
Kox_VectorChannel* Kox_DX8_MotionChannel::GetRotation() { return VectorChild(rotationLink); }
Kox_VectorChannel* Kox_DX8_MotionChannel::GetScale() { return VectorChild(sizeLink); }
Kox_MatrixChannel* Kox_DX8_MotionChannel::GetParent() { return MatrixChild(parentLink); }
Kox_MatrixChannel* Kox_DX8_MotionChannel::GetLookAt() { return MatrixChild(lookAtLink); }

void Kox_DX8_MotionChannel::OneTimeInitialize() {
    // A size of 0 would flatten the object, so the size child starts at 1 on each axis.
    if (Kox_VectorChannel* size = GetScale()) size->SetVector(D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    if (Kox_VectorChannel* position = GetPosition()) position->SetVector(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    if (Kox_VectorChannel* rotation = GetRotation()) rotation->SetVector(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

void Kox_DX8_MotionChannel::DoDependencyInit(Zor_List* list) { AddChannelGuidDepend(KOX_MATRIX_CHANNEL_GUID, list); }

void Kox_DX8_MotionChannel::SetBeginMatrix(D3DXMATRIX matrix) {
    // Allocated on the first call and reused later. If the allocation fails, GetMatrix works
    // without a begin matrix.
    if (!beginMatrix) beginMatrix = new (std::nothrow) D3DXMATRIX;
    if (beginMatrix) *beginMatrix = matrix;
}

D3DXMATRIX Kox_DX8_MotionChannel::GetMatrix() {
    if (!CheckRenderCount()) return *outputMatrix;

    D3DXVECTOR3 pos(0.0f, 0.0f, 0.0f), rot(0.0f, 0.0f, 0.0f), size(1.0f, 1.0f, 1.0f);
    if (Kox_VectorChannel* child = GetPosition()) pos = child->GetVector();
    if (Kox_VectorChannel* child = GetRotation()) rot = child->GetVector();
    if (Kox_VectorChannel* child = GetScale()) size = child->GetVector();
    Kox_MatrixChannel* lookAt = GetLookAt();
    Kox_MatrixChannel* parent = GetParent();
    const D3DXMATRIX s = Scaling(size);
    const D3DXMATRIX z = RollZ(rot.z);

    D3DXMATRIX m;
    if (!lookAt) {
        // Turn about y by -rot.x, pitch about x by -rot.y.
        D3DXMATRIX y = Identity();
        y._11 = std::cos(rot.x);
        y._13 = std::sin(rot.x);
        y._31 = -std::sin(rot.x);
        y._33 = std::cos(rot.x);
        D3DXMATRIX x = Identity();
        x._22 = std::cos(rot.y);
        x._23 = -std::sin(rot.y);
        x._32 = std::sin(rot.y);
        x._33 = std::cos(rot.y);
        D3DXMATRIX t = Identity();
        t._41 = pos.x;
        t._42 = pos.y;
        t._43 = pos.z;
        // Row vectors apply the leftmost factor first: size, roll, pitch, turn, then position.
        // Moving the translation earlier would swing the object around the origin.
        // D3DXMatrixMultiply allows the output to be one of its inputs.
        D3DXMatrixMultiply(&m, &s, &z);
        D3DXMatrixMultiply(&m, &m, &x);
        D3DXMatrixMultiply(&m, &m, &y);
        D3DXMatrixMultiply(&m, &m, &t);
        if (parent) {
            const D3DXMATRIX p = parent->GetMatrix();
            D3DXMatrixMultiply(&m, &m, &p);
        }
    } else {
        D3DXVECTOR3 eye = pos;
        if (parent) {
            const D3DXMATRIX p = parent->GetMatrix();
            // Only the position passes through the parent here; the parent's rotation and scale do
            // not reach the axes, which come from the target.
            D3DXVec3TransformCoord(&eye, &pos, &p);
        }
        const D3DXMATRIX l = lookAt->GetMatrix();
        const D3DXVECTOR3 at(l._41, l._42, l._43);
        const D3DXMATRIX view = scene::LookAtLH(eye, at);
        // A target on the eye gives no direction: the placement keeps the axes unturned.
        D3DXMATRIX f = Identity();
        // The view maps world to eye space, so its inverse is a placement whose z axis points at
        // the target. Roll and size are then put in front of it, so they act in the object's own
        // axes.
        D3DXMatrixInverse(&f, nullptr, &view);
        D3DXMatrixMultiply(&f, &z, &f);
        D3DXMatrixMultiply(&f, &s, &f);
        m = f;
        // Sets an exact last column and writes the eye position directly, whatever the products
        // left there.
        m._14 = 0.0f;
        m._24 = 0.0f;
        m._34 = 0.0f;
        m._41 = eye.x;
        m._42 = eye.y;
        m._43 = eye.z;
        m._44 = 1.0f;
    }
    // The begin matrix is the left factor, so it acts on the object before size, rotation and
    // position do.
    if (beginMatrix) D3DXMatrixMultiply(&m, beginMatrix, &m);
    *outputMatrix = m;
    return m;
}

KOX_PLUGIN(Kox_DX8_MotionChannel, "DX8 Motion", KOX_DX8_MOTION_GUID, KOX_MATRIX_CHANNEL_GUID);

