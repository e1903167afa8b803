// What the reflective bump and water effects share: the 80-byte vertex with its tangent basis,
// the bump scale taken from the Shader Info's first child, and the transforms they upload.
#pragma once

#include <shadereffect/ShaderEffect.h>

#include <Zor_Channel.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>

namespace reflection {

// Position, normal, component 3, texture coordinates, S, T and S x T in buffer order.
inline constexpr DWORD kBasisDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(1, D3DVSDT_FLOAT3),
    D3DVSD_REG(2, D3DVSDT_FLOAT3),
    D3DVSD_REG(3, D3DVSDT_FLOAT2),
    D3DVSD_REG(5, D3DVSDT_FLOAT3),
    D3DVSD_REG(6, D3DVSDT_FLOAT3),
    D3DVSD_REG(4, D3DVSDT_FLOAT3),
    D3DVSD_END(),
};

inline bool UsesBasisComponent(int component) {
    switch (component) {
    case ComponentPosition:
    case ComponentNormal:
    case ComponentZeroVector:
    case ComponentUV:
    case ComponentTangentS:
    case ComponentTangentT:
    case ComponentTangentSxT:
        return true;
    default:
        return false;
    }
}

// The value of the container's first child when that child is a value; 0.25 otherwise (a
// vector or any other first child does not count).
inline float BumpScale(Zor_Channel* shaderInfo) {
    Zor_Channel* first = shaderInfo ? shaderInfo->GetChild(0) : nullptr;
    if (!first || first->GetChannelType().baseType != KOX_FLOAT_CHANNEL_GUID) return 0.25f;
    return static_cast<Kox_FloatChannel*>(first)->GetFloat();
}

inline D3DXMATRIX Transposed(const D3DXMATRIX& m) {
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    return t;
}

// The camera's viewing direction: the third row of the inverse camera matrix, normalised.
inline D3DXVECTOR3 ViewDirection(const D3DXMATRIX& camera) {
    D3DXMATRIX inverse;
    D3DXMatrixIdentity(&inverse);
    D3DXMatrixInverse(&inverse, nullptr, &camera);
    D3DXVECTOR3 e(inverse._31, inverse._32, inverse._33);
    D3DXVec3Normalize(&e, &e);
    return e;
}

}  // namespace reflection
