/*
 * Picks a decoder from the first bytes of the data and gives every image format one entry point.
 * Real signatures are tested first, then the plausibility check for a DIB, and TGA takes whatever
 * is left. Failures and warnings also go to the debug output.
 */
#include "image.h"

#include <cstring>

namespace tessark::d3dx {

bool DecodeImage(const void* data, size_t size, bool pixels, Image* out, std::string* error) {
    std::string ignored;
    // The decoders write through `error` without testing it, so it must point to a string from
    // here on.
    if (!error) error = &ignored;
    *out = Image{};
    const auto* p = static_cast<const uint8_t*>(data);
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool ok;
    // Four bytes are enough for the short signature tests below; the PNG test checks for its eight
    // itself.
    if (!p || size < 4) {
        *error = "no image data";
        ok = false;
    } else if (std::memcmp(p, "DDS ", 4) == 0) {
        ok = DecodeDds(p, size, pixels, out, error);
    } else if (size >= 8 && std::memcmp(p, kPng, 8) == 0) {
        ok = DecodePng(p, size, pixels, out, error);
    } else if (p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
        ok = DecodeJpeg(p, size, pixels, out, error);
    } else if (p[0] == 'B' && p[1] == 'M') {
        ok = DecodeStb(p, size, FileFormat::BMP, pixels, out, error);
    } else if (p[0] == 'P' && p[1] >= '2' && p[1] <= '6' && p[1] != '4') {
        ok = DecodePpm(p, size, pixels, out, error);
    } else if (LooksLikeDib(p, size)) {
        ok = DecodeStb(p, size, FileFormat::DIB, pixels, out, error);
    } else {
        // TGA has no signature: its header is checked for consistency instead.
        ok = DecodeStb(p, size, FileFormat::TGA, pixels, out, error);
    }
    // Applies the size limits once more to the result, whichever decoder produced it.
    if (ok && !CheckImageSize(out->width, out->height, error)) ok = false;
    if (!ok) {
        *out = Image{};
        OutputDebugStringA(("D3DX: " + *error + "\n").c_str());
        return false;
    }
    if (!out->warning.empty()) OutputDebugStringA(("D3DX: " + out->warning + "\n").c_str());
    return true;
}

}  // namespace tessark::d3dx
