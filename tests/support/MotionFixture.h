// An engine on a private installation that links the build's plug-in files, so channels are made
// by type from their libraries and saved and loaded through the real chunk channels.
#pragma once

#include "PluginEngine.h"
#include "channel_test_helpers.h"

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <Zor_Channel.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_VectorChannel.h>

#include <d3dx8math.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace motiontest {

using tessark::test::RecordedMessages;

// The tolerance is absolute, per entry. Near 1000, neighbouring floats are already about 6e-5
// apart, so large translations need more than the default.
inline bool Near(const D3DXMATRIX& a, const D3DXMATRIX& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float d = a.m[r][c] - b.m[r][c];
            if (d > tolerance || d < -tolerance) return false;
        }
    return true;
}

// The offsets land in the fourth row (_41, _42, _43), as Direct3D multiplies row vectors from the
// left.
inline D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// The engine, its messages and the group are shared by the whole suite, while channels belong to a
// single test. State a test changes in the engine or group is therefore still there for the next
// one.
class MotionEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    void TearDown() override {
        // Newest first, so a channel made later is gone before the ones it may have been built on.
        // The messages are cleared after this, which also drops those reported during deletion.
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) delete *it;
        owned_.clear();
        messages->texts.clear();
    }
    void NextTreeCount() { engine->GetEngineInterfaceExt()->IncreaseTreeCount(); }

    // The cast is unchecked, so T must be the class that `type` really creates. The fixture owns
    // the result and tests must not delete it; null comes back, with a failure recorded, when
    // creation fails.
    template <class T>
    T* New(const GUID& type, bool withChildren = false) {
        Zor_Channel* channel = engine->InitChannelFromType(type, nullptr, withChildren);
        EXPECT_NE(channel, nullptr);
        if (channel) owned_.push_back(channel);
        return static_cast<T*>(channel);
    }
    Kox_FloatChannel* NewFloat(float value) {
        auto* f = New<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID);
        // New does not stop the test on failure, so the value is set only on a real channel and
        // null is passed on.
        if (f) f->SetFloat(value);
        return f;
    }
    Kox_VectorChannel* NewVector(float x, float y, float z) {
        auto* v = New<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID);
        if (v) v->SetVector(D3DXVECTOR3(x, y, z));
        return v;
    }
    Kox_MatrixChannel* NewMatrix(const D3DXMATRIX& m) {
        auto* c = New<Kox_MatrixChannel>(KOX_MATRIX_CHANNEL_GUID);
        if (c) c->SetMatrix(m);
        return c;
    }

    // Empty output counts as a failure but is still returned, so a following Load runs on an empty
    // string.
    static std::string Save(Zor_Channel* source) {
        std::string bytes = tessark::test::SaveToMemory(engine, source);
        EXPECT_FALSE(bytes.empty());
        return bytes;
    }
    // Loads `bytes` into a new channel of `type`.
    template <class T>
    T* Load(std::string bytes, const GUID& type) {
        // The copy joins owned_ like any other channel. It is returned even when loading failed,
        // so a test can go on to look at a partly filled channel.
        T* copy = New<T>(type);
        if (copy) {
            EXPECT_TRUE(tessark::test::LoadFromMemory(engine, copy, bytes, group));
        }
        return copy;
    }

    // Only `plugins` is deleted by the fixture; `engine` and `messages` point into it, and `group`
    // comes from its engine. None of them may be used after TearDownTestSuite.
    static tessark::test::PluginEngine* plugins;
    static EngineInterface* engine;
    static RecordedMessages* messages;
    static Zor_ChannelGroup* group;  // the group loaded channels read their links for
    std::vector<Zor_Channel*> owned_;
};

// Being inline, these definitions can sit in a header that several test sources include without
// clashing at link time.
inline tessark::test::PluginEngine* MotionEngine::plugins = nullptr;
inline EngineInterface* MotionEngine::engine = nullptr;
inline RecordedMessages* MotionEngine::messages = nullptr;
inline Zor_ChannelGroup* MotionEngine::group = nullptr;

inline void MotionEngine::SetUpTestSuite() {
    // These types are registered by file path; a test that creates another type depends on the
    // engine finding that plug-in itself.
    plugins = new tessark::test::PluginEngine(
        {KOX_MATRIX_CHANNEL_GUID, KOX_FLOAT_CHANNEL_GUID, KOX_VECTOR_CHANNEL_GUID, KOX_TIMERS_CHANNEL_GUID,
         {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x13}},
         {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x15}}});
    engine = plugins->engine;
    messages = &plugins->messages;
    group = engine->CreateNewGroup("Motion tests", false, -1);
    ASSERT_NE(group, nullptr);
}

// Runs after the last test's TearDown, so the owned channels are deleted while their engine still
// exists. Nulling the pointers leaves nothing dangling if the suite is set up again.
inline void MotionEngine::TearDownTestSuite() {
    delete plugins;
    plugins = nullptr;
    engine = nullptr;
    messages = nullptr;
    group = nullptr;
}

}  // namespace motiontest
