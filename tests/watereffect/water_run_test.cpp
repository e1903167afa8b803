// The water run end to end on the real device under a fake clock of 25 ms a frame: a still
// grid with a particle emitter above it, and the same grid with no emitter.
#include "WaterFixture.h"

#include <cstdlib>

using namespace watertest;

namespace {

constexpr int kField = 128;

class WaterRunTest : public WaterTest {
protected:
    // The water over a 4 x 4 grid with a square field, its simulation values in the Shader
    // Info, and (with `emitter`) a particle object aimed at the middle of the water.
    Kox_DX8_PixelShaderSurface* Scene(bool emitter, int field = kField) {
        Kox_DX8_PixelShaderSurface* water =
            Water(Grid(4), TextureFrom(Still(field, field)), TextureFrom(Still(4, 4, 0x40, 0xFF)));
        Zor_Channel* info = ShaderInfoOf(water);
        // Water speed (also the bump scale), wave speed, fall-off, bounce, splash (drops of
        // 1 / 16 of the field's half width).
        for (float v : {0.5f, 0.25f, 0.5f, 0.99f, 1.6f}) info->SetChild(NewFloat(v), -1, 0);
        if (!emitter) return water;
        Kox_DX8_ObjectDataChannel* shape = NewMesh();
        shape->SetVertexCount(8);
        for (int i = 0; i < 8; ++i) shape->SetVertexPosition(D3DXVECTOR3(0.2f, 1.0f, 0.3f), i);
        particles_ = New<Kox_DX8_ParticleObject>(KOX_DX8_PARTICLEOBJECT_GUID);
        EXPECT_EQ(particles_->SetChild(shape, 0, 0), 0);
        // Straight back towards the emitter's origin: through the water's middle.
        particles_->SetUsesNormalize(0.0f);
        particles_->SetVelocity(-0.1f);
        particles_->SetVelocityRandomize(0.0f);
        particles_->SetBirthRate(0.5f);
        particles_->SetParticleLifeTime(30.0f);
        info->SetChild(particles_, -1, 0);
        return water;
    }
    void Run(Kox_DX8_PixelShaderSurface* water, int frames) {
        const D3DXMATRIX identity = Identity();
        for (int i = 0; i < frames; ++i) {
            SetTransforms(identity, identity, identity);
            tick_ += 25;
            clock_->SetTick(tick_);
            // The particles move first, as when they are drawn before the water.
            if (particles_) {
                engine_->SetTreeCalculateCount(++treeCount_);
                particles_->CallChannel();
                device_->SetTransform(D3DTS_WORLD, &identity);
            }
            Frame(water, 0);
        }
    }
    // The normal map's texel at (x, y), as 0xRRGGBB.
    uint32_t Normal(Kox_DX8_PixelShaderSurface* water, int x, int y) {
        tessark::platform::Frame f;
        EXPECT_TRUE(d3dt::ReadTextureLevel(SimulationOf(water)->GetNormalMap(), 0, &f));
        return f.pixels[(size_t)y * f.width + x] & 0xFFFFFF;
    }
    static void ExpectFlat(uint32_t n, const char* where) {
        EXPECT_NEAR((int)(n >> 16), 128, 2) << where;
        EXPECT_NEAR((int)((n >> 8) & 0xFF), 128, 2) << where;
        EXPECT_NEAR((int)(n & 0xFF), 255, 2) << where;
    }

    Kox_DX8_ParticleObject* particles_ = nullptr;
};

TEST_F(WaterRunTest, ParticlesDisturbTheWaterWhereTheyFall) {
    Kox_DX8_PixelShaderSurface* water = Scene(true);
    Run(water, 60);
    ASSERT_NE(SimulationOf(water)->GetNormalMap(), nullptr);
    ASSERT_TRUE(session_->Texts().empty()) << session_->Texts().front();
    // Far from the drops the water is flat.
    for (int y : {2, kField - 3})
        for (int x : {2, kField - 3}) ExpectFlat(Normal(water, x, y), "far corner");
    // Near the middle, where the particles fall, it is not.
    int strongest = 0;
    for (int y = kField / 2 - 12; y < kField / 2 + 12; ++y)
        for (int x = kField / 2 - 12; x < kField / 2 + 12; ++x)
            strongest = std::max(strongest, std::abs((int)(Normal(water, x, y) >> 16) - 128));
    EXPECT_GE(strongest, 16);
}

TEST_F(WaterRunTest, WithoutAnEmitterTheWaterStaysFlat) {
    Kox_DX8_PixelShaderSurface* water = Scene(false, 64);
    Run(water, 201);
    tessark::platform::Frame f;
    ASSERT_TRUE(d3dt::ReadTextureLevel(SimulationOf(water)->GetNormalMap(), 0, &f));
    for (size_t i = 0; i < f.pixels.size(); i += 97) ExpectFlat(f.pixels[i] & 0xFFFFFF, "anywhere");
}

}  // namespace
