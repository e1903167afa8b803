// Type GUIDs of the drawing channels and records they pass around.
#pragma once

#include <windows.h>

// 7C0A1E01-5A00-4C00-8000-000000000107
inline constexpr GUID KOX_DX8_DIRECTGRAPHICS_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07}};
// 7C0A1E01-5A00-4C00-8000-000000000201
inline constexpr GUID KOX_DX8_D3DDEVICEUSE_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01}};
// 7C0A1E01-5A00-4C00-8000-000000000202
inline constexpr GUID KOX_DX8_SURFACE_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02}};
// 7C0A1E01-5A00-4C00-8000-000000000205
inline constexpr GUID KOX_DX8_RENDER_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x05}};
// 7C0A1E01-5A00-4C00-8000-000000000106 (object data)
inline constexpr GUID KOX_DX8_OBJECTDATA_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x06}};
// 7C0A1E01-5A00-4C00-8000-000000000101 (texture)
inline constexpr GUID KOX_DX8_TEXTURE_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}};
// 7C0A1E01-5A00-4C00-8000-000000000231 (material)
inline constexpr GUID KOX_DX8_MATERIAL_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x31}};

// Near plane, far plane, near-plane scale and zoom of the current projection.
struct ProjectionInfo {
    float near = 0.4f;
    float far = 4000.0f;
    float factor = 2.0f;
    float zoom = 1.0f;
};
