// Small helpers the scene plug-ins share.
#pragma once

namespace scene {

// A float truncated toward zero; NaN and values beyond the int range give `outside`.
inline int Truncate(float value, int outside) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return outside;
    return (int)value;
}

}  // namespace scene
