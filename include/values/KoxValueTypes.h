// Type GUIDs of the value, time and manager channels and the little-endian float blocks their
// chunks hold.
#pragma once

#include <rendering/RenderingTypes.h>

#include <PluginKit.h>

#include <windows.h>

#include <bit>
#include <cstdint>
#include <cstring>

// 7C0A1E01-5A00-4C00-8000-0000000002xx
inline constexpr GUID MakeValueChannelGuid(uint8_t high, uint8_t low) {
    // The two arguments fill only the last two bytes, so types made here differ by that pair
    // alone: (0x02, 0x03) gives 7C0A1E01-5A00-4C00-8000-000000000203.
    return GUID{0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, high, low}};
}

// Every pair in this list is used once; a repeated one would give two channel types the same GUID.
inline constexpr GUID KOX_MATRIX_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x03);
inline constexpr GUID KOX_FLOAT_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x04);
inline constexpr GUID KOX_VECTOR_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x06);
inline constexpr GUID KOX_TEXT_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x07);
inline constexpr GUID KOX_WIN32FONT_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x08);
inline constexpr GUID KOX_MATERIAL_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x31);
inline constexpr GUID KOX_SHADERINFO_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x32);
inline constexpr GUID KOX_SKINNEDMESH_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x33);
inline constexpr GUID KOX_TEXTUREMANAGER_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x41);
inline constexpr GUID KOX_BUFFER_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x42);
inline constexpr GUID KOX_LIGHTMANAGER_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x61);
inline constexpr GUID KOX_PROJECTIONPARAMETER_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x62);
inline constexpr GUID KOX_TIMESTEP_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x71);
inline constexpr GUID KOX_INPUT_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x72);
inline constexpr GUID KOX_TIMERS_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x73);
inline constexpr GUID KOX_FRAMEGATE_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x74);
inline constexpr GUID KOX_INDEXEDMATRIX_CHANNEL_GUID = MakeValueChannelGuid(0x02, 0x75);

// Types these channels accept or look for that live in other plug-ins.
// The drawing types the value channels refer to, under the names used here.
inline constexpr GUID KOX_TEXTURE_CHANNEL_GUID = KOX_DX8_TEXTURE_GUID;
// Copies the drawing type's GUID, so both names compare equal.
inline constexpr GUID KOX_OBJECTDATA_CHANNEL_GUID = KOX_DX8_OBJECTDATA_GUID;
inline constexpr GUID KOX_DIRECTGRAPHICS_CHANNEL_GUID = KOX_DX8_DIRECTGRAPHICS_GUID;
inline constexpr GUID KOX_LIGHTINSTANCE_CHANNEL_GUID = KOX_DX8_LIGHTINSTANCE_GUID;

namespace kox_values {

// Floats are stored as little-endian IEEE 754 singles.
inline void PutFloats(const float* values, int count, unsigned char* out) {
    // The caller provides 4 * count bytes at out; a count of zero or less writes nothing.
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        // Copies the bit pattern; a plain cast would convert the number, turning 1.0f into 1
        // instead of 0x3F800000.
        std::memcpy(&bits, &values[i], 4);
        // Shifting the value, not reading its memory, fixes the byte order on every host: 1.0f
        // becomes 00 00 80 3F.
        out[4 * i] = (unsigned char)bits;
        out[4 * i + 1] = (unsigned char)(bits >> 8);
        out[4 * i + 2] = (unsigned char)(bits >> 16);
        out[4 * i + 3] = (unsigned char)(bits >> 24);
    }
}
// The inverse of PutFloats; in needs 4 * count readable bytes but no float alignment.
inline void GetFloats(const unsigned char* in, int count, float* values) {
    if constexpr (std::endian::native == std::endian::little) {
        // The test keeps a negative count from becoming a huge size_t; values then stays
        // untouched, as with the loop below.
        if (count > 0) std::memcpy(values, in, 4 * (size_t)count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Bytes are widened to unsigned before shifting, so a top byte of 0x80 or more never
        // reaches the sign bit of an int.
        uint32_t bits = (uint32_t)in[4 * i] | ((uint32_t)in[4 * i + 1] << 8) |
                        ((uint32_t)in[4 * i + 2] << 16) | ((uint32_t)in[4 * i + 3] << 24);
        std::memcpy(&values[i], &bits, 4);
    }
}

}  // namespace kox_values
