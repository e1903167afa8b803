// Portable pixmaps and greymaps: P2/P5 (grey) and P3/P6 (colour), text or binary, any maximum
// value up to 65535 (two bytes per sample above 255), scaled to 8 bits.
#include <algorithm>

#include "image.h"
#include "pixels.h"

namespace tessark::d3dx {
namespace {

// Cursor over the file's bytes, used for the header and for text samples. Binary samples are read
// directly from the data, but still move `pos`.
struct Reader {
    const uint8_t* p;
    size_t size, pos = 0;

    bool Space(uint8_t c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    void SkipSpaceAndComments() {
        while (pos < size) {
            if (p[pos] == '#') {
                while (pos < size && p[pos] != '\n') ++pos;
            } else if (Space(p[pos])) {
                ++pos;
            } else {
                break;
            }
        }
    }
    // A decimal number up to `max`, after white space and comments.
    bool Number(uint32_t max, uint32_t* out) {
        SkipSpaceAndComments();
        if (pos >= size || p[pos] < '0' || p[pos] > '9') return false;
        uint64_t v = 0;
        while (pos < size && p[pos] >= '0' && p[pos] <= '9') {
            v = v * 10 + uint32_t(p[pos++] - '0');
            // Testing after each digit keeps v small enough never to overflow, however long the
            // digit string: with max 65535, "70000" fails at its fifth digit.
            if (v > max) return false;
        }
        *out = uint32_t(v);
        return true;
    }
};

}  // namespace

// Reads the header, then one sample per channel for each pixel, top row first. P1 and P4, the
// bitmap kinds, are refused.
bool DecodePpm(const uint8_t* data, size_t size, bool pixels, Image* out, std::string* error) {
    if (size < 3 || data[0] != 'P' || data[1] < '2' || data[1] > '6' || data[1] == '4') {
        *error = "PPM: unsupported kind";
        return false;
    }
    const bool text = data[1] == '2' || data[1] == '3';
    const bool colour = data[1] == '3' || data[1] == '6';
    Reader r{data, size, 2};
    uint32_t w = 0, h = 0, maxValue = 0;
    if (!r.Number(kMaxImageSide, &w) || !r.Number(kMaxImageSide, &h) || !r.Number(65535, &maxValue) ||
        maxValue == 0) {
        *error = "PPM: bad header";
        return false;
    }
    if (!CheckImageSize(w, h, error)) return false;
    out->fileFormat = FileFormat::PPM;
    out->width = int(w);
    out->height = int(h);
    out->format = colour ? fmt::R8G8B8 : fmt::L8;
    const size_t channels = colour ? 3 : 1;
    const size_t samples = size_t(w) * size_t(h) * channels;
    const size_t sampleBytes = maxValue > 255 ? 2 : 1;
    if (!text) {
        // One white-space character ends the header.
        if (r.pos >= size || !r.Space(data[r.pos])) {
            *error = "PPM: bad header";
            return false;
        }
        // Exactly one byte is skipped, since the first sample may itself have the value of a space
        // or newline.
        ++r.pos;
        // Comparing with the bytes that remain covers the whole binary loop below, which reads
        // without further bounds checks.
        if (samples * sampleBytes > size - r.pos) {
            *error = "PPM: pixel data cut short";
            return false;
        }
    }
    if (!pixels) return true;
    ImageLevel level;
    level.width = int(w);
    level.height = int(h);
    level.argb.resize(size_t(w) * size_t(h));
    uint32_t sample[3] = {};
    for (size_t i = 0; i < level.argb.size(); ++i) {
        for (size_t c = 0; c < channels; ++c) {
            uint32_t v = 0;
            if (text) {
                // The limit is 65535 and not maxValue, so a sample that is too large is clamped
                // below instead of ending the decode.
                if (!r.Number(65535, &v)) {
                    *error = "PPM: pixel data cut short";
                    return false;
                }
                v = std::min(v, maxValue);
            } else if (sampleBytes == 2) {
                // Two-byte samples are stored high byte first.
                v = std::min(uint32_t(data[r.pos]) << 8 | data[r.pos + 1], maxValue);
                r.pos += 2;
            } else {
                v = std::min<uint32_t>(data[r.pos++], maxValue);
            }
            // Adding half of maxValue rounds to nearest: v = 7 with maxValue = 15 gives (1785 + 7)
            // / 15 = 119. The largest product, 65535 * 255, fits in 32 bits.
            sample[c] = (v * 255 + maxValue / 2) / maxValue;
        }
        if (!colour) sample[1] = sample[2] = sample[0];
        level.argb[i] = 0xFF000000u | sample[0] << 16 | sample[1] << 8 | sample[2];
    }
    out->levels.push_back(std::move(level));
    return true;
}

}  // namespace tessark::d3dx
