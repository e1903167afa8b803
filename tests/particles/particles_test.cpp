// The particle object: emission budget and slot order, flight, explode count, bounces, settings
// and their children, the quads it draws, rebuilds and its stored settings.
#include "DeviceTestSession.h"

#include <animation/Kox_DX8_ParticleObject.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_VectorChannel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace d3dt = tessark::d3d8test;

// Opens up protected members of the particle object read-only, so the tests can look at quads and
// buffer flags that the public interface does not return. It adds no behaviour of its own.
class Probe : public Kox_DX8_ParticleObject {
public:
    const ParticleVertex* Staging() const { return stagingVertices; }
    int VisibleCount() const { return visibleCount; }
    bool Created() const { return created; }
    bool BuffersValid() const { return buffersValid; }
    IDirect3DVertexBuffer8* VertexBuffer() const { return vertexBuffer; }
};

// Compares component by component with an absolute tolerance. EXPECT rather than ASSERT lets all
// three components report in one run.
void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Owns the clock, the engine session and whatever channels a test makes. Time and the tree count
// stand still unless a test moves them, which is what makes ages and births exact enough to
// compare with EXPECT_EQ.
class ParticleTest : public ::testing::Test {
protected:
    // The clock is in place before the session starts, so the session runs on the test's tick from
    // the outset. When the test is skipped here, TearDown still runs, on null pointers and an
    // empty list, and has to cope with that.
    void SetUp() override {
        if (!devicetest::Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
        clock_ = std::make_unique<devicetest::Clock>(tick_);
        session_ = std::make_unique<devicetest::Session>();
        dg_ = session_->UniqueDeviceChannel();
        ASSERT_NE(dg_, nullptr);
        device_ = dg_->GetDirect3dDevice();
        ASSERT_NE(device_, nullptr);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // The emitter is placed by the device's world transform and quads are turned by its view.
        // Identity matrices put the emitter at the origin and let vertex coordinates be read
        // directly as clip space.
        for (auto t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device_->SetTransform(t, &identity);
    }
    // Takes things down in reverse order of dependence: the particle object first because it links
    // channels in owned_, then those channels while their engine still exists, then the session,
    // and the clock last.
    void TearDown() override {
        particles_.reset();
        for (Zor_Channel* c : owned_) delete c;
        owned_.clear();
        session_.reset();
        clock_.reset();
    }

    EngineInterface* Engine() const { return session_->Engine(); }

    // Hands the channel to the fixture, which deletes it in TearDown, so a test must not delete it
    // as well. A null is reported as a failure but still stored, and deleting it later does
    // nothing.
    Zor_Channel* Own(Zor_Channel* c) {
        EXPECT_NE(c, nullptr);
        owned_.push_back(c);
        return c;
    }

    // An emitter holding the given vertices.
    Kox_DX8_ObjectDataChannel* Emitter(const std::vector<D3DXVECTOR3>& vertices) {
        // The cast is unchecked; it is correct because the GUID passed to Create decides the type.
        // The same holds for Float and Vector below.
        auto* e = static_cast<Kox_DX8_ObjectDataChannel*>(Own(session_->Create(KOX_DX8_OBJECTDATA_GUID)));
        e->SetVertexCount((int)vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) e->SetVertexPosition(vertices[i], (int)i);
        return e;
    }
    Kox_FloatChannel* Float(float value) {
        auto* f = static_cast<Kox_FloatChannel*>(Own(session_->Create(KOX_FLOAT_CHANNEL_GUID)));
        f->SetFloat(value);
        return f;
    }
    Kox_VectorChannel* Vector(D3DXVECTOR3 value) {
        auto* v = static_cast<Kox_VectorChannel*>(Own(session_->Create(KOX_VECTOR_CHANNEL_GUID)));
        v->SetVector(value);
        return v;
    }

    // A particle object built here (engine from the published word, defaults applied) whose
    // emitter has `vertices`; no velocity spread, long lives.
    Probe* Particles(const std::vector<D3DXVECTOR3>& vertices) {
        // The constructor picks up its engine from this global, so it is set just around the
        // construction and cleared again at once.
        globalEngine = Engine();
        globalDllInstance = nullptr;
        // Assigning destroys the Probe of an earlier call, so a pointer returned before is dead
        // after a second call. A test that calls this twice must go on with the new pointer alone.
        particles_ = std::make_unique<Probe>();
        globalEngine = nullptr;
        // The engine does this for channels it creates; here it has to be called by hand, and
        // before the setters, because it fills in the defaults and would overwrite them.
        particles_->OneTimeInitialize();
        particles_->SetVelocityRandomize(0.0f);
        // Far longer than the steps used by tests that keep this setting, so no particle dies of
        // age there. Tests about dying set their own life time.
        particles_->SetParticleLifeTime(1000.0f);
        // An empty list leaves the emitter position unlinked, which is how tests get an object
        // that makes no particles.
        if (!vertices.empty()) {
            EXPECT_GE(particles_->SetChild(Emitter(vertices), -1, Kox_DX8_ParticleObject::EmitterPosition), 0);
        }
        return particles_.get();
    }

    // One frame whose time step is `step` units (40 ms each); the first frame of a time-step
    // channel counts 0.
    void Frame(Zor_Channel* channel, float step) {
        // Rounding to whole milliseconds keeps fractional steps exact: 0.3 gives 12 ms, which the
        // channel sees as 0.3 units again.
        tick_ += (DWORD)std::lround(step * 40.0f);
        clock_->SetTick(tick_);
        // A new tree count is what makes the object move on; called again with the same count it
        // draws without moving. It therefore rises even for a step of 0.
        Engine()->SetTreeCalculateCount(++treeCount_);
        channel->CallChannel();
    }

    // Walks the valid slots only, so GetParticle cannot return null here. Before the object is
    // created the count is 0 and so is the result.
    static int Alive(Kox_DX8_ParticleObject* p) {
        int n = 0;
        for (int i = 0; i < p->GetParticleCount(); ++i) n += p->GetParticle(i)->alive ? 1 : 0;
        return n;
    }

    // Compares up to and including the opening bracket, so a call whose name merely begins with
    // the wanted one is not counted. A line shorter than that simply does not match.
    static int CountCalls(const std::vector<std::string>& trace, const std::string& name) {
        int n = 0;
        for (const std::string& line : trace)
            if (line.compare(0, name.size() + 1, name + "(") == 0) ++n;
        return n;
    }

    DWORD tick_ = 100000;
    // Shared by Frame and the surface test, which raises it by hand; reusing a value would freeze
    // the particles.
    int treeCount_ = 0;
    std::unique_ptr<devicetest::Clock> clock_;
    std::unique_ptr<devicetest::Session> session_;
    Kox_DX8_DirectGraphicsChannel* dg_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    std::unique_ptr<Probe> particles_;
    // Deleted in the order of creation. Channels that link one another in a ring are unlinked by
    // the test before that.
    std::vector<Zor_Channel*> owned_;
};

// The vertices lie at x = 1, 2, ... n. None is at the origin, because a particle flies in the
// direction of its vertex and a zero vector would give it none.
std::vector<D3DXVECTOR3> Line(int n) {
    std::vector<D3DXVECTOR3> v;
    for (int i = 0; i < n; ++i) v.push_back(D3DXVECTOR3(1.0f + (float)i, 0.0f, 0.0f));
    return v;
}

}  // namespace

TEST_F(ParticleTest, PluginTypeAndDefaults) {
    auto* p = static_cast<Kox_DX8_ParticleObject*>(Own(session_->Create(KOX_DX8_PARTICLEOBJECT_GUID)));
    ASSERT_NE(p, nullptr);
    const ChannelType type = p->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 ParticleObject");
    EXPECT_TRUE(type.baseType == KOX_DX8_OBJECTDATA_GUID);
    EXPECT_STREQ(p->GetChannelName(), "DX8 ParticleObject");
    EXPECT_EQ(p->GetFVFlags(), (DWORD)(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2));
    // Position takes 12 bytes, diffuse 4 and two pairs of texture coordinates 16, together 32.
    EXPECT_EQ(p->GetVertexSize(), 32u);
    EXPECT_EQ(p->GetParticleCount(), 0);
    EXPECT_EQ(p->GetParticle(0), nullptr);
    EXPECT_TRUE(p->GetIfObjectIsVisible());
    // The engine ran OneTimeInitialize.
    EXPECT_EQ(p->GetParticleStartSize(), 0.25f);
    // Several tests below lean on this default: 5 births per unit of time fill up to five slots in
    // one step of 1.
    EXPECT_EQ(p->GetBirthRate(), 5.0f);
    EXPECT_EQ(p->GetParticleLifeTime(), 20.0f);
    EXPECT_EQ(p->GetVelocity(), 1.0f);
    EXPECT_EQ(p->GetVelocityRandomize(), 0.05f);
    EXPECT_EQ(p->GetStartColor(), D3DXVECTOR3(0.0f, 0.4f, 1.0f));
    EXPECT_TRUE(p->GetUsesNormalize());
    EXPECT_FALSE(p->GetUsesInterpolate());
    EXPECT_EQ(p->GetRotateValue(), 0.0f);
    // Without an emitter nothing is made and the call tries again.
    Frame(p, 1.0f);
    EXPECT_EQ(p->GetParticleCount(), 0);
}

TEST_F(ParticleTest, BudgetCarriesFractionsAndSlotsAreUsedInOrder) {
    Probe* p = Particles(Line(10));
    // Starts at -1 so that the 0 expected after the first frame can only come from the object
    // writing its count.
    Kox_FloatChannel* alive = Float(-1.0f);
    ASSERT_GE(p->SetChild(alive, -1, Kox_DX8_ParticleObject::AlivePosition), 0);
    Frame(p, 0.0f);  // creates; the time step starts here
    ASSERT_EQ(p->GetParticleCount(), 10);
    // Each slot has four vertices and six indexes whether it is alive or not, so ten slots give 40
    // and 60.
    EXPECT_EQ(p->GetVertexCount(), 40);
    EXPECT_EQ(p->GetIndexCount(), 60);
    EXPECT_EQ(p->GetIndexes(57), 36u);  // quad 9: 36, 37, 38, 36, 38, 39
    EXPECT_EQ(p->GetIndexes(59), 39u);
    EXPECT_EQ(alive->GetFloat(), 0.0f);
    // At 5 births per unit a step of 0.3 earns 1.5. The first step makes 1 and keeps 0.5, the
    // second has 2.0 and makes 2, and then it repeats. Dropping the fraction would give 1 per
    // step.
    const int expected[] = {1, 3, 4, 6};  // births 1, 2, 1, 2
    for (int total : expected) {
        Frame(p, 0.3f);
        EXPECT_EQ(Alive(p), total);
        EXPECT_EQ(alive->GetFloat(), (float)total);
        // Living particles fill the slots from 0 upwards without a gap, since a birth takes the
        // first free slot.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(p->GetParticle(i)->alive, i < total) << i;
    }
    EXPECT_EQ(p->GetParticle(-1), nullptr);
    EXPECT_EQ(p->GetParticle(10), nullptr);
    // Indexes outside 0 to 9 must be ignored; the call with 0 after them shows that a valid index
    // does take effect.
    p->SetParticleBorn(10, false);
    p->SetParticleBorn(-1, false);
    p->SetParticleBorn(0, false);
    EXPECT_FALSE(p->GetParticle(0)->alive);
}

TEST_F(ParticleTest, LongStepLimitsTheBudgetButNotTheAge) {
    Probe* p = Particles(Line(10));
    // Small enough to show the limit: 250 units at this rate would earn 12.5 births and fill all
    // ten slots, while the limited 100 units earn 5.
    p->SetBirthRate(0.05f);
    p->SetParticleLifeTime(20.0f);
    Frame(p, 0.0f);
    Frame(p, 250.0f);  // budget 0.05 x 100
    EXPECT_EQ(Alive(p), 5);
    // The age takes the full step of 250 and is then held at the life time. The particle still
    // counts as alive in this frame and is removed at the start of the next.
    EXPECT_EQ(p->GetParticle(0)->age, 20.0f);  // kept at the life time
    // Even a step of 0 removes particles that have reached their life time, and it earns no births
    // to replace them.
    Frame(p, 0.0f);
    EXPECT_EQ(Alive(p), 0);
}

TEST_F(ParticleTest, FlightFollowsVelocityGravityAndDirection) {
    struct {
        bool normalize;
        float gravity;
        D3DXVECTOR3 direction;
        D3DXVECTOR3 vertex;
        // With normalising on, only the direction of the vertex counts, so (2, 0, 0) gives (1, 0,
        // 0). With it off, the length is the speed.
        D3DXVECTOR3 velocity;      // expected
        // Gravity pulls along -y at 0.02 per unit of setting, and the direction is added on top:
        // gravity 2 with direction (0, 0, 1) gives (0, -0.04, 1).
        D3DXVECTOR3 acceleration;  // expected
    } cases[] = {
        {true, 1.0f, {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, -0.02f, 0}},
        {false, 0.0f, {0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 0, 0}},
        {false, 0.0f, {0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {0, 0, 0}},  // twice as far, twice as fast
        {true, 2.0f, {0, 0, 1}, {0, 3, 0}, {0, 1, 0}, {0, -0.04f, 1}},
    };
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 10.0f, 0.0f, 0.0f);
    for (const auto& c : cases) {
        // A fresh object for each case, so neither age nor settings carry over from the one
        // before.
        Probe* p = Particles({c.vertex});
        p->SetUsesNormalize(c.normalize ? 1.0f : 0.0f);
        p->SetGravity(c.gravity);
        p->SetDirection(c.direction);
        device_->SetTransform(D3DTS_WORLD, &world);  // places the emitter
        Frame(p, 0.0f);
        Frame(p, 1.0f);  // born and one unit old
        Frame(p, 2.0f);
        const ParticlesExplodeInfo* info = p->GetParticle(0);
        ASSERT_TRUE(info && info->alive);
        // The world transform moves the birth point but not the velocity: vertex (2, 0, 0) starts
        // at x = 12 and yet flies at 2, not 12, when it is not normalised.
        const D3DXVECTOR3 start = c.vertex + D3DXVECTOR3(10, 0, 0);
        ExpectNear(info->startPoint, start);
        ExpectNear(info->velocity, c.velocity);
        ExpectNear(info->acceleration, c.acceleration);
        EXPECT_EQ(info->age, 3.0f);
        EXPECT_EQ(info->previousAge, 1.0f);
        // t squared with no factor one half.
        ExpectNear(info->nextPosition, start + c.velocity * 3.0f + c.acceleration * 9.0f);
        ExpectNear(info->position, start + c.velocity * 1.0f + c.acceleration * 1.0f);
        // The draw leaves the caller's world transform in place.
        d3dt::StateSnapshot s;
        ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &s));
        EXPECT_EQ(s.world._41, 10.0f);
    }
}

TEST_F(ParticleTest, DeadParticleIsRebornInTheStepItDies) {
    Probe* p = Particles(Line(1));
    p->SetParticleLifeTime(2.0f);
    p->SetBirthRate(1.0f);
    Frame(p, 0.0f);
    Frame(p, 1.0f);
    EXPECT_EQ(p->GetParticle(0)->age, 1.0f);
    Frame(p, 1.0f);
    // At age 2 the particle has reached its life time but lives through this frame, because death
    // is checked before ageing.
    EXPECT_EQ(p->GetParticle(0)->age, 2.0f);
    Frame(p, 1.0f);  // dies at age 2, born again and aged by this step
    EXPECT_TRUE(p->GetParticle(0)->alive);
    EXPECT_EQ(p->GetParticle(0)->age, 1.0f);
    // The previous age starts again at 0 too, so the step just taken is measured from the new
    // birth and not from the old particle.
    EXPECT_EQ(p->GetParticle(0)->previousAge, 0.0f);
}

TEST_F(ParticleTest, ExplodeCountStopsEmissionUntilReset) {
    Probe* p = Particles(Line(1));
    Kox_FloatChannel* reset = Float(0.0f);
    ASSERT_GE(p->SetChild(reset, -1, Kox_DX8_ParticleObject::ResetPosition), 0);
    // A life of one unit means every later step begins with a death, so any emission that is still
    // allowed shows up at once as a living particle.
    p->SetParticleLifeTime(1.0f);
    p->SetBirthRate(1.0f);
    p->SetExplodeCount(1.0f);
    Frame(p, 0.0f);
    Frame(p, 1.0f);
    EXPECT_EQ(Alive(p), 1);  // the one emission allowed
    for (int i = 0; i < 3; ++i) {
        // The birth rate still earns one particle per step here; what holds it back is the used-up
        // explode count.
        Frame(p, 1.0f);
        EXPECT_EQ(Alive(p), 0) << i;
    }
    // The reset is a one-shot trigger. The object acts on it, writes 0 back and emits in the same
    // frame, so the caller need not clear it.
    reset->SetFloat(1.0f);
    Frame(p, 1.0f);
    EXPECT_EQ(reset->GetFloat(), 0.0f);
    EXPECT_EQ(Alive(p), 1);

    // Zero never stops it.
    p->SetExplodeCount(0.0f);
    for (int i = 0; i < 4; ++i) {
        Frame(p, 1.0f);
        EXPECT_EQ(Alive(p), 1) << i;
    }
    // A linked explode count is followed at each step.
    Kox_FloatChannel* count = Float(0.0f);
    ASSERT_GE(p->SetChild(count, -1, Kox_DX8_ParticleObject::ExplodeCountPosition), 0);
    p->SetExplodeCount(1.0f);
    // With a child linked, the setter writes to the child alone. The object's own value stays 0
    // until the next step reads the child.
    EXPECT_EQ(count->GetFloat(), 1.0f);
    EXPECT_EQ(p->GetExplodeCount(), 0.0f);
    Frame(p, 1.0f);
    EXPECT_EQ(p->GetExplodeCount(), 1.0f);
}

TEST_F(ParticleTest, CollideInNormalBouncesOrKills) {
    Probe* p = Particles(Line(2));
    // Two births per unit fill both slots in a single step of 1.
    p->SetBirthRate(2.0f);
    Frame(p, 0.0f);
    Frame(p, 1.0f);
    ASSERT_EQ(Alive(p), 2);
    // Points into the object's own slot, so the writes below set up the collision directly,
    // without flying a particle into a wall.
    ParticlesExplodeInfo* info = p->GetParticle(0);
    info->position = D3DXVECTOR3(0, 1, 0);
    info->nextPosition = D3DXVECTOR3(1, 0, 0);  // a step of (1, -1, 0) in one unit
    info->previousAge = 4.0f;
    info->age = 5.0f;
    p->CollideInNormal(0, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0), 1.0f);
    // Velocity is the last step divided by the time it took, (1, -1, 0) over 5 - 4 = 1, mirrored
    // about the normal (0, 1, 0) and multiplied by the factor. The hit point becomes the new start
    // and the age returns to 0, so flight begins afresh from there.
    ExpectNear(info->velocity, D3DXVECTOR3(1, 1, 0));
    ExpectNear(info->startPoint, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(info->age, 0.0f);
    EXPECT_TRUE(info->alive);
    EXPECT_EQ(info->previousAge, 4.0f);
    // Half the factor, half the speed.
    info->previousAge = 0.0f;
    // Both ages are set again because the first bounce put the age to 0, and the velocity is
    // divided by their difference.
    info->age = 2.0f;  // the same step over two units
    info->position = D3DXVECTOR3(0, 1, 0);
    info->nextPosition = D3DXVECTOR3(1, 0, 0);
    p->CollideInNormal(0, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0), 0.5f);
    // (1, -1, 0) over two units is (0.5, -0.5, 0); mirrored and halved it becomes (0.25, 0.25, 0).
    ExpectNear(info->velocity, D3DXVECTOR3(0.25f, 0.25f, 0));

    // A copy, not a pointer: the slot is changed by the next call and has to be compared with its
    // state before.
    const ParticlesExplodeInfo before = *p->GetParticle(1);
    // A factor of 0 kills the particle and leaves its start point alone, so (5, 5, 5) must not
    // appear in it.
    p->CollideInNormal(1, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(5, 5, 5), 0.0f);
    EXPECT_FALSE(p->GetParticle(1)->alive);
    ExpectNear(p->GetParticle(1)->startPoint, before.startPoint);
    p->CollideInNormal(2, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(), 1.0f);  // ignored
    p->CollideInNormal(-1, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(), 0.0f);
}

TEST_F(ParticleTest, SettersWriteLinkedChildrenAndSettingsFollowThem) {
    Probe* p = Particles(Line(1));
    Kox_FloatChannel* life = Float(0.0f);
    Kox_VectorChannel* colour = Vector(D3DXVECTOR3(0, 0, 0));
    Kox_FloatChannel* normalize = Float(1.0f);
    ASSERT_GE(p->SetChild(life, -1, Kox_DX8_ParticleObject::LifeTimePosition), 0);
    ASSERT_GE(p->SetChild(colour, -1, Kox_DX8_ParticleObject::StartColorPosition), 0);
    ASSERT_GE(p->SetChild(normalize, -1, Kox_DX8_ParticleObject::NormalizePosition), 0);
    p->SetParticleLifeTime(12.0f);
    p->SetStartColor(D3DXVECTOR3(1, 0.5f, 0));
    p->SetUsesNormalize(0.5f);
    EXPECT_EQ(life->GetFloat(), 12.0f);
    EXPECT_EQ(colour->GetVector(), D3DXVECTOR3(1, 0.5f, 0));
    // The getters return the object's stored settings, which do not yet know what was written to
    // the children: 1000 is from the fixture and the colour is the default.
    EXPECT_EQ(p->GetParticleLifeTime(), 1000.0f);
    EXPECT_EQ(p->GetStartColor(), D3DXVECTOR3(0, 0.4f, 1));
    EXPECT_TRUE(p->GetUsesNormalize());
    // A step of 0 is enough to read the children; no time has to pass.
    Frame(p, 0.0f);
    EXPECT_EQ(p->GetParticleLifeTime(), 12.0f);
    EXPECT_EQ(p->GetStartColor(), D3DXVECTOR3(1, 0.5f, 0));
    // The child holds 0.5, which is below the threshold of 1.0 and so counts as off.
    EXPECT_FALSE(p->GetUsesNormalize());

    // Without a child: the stored setting, normalising from 1.0 on.
    Probe* q = Particles({});
    // The call that made q destroyed p, so p must not be used from here on.
    q->SetUsesNormalize(0.99f);
    EXPECT_FALSE(q->GetUsesNormalize());
    q->SetUsesNormalize(1.0f);
    EXPECT_TRUE(q->GetUsesNormalize());
    q->SetParticlesAlive(3.0f);  // dropped without a child
    q->SetUsesInterpolate(true);
    EXPECT_TRUE(q->GetUsesInterpolate());
    // A marker value: a failed read must leave the caller's variable as it was.
    float value = 7.0f;
    EXPECT_FALSE(q->GetChildValue(Kox_DX8_ParticleObject::BirthRatePosition, value));
    EXPECT_EQ(value, 7.0f);
}

TEST_F(ParticleTest, QuadsFaceTheCameraGrowAndFade) {
    Probe* p = Particles(Line(1));
    p->SetParticleLifeTime(4.0f);
    p->SetParticleStartSize(1.0f);
    p->SetParticleEndSize(3.0f);
    p->SetStartColor(D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    p->SetEndColor(D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    p->SetVelocity(0.0f);
    p->SetBirthRate(1.0f);
    // A camera turned a quarter about y: the quads turn back with it.
    D3DXMATRIX view;
    D3DXMatrixRotationY(&view, D3DX_PI / 2);
    // The camera's translation must not reach the quads. Only the rotation of the inverse view
    // turns their corners, which is why the expected values below use TransformNormal.
    view._41 = 5.0f;
    device_->SetTransform(D3DTS_VIEW, &view);
    Frame(p, 0.0f);
    Frame(p, 2.0f);  // half its life
    ASSERT_EQ(p->VisibleCount(), 1);
    // Age 2 of 4 is halfway, so the size is 1 + (3 - 1) * 0.5 = 2.
    EXPECT_EQ(p->GetParticle(0)->currentSize, 2.0f);
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &view);
    const D3DXVECTOR3 corners[4] = {{1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    const D3DXVECTOR3 at = p->GetParticle(0)->nextPosition;
    for (int k = 0; k < 4; ++k) {
        D3DXVECTOR3 c;
        // Corners lie at plus and minus 1 before scaling, so the size is half the edge of a quad:
        // size 2 draws a square 4 units wide.
        const D3DXVECTOR3 scaled = corners[k] * 2.0f;
        D3DXVec3TransformNormal(&c, &scaled, &inverse);
        const ParticleVertex& v = p->Staging()[k];
        ExpectNear(D3DXVECTOR3(v.x, v.y, v.z), c + at);
        // Half of 255 is 127.5, cut to 127 = 0x7F, for red as it fades out and blue as it comes
        // in.
        EXPECT_EQ(v.diffuse, 0x007F007Fu) << k;  // halfway, alpha 0
    }
    EXPECT_EQ(p->Staging()[0].u0, 1.0f);
    EXPECT_EQ(p->Staging()[2].v1, 0.0f);
    Frame(p, 2.0f);  // at the life time: end size and end colour
    EXPECT_EQ(p->GetParticle(0)->currentSize, 3.0f);
    EXPECT_EQ(p->Staging()[0].diffuse, 0x000000FFu);

    // Spinning a quarter turn per step: corner 0 (1, -1) lies at (-1, -1) after one step.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    // With a life of 0 the particle dies and is born again in each step, and its age is held at 0,
    // so the colours checked below are pure start colours.
    p->SetParticleLifeTime(0.0f);  // reborn every step: start size and colour
    p->SetRotateValue(D3DX_PI / 2);
    Frame(p, 1.0f);
    ASSERT_EQ(p->VisibleCount(), 1);
    EXPECT_EQ(p->GetParticle(0)->age, 0.0f);
    const ParticleVertex& v = p->Staging()[0];
    const D3DXVECTOR3 here = p->GetParticle(0)->nextPosition;
    // With x to the right and y up this is a clockwise quarter turn. The age is 0 here, so the
    // angle cannot come from the age.
    ExpectNear(D3DXVECTOR3(v.x, v.y, v.z) - here, D3DXVECTOR3(-1, -1, 0));
    EXPECT_EQ(v.diffuse, 0x00FF0000u);

    // Components beyond 0..1 saturate instead of wrapping around.
    struct {
        D3DXVECTOR3 colour;
        DWORD packed;
    } cases[] = {
        {{1.01f, -0.25f, 1.5f}, 0x00FF00FFu},
        {{300.0f, -1e9f, std::nanf("")}, 0x00FF0000u},
        {{0.5f, 0.999f, 0.0f}, 0x007FFE00u},
    };
    for (const auto& c : cases) {
        p->SetStartColor(c.colour);
        Frame(p, 1.0f);
        EXPECT_EQ(p->Staging()[0].diffuse, c.packed) << c.colour.x << " " << c.colour.y << " " << c.colour.z;
    }
}

TEST_F(ParticleTest, DrawsTheLiveQuadsPackedAndRestoresStates) {
    // Two of three slots alive: slot 1 is killed, so the packed quads are those of 0 and 2.
    Probe* p = Particles({{-0.5f, 0, 0.5f}, {0, 0, 0.5f}, {0.5f, 0, 0.5f}});
    p->SetVelocity(0.0f);
    // Equal start and end sizes, and equal colours, take the age out of the picture, so the pixels
    // and corners checked below do not depend on time.
    p->SetParticleStartSize(0.1f);
    p->SetParticleEndSize(0.1f);
    p->SetStartColor(D3DXVECTOR3(0, 1, 0));
    p->SetEndColor(D3DXVECTOR3(0, 1, 0));
    p->SetBirthRate(3.0f);
    p->SetChannelName("Sparks");
    Frame(p, 0.0f);
    Frame(p, 1.0f);
    ASSERT_EQ(Alive(p), 3);
    p->SetParticleBorn(1, false);
    // Without this the next step would fill slot 1 again and there would be no gap to pack.
    p->SetBirthRate(0.0f);

    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Particles are drawn where they were born, whatever world transform the caller has set.
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0.0f, 0.5f, 0.0f);
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    // Tracing covers just the two draws, so calls made while setting up do not enter the count.
    d3dt::EnableCallTrace(true);
    Frame(p, 1.0f);
    p->CallChannel();  // the same tree count: drawn again, not moved
    const std::vector<std::string> trace = d3dt::TakeCallTrace();
    d3dt::EnableCallTrace(false);
    device_->EndScene();
    EXPECT_EQ(CountCalls(trace, "DrawIndexedPrimitive"), 2);
    // The arguments are triangle list, lowest index 0, 12 vertices, first index 0 and 4 triangles.
    // The vertex range spans all three slots, while the triangle count covers the two living
    // quads.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "DrawIndexedPrimitive(4, 0, 12, 0, 4)"), trace.end());
    // One unit from the birth step and one from the traced frame; the second draw added none.
    EXPECT_EQ(p->GetParticle(0)->age, 2.0f);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(d3dt::ReadVertexBuffer(p->VertexBuffer(), &bytes));
    ASSERT_EQ(bytes.size(), 12 * sizeof(ParticleVertex));
    // The buffer has room for three quads, but only the first two were filled with living ones, so
    // the last four vertices are not looked at.
    ParticleVertex packed[8];
    std::memcpy(packed, bytes.data(), sizeof packed);
    EXPECT_NEAR(packed[0].x, -0.4f, 1e-5);  // slot 0, corner (1, -1)
    EXPECT_NEAR(packed[4].x, 0.6f, 1e-5);   // slot 2
    EXPECT_EQ(packed[4].diffuse, 0x0000FF00u);

    tessark::platform::Frame frame;
    ASSERT_TRUE(d3dt::ReadBackBuffer(device_, &frame));
    // Maps clip space to pixels, with y flipped because rows run downwards, and masks off alpha so
    // that colours compare as plain RGB.
    auto pixel = [&](float x, float y) {
        const int px = (int)((x + 1.0f) * 0.5f * frame.width), py = (int)((1.0f - y) * 0.5f * frame.height);
        return frame.pixels[(size_t)py * frame.width + px] & 0xFFFFFF;
    };
    // The quads reach 0.1 to each side of y = 0. Had the caller's shift of 0.5 in y been applied
    // to them, this sample would be black.
    EXPECT_EQ(pixel(-0.5f, 0.0f), 0x00FF00u);
    EXPECT_EQ(pixel(0.5f, 0.0f), 0x00FF00u);
    EXPECT_EQ(pixel(0.0f, 0.0f), 0x000000u);  // the dead slot

    d3dt::StateSnapshot s;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &s));
    // Lighting was FALSE before the draw and is TRUE after it, so a caller that needs it off has
    // to set it again.
    EXPECT_EQ(s.renderState[D3DRS_LIGHTING], (DWORD)TRUE);
    EXPECT_EQ(s.world._42, 0.5f);
}

TEST_F(ParticleTest, RebuildsAfterADeviceResetOrANewEmitterCount) {
    Probe* p = Particles(Line(4));
    Frame(p, 0.0f);
    Frame(p, 1.0f);
    ASSERT_EQ(Alive(p), 4);
    p->InvalidateDeviceObjects();
    Frame(p, 1.0f);  // simulated, then rebuilt and reset
    EXPECT_TRUE(p->BuffersValid());
    EXPECT_EQ(Alive(p), 0);
    Frame(p, 1.0f);
    // The rebuild emptied the slots, and the default rate of 5 fills all four again in one step. A
    // frame with no particles after a device reset is therefore expected.
    EXPECT_EQ(Alive(p), 4);

    auto* e = static_cast<Kox_DX8_ObjectDataChannel*>(p->GetChild(Kox_DX8_ParticleObject::EmitterPosition));
    // Nothing tells the particle object about this change; it notices at its next call that the
    // emitter's count is no longer 4.
    e->SetVertexCount(6);
    for (int i = 0; i < 6; ++i) e->SetVertexPosition(D3DXVECTOR3(0, (float)i, 0), i);
    Frame(p, 1.0f);
    EXPECT_EQ(p->GetParticleCount(), 6);
    EXPECT_EQ(p->GetVertexCount(), 24);
}

TEST_F(ParticleTest, EmitterChainsThatLeadBackAreRefused) {
    Probe* p = Particles({});
    // The result is not checked, because the test holds whether the link is refused here or the
    // chain is refused when the object is built.
    p->SetChild(p, -1, Kox_DX8_ParticleObject::EmitterPosition);
    p->CreateParticleObject();
    EXPECT_EQ(p->GetParticleCount(), 0);
    p->RemoveChildren();

    // Two particle objects feeding each other build nothing and do not recurse.
    auto* a = static_cast<Kox_DX8_ParticleObject*>(Own(session_->Create(KOX_DX8_PARTICLEOBJECT_GUID)));
    auto* b = static_cast<Kox_DX8_ParticleObject*>(Own(session_->Create(KOX_DX8_PARTICLEOBJECT_GUID)));
    ASSERT_GE(a->SetChild(b, -1, Kox_DX8_ParticleObject::EmitterPosition), 0);
    ASSERT_GE(b->SetChild(a, -1, Kox_DX8_ParticleObject::EmitterPosition), 0);
    Frame(a, 1.0f);
    EXPECT_EQ(a->GetParticleCount(), 0);
    EXPECT_EQ(b->GetParticleCount(), 0);
    // The ring is taken apart before TearDown, which deletes both objects one after the other.
    a->RemoveChildren();
    b->RemoveChildren();
}

TEST_F(ParticleTest, SettingsSurviveSavingAndLegacyBlocksLoad) {
    // Made only to ask whether the chunk plug-ins are present; the saving below uses its own saver
    // and reader.
    ZorFileSaver probeSaver(Engine());
    ZorChunkReader probeReader(Engine());
    if (!probeSaver.HasSaverChannel() || !probeReader.HasReaderChannel()) GTEST_SKIP() << "no chunk plug-ins";
    Zor_ChannelGroup* group = Engine()->CreateNewGroup("Particles", false, 0);

    // Builds a channel record in memory and loads it back, so a test can feed in blocks of any
    // length or age. The chunks are written in the order given and read in that order.
    auto load = [&](const std::vector<std::pair<const char*, std::vector<unsigned char>>>& chunks,
                    Kox_DX8_ParticleObject* into) {
        ZorFileSaver saver(Engine());
        saver.OpenMemory();
        // The qualified call writes just the base channel's part. The particle object's own
        // override would add its current settings block as well and mix it with the ones under
        // test.
        EXPECT_TRUE(into->Zor_Channel::SaveChannel(saver));
        for (const auto& c : chunks) saver.SaveChunk(c.first, c.second.data(), (unsigned long)c.second.size());
        // Copied out before the saver's memory is closed, because the reader works on these bytes
        // afterwards.
        std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
        saver.CloseMemory();
        ZorChunkReader reader(Engine());
        reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
        return into->LoadChannel(reader, group);
    };

    // Every field of the stored record, through the group file of the real plug-in.
    const std::string file = session_->Root() + "/particles.cgr";
    {
        // This channel is made inside the group and is not passed to Own, so TearDown does not
        // delete it.
        auto* p = static_cast<Kox_DX8_ParticleObject*>(Engine()->InitChannelFromType(KOX_DX8_PARTICLEOBJECT_GUID, group, false));
        ASSERT_NE(p, nullptr);
        // The values differ from the defaults checked in the first test, so a setting left out of
        // the file would show up as its default after loading.
        p->SetBirthRate(7.5f);
        p->SetParticleEndSize(0.5f);
        p->SetParticleLifeTime(33.0f);
        p->SetStartColor(D3DXVECTOR3(0.1f, 0.2f, 0.3f));
        p->SetEndColor(D3DXVECTOR3(0.4f, 0.5f, 0.6f));
        p->SetVelocity(2.0f);
        p->SetVelocityRandomize(0.25f);
        p->SetDirection(D3DXVECTOR3(1, 2, 3));
        p->SetParticleStartSize(0.75f);
        p->SetParticleStartSizeRandomize(0.125f);
        p->SetExplodeCount(4.0f);
        p->SetUsesNormalize(0.0f);
        p->SetGravity(9.0f);
        p->SetUsesInterpolate(true);
        p->SetRotateValue(0.5f);
        ASSERT_TRUE(group->SaveChannelGroup(file.c_str()));
    }
    Zor_ChannelGroup* loaded = Engine()->CreateNewGroup("Loaded", false, 0);
    ASSERT_TRUE(loaded->LoadChannelGroupFromFile(file.c_str(), false));
    Zor_Channel* channel = loaded->GetChannel(0);
    ASSERT_TRUE(channel && channel->GetChannelType().type == KOX_DX8_PARTICLEOBJECT_GUID);
    auto* q = static_cast<Kox_DX8_ParticleObject*>(channel);
    EXPECT_EQ(q->GetBirthRate(), 7.5f);
    EXPECT_EQ(q->GetParticleEndSize(), 0.5f);
    EXPECT_EQ(q->GetParticleLifeTime(), 33.0f);
    EXPECT_EQ(q->GetStartColor(), D3DXVECTOR3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(q->GetEndColor(), D3DXVECTOR3(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(q->GetVelocity(), 2.0f);
    EXPECT_EQ(q->GetVelocityRandomize(), 0.25f);
    EXPECT_EQ(q->GetDirection(), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(q->GetParticleStartSize(), 0.75f);
    EXPECT_EQ(q->GetParticleStartSizeRandomize(), 0.125f);
    EXPECT_EQ(q->GetExplodeCount(), 4.0f);
    EXPECT_FALSE(q->GetUsesNormalize());
    EXPECT_EQ(q->GetGravity(), 9.0f);
    EXPECT_TRUE(q->GetUsesInterpolate());
    EXPECT_EQ(q->GetRotateValue(), 0.5f);
    EXPECT_EQ(q->GetVertexCount(), 0);  // no mesh stored

    // The stored record is byte for byte the 84-byte layout.
    ParticleSettings s{};
    s.birthRate = 1.0f;
    s.useNormalizeVelocity = true;
    s.rotateValue = 2.0f;
    // Left uninitialised on purpose of the check below: the zeros after the one-byte flag can only
    // be there if the function writes every filler byte.
    unsigned char bytes[particleSettingsSize];
    Kox_DX8_ParticleObject::ParticleSettingsBytes(s, bytes);
    // 1.0f is 0x3F800000 and is stored low byte first, so 0x3F is the fourth byte of the record.
    // In the same way byte 83, the last one, is the top byte of 2.0f.
    EXPECT_EQ(bytes[3], 0x3F);
    EXPECT_EQ(bytes[68], 1);
    EXPECT_EQ(bytes[69] | bytes[70] | bytes[71] | bytes[77], 0);
    EXPECT_EQ(bytes[83], 0x40);

    // Legacy block: its fields at their old places, the direction cleared, the rest kept.
    auto* r = static_cast<Kox_DX8_ParticleObject*>(Own(session_->Create(KOX_DX8_PARTICLEOBJECT_GUID)));
    // Direction and end size get values of their own first, so that a field the load clears can be
    // told from one it leaves alone.
    r->SetDirection(D3DXVECTOR3(1, 1, 1));
    r->SetParticleEndSize(0.5f);
    // Fifteen floats and a one-byte flag at offset 60. Bytes not filled in below are zero, so the
    // end size of 0.5 checked later cannot have come from this block.
    std::vector<unsigned char> legacy(61, 0);
    const std::pair<size_t, float> fields[] = {{0, 3.0f}, {8, 9.0f}, {12, 0.5f}, {36, 4.0f}, {44, 6.0f}, {48, 2.0f}, {56, 1.0f}};
    for (const auto& f : fields) std::memcpy(&legacy[f.first], &f.second, 4);
    legacy[60] = 0;
    ASSERT_TRUE(load({{"PARI", legacy}}, r));
    EXPECT_EQ(r->GetBirthRate(), 3.0f);
    EXPECT_EQ(r->GetParticleLifeTime(), 9.0f);
    EXPECT_EQ(r->GetStartColor().x, 0.5f);
    EXPECT_EQ(r->GetVelocity(), 4.0f);
    EXPECT_EQ(r->GetGravity(), 6.0f);
    EXPECT_EQ(r->GetParticleStartSize(), 2.0f);
    EXPECT_EQ(r->GetExplodeCount(), 1.0f);
    EXPECT_FALSE(r->GetUsesNormalize());
    EXPECT_EQ(r->GetDirection(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(r->GetParticleEndSize(), 0.5f);

    // Short blocks set only what they hold; longer ones are cut.
    auto* t = static_cast<Kox_DX8_ParticleObject*>(Own(session_->Create(KOX_DX8_PARTICLEOBJECT_GUID)));
    // Ten bytes hold the birth rate and the end size in full, and only half of the life time.
    std::vector<unsigned char> shortBlock(10, 0);
    const float rate = 8.0f;
    std::memcpy(shortBlock.data(), &rate, 4);
    std::vector<unsigned char> tiny(30, 0);
    ASSERT_TRUE(load({{"PANI", shortBlock}, {"PARI", tiny}}, t));
    // Both blocks carry a birth rate, 8 in the first and 0 in the second, and the later one wins.
    EXPECT_EQ(t->GetBirthRate(), 0.0f);  // the legacy block's, read after
    EXPECT_EQ(t->GetParticleEndSize(), 0.0f);
    EXPECT_EQ(t->GetParticleLifeTime(), 0.0f);
    // Velocity sits at offset 36, past the 30 bytes of the longer block, so the default stays.
    EXPECT_EQ(t->GetVelocity(), 1.0f);  // beyond both blocks: kept
    EXPECT_EQ(t->GetParticleStartSize(), 0.25f);
    std::vector<unsigned char> longBlock(200, 0);
    ASSERT_TRUE(load({{"PANI", longBlock}}, t));
    // The settings are taken from the first 84 of the 200 bytes; velocity lies within them and
    // becomes 0.
    EXPECT_EQ(t->GetVelocity(), 0.0f);
}

TEST_F(ParticleTest, InterpolationSpreadsBirthsAlongTheEmitterPath) {
    // Four vertices at the same point, so differences between birth points can only come from the
    // emitter's movement.
    Probe* p = Particles(std::vector<D3DXVECTOR3>(4, D3DXVECTOR3(1, 0, 0)));
    p->SetUsesInterpolate(true);
    p->SetBirthRate(4.0f);
    Frame(p, 0.0f);  // the emitter starts at the origin
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 4.0f, 0.0f, 0.0f);
    device_->SetTransform(D3DTS_WORLD, &world);
    Frame(p, 1.0f);
    // The emitter moved from 0 to 4 during the step, and birth i of 4 lies at i/4 of that way: 1 +
    // 0, 1, 2 and 3. The first birth is at the old place and none is at the new one.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p->GetParticle(i)->startPoint.x, 1.0f + (float)i) << i;
    // Standing still, every birth is at the emitter.
    p->SetParticleLifeTime(1.0f);
    // All four reached the new life time of 1 in the step before, so they die and are born again
    // here, at vertex 1 plus emitter 4.
    Frame(p, 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p->GetParticle(i)->startPoint.x, 5.0f) << i;
}

TEST_F(ParticleTest, EmittersBeyondSixteenBitQuadsAreCut) {
    Probe* p = Particles(Line(Kox_DX8_ParticleObject::maxParticles + 1));
    Frame(p, 0.0f);
    EXPECT_EQ(p->GetParticleCount(), Kox_DX8_ParticleObject::maxParticles);
    EXPECT_EQ(p->GetVertexCount(), 4 * Kox_DX8_ParticleObject::maxParticles);
    // The last quad ends at vertex 4 * maxParticles - 1 = 65535, the highest value a 16-bit index
    // can hold. One more particle would not be addressable.
    EXPECT_EQ(p->GetIndexes((DWORD)(6 * Kox_DX8_ParticleObject::maxParticles - 1)), 65535u);
    EXPECT_TRUE(session_->HasMessage("Particle emitter has more vertices than particles can be made"));
    EXPECT_TRUE(p->BuffersValid());
    // Not made again at the next call: the emitter has not changed.
    session_->Messages().clear();
    // After the cut the particle count stays one below the emitter's vertex count, so a rebuild
    // test that compared those two would fire at every call.
    Frame(p, 1.0f);
    EXPECT_TRUE(session_->Messages().empty());
    // Five births from one step at the default rate; a rebuild in this frame would have emptied
    // the slots.
    EXPECT_EQ(Alive(p), 5);
}

TEST_F(ParticleTest, SurfaceDrawsParticlesLikeAnyMesh) {
    // The plug-in's own object: the surface checks the type of what it links.
    auto* p = static_cast<Kox_DX8_ParticleObject*>(Own(session_->Create(KOX_DX8_PARTICLEOBJECT_GUID)));
    ASSERT_GE(p->SetChild(Emitter({{0, 0, 0.5f}}), -1, Kox_DX8_ParticleObject::EmitterPosition), 0);
    p->SetVelocity(0.0f);
    p->SetParticleStartSize(0.2f);
    p->SetParticleEndSize(0.2f);
    p->SetStartColor(D3DXVECTOR3(1, 1, 0));
    p->SetEndColor(D3DXVECTOR3(1, 1, 0));
    auto* surface = static_cast<Kox_DX8_SurfaceChannel*>(Own(session_->Create(KOX_DX8_SURFACE_GUID)));
    ASSERT_GE(surface->SetChild(p, -1, 0), 0);
    // Only the colour target is cleared below, so the drawing must not depend on what the depth
    // buffer holds.
    surface->SetCheckDepthBuffer(false);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0.5f, 0.0f, 0.0f);  // places the emitter
    surface->SetWorldMatrix(world);
    tessark::platform::Frame frame;
    // Two passes are needed: the first creates the particles and starts the time step at 0, which
    // earns no birth, and the second is one unit later and draws the particle.
    for (int i = 0; i < 2; ++i) {
        tick_ += 40;
        clock_->SetTick(tick_);
        Engine()->SetTreeCalculateCount(++treeCount_);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device_->BeginScene();
        surface->DrawSurface();
        device_->EndScene();
    }
    ASSERT_TRUE(d3dt::ReadBackBuffer(device_, &frame));
    auto pixel = [&](int x, int y) { return frame.pixels[(size_t)y * frame.width + x] & 0xFFFFFF; };
    // The surface's matrix places the emitter and is not applied again to the quad. Applied twice
    // it would put the quad at x = 1, and not at all at the centre, which is checked to be black.
    EXPECT_EQ(pixel(48, 24), 0xFFFF00u);  // x = 0.5 in clip space
    EXPECT_EQ(pixel(32, 24), 0x000000u);
    // The links are removed before TearDown, which deletes p while the surface that used it still
    // exists.
    surface->RemoveChildren();
    p->RemoveChildren();
}

TEST_F(ParticleTest, WithoutADeviceTheSystemIsMadeButNotRun) {
    Probe* p = Particles(Line(3));
    Kox_FloatChannel* reset = Float(1.0f);
    ASSERT_GE(p->SetChild(reset, -1, Kox_DX8_ParticleObject::ResetPosition), 0);
    // From here on the object has no device, though its emitter and settings are intact.
    p->InvalidateDirectGraphics();
    Frame(p, 0.0f);
    Frame(p, 1.0f);
    // The reset is taken and written back as 0 even though nothing can be drawn.
    EXPECT_EQ(reset->GetFloat(), 0.0f);
    EXPECT_TRUE(p->Created());
    EXPECT_EQ(p->GetParticleCount(), 3);
    EXPECT_FALSE(p->BuffersValid());
    // One unit at the default rate would have filled all three slots, so 0 shows that the
    // simulation did not run at all.
    EXPECT_EQ(Alive(p), 0);
    EXPECT_EQ(p->VisibleCount(), 0);
}
