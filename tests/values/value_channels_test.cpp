// Get/Set contracts of the value channels, created in-process.
#include "ValuesFixture.h"

#include <tessark_test_support.h>

#include <values/Kox_BufferChannel.h>
#include <values/Kox_DX8_MaterialChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_ProjectionParameterChannel.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_VectorChannel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using tessark::test::FakeClock;
using values_test::Record;
using values_test::Typed;

namespace {

// Checks what the value channels promise their callers: defaults, the previous value, time stamps
// that report changes, copied contents, and how bad input is refused. Channels are constructed
// directly, without loading a plug-in, and read back through their getters. The matrix tests share
// this helper and an exact comparison. The last tests follow a projection from its stored planes
// and zoom to its matrix, then replace the stored zoom with a linked float channel.
D3DXMATRIX Scale(float s) {
    D3DXMATRIX m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? (r < 3 ? s : 1.0f) : 0.0f;
    // The x translation makes the matrix asymmetric, so a transposed or partial copy would not
    // compare equal.
    m._41 = 7.0f;
    return m;
}

// Exact comparison is right here because the matrices are stored and copied, not recomputed by
// another route. A NaN entry makes a matrix differ even from itself.
bool Same(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != b.m[r][c]) return false;
    return true;
}

// A derived class stores what it computes through the base's output matrix.
class ComputingMatrix : public Kox_MatrixChannel {
public:
    D3DXMATRIX GetMatrix() override {
        *outputMatrix = Scale(3.0f);
        return *outputMatrix;
    }
    bool HasOutput() const { return outputMatrix != nullptr; }
};

TEST(MatrixChannel, StartsAtIdentityAndKeepsPreviousMatrix) {
    Kox_MatrixChannel channel;
    D3DXMATRIX identity = channel.GetMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(identity.m[r][c], r == c ? 1.0f : 0.0f);

    unsigned long stamp = channel.GetTimeStamp();
    channel.SetMatrix(Scale(2.0f));
    EXPECT_TRUE(Same(channel.GetMatrix(), Scale(2.0f)));
    EXPECT_TRUE(Same(channel.GetOldMatrix(), identity));
    EXPECT_NE(channel.GetTimeStamp(), stamp);
    channel.SetMatrix(Scale(4.0f));
    // Only one earlier matrix is kept: the identity is gone after the second set.
    EXPECT_TRUE(Same(channel.GetOldMatrix(), Scale(2.0f)));
}

TEST(MatrixChannel, DerivedClassWritesThroughOutputMatrix) {
    ComputingMatrix channel;
    // The override writes through this pointer without a check, so the base must have allocated it
    // by the end of construction.
    EXPECT_TRUE(channel.HasOutput());
    Kox_MatrixChannel* base = &channel;
    EXPECT_TRUE(Same(base->GetMatrix(), Scale(3.0f)));
    // The base's setter lands in the same storage.
    base->SetMatrix(Scale(5.0f));
    // Read through the old matrix because GetMatrix would overwrite the 5 with a computed 3 again.
    // The 3 seen here is what the override had stored, which the setter moved aside.
    EXPECT_TRUE(Same(base->GetOldMatrix(), Scale(3.0f)));
}

TEST(FloatChannel, ValueOldValueAndDefaults) {
    Kox_FloatChannel channel;
    EXPECT_EQ(channel.GetFloat(), 0.0f);
    channel.SetFloat(2.5f);
    channel.SetFloat(-1.0f);
    EXPECT_EQ(channel.GetFloat(), -1.0f);
    EXPECT_EQ(channel.GetOldFloat(), 2.5f);

    EXPECT_FALSE(channel.GetDefaultFloatSetting());
    channel.SetDefaultFloat(9.0f);
    channel.SetDefaultFloatSetting(true);
    EXPECT_EQ(channel.GetDefaultFloat(), 9.0f);
    EXPECT_TRUE(channel.GetDefaultFloatSetting());
    EXPECT_EQ(channel.GetFloat(), -1.0f);  // the default applies when loaded, not at once
}

TEST(VectorChannel, RoundTrip) {
    Kox_VectorChannel channel;
    D3DXVECTOR3 v = channel.GetVector();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    D3DXVECTOR3 w;
    w.x = 1.0f;
    w.y = -2.0f;
    w.z = 3.5f;
    channel.SetVector(w);
    v = channel.GetVector();
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.5f);
}

// The stamp moves with every change of the text and with nothing else.
TEST(TextChannel, TimeStampChangesExactlyWithTheText) {
    FakeClock clock;
    Kox_TextChannel channel;
    EXPECT_EQ(channel.GetText(), nullptr);

    struct Step {
        const char* text;
        bool changes;
    };
    // Each row is judged against the text left by the row before, so the order matters. Null and
    // the empty string count as different texts, and setting either one twice is no change.
    const Step steps[] = {
        {nullptr, false}, {"abc", true}, {"abc", false}, {"abd", true},
        {"", true},       {"", false},   {nullptr, true}, {nullptr, false},
    };
    for (const Step& step : steps) {
        // Time passes before every step, including those that change nothing, so a stamp that
        // followed the clock instead of the text would be caught.
        clock.Advance(16);
        unsigned long before = channel.GetTimeStamp();
        channel.SetText(step.text);
        EXPECT_EQ(channel.GetTimeStamp() != before, step.changes)
            << (step.text ? step.text : "(null)");
        if (step.text == nullptr)
            EXPECT_EQ(channel.GetText(), nullptr);
        else
            EXPECT_STREQ(channel.GetText(), step.text);
    }

    // A tick count of 0xFFFFFFFF would add nothing to the stamp; the change must still show.
    clock.SetTick(0xFFFFFFFFu);
    unsigned long before = channel.GetTimeStamp();
    channel.SetText("wrapped");
    EXPECT_NE(channel.GetTimeStamp(), before);
}

TEST(TextChannel, KeepsAtMostItsLimitAndOwnsACopy) {
    Kox_TextChannel channel;
    std::string source = "hello";
    channel.SetText(source.c_str());
    source[0] = 'j';
    EXPECT_STREQ(channel.GetText(), "hello");

    std::string longText(Kox_TextChannel::maxTextLength + 10, 'x');
    channel.SetText(longText.c_str());
    // The limit counts characters without the terminator, and longer text is cut, not refused.
    EXPECT_EQ(std::string(channel.GetText()).size(), (size_t)Kox_TextChannel::maxTextLength);
}

TEST(BufferChannel, ContentsSizeAndStamp) {
    FakeClock clock;
    Kox_BufferChannel channel;
    EXPECT_EQ(channel.GetBuffer(), nullptr);
    EXPECT_EQ(channel.GetBufferSize(), 0);

    const unsigned char bytes[5] = {1, 2, 3, 4, 5};
    unsigned long stamp = channel.GetTimeStamp();
    ASSERT_TRUE(channel.SetBuffer(bytes, 5));
    EXPECT_NE(channel.GetTimeStamp(), stamp);
    ASSERT_NE(channel.GetBuffer(), nullptr);
    EXPECT_NE(channel.GetBuffer(), bytes);
    EXPECT_EQ(channel.GetBufferSize(), 5);
    EXPECT_EQ(channel.GetBuffer()[4], 5);

    stamp = channel.GetTimeStamp();
    // A refused size, negative or one above the maximum, leaves contents, size and stamp as they
    // were.
    EXPECT_FALSE(channel.SetBuffer(bytes, -1));
    EXPECT_FALSE(channel.SetBuffer(bytes, Kox_BufferChannel::maxBufferSize + 1));
    EXPECT_EQ(channel.GetTimeStamp(), stamp);
    EXPECT_EQ(channel.GetBufferSize(), 5);

    // A null source clears the buffer and counts as success; the size passed with it is ignored
    // and reads back as 0.
    ASSERT_TRUE(channel.SetBuffer(nullptr, 5));
    EXPECT_EQ(channel.GetBuffer(), nullptr);
    EXPECT_EQ(channel.GetBufferSize(), 0);
    EXPECT_NE(channel.GetTimeStamp(), stamp);
}

TEST(MaterialChannel, ValuesByNumberMapOntoTheMaterial) {
    Kox_DX8_MaterialChannel channel;
    EXPECT_EQ(channel.GetMaterialValue(11), 1.0f);  // opaque by default
    // Each number gets its own value, number + 0.5, so a swapped pair shows up: number 3 must
    // arrive as 3.5 in Ambient.r and number 11 as 11.5 in Diffuse.a.
    for (int number = 0; number < Kox_DX8_MaterialChannel::materialValueCount; ++number)
        channel.SetMaterialValue(0.5f + number, number);
    D3DMATERIAL8 m = channel.GetMaterial();
    EXPECT_EQ(m.Diffuse.r, 0.5f);
    EXPECT_EQ(m.Diffuse.b, 2.5f);
    EXPECT_EQ(m.Ambient.r, 3.5f);
    EXPECT_EQ(m.Specular.b, 8.5f);
    EXPECT_EQ(m.Power, 9.5f);
    EXPECT_EQ(m.Diffuse.a, 11.5f);
    EXPECT_EQ(m.Emissive.b, 14.5f);
    // Number 10 was given 10.5 above but still reads 0, as do numbers outside the range.
    EXPECT_EQ(channel.GetMaterialValue(10), 0.0f);
    EXPECT_EQ(channel.GetMaterialValue(-1), 0.0f);
    EXPECT_EQ(channel.GetMaterialValue(15), 0.0f);
    channel.ApplyMaterial();  // no device: nothing happens
}

TEST(ProjectionParameterChannel, DefaultsAndTheDevicePerspective) {
    Kox_ProjectionParameterChannel channel;
    EXPECT_FLOAT_EQ(channel.GetNearPlane(), 0.4f);
    EXPECT_FLOAT_EQ(channel.GetFarPlane(), 4000.0f);
    EXPECT_FLOAT_EQ(channel.GetZoomFactor(), 1.0f);
    D3DXMATRIX m = channel.GetMatrix();
    EXPECT_NEAR(m._11, 1.857f, 0.001f);
    EXPECT_NEAR(m._22, 2.483f, 0.001f);
    EXPECT_FLOAT_EQ(m._34, 1.0f);
    // With near n and far f, _33 is f / (f - n) and _43 is -n * f / (f - n). Depth n then maps to
    // 0 and, after the divide by w that _34 sets up, depth f maps to 1.
    EXPECT_FLOAT_EQ(m._33, 4000.0f / 3999.6f);
    EXPECT_FLOAT_EQ(m._43, -0.4f * 4000.0f / 3999.6f);
    EXPECT_EQ(m._44, 0.0f);

    channel.SetZoomFactor(2.0f);
    // Zoom multiplies the scale, so the tolerance doubles with the value.
    EXPECT_NEAR(channel.GetMatrix()._11, 2.0f * 1.857f, 0.002f);
}

TEST(ProjectionParameterChannel, ValuesThatMakeNoProjectionKeepThePreviousMatrix) {
    Kox_ProjectionParameterChannel channel;
    const D3DXMATRIX good = channel.GetMatrix();
    channel.SetZoomFactor(0.0f);
    EXPECT_TRUE(Same(channel.GetMatrix(), good));
    // The zoom is made valid again so that the far plane alone is at fault in the next step. At
    // 0.4 it equals the default near plane, and f - n would be a zero divisor.
    channel.SetZoomFactor(1.0f);
    channel.SetFarPlane(0.4f);
    EXPECT_TRUE(Same(channel.GetMatrix(), good));
    // Ordinary comparisons with NaN are false, so a check written as "reject if far <= near" would
    // let it through into the matrix.
    channel.SetFarPlane(NAN);
    D3DXMATRIX m = channel.GetMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m.m[r][c]));
}

TEST(ProjectionParameterChannel, LinkedFloatChannelsSupplyTheValues) {
    Kox_ProjectionParameterChannel channel;
    // Linking goes by the type record, which Typed supplies here because no plug-in is loaded to
    // provide one.
    Typed<Kox_FloatChannel> zoom(Record("Value", KOX_FLOAT_CHANNEL_GUID, KOX_FLOAT_CHANNEL_GUID));
    Typed<Kox_VectorChannel> vector(
        Record("Value Vector", KOX_VECTOR_CHANNEL_GUID, KOX_VECTOR_CHANNEL_GUID));
    EXPECT_EQ(channel.SetChild(&vector, 0, 2), -1);  // only values are accepted
    ASSERT_EQ(channel.SetChild(&zoom, 0, 2), 2);
    zoom.SetFloat(4.0f);
    EXPECT_FLOAT_EQ(channel.GetZoomFactor(), 4.0f);
    channel.SetZoomFactor(3.0f);  // written into the linked value
    EXPECT_FLOAT_EQ(zoom.GetFloat(), 3.0f);
    channel.RemoveChild(2);
    // While linked, the set of 3 went only to the float channel, so removing the link uncovers the
    // default of 1.
    EXPECT_FLOAT_EQ(channel.GetZoomFactor(), 1.0f);  // the stored value was left alone
}

}  // namespace
