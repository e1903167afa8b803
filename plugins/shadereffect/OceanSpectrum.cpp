/*
 * Generate draws a random starting amplitude for each wave number, Update turns these to a given
 * time and transforms them into height, slope and displacement fields, and the getters read the
 * result. Generate leaves the fields alone, so they are zero after construction and stay at their
 * old values after new parameters until Update runs. Choppiness is the exception, because the
 * displacement getters apply it on reading. One random sequence feeds the whole spectrum, so the
 * order of the draws is part of the result.
 */
#include "OceanSpectrum.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kGravity = 9.81f;
constexpr float kPi = 3.1415927f;
// Keeps divisions by the wave number finite at m = n = 0, where it is zero.
constexpr float kWaveNumberFloor = 1e-8f;
const float kInvSqrt2 = static_cast<float>(1.0 / std::sqrt(2.0));
constexpr int kHalf = 32;
constexpr int kFieldCount = OceanSpectrum::kSize * OceanSpectrum::kSize;
constexpr int kSpectrumCount = OceanSpectrum::kSpectrumEdge * OceanSpectrum::kSpectrumEdge;

// The two layouts are not interchangeable: this one includes both -32 and 32, TableIndex stops at
// 31. Entry (0, 0) is 2112 here and 2080 there.
int SpectrumIndex(int m, int n) { return 65 * (m + kHalf) + (n + kHalf); }
int TableIndex(int m, int n) { return 64 * (m + kHalf) + (n + kHalf); }

// The tile has length 1, so index n stands for n whole waves across it.
float AngularWaveNumber(int index) { return 2.0f * kPi * static_cast<float>(index); }

}  // namespace

// ---- generator --------------------------------------------------------------------------------

OceanRandom::OceanRandom(uint32_t seed) {
    // The set low bit makes every seeded word odd, so the state cannot be all zeros, which would
    // produce zeros for ever.
    words_[0] = seed | 1u;
    for (int i = 1; i < kWords; ++i) words_[i] = 69069u * words_[i - 1];
    // Marks the words as used up, so the first NextWord refills them.
    index_ = kWords;
}

uint32_t OceanRandom::NextWord() {
    constexpr int kMiddle = 397;
    constexpr uint32_t kMatrix = 0x9908B0DFu, kUpper = 0x80000000u, kLower = 0x7FFFFFFFu;
    if (index_ >= kWords) {
        auto mix = [&](int at, int next, int far) {
            const uint32_t y = (words_[at] & kUpper) | (words_[next] & kLower);
            words_[at] = words_[far] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
        };
        int k = 0;
        // The refill works in place, split so that the far index wraps without a modulo: k + 397
        // reaches 623 at k = 226, and from k = 227 it restarts at word 0. Those words are already
        // renewed, so the order must not change.
        for (; k < kWords - kMiddle; ++k) mix(k, k + 1, k + kMiddle);
        for (; k < kWords - 1; ++k) mix(k, k + 1, k + kMiddle - kWords);
        mix(kWords - 1, 0, kMiddle - 1);
        index_ = 0;
    }
    uint32_t y = words_[index_++];
    // The tempering works on a copy; the stored state stays as it is.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

double OceanRandom::NextUniform() {
    // Word 0 gives -1 and word 0x80000000 gives 0.
    return 2.0 * (static_cast<double>(NextWord()) * (1.0 / 4294967296.0)) - 1.0;
}

float OceanRandom::NextGaussian(float mean, float deviation) {
    double u1, u2, s;
    // A point outside the unit circle is drawn again, so the number of words used per call varies.
    do {
        u1 = NextUniform();
        u2 = NextUniform();
        s = u2 * u2 + u1 * u1;
    } while (s >= 1.0 || s == 0.0);  // a zero radius has no direction
    return static_cast<float>(u1 * std::sqrt(-2.0 * std::log(s) / s) * deviation + mean);
}

// ---- transforms -------------------------------------------------------------------------------

void OceanTransform1D(float* re, float* im, int dir) {
    constexpr int kPoints = 64;
    int j = 0;
    // Puts the input into bit-reversed order. j counts with the carry running downwards from the
    // top bit, so 1 pairs with 32 and 3 with 48; the test i < j swaps each pair just once. Entry
    // 63 maps to itself and needs no turn.
    for (int i = 0; i < kPoints - 1; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int k = kPoints / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    float c1 = -1.0f, c2 = 0.0f;
    int l2 = 1;
    // Six stages, since 64 is 2 to the 6th. (c1, c2) is the rotation step of the stage and (u1,
    // u2) the factor built up from it.
    for (int stage = 0; stage < 6; ++stage) {
        const int l1 = l2;
        l2 <<= 1;
        float u1 = 1.0f, u2 = 0.0f;
        for (j = 0; j < l1; ++j) {
            for (int i = j; i < kPoints; i += l2) {
                const int i1 = i + l1;
                const float t = u1 * re[i1] + u2 * im[i1];
                const float o = u1 * im[i1] - u2 * re[i1];
                re[i1] = re[i] - t;
                im[i1] = im[i] - o;
                re[i] += t;
                im[i] += o;
            }
            const float z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        // Half-angle formulas give the next stage's step. c2 has to be computed first because it
        // needs the old c1.
        c2 = std::sqrt((1.0f - c1) / 2.0f);
        if (dir == 1) c2 = -c2;
        c1 = std::sqrt((1.0f + c1) / 2.0f);
    }

    // Only this direction scales, so a transform followed by its opposite restores the input.
    if (dir == 1) {
        for (int i = 0; i < kPoints; ++i) {
            re[i] *= 1.0f / 64.0f;
            im[i] *= 1.0f / 64.0f;
        }
    }
}

void OceanTransform2D(OceanComplex* field, int dir) {
    constexpr int kEdge = OceanSpectrum::kSize;
    float re[kEdge], im[kEdge];
    // Copies one line into separate real and imaginary arrays, transforms it and writes it back.
    // Stride 1 walks a row, stride 64 a column.
    auto pass = [&](int start, int stride) {
        for (int i = 0; i < kEdge; ++i) {
            re[i] = field[start + i * stride].re;
            im[i] = field[start + i * stride].im;
        }
        OceanTransform1D(re, im, dir);
        for (int i = 0; i < kEdge; ++i) field[start + i * stride] = {re[i], im[i]};
    };
    for (int row = 0; row < kEdge; ++row) pass(row * kEdge, 1);
    for (int column = 0; column < kEdge; ++column) pass(column, kEdge);
}

// ---- spectrum ---------------------------------------------------------------------------------

OceanSpectrum::OceanSpectrum()
    : initial_(kSpectrumCount, OceanComplex{0.0f, 0.0f}),
      heights_(kFieldCount, OceanComplex{0.0f, 0.0f}),
      displacement_(kFieldCount, OceanComplex{0.0f, 0.0f}),
      slopes_(kFieldCount, OceanComplex{0.0f, 0.0f}),
      dispersion_(kFieldCount, 0.0f),
      inverseWaveNumber_(kFieldCount, 0.0f) {
    Generate(kDefaultSeed, 1.5707964f, 16.0f, 256.0f, 2.0f, 0.015f, 0.00005f);
}

OceanSpectrum::~OceanSpectrum() = default;

void OceanSpectrum::Generate(unsigned seed, float windDirection, float windSpeed, float amplitude,
                             float directionalExponent, float choppiness, float suppression) {
    windSpeed_ = windSpeed;
    amplitude_ = amplitude;
    directionalExponent_ = directionalExponent;
    choppiness_ = choppiness;
    suppression_ = suppression;
    // The direction is in radians from the x axis; the default 1.5707964 blows along z.
    windX_ = static_cast<float>(std::cos(static_cast<double>(windDirection)));
    windZ_ = static_cast<float>(std::sin(static_cast<double>(windDirection)));
    // The default speed of 16 gives 256 / 9.81, about 26.1; the default suppression then puts the
    // smallest wave near 0.0013.
    largestWave_ = windSpeed * windSpeed / kGravity;
    smallestWave_ = largestWave_ * suppression;

    OceanRandom random(seed);
    for (int m = -kHalf; m <= kHalf; ++m) {
        for (int n = -kHalf; n <= kHalf; ++n) {
            // Both values are drawn for every entry, even one that ends up without energy.
            // Skipping a draw would shift the sequence and change all later entries.
            const float xi1 = random.NextGaussian(0.0f, 1.0f);
            const float xi2 = random.NextGaussian(0.0f, 1.0f);
            const float kx = AngularWaveNumber(n), kz = AngularWaveNumber(m);
            float k = std::sqrt(kx * kx + kz * kz);
            if (k < kWaveNumberFloor) k = kWaveNumberFloor;
            const float d = (kz / k) * windZ_ + (kx / k) * windX_;
            const double kL = static_cast<double>(k) * largestWave_;
            const double kl = static_cast<double>(k) * smallestWave_;
            // Phillips spectrum: the exponential damps waves much longer than largestWave_ or
            // shorter than smallestWave_, and the power of d favours waves along the wind. With an
            // even exponent, waves running against the wind are as strong as those with it.
            double phillips =
                amplitude_ * std::exp(-1.0 / (kL * kL) - kl * kl) *
                std::pow(static_cast<double>(d), static_cast<double>(directionalExponent_)) /
                std::pow(static_cast<double>(k), 4.0);
            // Waves against the wind with an exponent that is not even, a negative height or
            // unusable wind values would make the whole field NaN: such entries carry no energy.
            if (!(phillips >= 0.0) || !std::isfinite(phillips)) phillips = 0.0;
            const float scale = static_cast<float>(std::sqrt(phillips)) * kInvSqrt2;
            initial_[SpectrumIndex(m, n)] = {scale * xi2, scale * xi1};
        }
    }

    for (int m = -kHalf; m < kHalf; ++m) {
        for (int n = -kHalf; n < kHalf; ++n) {
            const float kx = AngularWaveNumber(n), kz = AngularWaveNumber(m);
            const float k = std::sqrt(kx * kx + kz * kz);
            const int j = TableIndex(m, n);
            // At zero wave number this is 1e8, but Update multiplies it by kx = kz = 0, so the
            // displacement there is still zero.
            inverseWaveNumber_[j] = 1.0f / (k < kWaveNumberFloor ? kWaveNumberFloor : k);
            // Deep-water relation: the angular frequency is the square root of gravity times wave
            // number, so short waves oscillate faster.
            dispersion_[j] = std::sqrt(k * kGravity);
        }
    }
}

// Takes an absolute time, not a step. Each call starts from initial_, so errors do not build up
// and times may come in any order.
void OceanSpectrum::Update(float time) {
    int j = 0;
    for (int m = -kHalf; m < kHalf; ++m) {
        for (int n = -kHalf; n < kHalf; ++n, ++j) {
            const double phase = static_cast<double>(time) * dispersion_[j];
            const float c = static_cast<float>(std::cos(phase));
            const float s = static_cast<float>(std::sin(phase));
            const OceanComplex a = initial_[SpectrumIndex(m, n)];
            // At m = -32 this reads entry 32, which is why the initial spectrum has 65 entries per
            // side and not 64.
            const OceanComplex b = initial_[SpectrumIndex(-m, -n)];
            // a e^{i w t} + conj(b) e^{-i w t}
            const OceanComplex h = {(a.re + b.re) * c - (a.im + b.im) * s,
                                    (a.im - b.im) * c + (a.re - b.re) * s};
            // Negative wave numbers wrap to the upper half, -1 to slot 63, which is the order the
            // transform expects.
            const int e = FieldIndex(n, m);
            heights_[e] = h;

            const float kx = AngularWaveNumber(n), kz = AngularWaveNumber(m);
            // Both slopes (and both displacements) are real fields, so one complex transform
            // carries a pair: the first in the real part, the second in the imaginary part.
            slopes_[e] = {-kx * h.im - kz * h.re, kx * h.re - kz * h.im};
            // The displacement is the slope pair times -1/k, which pulls points towards the crests
            // when choppiness is positive.
            const float q = inverseWaveNumber_[j];
            displacement_[e] = {q * (kx * h.im + kz * h.re), q * (kz * h.im - kx * h.re)};
        }
    }
    // The transforms run in place, so the wave amplitudes just written are replaced by values over
    // the grid. Direction -1 is unscaled: each height is the plain sum of its waves.
    OceanTransform2D(heights_.data(), -1);
    OceanTransform2D(slopes_.data(), -1);
    OceanTransform2D(displacement_.data(), -1);
}

float OceanSpectrum::GetHeight(int column, int row) const {
    return heights_[FieldIndex(column, row)].re;
}

float OceanSpectrum::GetDisplacementX(int column, int row) const {
    return displacement_[FieldIndex(column, row)].re * choppiness_;
}

float OceanSpectrum::GetDisplacementZ(int column, int row) const {
    return displacement_[FieldIndex(column, row)].im * choppiness_;
}

float OceanSpectrum::GetSlopeX(int column, int row) const {
    return slopes_[FieldIndex(column, row)].re;
}

float OceanSpectrum::GetSlopeZ(int column, int row) const {
    return slopes_[FieldIndex(column, row)].im;
}

OceanComplex OceanSpectrum::GetInitial(int m, int n) const {
    if (m < -kHalf || m > kHalf || n < -kHalf || n > kHalf) return {0.0f, 0.0f};
    return initial_[SpectrumIndex(m, n)];
}

float OceanSpectrum::GetInverseWaveNumber(int m, int n) const {
    // Excludes 32, unlike GetInitial, because the tables have only 64 entries per side.
    if (m < -kHalf || m >= kHalf || n < -kHalf || n >= kHalf) return 0.0f;
    return inverseWaveNumber_[TableIndex(m, n)];
}

float OceanSpectrum::GetDispersion(int m, int n) const {
    if (m < -kHalf || m >= kHalf || n < -kHalf || n >= kHalf) return 0.0f;
    return dispersion_[TableIndex(m, n)];
}
