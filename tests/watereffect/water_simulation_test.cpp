// The water height-field simulation: its offsets, its pacing, the order of its passes, how the
// field behaves, drops from particles, and what it does when a part of it is missing.
#include "WaterFixture.h"

#include <cmath>
#include <filesystem>
#include <map>

using namespace watertest;

namespace {

// Primitive type 6 is a triangle fan, here of two triangles: one quad. The text has to match the
// trace line exactly, as draws are counted by comparing strings.
constexpr const char* kSimulationDraw = "DrawPrimitive(6, 0, 2)";

class SimulationTest : public WaterTest {
protected:
    // Simulation passes drawn during one frame.
    int SimulationDraws(Kox_DX8_SurfaceChannel* surface, DWORD ms) {
        // Drops what was recorded earlier, so the count covers this one frame.
        d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(true);
        Frame(surface, ms);
        d3dt::EnableCallTrace(false);
        int draws = 0;
        // The comparison adds 1 for a matching line and 0 for another.
        for (const std::string& line : d3dt::TakeCallTrace()) draws += line == kSimulationDraw;
        return draws;
    }
};

TEST_F(SimulationTest, OffsetTableForTheFirstTexturesSize) {
    Kox_DX8_PixelShaderSurface* water = Water(Grid(2), TextureFrom(Still(256, 128)));
    Frame(water);
    ASSERT_TRUE(EffectOf(water)->GetBuffersValid());
    // W and H are one texel of the 256 x 128 field, w and h half a texel. Direct3D 8 puts texel
    // centres half a texel from the edge, hence the half steps in the table.
    const float W = 1.0f / 256, H = 1.0f / 128, w = W / 2, h = H / 2, d = 0.5f;
    // Register 8 + 5 * stage + set holds (x, y, 0, 0).
    const float table[5][4][2] = {
        {{w, h}, {w, h}, {w, h}, {w, h}},
        {{w, h}, {-W, -H}, {2 * W, -H}, {2 * W, W + H}},
        {{w, h}, {-W, 2 * H}, {w, h}, {w, h}},
        {{w - d * w, h - d * H}, {w + d * W, h - d * h}, {w + d * w, h + d * H}, {w - d * W, h + d * h}},
        {{w - W, h}, {w + W, h}, {w, h + H}, {w, h - H}},
    };
    // Rows of the table are sets and columns are stages. Set 1, stage 2 goes to register 8 + 10 +
    // 1 = 19 and holds (2W, -H) = (1/128, -1/128). Stages 0 to 3 with five sets each fill
    // registers 8 to 27.
    for (int set = 0; set < 5; ++set)
        for (int stage = 0; stage < 4; ++stage) {
            // Compared exactly: with sizes that are powers of two, each offset is exact in a
            // float.
            const D3DXVECTOR4 c = VertexConstant(8 + 5 * stage + set);
            EXPECT_EQ(c, D3DXVECTOR4(table[set][stage][0], table[set][stage][1], 0, 0))
                << "set " << set << " stage " << stage;
        }
    // Set 4 of stage 0 once more in plain numbers: half a texel less a whole one is 1/512 - 1/256
    // = -1/512.
    EXPECT_EQ(VertexConstant(12), D3DXVECTOR4(-1.0f / 512, 1.0f / 256, 0, 0));
    EXPECT_EQ(VertexConstant(30), D3DXVECTOR4(0, 0.5f, 1, 2));
}

TEST_F(SimulationTest, StepsWhenTheCountsReachTwentyAndDropsTheExcess) {
    Kox_DX8_PixelShaderSurface* water = Water(Grid(2), TextureFrom(Still(8, 8)));
    // The clock's first answer is 0; then the milliseconds since the previous draw.
    ASSERT_EQ(SimulationDraws(water, 25), 0);
    // The sums run 7, 14, 21: a step, and the odd 1 is dropped, or the next 19 would make 20 and
    // step as well. Then 19 and 1 make exactly 20, which is enough. Later 19 + 40 = 59 gives a
    // single step, and the 0 after it shows that the remaining 39 did not carry over.
    struct {
        DWORD ms;
        bool steps;
    } frames[] = {{7, false}, {7, false}, {7, true}, {19, false}, {1, true}, {19, false}, {40, true}, {0, false}};
    int n = 0;
    for (const auto& f : frames) {
        const int draws = SimulationDraws(water, f.ms);
        EXPECT_EQ(draws > 0, f.steps) << "frame " << n << " (" << f.ms << " ms)";
        if (f.steps) {
            // Also holds for the 40 ms frame: a long wait does not run several steps to catch up.
            EXPECT_EQ(draws, 7) << "one step of seven passes, no drops";
        }
        ++n;
    }
}

TEST_F(SimulationTest, PassesRunInOrderOverTheirTargets) {
    Kox_DX8_PixelShaderSurface* water = Water(Grid(2), TextureFrom(Still(8, 8)), TextureFrom(Still(2, 2, 0x20)));
    // The mesh's first buffers change its time stamp: the second draw initialises once more.
    Frame(water);
    // Neither frame steps, since the clock first answers 0 and then 1 ms. The first step therefore
    // falls inside the traced loop.
    Frame(water, 1);
    WaterEffect* effect = EffectOf(water);
    WaterSimulation* sim = SimulationOf(water);
    // The trace names surfaces by address, so each target is looked up by the text of its pointer.
    // Releasing the surface does not invalidate the address, as the texture keeps its levels.
    std::map<std::string, int> role;  // surface pointer text -> texture role
    for (int i = 0; i < WaterSimulation::textureCount; ++i) {
        IDirect3DSurface8* s = nullptr;
        ASSERT_EQ(sim->GetRoleTexture(i)->GetSurfaceLevel(0, &s), D3D_OK);
        role[Hex(s)] = i;
        s->Release();
    }
    // Unbinding the pixel shader is traced as 0x0, which stands for fixed function here. The
    // handles of programs 1 to 6 are printed in the form the trace uses.
    std::map<std::string, int> program = {{"0x0", 0}};
    for (int k = 1; k <= 6; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%x", (unsigned)effect->GetPS(k));
        program[text] = k;
    }
    // (target role, pixel program) of every pass; 0 is the fixed-function drop and mask draw.
    using Passes = std::vector<std::pair<int, int>>;
    // The third and fourth passes alternate between textures 2 and 1, so a step never writes the
    // velocity the step before it left. Texture 3 is written twice, first by program 2 and last by
    // program 6, so it holds the normals only once the step is complete. With a drop there are
    // eight passes, against seven without.
    const Passes expected[3] = {
        {{3, 2}, {5, 3}, {2, 4}, {2, 0}, {0, 5}, {4, 1}, {4, 0}, {3, 6}},
        {{3, 2}, {5, 3}, {1, 4}, {1, 0}, {0, 5}, {4, 1}, {4, 0}, {3, 6}},
        {{3, 2}, {5, 3}, {2, 4}, {2, 0}, {0, 5}, {4, 1}, {4, 0}, {3, 6}},
    };
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        // Added anew for each step, because drawing the drops empties the list.
        sim->AddDrop(0.5f, 0.5f, 4.0f);
        d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(true);
        Frame(water);
        d3dt::EnableCallTrace(false);
        // The trace is replayed as a small state machine: target and shader hold what was last
        // set, and a draw records the pair. An unknown surface or program becomes -1, so a draw
        // with it cannot match the expected list.
        int target = -1, shader = -1;
        Passes passes;
        // Set by a clear to the grey 0xff808080 while texture 1 is the target. A clear to another
        // colour leaves the flag alone.
        bool cleared = false;
        for (const std::string& line : d3dt::TakeCallTrace()) {
            char a[32] = {}, b[32] = {};
            if (std::sscanf(line.c_str(), "SetRenderTarget(%31[^,], %31[^)])", a, b) == 2)
                target = role.count(a) ? role[a] : -1;
            else if (std::sscanf(line.c_str(), "SetPixelShader(%31[^)])", a) == 1)
                shader = program.count(a) ? program[a] : -1;
            else if (line == kSimulationDraw)
                passes.emplace_back(target, shader);
            else if (line.rfind("Clear(0, 0x1, 0xff808080", 0) == 0)
                cleared = target == 1;
        }
        EXPECT_EQ(passes, expected[step]);
        EXPECT_EQ(cleared, step == 0) << "the first step starts velocity 1 at zero";
        EXPECT_TRUE(sim->GetDrops().empty());
        EXPECT_EQ(sim->GetNormalMap(), sim->GetRoleTexture(3));
    }
}

TEST_F(SimulationTest, StillWaterStaysStill) {
    Kox_DX8_PixelShaderSurface* water = Water(Grid(2), TextureFrom(Still(8, 8)));
    // Many steps in a row, so that a rounding error repeated in each of them would add up and
    // leave the tolerance.
    for (int i = 0; i < 201; ++i) Frame(water);
    WaterSimulation* sim = SimulationOf(water);
    // 0x80 is the rest level of the height.
    for (int h : Red(sim->GetHeightMap())) ASSERT_NEAR(h, 0x80, 1);
    tessark::platform::Frame normals;
    ASSERT_TRUE(d3dt::ReadTextureLevel(sim->GetNormalMap(), 0, &normals));
    // A normal is stored as half its value plus a half, so one pointing straight out of the
    // surface, (0, 0, 1), reads about (128, 128, 255).
    for (uint32_t p : normals.pixels) {
        ASSERT_NEAR((int)((p >> 16) & 0xFF), 128, 2);
        ASSERT_NEAR((int)((p >> 8) & 0xFF), 128, 2);
        ASSERT_NEAR((int)(p & 0xFF), 255, 2);
    }
}

TEST_F(SimulationTest, OneDropSpreadsSymmetrically) {
    Kox_DX8_PixelShaderSurface* water = Water(Grid(2), TextureFrom(Still(8, 8)), TextureFrom(Still(2, 2, 0x30)));
    // This frame sets up the simulation without a step, as the clock's first answer is 0. The drop
    // added next is drawn in the loop's first frame.
    Frame(water);
    WaterSimulation* sim = SimulationOf(water);
    // The texel block 3..4 x 3..4: centred on the field.
    sim->AddDrop(0.5625f, 0.4375f, 4.0f);
    // A field that never changed would also be symmetrical, so the test must see at least one
    // height leave 0x80.
    bool moved = false;
    for (int step = 0; step < 6; ++step) {
        Frame(water);
        const std::vector<int> h = Red(sim->GetHeightMap());
        ASSERT_EQ(h.size(), 64u);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Each texel is compared with its mirror image across both middle lines: (1, 2)
                // with (6, 2) and with (1, 5). One level of difference is allowed for rounding.
                const int here = h[(size_t)y * 8 + x];
                moved = moved || here != 0x80;
                EXPECT_NEAR(here, h[(size_t)y * 8 + (7 - x)], 1) << "step " << step << " at " << x << "," << y;
                EXPECT_NEAR(here, h[(size_t)(7 - y) * 8 + x], 1) << "step " << step << " at " << x << "," << y;
            }
    }
    EXPECT_TRUE(moved);
}

// Particles of a particle object over a two-triangle water quad (y = 0, facing +y, u along
// x and v along z), tested with the water's world transform the identity.
class ParticleDropTest : public SimulationTest {
protected:
    void SetUp() override {
        SimulationTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        water_ = Water(Grid(1), TextureFrom(Still(8, 8)));
        sim_ = SimulationOf(water_);
        // Most of these tests call AddParticleDrops directly, with no frame to set the transform
        // first. With the identity, mesh coordinates and world coordinates are the same.
        const D3DXMATRIX identity = Identity();
        device_->SetTransform(D3DTS_WORLD, &identity);
    }
    // A particle object with `count` particle slots, none alive.
    Kox_DX8_ParticleObject* Particles(int count) {
        Kox_DX8_ObjectDataChannel* emitter = NewMesh();
        // The particle object gets one slot per vertex of its mesh, which the count check below
        // confirms.
        emitter->SetVertexCount(count);
        for (int i = 0; i < count; ++i) emitter->SetVertexPosition(D3DXVECTOR3(0, 5, 0), i);
        auto* p = New<Kox_DX8_ParticleObject>(KOX_DX8_PARTICLEOBJECT_GUID);
        EXPECT_EQ(p->SetChild(emitter, 0, 0), 0);
        p->CreateParticleObject();
        EXPECT_EQ(p->GetParticleCount(), count);
        return p;
    }
    // Writes a flight straight into the particle's record, with no emitter run. The start point
    // (9, 9, 9) lies on none of the flights, so finding it unchanged means no bounce took place.
    static void Fly(Kox_DX8_ParticleObject* p, int i, D3DXVECTOR3 from, D3DXVECTOR3 to, bool alive = true) {
        ParticlesExplodeInfo* r = p->GetParticle(i);
        ASSERT_NE(r, nullptr);
        r->position = from;
        r->nextPosition = to;
        r->startPoint = D3DXVECTOR3(9, 9, 9);
        r->age = 3.0f;
        r->previousAge = 2.0f;
        r->alive = alive;
    }

    Kox_DX8_PixelShaderSurface* water_ = nullptr;
    WaterSimulation* sim_ = nullptr;
};

TEST_F(ParticleDropTest, ParticlesCrossingTheWaterDropAndBounce) {
    // The quad covers x and z from -1 to 1. A hit needs a live particle whose path goes against
    // the surface normal and reaches the plane inside a triangle. Ending 0.0004 above the water
    // still counts, ending 0.1 above does not. On the shared edge, both triangles together must
    // give one drop, not two.
    struct Row {
        const char* name;
        D3DXVECTOR3 from, to;
        bool alive;
        bool hits;
        D3DXVECTOR3 at;  // the hit on the water
    } rows[] = {
        {"straight down", {0.5f, 1, 0.25f}, {0.5f, -0.5f, 0.25f}, true, true, {0.5f, 0, 0.25f}},
        {"on the shared edge", {0.3f, 1, 0.3f}, {0.3f, -1, 0.3f}, true, true, {0.3f, 0, 0.3f}},
        {"slanted", {-0.5f, 1, 0.5f}, {0.5f, -1, -0.5f}, true, true, {0, 0, 0}},
        {"within the tolerance", {0.5f, 1, 0.25f}, {0.5f, 0.0004f, 0.25f}, true, true, {0.5f, 0, 0.25f}},
        {"short of the water", {0.5f, 1, 0.25f}, {0.5f, 0.1f, 0.25f}, true, false, {}},
        {"parallel", {0, 0.5f, 0}, {0.5f, 0.5f, 0}, true, false, {}},
        {"outside the triangles", {3, 1, 3}, {3, -1, 3}, true, false, {}},
        {"upwards, along the normal", {0.5f, -1, 0.25f}, {0.5f, 0.5f, 0.25f}, true, false, {}},
        {"not alive", {0.5f, 1, 0.25f}, {0.5f, -0.5f, 0.25f}, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kox_DX8_ParticleObject* p = Particles(1);
        Fly(p, 0, row.from, row.to, row.alive);
        sim_->AddParticleDrops(p);
        const ParticlesExplodeInfo* r = p->GetParticle(0);
        if (!row.hits) {
            EXPECT_TRUE(sim_->GetDrops().empty());
            EXPECT_EQ(r->startPoint, D3DXVECTOR3(9, 9, 9)) << "no bounce";
            continue;
        }
        ASSERT_EQ(sim_->GetDrops().size(), 1u);
        const WaterDrop drop = sim_->GetDrops()[0];
        // For the first row, x = 0.5 gives 1 - 1.5 / 2 = 0.25 and z = 0.25 gives 1.25 / 2 = 0.625.
        EXPECT_NEAR(drop.x, 1 - (row.at.x + 1) / 2, 1e-4f) << "x is mirrored";
        EXPECT_NEAR(drop.y, (row.at.z + 1) / 2, 1e-4f);
        EXPECT_FLOAT_EQ(drop.size, 10.0f);
        // The bounce starts the next flight at the hit.
        EXPECT_NEAR(r->startPoint.x, row.at.x, 1e-4f);
        EXPECT_NEAR(r->startPoint.y, 0, 1e-4f);
        EXPECT_NEAR(r->startPoint.z, row.at.z, 1e-4f);
        EXPECT_EQ(r->age, 0.0f);
        // Drawing empties the list, which the next row needs: the simulation is shared by all
        // rows, and each expects either no drop or one.
        sim_->DrawDrops();
        EXPECT_TRUE(sim_->GetDrops().empty());
    }
}

TEST_F(ParticleDropTest, TwoHitsGiveTwoDropsInOrderOfDetection) {
    Kox_DX8_ParticleObject* p = Particles(3);
    Fly(p, 0, {0.5f, 1, 0.5f}, {0.5f, -1, 0.5f});
    // This one passes outside the quad and leaves no gap: the third particle's drop comes directly
    // after the first's.
    Fly(p, 1, {3, 1, 3}, {3, -1, 3});
    Fly(p, 2, {-0.5f, 1, -0.25f}, {-0.5f, -1, -0.25f});
    sim_->AddParticleDrops(p);
    ASSERT_EQ(sim_->GetDrops().size(), 2u);
    // The drops follow the particles' slots: x = 0.5 gives 0.25, x = -0.5 gives 0.75, and z =
    // -0.25 gives 0.375.
    EXPECT_NEAR(sim_->GetDrops()[0].x, 0.25f, 1e-4f);
    EXPECT_NEAR(sim_->GetDrops()[1].x, 0.75f, 1e-4f);
    EXPECT_NEAR(sim_->GetDrops()[1].y, 0.375f, 1e-4f);
}

TEST_F(ParticleDropTest, OnlyTriangleListsAndParticleObjectsFirstAmongTheMeshesCount) {
    // A line list never makes drops.
    Kox_DX8_ParticleObject* p = Particles(1);
    // The same flight makes a drop on a triangle list in the test of crossings, so an empty list
    // here is due to the polygon type.
    Fly(p, 0, {0.5f, 1, 0.25f}, {0.5f, -0.5f, 0.25f});
    static_cast<Kox_DX8_ObjectDataChannel*>(water_->GetChild(0))->SetPolygonType(ObjectDataLineList);
    sim_->AddParticleDrops(p);
    EXPECT_TRUE(sim_->GetDrops().empty());
    static_cast<Kox_DX8_ObjectDataChannel*>(water_->GetChild(0))->SetPolygonType(ObjectDataTriangleList);

    // A step tests the particles of the Shader Info only when its first mesh is a particle object.
    for (bool plainMeshFirst : {true, false}) {
        SCOPED_TRACE(plainMeshFirst ? "plain mesh first" : "particles first");
        Kox_DX8_PixelShaderSurface* water = Water(Grid(1), TextureFrom(Still(8, 8)));
        Zor_Channel* info = ShaderInfoOf(water);
        if (plainMeshFirst) info->SetChild(NewMesh(), -1, 0);
        Kox_DX8_ParticleObject* particles = Particles(1);
        info->SetChild(particles, -1, 0);
        // These two frames initialise without a step. The flight is written after them, so the
        // third frame is the one that tests it.
        Frame(water);
        Frame(water, 1);
        const D3DXMATRIX identity = Identity();
        device_->SetTransform(D3DTS_WORLD, &identity);
        Fly(particles, 0, {0.5f, 1, 0.25f}, {0.5f, -0.5f, 0.25f});
        Frame(water);
        // The bounce is checked and not the list of drops, because the step has already drawn and
        // emptied that list by the time the frame returns.
        EXPECT_EQ(particles->GetParticle(0)->startPoint == D3DXVECTOR3(9, 9, 9), plainMeshFirst);
    }
}

// ---------------------------------------------------------------- when a part is missing

TEST_F(SimulationTest, WithoutATimeStepChannelTheWaterStaysStillAndSaysSoOnce) {
    // The engine lists the plug-in but cannot load it any more.
    std::filesystem::remove(std::filesystem::path(session_->Root()) / "channels" /
                            "7C0A1E01-5A00-4C00-8000-000000000271.so");
    Kox_DX8_PixelShaderSurface* water = Water(Grid(2), TextureFrom(Still(8, 8)));
    int draws = 0;
    // Only the first of these frames would pass without a step if the channel could be loaded, as
    // 25 ms is above the threshold of 20.
    for (int i = 0; i < 4; ++i) draws += SimulationDraws(water, 25);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(session_->CountMessages("Water simulation: no time-step channel"), 1);
    EXPECT_TRUE(EffectOf(water)->GetBuffersValid()) << "the water itself still draws";
}

TEST_F(SimulationTest, AFirstTextureNotBuiltYetIsWaitedFor) {
    // A texture channel without its image: no Direct3D texture to take the size from.
    auto* mask = New<Kox_DX8_Texture>(KOX_DX8_TEXTURE_GUID);
    Kox_DX8_PixelShaderSurface* water = Water(Grid(2), mask);
    Frame(water);
    Frame(water);
    // Both frames came too early, so the effect has neither buffers nor a normal map. Nothing is
    // reset before the image is loaded: the next frame has to try again by itself.
    EXPECT_FALSE(EffectOf(water)->GetBuffersValid());
    EXPECT_EQ(SimulationOf(water)->GetNormalMap(), nullptr);
    EXPECT_TRUE(session_->HasMessage("Failed to init water class"));

    const std::string image = Still(16, 8);
    ASSERT_TRUE(mask->LoadTextureFromMemoryAndCopyBuffer((char*)image.data(), (int)image.size()));
    Frame(water);
    ASSERT_TRUE(EffectOf(water)->GetBuffersValid());
    D3DSURFACE_DESC d = {};
    ASSERT_EQ(SimulationOf(water)->GetNormalMap()->GetLevelDesc(0, &d), D3D_OK);
    EXPECT_EQ(d.Width, 16u);
    EXPECT_EQ(d.Height, 8u);
    // Half a texel less a whole one, for a field of 16 x 8. The offsets come from the size of the
    // image loaded late.
    EXPECT_EQ(VertexConstant(12), D3DXVECTOR4(1.0f / 32 - 1.0f / 16, 1.0f / 16, 0, 0));
}

// A render target that cannot be made leaves no half-built set and the back buffer as the
// target: the rest of the frame draws where it should, and no step paints the back buffer.
TEST_F(SimulationTest, RenderTargetFailuresLeaveTheBackBufferInPlace) {
    // Asking for the back buffer adds a reference, given back at the end of the test. The pointer
    // is kept to compare with the current target after each frame.
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    struct {
        d3dt::Call call;
        int skip;
        const char* message;
    } cases[] = {
        {d3dt::Call::CreateTexture, 3, "Can't CreateTexture!\n"},
        {d3dt::Call::GetSurfaceLevel, 2, "Can't Get to top-level texture!\n"},
        {d3dt::Call::SetRenderTarget, 2, "Can't SetRenderTarget to new surface!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Messages are counted per case, so those of the case before must go first.
        session_->Messages().clear();
        Kox_DX8_PixelShaderSurface* water = Water(Grid(2), TextureFrom(Still(8, 8)));
        Frame(water);
        Frame(water, 1);
        // As after a device loss: the next draw makes the targets anew.
        water->InvalidateDeviceObjects();
        // Armed only after the targets were built once and invalidated, so the failure strikes
        // while they are being made again. The skip count lets some calls succeed first: with 3
        // the fourth texture fails, when part of the set already exists.
        d3dt::InjectFailure(c.call, D3DERR_OUTOFVIDEOMEMORY, c.skip, 1);
        const D3DCOLOR clear = 0xFF102030;
        for (int i = 0; i < 3; ++i) {
            const tessark::platform::Frame f = Frame(water, 25, clear);
            // GetRenderTarget adds a reference as well, so it is released in each round.
            IDirect3DSurface8* target = nullptr;
            ASSERT_EQ(device_->GetRenderTarget(&target), D3D_OK);
            EXPECT_EQ(target, back);
            target->Release();
            // Nothing but the water mesh in the middle: the corners keep the clear colour.
            EXPECT_EQ(Pixel(f, 0, 0), clear & 0xFFFFFF);
            EXPECT_EQ(Pixel(f, f.width - 1, f.height - 1), clear & 0xFFFFFF);
        }
        EXPECT_EQ(session_->CountMessages(c.message), 1);
        // Three frames are drawn but the message may appear once, so it must not be repeated for
        // each frame.
        EXPECT_EQ(session_->CountMessages("Water simulation: render targets missing"), 1);
        // Keeps an injected failure that was not used up from reaching the next case.
        d3dt::ClearInjectedFailures();
    }
    back->Release();
}

}  // namespace
