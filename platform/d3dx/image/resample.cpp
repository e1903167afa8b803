/*
 * Scales ARGB images and replaces a key colour by transparent black. ScaleForFilter reduces a
 * filter value to one of three methods, which Resample then carries out. The box method asks
 * BoxSpans for the source pixels and weights behind each destination column and row, applies the
 * columns into a float image, then the rows, and rounds to bytes at the end.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tessark::d3dx {
namespace {

// Coverage of source pixels by one destination pixel along an axis.
struct Span {
    int first = 0;
    std::vector<float> weights;  // of source pixels first, first + 1, ...
};

// Weights of one span add up to 1 apart from rounding. For src 3 and dst 2 the ratio is 1.5: pixel
// 0 covers 0 to 1.5 with weights 0.667 and 0.333, pixel 1 starts at source pixel 1 with 0.333 and
// 0.667.
std::vector<Span> BoxSpans(int src, int dst) {
    std::vector<Span> spans(static_cast<size_t>(dst));
    const double ratio = double(src) / double(dst);
    for (int i = 0; i < dst; ++i) {
        const double lo = i * ratio, hi = (i + 1) * ratio;
        Span& s = spans[size_t(i)];
        s.first = std::min(int(lo), src - 1);
        // ceil(hi) - 1 leaves out a pixel that merely begins at hi. The outer limits keep at least
        // one pixel in the span and keep rounding from reaching past the source.
        const int last = std::min(std::max(int(std::ceil(hi)) - 1, s.first), src - 1);
        for (int k = s.first; k <= last; ++k) {
            const double cover = std::min(hi, double(k + 1)) - std::max(lo, double(k));
            s.weights.push_back(float(std::max(cover, 0.0) / ratio));
        }
    }
    return spans;
}

inline uint32_t ToByte(float v) {
    // Half is added to round to nearest; the clamp catches float sums that drift just outside a
    // byte.
    const int i = int(v + 0.5f);
    return uint32_t(std::clamp(i, 0, 255));
}

}  // namespace

Scale ScaleForFilter(uint32_t filter) {
    switch (filter & 0xFF) {
    case 1: return Scale::None;
    case 2: return Scale::Point;
    default: return Scale::Box;
    }
}

bool IsValidFilter(uint32_t filter) {
    // Tested first because its low byte, 255, would fail the range check below.
    if (filter == 0xFFFFFFFFu) return true;
    const uint32_t kind = filter & 0xFF;
    return kind >= 1 && kind <= 5 && (filter & ~0xF00FFu) == 0;
}

void Resample(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh, Scale scale) {
    // Equal sizes are a plain copy whichever method was asked for.
    if (sw == dw && sh == dh) {
        std::memcpy(dst, src, size_t(dw) * size_t(dh) * 4);
        return;
    }
    if (scale == Scale::None) {
        std::fill(dst, dst + size_t(dw) * size_t(dh), 0u);
        const int w = std::min(sw, dw), h = std::min(sh, dh);
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + size_t(y) * size_t(dw), src + size_t(y) * size_t(sw), size_t(w) * 4);
        return;
    }
    if (scale == Scale::Point) {
        for (int y = 0; y < dh; ++y) {
            // Samples at the destination pixel's centre: 4 rows to 2 picks rows 1 and 3. The
            // products are 64-bit so that large sizes do not overflow.
            const int sy = std::min(int((int64_t(y) * 2 + 1) * sh / (2 * int64_t(dh))), sh - 1);
            for (int x = 0; x < dw; ++x) {
                const int sx = std::min(int((int64_t(x) * 2 + 1) * sw / (2 * int64_t(dw))), sw - 1);
                dst[size_t(y) * size_t(dw) + size_t(x)] = src[size_t(sy) * size_t(sw) + size_t(sx)];
            }
        }
        return;
    }
    // Separable box: rows first into a float image of dw x sh, then columns.
    const std::vector<Span> xs = BoxSpans(sw, dw), ys = BoxSpans(sh, dh);
    // Four floats per pixel in the order A, R, G, B. Keeping fractions here means rounding happens
    // once, after both passes.
    std::vector<float> rows(size_t(dw) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y) {
        const uint32_t* line = src + size_t(y) * size_t(sw);
        float* out = &rows[size_t(y) * size_t(dw) * 4];
        for (int x = 0; x < dw; ++x) {
            float acc[4] = {};
            const Span& s = xs[size_t(x)];
            for (size_t k = 0; k < s.weights.size(); ++k) {
                const uint32_t c = line[size_t(s.first) + k];
                const float w = s.weights[k];
                acc[0] += w * float(c >> 24);
                acc[1] += w * float((c >> 16) & 0xFF);
                acc[2] += w * float((c >> 8) & 0xFF);
                acc[3] += w * float(c & 0xFF);
            }
            std::memcpy(out + 4 * x, acc, sizeof acc);
        }
    }
    for (int y = 0; y < dh; ++y) {
        const Span& s = ys[size_t(y)];
        for (int x = 0; x < dw; ++x) {
            float acc[4] = {};
            for (size_t k = 0; k < s.weights.size(); ++k) {
                const float* in = &rows[((size_t(s.first) + k) * size_t(dw) + size_t(x)) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += s.weights[k] * in[c];
            }
            dst[size_t(y) * size_t(dw) + size_t(x)] =
                ToByte(acc[0]) << 24 | ToByte(acc[1]) << 16 | ToByte(acc[2]) << 8 | ToByte(acc[3]);
        }
    }
}

void ApplyColorKey(uint32_t* pixels, size_t count, uint32_t key) {
    if (key == 0) return;
    for (size_t i = 0; i < count; ++i)
        if (pixels[i] == key) pixels[i] = 0;
}

}  // namespace tessark::d3dx
