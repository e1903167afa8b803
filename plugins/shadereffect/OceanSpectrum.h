// Statistical ocean waves: a wind-driven spectrum of Gaussian amplitudes, evolved in time and
// turned into a periodic 64 x 64 field of heights, slopes and crest-sharpening displacements.
// Pure arithmetic on the caller's thread; the same parameters give bit-identical fields.
#pragma once

#include <cstdint>
#include <vector>

struct OceanComplex {
    float re;
    float im;
};

// MT19937 with the early multiplicative seeding (word 0 = seed | 1, then x 69069), so even and
// odd neighbouring seeds give the same sequence.
class OceanRandom {
public:
    explicit OceanRandom(uint32_t seed);
    uint32_t NextWord();
    // Uniform in [-1, 1).
    double NextUniform();
    // Polar method; the second value of each pair is dropped.
    float NextGaussian(float mean, float deviation);

private:
    static constexpr int kWords = 624;
    uint32_t words_[kWords];
    int index_;
};

// 64-point radix-2 transform in place. Direction -1: X[k] = sum x[n] e^{-2 pi i nk/64}, unscaled;
// direction 1: (1/64) sum x[n] e^{+2 pi i nk/64}.
void OceanTransform1D(float* re, float* im, int dir);
// 64 x 64 in place: every row (64 consecutive values), then every column.
void OceanTransform2D(OceanComplex* field, int dir);

class OceanSpectrum {
public:
    static constexpr int kSize = 64;          // field edge
    static constexpr int kSpectrumEdge = 65;  // wave numbers -32 .. 32
    static constexpr unsigned kDefaultSeed = 4357;

    OceanSpectrum();
    virtual ~OceanSpectrum();
    OceanSpectrum(const OceanSpectrum&) = delete;
    OceanSpectrum& operator=(const OceanSpectrum&) = delete;

    void Generate(unsigned seed, float windDirection, float windSpeed, float amplitude,
                  float directionalExponent, float choppiness, float suppression);
    void Update(float time);

    // Indices wrap modulo 64 (-1 reads 63, 64 reads 0).
    float GetHeight(int column, int row) const;
    float GetDisplacementX(int column, int row) const;
    float GetDisplacementZ(int column, int row) const;
    float GetSlopeX(int column, int row) const;
    float GetSlopeZ(int column, int row) const;

    // The spectrum itself, for callers that inspect it. m is the row (z) wave number, n the
    // column (x) one; out-of-range numbers read zero.
    OceanComplex GetInitial(int m, int n) const;     // m, n in -32 .. 32
    float GetInverseWaveNumber(int m, int n) const;  // m, n in -32 .. 31
    float GetDispersion(int m, int n) const;         // m, n in -32 .. 31
    const OceanComplex* GetHeightField() const { return heights_.data(); }
    const OceanComplex* GetDisplacementField() const { return displacement_.data(); }
    const OceanComplex* GetSlopeField() const { return slopes_.data(); }

private:
    static int FieldIndex(int column, int row) { return 64 * (row & 63) + (column & 63); }

    std::vector<OceanComplex> initial_;
    std::vector<OceanComplex> heights_;
    std::vector<OceanComplex> displacement_;
    std::vector<OceanComplex> slopes_;
    std::vector<float> dispersion_;
    std::vector<float> inverseWaveNumber_;
    float windX_ = 0.0f;
    float windZ_ = 0.0f;
    float windSpeed_ = 0.0f;
    float largestWave_ = 0.0f;
    float smallestWave_ = 0.0f;
    float amplitude_ = 0.0f;
    float directionalExponent_ = 0.0f;
    float choppiness_ = 0.0f;
    float suppression_ = 0.0f;
};
