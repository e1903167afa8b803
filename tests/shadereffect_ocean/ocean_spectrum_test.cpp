// The ocean wave spectrum: its generator, its transforms against a direct sum, and the fields
// it produces.
#include "OceanSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Complex = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;

// ---- generator --------------------------------------------------------------------------------

TEST(OceanRandom, FirstWordsOfTheSeedsUsedByTheOcean) {
    // One list serves both seeds because the low bit is forced on: 4356 | 1 is 4357, so the two
    // generators start from the same state.
    const uint32_t expected[] = {3510405877u, 4290933890u, 2191955339u,
                                 564929546u,  152112058u,  4262624192u};
    for (uint32_t seed : {4357u, 4356u}) {
        SCOPED_TRACE(seed);
        OceanRandom random(seed);
        for (uint32_t word : expected) EXPECT_EQ(random.NextWord(), word);
    }
}

// The twist written as the plain recurrence x[k + 624] = x[k + 397] ^ A(x[k] : x[k + 1]) over a
// growing sequence, so every regeneration of the in-place state is checked.
TEST(OceanRandom, LaterWordsFollowTheRecurrence) {
    std::vector<uint32_t> x(624);
    // 4357 is already odd, so the OR changes nothing here; it spells out the seeding rule that
    // makes 4356 start like 4357.
    x[0] = 4357u | 1u;
    // The product wraps modulo 2^32. An odd start times an odd factor stays odd, so no word of the
    // initial state can be zero.
    for (int i = 1; i < 624; ++i) x[i] = 69069u * x[i - 1];
    OceanRandom random(4357);
    // 2000 words take the generator through three full blocks of 624 (1872 words) and into a
    // fourth. At step k the sequence holds 624 + k words, so x[k + 397] is in range.
    for (size_t k = 0; k < 2000; ++k) {
        const uint32_t y = (x[k] & 0x80000000u) | (x[k + 1] & 0x7FFFFFFFu);
        x.push_back(x[k + 397] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u));
        // Tempering works on a copy, since the recurrence has to go on from the untempered word
        // kept in x.
        uint32_t t = x.back();
        t ^= t >> 11;
        t ^= (t << 7) & 0x9D2C5680u;
        t ^= (t << 15) & 0xEFC60000u;
        t ^= t >> 18;
        ASSERT_EQ(random.NextWord(), t) << "word " << k;
    }
}

// Gaussians from the polar method: u1 then u2 from the words, rejection outside the unit
// circle, the second value of the pair dropped.
TEST(OceanRandom, GaussiansComeFromPairsOfWords) {
    // Two generators with one seed: the first supplies raw words to the reference formula, the
    // second draws its own. They stay in step only while NextGaussian consumes the same words,
    // rejected pairs included, so a drift shows up in a later round.
    OceanRandom words(4357);
    OceanRandom gaussians(4357);
    for (int i = 0; i < 20; ++i) {
        double u1, u2, s;
        do {
            // Dividing by 2^32 maps a word to [0, 1), and the rest maps that to [-1, 1): word 0
            // gives -1 and word 2147483648 gives 0.
            u1 = 2.0 * (words.NextWord() / 4294967296.0) - 1.0;
            u2 = 2.0 * (words.NextWord() / 4294967296.0) - 1.0;
            s = u1 * u1 + u2 * u2;
        } while (s >= 1.0);
        // The arithmetic stays in double and is narrowed once at the end. The comparison is exact,
        // so rounding at an earlier step in the generator could already fail it.
        const float expected = static_cast<float>(u1 * std::sqrt(-2.0 * std::log(s) / s));
        ASSERT_EQ(gaussians.NextGaussian(0.0f, 1.0f), expected) << "gaussian " << i;
    }
    // The arguments are mean, then deviation: the same draw g must come back as 2g + 3.
    OceanRandom scaled(4357), plain(4357);
    const float g = plain.NextGaussian(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(scaled.NextGaussian(3.0f, 2.0f), g * 2.0f + 3.0f);
}

// ---- transforms -------------------------------------------------------------------------------

std::vector<Complex> DirectDft(const std::vector<Complex>& x, int dir) {
    const int n = static_cast<int>(x.size());
    std::vector<Complex> out(n);
    for (int k = 0; k < n; ++k) {
        Complex sum = 0.0;
        for (int j = 0; j < n; ++j) sum += x[j] * std::polar(1.0, dir * kTwoPi * j * k / n);
        // The inverse alone is divided by n, so a forward sum followed by an inverse one returns
        // the input.
        out[k] = dir == 1 ? sum / double(n) : sum;
    }
    return out;
}

std::vector<Complex> RunTransform1D(const std::vector<Complex>& x, int dir) {
    // The transform works in place on separate real and imaginary arrays of 64 floats, so x must
    // hold at least 64 values.
    float re[64], im[64];
    for (int i = 0; i < 64; ++i) {
        re[i] = static_cast<float>(x[i].real());
        im[i] = static_cast<float>(x[i].imag());
    }
    OceanTransform1D(re, im, dir);
    std::vector<Complex> out(64);
    for (int i = 0; i < 64; ++i) out[i] = Complex(re[i], im[i]);
    return out;
}

std::vector<Complex> RandomSignal(unsigned seed) {
    // The values are drawn as floats, so narrowing them again in RunTransform1D loses nothing and
    // both transforms see the same input.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<Complex> x(64);
    for (auto& v : x) v = Complex(value(gen), value(gen));
    return x;
}

TEST(OceanTransform, OneDimensionAgainstADirectSum) {
    struct Case {
        const char* name;
        std::vector<Complex> input;
        int dir;
    };
    // An impulse at position p transforms to a wave of constant magnitude with phase dir * 2 pi *
    // p * k / 64. At p = 0 the phase vanishes and just the scaling is tested; 5 and 37 also expose
    // a wrong sign or a wrong output order.
    auto impulse = [](int at, Complex value) {
        std::vector<Complex> x(64, 0.0);
        x[at] = value;
        return x;
    };
    const Case cases[] = {
        {"impulse at 0, forward", impulse(0, 1.0), -1},
        {"impulse at 0, inverse", impulse(0, 1.0), 1},
        {"impulse at 5, forward", impulse(5, 1.0), -1},
        {"impulse at 37, inverse", impulse(37, Complex(0.5, -1.5)), 1},
        {"random, forward", RandomSignal(1), -1},
        {"random, inverse", RandomSignal(2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = DirectDft(c.input, c.dir);
        const auto got = RunTransform1D(c.input, c.dir);
        // The allowance follows the size of the output: 2e-5 * 64 = 1.28e-3 for the unscaled
        // forward sum, 2e-5 for the inverse.
        const double scale = c.dir == 1 ? 1.0 / 64.0 : 1.0;
        for (int k = 0; k < 64; ++k) {
            ASSERT_NEAR(got[k].real(), expected[k].real(), 2e-5 * 64 * scale) << "k " << k;
            ASSERT_NEAR(got[k].imag(), expected[k].imag(), 2e-5 * 64 * scale) << "k " << k;
        }
    }
    // The impulse cases the ocean's field relies on, exactly.
    const auto ones = RunTransform1D(impulse(0, 1.0), -1);
    // 1/64 is a power of two and exact in float, so equality can be asked for instead of a
    // tolerance.
    const auto sixtyFourths = RunTransform1D(impulse(0, 1.0), 1);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(ones[k], Complex(1.0, 0.0));
        EXPECT_EQ(sixtyFourths[k], Complex(1.0 / 64.0, 0.0));
    }
}

TEST(OceanTransform, TwoDimensionsAgainstADirectSumAndBack) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<OceanComplex> field(64 * 64);
    for (auto& v : field) v = {value(gen), value(gen)};
    // The transform overwrites its input, so the direct sum and the round trip both need this
    // copy.
    const std::vector<OceanComplex> original = field;

    OceanTransform2D(field.data(), -1);
    // X[r][c] = sum over rows m and columns n of x[m][n] e^{-2 pi i (m r + n c) / 64}
    for (int r : {0, 1, 17, 63}) {
        // Each coefficient costs a sum of 4096 terms, so 16 are sampled. The columns differ from
        // the rows, apart from 0, so that a transposed result would not pass.
        for (int c : {0, 2, 31, 62}) {
            // The wave repeats every 64 steps, so its index is reduced first to keep the angle
            // small: m = r = n = 63 with c = 62 gives 7875, which is 3 modulo 64.
            Complex sum = 0.0;
            for (int m = 0; m < 64; ++m)
                for (int n = 0; n < 64; ++n)
                    sum += Complex(original[64 * m + n].re, original[64 * m + n].im) *
                           std::polar(1.0, -kTwoPi * ((m * r + n * c) % 64) / 64.0);
            EXPECT_NEAR(field[64 * r + c].re, sum.real(), 2e-3) << r << "," << c;
            EXPECT_NEAR(field[64 * r + c].im, sum.imag(), 2e-3) << r << "," << c;
        }
    }

    OceanTransform2D(field.data(), 1);  // 1/64 per pass undoes the unscaled forward transform
    // The two inverse passes scale by 1/64 * 1/64 = 1/4096, which cancels the 4096-fold gain of
    // the forward transform over 64 x 64 points.
    for (size_t i = 0; i < field.size(); ++i) {
        ASSERT_NEAR(field[i].re, original[i].re, 1e-5) << i;
        ASSERT_NEAR(field[i].im, original[i].im, 1e-5) << i;
    }
}

// ---- spectrum ---------------------------------------------------------------------------------

double Phillips(int m, int n, double windDirection, double speed, double amplitude, double exponent,
                double suppression) {
    // The column index n counts waves along x and the row index m along z, each step being 2 pi.
    const double kx = kTwoPi * n, kz = kTwoPi * m;
    const double k = std::sqrt(kx * kx + kz * kz);
    // Leaves before the divisions by k below.
    if (k == 0.0) return 0.0;
    // With speed 16 the largest wave length scale is 256 / 9.81, about 26.1, and a suppression of
    // 0.00005 puts the smallest near 0.0013.
    const double largest = speed * speed / 9.81, smallest = largest * suppression;
    // d is the cosine of the angle between wave and wind, negative for waves running against it.
    // An exponent of 2 hides the sign; a fractional one would make pow return NaN, so this
    // reference suits even exponents.
    const double d = kz / k * std::sin(windDirection) + kx / k * std::cos(windDirection);
    return amplitude *
           std::exp(-1.0 / ((k * largest) * (k * largest)) - (k * smallest) * (k * smallest)) *
           std::pow(d, exponent) / std::pow(k, 4.0);
}

TEST(OceanSpectrum, InitialAmplitudesAreGaussianTimesThePhillipsSpectrum) {
    OceanSpectrum spectrum;  // seed 4357, wind pi/2 at 16, height 256, exponent 2, 0.00005
    // The loops below must visit the 65 x 65 entries in the order the generator fills them, since
    // each entry takes the next two Gaussians of the stream.
    OceanRandom random(4357);
    for (int m = -32; m <= 32; ++m) {
        for (int n = -32; n <= 32; ++n) {
            // Both values are drawn at (0, 0) too, although the scale there is 0; skipping them
            // would shift the later entries.
            const float xi1 = random.NextGaussian(0.0f, 1.0f);
            const float xi2 = random.NextGaussian(0.0f, 1.0f);
            // The direction has to be the float nearest pi/2. Its cosine is about -4.4e-8 rather
            // than 0, and the whole row m = 0 depends on that remainder.
            const double scale =
                std::sqrt(Phillips(m, n, 1.5707964f, 16.0, 256.0, 2.0, 0.00005)) / std::sqrt(2.0);
            const OceanComplex h0 = spectrum.GetInitial(m, n);
            // The real part takes the second Gaussian of the entry, the imaginary the first.
            ASSERT_NEAR(h0.re, scale * xi2, 1e-4 * scale * std::fabs(xi2) + 1e-12) << m << "," << n;
            // The tolerance is relative, with a floor of 1e-12 for entries whose expected value is
            // zero or nearly so.
            ASSERT_NEAR(h0.im, scale * xi1, 1e-4 * scale * std::fabs(xi1) + 1e-12) << m << "," << n;
        }
    }
}

TEST(OceanSpectrum, ZeroWaveVectorHasNoEnergy) {
    OceanSpectrum spectrum;
    EXPECT_EQ(spectrum.GetInitial(0, 0).re, 0.0f);
    EXPECT_EQ(spectrum.GetInitial(0, 0).im, 0.0f);
    EXPECT_EQ(spectrum.GetInverseWaveNumber(0, 0), 1e8f);
    EXPECT_EQ(spectrum.GetDispersion(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(spectrum.GetInverseWaveNumber(0, 1), 1.0f / 6.2831855f);
    // The dispersion is sqrt(g * k). Indices (-3, 4) have length 5, so k is about 31.4 and the
    // result about 17.6.
    EXPECT_FLOAT_EQ(spectrum.GetDispersion(-3, 4), std::sqrt(5.0f * 6.2831855f * 9.81f));
}

// Energy of the waves running along x (row m = 0) and along z (column n = 0).
std::pair<double, double> EnergyAlongAxes(const OceanSpectrum& spectrum) {
    double alongX = 0.0, alongZ = 0.0;
    for (int i = -32; i <= 32; ++i) {
        // The zero wave lies on both axes and belongs to neither.
        if (i == 0) continue;
        const OceanComplex x = spectrum.GetInitial(0, i), z = spectrum.GetInitial(i, 0);
        alongX += double(x.re) * x.re + double(x.im) * x.im;
        alongZ += double(z.re) * z.re + double(z.im) * z.im;
    }
    return {alongX, alongZ};
}

TEST(OceanSpectrum, TheWindDirectionCarriesTheEnergy) {
    OceanSpectrum spectrum;  // the default wind blows along z
    auto [alongX, alongZ] = EnergyAlongAxes(spectrum);
    EXPECT_GT(alongZ, 1e-3);
    // The energy across the wind is tiny but not zero: the cosine of the float pi/2, squared by
    // the exponent 2, is about 1.9e-15, well under the 1e-12 allowed.
    EXPECT_LT(alongX, alongZ * 1e-12);

    spectrum.Generate(4357, 0.0f, 16.0f, 256.0f, 2.0f, 0.015f, 0.00005f);
    std::tie(alongX, alongZ) = EnergyAlongAxes(spectrum);
    EXPECT_GT(alongX, 1e-3);
    EXPECT_LT(alongZ, alongX * 1e-12);
}

TEST(OceanSpectrum, ExponentsThatAreNotEvenGiveNoEnergyAgainstTheWind) {
    OceanSpectrum spectrum;
    // Both exponents break a plain formula for d < 0: pow(-0.5, 2.5) is NaN, while pow(-0.5, 3) is
    // -0.125, whose square root is NaN.
    for (float exponent : {2.5f, 3.0f}) {
        SCOPED_TRACE(exponent);
        spectrum.Generate(4357, 1.5707964f, 16.0f, 256.0f, exponent, 0.015f, 0.00005f);
        for (int m = -32; m <= 32; ++m) {
            for (int n = -32; n <= 32; ++n) {
                const OceanComplex h0 = spectrum.GetInitial(m, n);
                ASSERT_TRUE(std::isfinite(h0.re) && std::isfinite(h0.im)) << m << "," << n;
                // Row m = 0 is held to being finite but not to zero, because the float direction
                // is not exactly along z and leaves d a tiny value of either sign there.
                if (m < 0) {  // kz against the wind
                    ASSERT_EQ(h0.re, 0.0f) << m << "," << n;
                }
            }
        }
        // Guards against passing with a spectrum that is zero throughout.
        EXPECT_NE(spectrum.GetInitial(5, 0).re, 0.0f);
        // Each field point sums the whole spectrum, so a single NaN amplitude would reach this one
        // sample.
        spectrum.Update(1.0f);
        EXPECT_TRUE(std::isfinite(spectrum.GetHeight(3, 9)));
    }
}

// What one field getter should read at (column, row), summed directly from the spectrum.
struct FieldSums {
    // Slope and displacement each pack two real fields into one complex sum, x in the real part
    // and z in the imaginary part.
    Complex height, slope, displacement;
};

FieldSums DirectFields(const OceanSpectrum& spectrum, float time, int column, int row) {
    FieldSums sums{};
    // The sum takes 64 indices, -32 to 31, but reading the opposite wave of -32 needs entry 32,
    // which is why the initial table has 65 per side.
    for (int m = -32; m < 32; ++m) {
        for (int n = -32; n < 32; ++n) {
            const OceanComplex a = spectrum.GetInitial(m, n), b = spectrum.GetInitial(-m, -n);
            const double w = spectrum.GetDispersion(m, n) * double(time);
            // Adding the conjugate of the opposite wave makes h(-k) the conjugate of h(k), so
            // paired terms sum to a real height. Index -32 has its partner outside the loop, which
            // leaves a small imaginary remainder.
            const Complex h = Complex(a.re, a.im) * std::polar(1.0, w) +
                              std::conj(Complex(b.re, b.im)) * std::polar(1.0, -w);
            const double kx = kTwoPi * n, kz = kTwoPi * m;
            const double q = spectrum.GetInverseWaveNumber(m, n);
            const Complex i(0.0, 1.0);
            const Complex wave = std::polar(1.0, -kTwoPi * (m * row + n * column) / 64.0);
            sums.height += h * wave;
            // The extra factor i turns the z field by a quarter turn into the imaginary part, so
            // one transform carries both slopes.
            sums.slope += (i * kx * h + i * (i * kz * h)) * wave;
            // Multiplying by q leaves just the direction of the wave vector. Choppiness is not
            // applied here; the caller multiplies it in.
            sums.displacement += (-i * (kx * q) * h + i * (-i * (kz * q) * h)) * wave;
        }
    }
    return sums;
}

TEST(OceanSpectrum, FieldsMatchADirectSumOverTheSpectrum) {
    OceanSpectrum spectrum;
    // Must equal the choppiness of a default-constructed spectrum, since Generate is not called
    // here.
    const float choppiness = 0.015f;
    // At time 0 the field is nearly but not exactly real; the getters read the real parts.
    for (float time : {0.0f, 1.3f, 40.0f}) {
        SCOPED_TRACE(time);
        spectrum.Update(time);
        for (int row : {0, 5, 31, 63}) {
            for (int column : {0, 9, 32, 62}) {
                const FieldSums sums = DirectFields(spectrum, time, column, row);
                // Slopes get a wider tolerance than heights because each wave is multiplied by its
                // wave number, up to 2 pi * 32, about 201, per axis.
                EXPECT_NEAR(spectrum.GetHeight(column, row), sums.height.real(), 2e-4);
                EXPECT_NEAR(spectrum.GetSlopeX(column, row), sums.slope.real(), 2e-2);
                EXPECT_NEAR(spectrum.GetSlopeZ(column, row), sums.slope.imag(), 2e-2);
                EXPECT_NEAR(spectrum.GetDisplacementX(column, row),
                            sums.displacement.real() * choppiness, 1e-5);
                EXPECT_NEAR(spectrum.GetDisplacementZ(column, row),
                            sums.displacement.imag() * choppiness, 1e-5);
            }
        }
    }
    // The default waves are not flat.
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < 64 * 64; ++i) {
        lowest = std::min(lowest, spectrum.GetHeight(i % 64, i / 64));
        highest = std::max(highest, spectrum.GetHeight(i % 64, i / 64));
    }
    // Two fields of almost nothing would also agree within the tolerances above, so a real height
    // range is required.
    EXPECT_GT(highest - lowest, 0.1f);
}

TEST(OceanSpectrum, GettersWrapTheirIndices) {
    OceanSpectrum spectrum;
    spectrum.Update(0.7f);
    using Getter = float (OceanSpectrum::*)(int, int) const;
    const Getter getters[] = {&OceanSpectrum::GetHeight, &OceanSpectrum::GetDisplacementX,
                              &OceanSpectrum::GetDisplacementZ, &OceanSpectrum::GetSlopeX,
                              &OceanSpectrum::GetSlopeZ};
    for (Getter get : getters) {
        for (int i : {0, 7, 63}) {
            EXPECT_EQ((spectrum.*get)(-1, i), (spectrum.*get)(63, i));
            EXPECT_EQ((spectrum.*get)(64, i), (spectrum.*get)(0, i));
            EXPECT_EQ((spectrum.*get)(i, -1), (spectrum.*get)(i, 63));
            EXPECT_EQ((spectrum.*get)(i, 64), (spectrum.*get)(i, 0));
        }
    }
    // Without a difference between these columns, the wrap checks could hold for a constant field.
    EXPECT_NE(spectrum.GetHeight(63, 0), spectrum.GetHeight(0, 0));
}

TEST(OceanSpectrum, BeforeTheFirstUpdateTheFieldIsFlat) {
    OceanSpectrum spectrum;
    // Construction already fills the initial amplitudes, but the fields stay zero until Update
    // transforms them.
    EXPECT_EQ(spectrum.GetHeight(3, 4), 0.0f);
    EXPECT_EQ(spectrum.GetSlopeX(3, 4), 0.0f);
    EXPECT_EQ(spectrum.GetDisplacementZ(3, 4), 0.0f);
}

std::vector<OceanComplex> Snapshot(const OceanSpectrum& spectrum) {
    // Copies 3 * 4096 field values and 65 * 65 amplitudes, 16513 in all, so the result outlives
    // the spectrum it came from.
    std::vector<OceanComplex> all;
    for (const OceanComplex* field :
         {spectrum.GetHeightField(), spectrum.GetSlopeField(), spectrum.GetDisplacementField()})
        all.insert(all.end(), field, field + 64 * 64);
    for (int m = -32; m <= 32; ++m)
        for (int n = -32; n <= 32; ++n) all.push_back(spectrum.GetInitial(m, n));
    return all;
}

bool BitIdentical(const std::vector<OceanComplex>& a, const std::vector<OceanComplex>& b) {
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different. The size
    // test comes first so that memcmp stays inside both vectors.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

TEST(OceanSpectrum, RunsAreBitIdenticalOnAnyThread) {
    auto run = [] {
        OceanSpectrum spectrum;
        spectrum.Generate(4357, 0.8f, 21.0f, 300.0f, 2.0f, 0.5f, 0.001f);
        spectrum.Update(12.25f);
        return Snapshot(spectrum);
    };
    const auto first = run();
    const auto second = run();
    std::vector<OceanComplex> others[3];
    std::vector<std::thread> threads;
    // Each thread builds its own spectrum and writes to its own slot, so the test adds no sharing;
    // the joins below must come before the slots are read.
    for (auto& other : others) threads.emplace_back([&other, &run] { other = run(); });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(BitIdentical(first, second));
    for (const auto& other : others) EXPECT_TRUE(BitIdentical(first, other));

    // Regenerating with other parameters and back gives the same waves again.
    OceanSpectrum spectrum;
    spectrum.Generate(4357, 0.8f, 21.0f, 300.0f, 2.0f, 0.5f, 0.001f);
    // Changes the seed and all the other parameters, so anything left over from this call would
    // alter the final snapshot.
    spectrum.Generate(99, 2.0f, 5.0f, 10.0f, 4.0f, 0.1f, 0.01f);
    spectrum.Generate(4357, 0.8f, 21.0f, 300.0f, 2.0f, 0.5f, 0.001f);
    spectrum.Update(12.25f);
    EXPECT_TRUE(BitIdentical(first, Snapshot(spectrum)));
}

}  // namespace
