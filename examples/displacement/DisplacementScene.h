// The displacement demo's scene, shared by the program that makes it and the test that checks
// its frame: a white sphere at the origin, dark where it faces the camera and bright along its rim.
#pragma once

namespace displacementscene {

inline constexpr float kEyeZ = -5.0f;
inline constexpr float kRadius = 1.0f;  // the sphere primitive's

}  // namespace displacementscene
