// The fast-skinning demo's scene, shared by the program that makes it and the test that checks
// its frame: a box on two bones, its lower half on a bone that stays, its upper half on one
// raised by kLift, seen straight on.
#pragma once

#include <d3dx8math.h>

#include <cstdint>

namespace fastskinningscene {

inline constexpr float kEyeZ = -5.0f;
inline constexpr float kHalf = 0.5f;  // the box spans -0.5..0.5 on every axis
inline constexpr float kLift = 0.6f;  // the upper bone's rise
inline constexpr uint32_t kColour = 0x40A0FF;

}  // namespace fastskinningscene
