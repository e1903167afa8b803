// The fur, toon, dot3, fast-skinning and displacement demo projects as the build makes them, run
// headless at 256 x 256 in this process and by the player, each frame checked for what its
// effect must show.
#include "DemoRun.h"

#include "../../examples/displacement/DisplacementScene.h"
#include "../../examples/dot3/Dot3Scene.h"
#include "../../examples/fastskinning/FastSkinningScene.h"
#include "../../examples/fur/FurScene.h"
#include "../../examples/toon/ToonScene.h"

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace {

using namespace demorun;

using Check = std::function<void(const DemoFrame&, const Frame&)>;

// The demo in this process and by the player: both frames pass `check` and agree.
void ExpectDemo(const char* name, const Check& check) {
    if (!HaveDemo(name)) GTEST_SKIP() << "the " << name << " demo project is not built";
    Installation install(name);
    const DemoFrame run = RunHere(install, 3);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.frame.width, kSize);
    ASSERT_EQ(run.frame.height, kSize);
    {
        SCOPED_TRACE("in this process");
        check(run, run.frame);
    }
    Frame shot;
    std::string output;
    ASSERT_TRUE(RunPlayer(install, 3, &shot, &output)) << output;
    SCOPED_TRACE("through the player");
    check(run, shot);
    EXPECT_LE(MaxDifference(shot, run.frame), 2);
}

int Lum(const Frame& f, const D3DXVECTOR2& at) { return Luminance(f, (int)at.x, (int)at.y); }

// The pixel where a world point lands.
uint32_t PixelAt(const Frame& f, const D3DXVECTOR2& at) {
    return f.pixels[(size_t)std::clamp((int)at.y, 0, f.height - 1) * f.width + std::clamp((int)at.x, 0, f.width - 1)] &
           0xFFFFFF;
}

// Lit pixels on the arc around `centre` between 1 + from and 1 + to radii, toward the upper left.
int LitAround(const DemoFrame& run, const Frame& f, const D3DXVECTOR3& centre, float from, float to) {
    int lit = 0;
    for (float r = 1.0f + from; r <= 1.0f + to; r += 0.02f)
        for (float a = 0.5f; a <= 2.6f; a += 0.05f)
            if (Lum(f, Screen(run, centre + D3DXVECTOR3(std::cos(a), std::sin(a), 0.0f) * r)) > 20) ++lit;
    return lit;
}

TEST(EffectDemoTest, FurStandsOutOfTheSphereOnlyWithShells) {
    using namespace furscene;
    ExpectDemo("fur", [](const DemoFrame& run, const Frame& f) {
        // Both spheres are drawn; only the furry one has anything beyond its silhouette.
        EXPECT_GT(Lum(f, Screen(run, kFurAt + D3DXVECTOR3(-0.4f, 0.4f, -0.8f))), 40);
        EXPECT_GT(Lum(f, Screen(run, kBareAt + D3DXVECTOR3(-0.4f, 0.4f, -0.8f))), 40);
        const float outer = kShells * kSpacing;
        EXPECT_GT(LitAround(run, f, kFurAt, 0.06f, outer * 0.8f), 40);
        EXPECT_EQ(LitAround(run, f, kBareAt, 0.06f, outer * 0.8f), 0);
        EXPECT_EQ(LitAround(run, f, kFurAt, outer + 0.1f, outer + 0.3f), 0);
    });
}

TEST(EffectDemoTest, ToonShowsAFewFlatBandsAndADarkRim) {
    using namespace toonscene;
    ExpectDemo("toon", [](const DemoFrame& run, const Frame& f) {
        // Across the middle, inside the outline: a handful of colours, each a band of
        // neighbouring pixels.
        std::vector<uint32_t> row;
        for (float x = -0.75f; x <= 0.75f; x += 0.01f) row.push_back(PixelAt(f, Screen(run, D3DXVECTOR3(x, 0, -0.6f))));
        std::set<uint32_t> colours;
        int changes = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            colours.insert(row[i]);
            if (i > 0 && row[i] != row[i - 1]) ++changes;
        }
        EXPECT_GE(colours.size(), 2u);
        EXPECT_LE(colours.size(), 3u);
        EXPECT_EQ(changes, (int)colours.size() - 1);
        // The brightest band is the surface colour.
        const uint32_t bright = PixelAt(f, Screen(run, D3DXVECTOR3(-0.6f, 0.2f, -0.8f)));
        EXPECT_NEAR((int)((bright >> 16) & 0xFF), (int)(kColour.x * 254), 3);
        EXPECT_NEAR((int)((bright >> 8) & 0xFF), (int)(kColour.y * 254), 3);
        // Along the outline, on the lit side and on the dark one, the outermost pixels of each
        // row are much darker than the band a few pixels further in.
        const D3DXVECTOR2 middle = Screen(run, D3DXVECTOR3(0, 0, 0));
        const int reach = (int)(Screen(run, D3DXVECTOR3(0.5f * kRadius, 0, 0)).x - middle.x);
        for (int y = (int)middle.y - reach; y <= (int)middle.y + reach; y += 4) {
            SCOPED_TRACE(y);
            int first = -1, last = -1;
            for (int x = 0; x < f.width; ++x)
                if (Luminance(f, x, y) > 2) {
                    if (first < 0) first = x;
                    last = x;
                }
            ASSERT_GT(last - first, 20);
            EXPECT_LT(2 * Luminance(f, first, y), Luminance(f, first + 6, y));
            EXPECT_LT(2 * Luminance(f, last, y), Luminance(f, last - 6, y));
        }
    });
}

TEST(EffectDemoTest, Dot3LightsABumpyQuad) {
    using namespace dot3scene;
    ExpectDemo("dot3", [](const DemoFrame& run, const Frame& f) {
        const D3DXVECTOR2 a = Screen(run, D3DXVECTOR3(-0.9f * kHalf, 0.9f * kHalf, 0.0f));
        const D3DXVECTOR2 b = Screen(run, D3DXVECTOR3(0.9f * kHalf, -0.9f * kHalf, 0.0f));
        double sum = 0, squares = 0;
        int n = 0;
        for (int y = (int)a.y; y <= (int)b.y; ++y)
            for (int x = (int)a.x; x <= (int)b.x; ++x) {
                const double l = Luminance(f, x, y);
                sum += l;
                squares += l * l;
                ++n;
            }
        const double mean = sum / n, deviation = std::sqrt(std::max(0.0, squares / n - mean * mean));
        EXPECT_GT(mean, 40.0);
        EXPECT_GT(deviation, 12.0) << "bumps";
        // Each bump is lit on its side toward the light, at the upper left.
        const float cell = 2.0f * kHalf / 4.0f;
        const D3DXVECTOR3 middle(-kHalf + 1.5f * cell, kHalf - 1.5f * cell, 0.0f);
        const D3DXVECTOR3 side(0.25f * cell, 0.25f * cell, 0.0f);
        EXPECT_GT(Lum(f, Screen(run, middle + D3DXVECTOR3(-side.x, side.y, 0))),
                  Lum(f, Screen(run, middle + D3DXVECTOR3(side.x, -side.y, 0))) + 20);
        EXPECT_LT(Luminance(f, 2, 2), 10) << "nothing beside the quad";
    });
}

TEST(EffectDemoTest, FastSkinningRaisesTheBoxTopWithItsBone) {
    using namespace fastskinningscene;
    ExpectDemo("fastskinning", [](const DemoFrame& run, const Frame& f) {
        const D3DXVECTOR2 top = Screen(run, D3DXVECTOR3(0.0f, kHalf + kLift, -kHalf));
        const D3DXVECTOR2 bottom = Screen(run, D3DXVECTOR3(0.0f, -kHalf, -kHalf));
        const int x = (int)top.x;
        int first = -1, last = -1;
        for (int y = 0; y < f.height; ++y)
            if (Luminance(f, x, y) > 40) {
                if (first < 0) first = y;
                last = y;
            }
        // The first row whose pixel centre the edge covers.
        EXPECT_NEAR(first, std::ceil(top.y - 0.5f), 1.0);
        EXPECT_NEAR(last, std::ceil(bottom.y - 0.5f) - 1, 1.0);
        EXPECT_EQ(PixelAt(f, Screen(run, D3DXVECTOR3(0.0f, 0.0f, -kHalf))), kColour);
    });
}

TEST(EffectDemoTest, DisplacementIsDarkInTheMiddleAndBrightAtTheRim) {
    using namespace displacementscene;
    ExpectDemo("displacement", [](const DemoFrame& run, const Frame& f) {
        const D3DXVECTOR2 centre = Screen(run, D3DXVECTOR3(0, 0, -kRadius));
        EXPECT_LT(Lum(f, centre), 20);
        // The brightest pixel along the horizontal radius, in its outer part.
        const D3DXVECTOR2 edge = Screen(run, D3DXVECTOR3(kRadius, 0, 0));
        int rim = 0;
        for (int x = (int)(centre.x + 0.8f * (edge.x - centre.x)); x <= (int)edge.x + 2; ++x)
            rim = std::max(rim, Luminance(f, x, (int)centre.y));
        EXPECT_GT(rim, 120);
        EXPECT_LT(Luminance(f, 2, 2), 10);
    });
}

}  // namespace
