// Small helpers the scene plug-ins share.
#pragma once

#include <d3dx8math.h>

namespace scene {

// A left-handed view from eye to target with (0, 1, 0) up. A view straight down or up that
// axis has no side to it: +z (looking down) or -z (looking up) is the view's up instead, the
// direction the view tends to as it tips over.
inline D3DXMATRIX LookAtLH(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
    const D3DXVECTOR3 d = at - eye;
    const float length = D3DXVec3LengthSq(&d);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    if (length > 0.0f && d.x * d.x + d.z * d.z <= length * 1e-10f) up = D3DXVECTOR3(0.0f, 0.0f, d.y < 0.0f ? 1.0f : -1.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    return view;
}

// A float truncated toward zero; NaN and values beyond the int range give `outside`.
inline int Truncate(float value, int outside) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return outside;
    return (int)value;
}

}  // namespace scene
