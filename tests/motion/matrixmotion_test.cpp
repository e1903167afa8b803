// Key-frame playback: which key a time shows, blending, parent matrices, time sources and the
// stored keys.
#include "MotionFixture.h"

#include <animation/Kox_DX8_MatrixMotion.h>
#include <values/Kox_TimersChannel.h>

#include <cmath>
#include <cstring>

using namespace motiontest;

namespace {

SMatrixKey2 Key(uint32_t time, const D3DXMATRIX& matrix) {
    SMatrixKey2 k;
    k.time = time;
    k.matrix = matrix;
    return k;
}

// Keys at 0, 1 and 2 seconds, key i moved to x = 10 i.
std::vector<SMatrixKey2> ThreeKeys() {
    // The last key's time is also the length of the loop: 9600 ticks are 50 frames of 1/25 s, so
    // frame 62.5 shows what frame 12.5 shows.
    return {Key(0, Translation(0, 0, 0)), Key(4800, Translation(10, 0, 0)), Key(9600, Translation(20, 0, 0))};
}

class MatrixMotionTest : public MotionEngine {
protected:
    // Gives null when New does. The vector is gone once this returns while the tests go on using
    // the motion, so the motion must not lean on the caller's array after SetMatrixFrames.
    Kox_DX8_MatrixMotion* NewMotion(std::vector<SMatrixKey2> keys, bool interpolate = false, bool invert = false) {
        auto* motion = New<Kox_DX8_MatrixMotion>(KOX_DX8_MATRIXMOTION_GUID);
        if (motion) motion->SetMatrixFrames(keys.data(), (DWORD)keys.size(), interpolate, invert);
        return motion;
    }
};

TEST_F(MatrixMotionTest, TypeRecordAndLinks) {
    auto* motion = NewMotion({});
    ASSERT_NE(motion, nullptr);
    const ChannelType t = motion->GetChannelType();
    EXPECT_STREQ(t.name, "DX8 MatrixMotion");
    EXPECT_TRUE(t.type == KOX_DX8_MATRIXMOTION_GUID);
    EXPECT_TRUE(t.baseType == KOX_MATRIX_CHANNEL_GUID);
    EXPECT_EQ(t.mainVersion, 1);
    EXPECT_EQ(t.interfaceVersion, 50);
    EXPECT_EQ(t.channelVersion, 1);
    EXPECT_EQ(t.typeFlag, 1);
    EXPECT_STREQ(motion->GetChannelName(), "DX8 MatrixMotion");

    EXPECT_EQ(motion->SetChild(NewVector(1, 2, 3), 0, 0), -1);  // only values tell the time
    // SetChild answers with the position the child took, or -1 when the link refuses it; 0 here is
    // a position, not a failure.
    EXPECT_EQ(motion->SetChild(NewFloat(1), 0, 0), 0);
    EXPECT_EQ(motion->SetChild(NewMatrix(Translation(1, 2, 3)), 0, 1), 1);
    const char* names[] = {"Time Value", "Parent Matrix"};
    for (int position = 0; position < 2; ++position) {
        ChildCreation* c = channelInternal.GetChildCreateType(motion, position);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->linkName, names[position]);
        EXPECT_EQ(c->requestLink, position);
        EXPECT_FALSE(c->autoCreate);
        EXPECT_EQ(c->linkOption, 1);
        EXPECT_TRUE(c->acceptedType.baseType == wildcardTypeGuid);
    }
}

// Times in frames of 1/25 s against keys at 0, 4800 and 9600 ticks: a time on a key's nominal
// time lands just before it, and times loop over the last key's time.
TEST_F(MatrixMotionTest, TimeSelectsTheKeysAroundIt) {
    struct Case {
        float time;
        int previous, next;
        float fraction;
        float nearestX, blendedX;
    };
    // Frame 30 is 30 * 0.04 * 4800 = 5760 ticks, 960 past key 1 in a span of 4800: fraction 0.2,
    // blended x = 12. Frame 70 is 13440 ticks, which loops to 3840: fraction 0.8, nearest key 1.
    // Frame -10 stays negative after looping and holds the first key.
    const Case cases[] = {
        {25.0f, 0, 1, 1.0f, 10, 10},
        {30.0f, 1, 2, 0.19999997f, 10, 12},
        {62.5f, 0, 1, 0.49999994f, 0, 5},
        {70.0f, 0, 1, 0.79999994f, 10, 8},
        {-10.0f, 0, 0, 0.0f, 0, 0},
    };
    Kox_FloatChannel* time = NewFloat(0);
    Kox_DX8_MatrixMotion* nearest = NewMotion(ThreeKeys());
    Kox_DX8_MatrixMotion* blended = NewMotion(ThreeKeys(), true);
    ASSERT_TRUE(nearest && blended && time);
    ASSERT_EQ(nearest->SetChild(time, 0, 0), 0);
    ASSERT_EQ(blended->SetChild(time, 0, 0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        float fraction = -1;
        int previous = -1, next = -1;
        nearest->CalculateMatrixNr(fraction, previous, next, c.time);
        EXPECT_EQ(previous, c.previous);
        EXPECT_EQ(next, c.next);
        EXPECT_NEAR(fraction, c.fraction, 1e-7);

        time->SetFloat(c.time);
        // This test never moves the tree count on between cases yet expects a new matrix for each
        // time, so GetMatrix has to follow the linked value at once.
        EXPECT_TRUE(Near(nearest->GetMatrix(), Translation(c.nearestX, 0, 0)));
        EXPECT_TRUE(Near(blended->GetMatrix(), Translation(c.blendedX, 0, 0), 1e-4f));
    }
    // Half-way goes to the earlier key.
    float fraction;
    int previous, next;
    nearest->CalculateMatrixNr(fraction, previous, next, 62.5f);
    // The tolerance of 1e-7 in the loop would let 0.5 itself pass for 0.49999994. This strict
    // comparison settles the side of the half, and with it why the table expects x = 0 and not 10.
    EXPECT_LT(fraction, 0.5f);
}

TEST_F(MatrixMotionTest, BisectionAgreesWithALinearSearch) {
    const uint32_t times[] = {0, 100, 250, 400, 1000, 1200, 3000, 3100, 4000, 9600};
    std::vector<SMatrixKey2> keys;
    for (uint32_t t : times) keys.push_back(Key(t, Translation((float)t, 0, 0)));
    Kox_DX8_MatrixMotion* motion = NewMotion(keys);
    ASSERT_NE(motion, nullptr);
    for (float time = -30.0f; time < 200.0f; time += 0.37f) {
        SCOPED_TRACE(time);
        // The factor is the float 0.04f widened to double, slightly under 0.04; another constant
        // could put a time close to a key on its other side. fmod keeps the sign, so -30 frames
        // gives about -5760 and not a place near the end of the loop.
        const double t = std::fmod((double)time * (double)0.04f * 4800.0, 9600.0);
        // Next is the first key strictly later than t: t = 300 gives next 3 (at 400), previous 2
        // (at 250) and fraction 50 / 150. A negative t stops at key 0, and previous stays 0 as
        // well because there is no key before it.
        int expectedNext = 0;
        for (int i = 0; i < 10; ++i)
            if ((double)times[i] > t) {
                expectedNext = i;
                break;
            }
        const int expectedPrevious = expectedNext == 0 ? 0 : expectedNext - 1;
        float fraction;
        int previous, next;
        motion->CalculateMatrixNr(fraction, previous, next, time);
        EXPECT_EQ(next, expectedNext);
        EXPECT_EQ(previous, expectedPrevious);
        const double span = (double)times[expectedNext] - (double)times[expectedPrevious];
        EXPECT_FLOAT_EQ(fraction, span <= 0 ? 0.0f : (float)((t - times[expectedPrevious]) / span));
    }
}

TEST_F(MatrixMotionTest, OneKeyOrKeysOnOneTimeAlwaysShowTheFirst) {
    // The lone key sits at 4800, so its own time must not matter. In the second set the loop
    // length is 0, which leaves nothing to loop over or divide by, and the first of the equal keys
    // has to win: x = 3, not 4.
    for (auto keys : {std::vector<SMatrixKey2>{Key(4800, Translation(3, 0, 0))},
                      std::vector<SMatrixKey2>{Key(0, Translation(3, 0, 0)), Key(0, Translation(4, 0, 0))}}) {
        Kox_FloatChannel* time = NewFloat(0);
        Kox_DX8_MatrixMotion* motion = NewMotion(keys, true);
        ASSERT_EQ(motion->SetChild(time, 0, 0), 0);
        // NaN compares false with every key time, so it has no place between keys and must still
        // end at key 0.
        for (float t : {0.0f, 12.5f, 1000.0f, -3.0f, std::nanf("")}) {
            float fraction = -1;
            int previous = -1, next = -1;
            motion->CalculateMatrixNr(fraction, previous, next, t);
            EXPECT_EQ(fraction, 0.0f);
            EXPECT_EQ(previous, 0);
            EXPECT_EQ(next, 0);
            time->SetFloat(t);
            EXPECT_TRUE(Near(motion->GetMatrix(), Translation(3, 0, 0)));
        }
    }
}

// A parent is applied before the key without blending only; with no keys it is passed through.
TEST_F(MatrixMotionTest, ParentMatrix) {
    D3DXMATRIX parent;
    D3DXMatrixRotationZ(&parent, D3DX_PI / 2);
    const D3DXMATRIX key = Translation(10, 0, 0);
    D3DXMATRIX parentThenKey;
    // D3DX works on row vectors, so the left factor acts first: (1, 0, 0) turns to (0, 1, 0) under
    // the parent and then moves to (10, 1, 0). The other order would give (0, 11, 0).
    D3DXMatrixMultiply(&parentThenKey, &parent, &key);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    struct Case {
        std::vector<SMatrixKey2> keys;
        bool interpolate, linkParent;
        D3DXMATRIX expected;
    };
    const Case cases[] = {
        {{Key(0, key)}, false, true, parentThenKey},
        {{Key(0, key)}, true, true, key},
        {{}, false, true, parent},
        {{}, true, false, identity},
    };
    for (const Case& c : cases) {
        Kox_DX8_MatrixMotion* motion = NewMotion(c.keys, c.interpolate);
        ASSERT_EQ(motion->SetChild(NewFloat(0), 0, 0), 0);
        if (c.linkParent) {
            ASSERT_EQ(motion->SetChild(NewMatrix(parent), 0, 1), 1);
        }
        EXPECT_TRUE(Near(motion->GetMatrix(), c.expected));
        // The qualified name bypasses the override and reads what the base holds, so it has to
        // follow the call above.
        EXPECT_TRUE(Near(motion->Kox_MatrixChannel::GetMatrix(), c.expected));  // kept as the output
    }
}

TEST_F(MatrixMotionTest, InvertRotationTurnsTheBlendedRotationBack) {
    D3DXMATRIX quarter, back;
    D3DXMatrixRotationY(&quarter, D3DX_PI / 2);
    D3DXMatrixRotationY(&back, -D3DX_PI / 2);
    Kox_DX8_MatrixMotion* blended = NewMotion({Key(0, quarter)}, true, true);
    Kox_DX8_MatrixMotion* nearest = NewMotion({Key(0, quarter)}, false, true);
    ASSERT_TRUE(blended && nearest);
    EXPECT_TRUE(Near(blended->GetMatrix(), back));
    EXPECT_TRUE(Near(nearest->GetMatrix(), quarter));
}

// Without a time value the unique timers' timer 0 drives the motion.
TEST_F(MatrixMotionTest, UniqueTimersAreTheDefaultClock) {
    tessark::test::FakeClock clock(1000);
    Kox_DX8_MatrixMotion* motion = NewMotion(ThreeKeys());
    auto* timers = static_cast<Kox_TimersChannel*>(engine->GetUniqueChannel(KOX_TIMERS_CHANNEL_GUID, "Unique Timers"));
    ASSERT_TRUE(motion && timers);
    NextTreeCount();
    timers->SetTimer(0, 30.0f);
    EXPECT_TRUE(Near(motion->GetMatrix(), Translation(10, 0, 0)));
    NextTreeCount();
    timers->SetTimer(0, 62.5f);
    EXPECT_TRUE(Near(motion->GetMatrix(), Translation(0, 0, 0)));
    // A linked time value wins.
    ASSERT_EQ(motion->SetChild(NewFloat(50.0f), 0, 0), 0);
    // Timer 0 still stands at 62.5, which would show x = 0. Frame 50 comes out just under 9600
    // ticks because 0.04f is slightly small, so the last key shows instead of the loop starting
    // over.
    EXPECT_TRUE(Near(motion->GetMatrix(), Translation(20, 0, 0)));
}

// The chunk "MMKC" opening at `offset`: its payload length and the sizes of its blocks.
std::vector<uint32_t> BlockSizes(const std::string& bytes, size_t offset, uint32_t* length) {
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    *length = u32(offset + 4);
    std::vector<uint32_t> sizes;
    // Each step skips a 4-byte size and the block behind it. With a length of 224 and blocks of 4,
    // 68, 68 and 68, the sizes lie 8, 16, 88 and 160 bytes after the tag, and the walk ends at
    // 232.
    for (size_t at = offset + 8; at + 4 <= offset + 8 + *length; at += 4 + u32(at)) sizes.push_back(u32(at));
    return sizes;
}

TEST_F(MatrixMotionTest, KeysAndFlagsSurviveSavingAndLoading) {
    std::vector<SMatrixKey2> keys = ThreeKeys();
    // These values expose losses that ordinary keys hide: -0.0f equals 0 under ==, a denormal can
    // be flushed to 0, and the time below has its top bit set, so a signed integer would make it
    // negative. Hence the byte comparison after loading.
    keys[1].matrix._12 = -0.0f;
    keys[2].matrix._23 = 1e-40f;  // denormal
    keys[2].time = 0xFFFFFF00u;
    Kox_DX8_MatrixMotion* source = NewMotion(keys, true, false);
    ASSERT_NE(source, nullptr);
    const std::string bytes = Save(source);

    const size_t at = bytes.find("MMKC");
    ASSERT_NE(at, std::string::npos);
    uint32_t length = 0;
    // The first block is the 4-byte key count; each key takes 68 bytes, a 4-byte time and sixteen
    // 4-byte floats.
    EXPECT_EQ(BlockSizes(bytes, at, &length), (std::vector<uint32_t>{4, 68, 68, 68}));
    EXPECT_EQ(length, 4u * 4 + 4 + 3 * 68);  // four block sizes, the count, the keys
    EXPECT_NE(bytes.find("MMIK", at), std::string::npos);
    EXPECT_NE(bytes.find("MMIQ", at), std::string::npos);

    auto* copy = Load<Kox_DX8_MatrixMotion>(bytes, KOX_DX8_MATRIXMOTION_GUID);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetKeyCount(), 3u);
    EXPECT_EQ(std::memcmp(copy->GetKeys(), keys.data(), 3 * sizeof(SMatrixKey2)), 0);
    EXPECT_TRUE(copy->GetInterpolate());
    EXPECT_FALSE(copy->GetInvertRotation());
    EXPECT_TRUE(messages->texts.empty());
}

// A stored count is believed only as far as whole key blocks follow it.
TEST_F(MatrixMotionTest, DamagedKeyCountsLoseNothingElse) {
    Kox_DX8_MatrixMotion* source = NewMotion(ThreeKeys(), false, true);
    ASSERT_NE(source, nullptr);
    const std::string saved = Save(source);
    const size_t count = saved.find("MMKC") + 12;  // tag, length, block size
    struct Case {
        uint32_t count;
        DWORD keys;
        bool reported;
    };
    // Counts of 5 and 0xFFFFFFFF promise more than the three blocks present, so three keys load
    // and a message is due. A count of 2 leaves the third block unused without a message.
    for (const Case& c : {Case{5, 3, true}, Case{0xFFFFFFFFu, 3, true}, Case{2, 2, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(c.count);
        messages->texts.clear();
        std::string bytes = saved;
        std::memcpy(&bytes[count], &c.count, 4);
        auto* copy = Load<Kox_DX8_MatrixMotion>(bytes, KOX_DX8_MATRIXMOTION_GUID);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetKeyCount(), c.keys);
        EXPECT_EQ(messages->Contains("MatrixMotion"), c.reported);
        EXPECT_TRUE(copy->GetInvertRotation());  // the chunks after the keys are still read
        if (c.keys > 0) {
            EXPECT_EQ(std::memcmp(copy->GetKeys(), ThreeKeys().data(), c.keys * sizeof(SMatrixKey2)), 0);
        }
    }
}

}  // namespace
