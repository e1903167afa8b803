// An engine on a temporary installation with the device channel, the value channels and the
// operator plug-ins; helpers to make value children and link them under an operator.
#pragma once

#include "ChannelTest.h"

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <Zor_Channel.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_VectorChannel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace optest {

inline D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

inline D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// The factors go on the diagonal and _44 stays 1.
inline D3DXMATRIX Scaling(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, x, y, z);
    return m;
}

// Takes the values in reading order: v[13] goes to m[3][1], the y offset of a translation. The
// parameter type fixes the length, so a named array of another size does not compile.
inline D3DXMATRIX Rows(const float (&v)[16]) {
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = v[i];
    return m;
}

// Stops at the first entry that differs and names it as Direct3D does, counting from 1: r = 3, c =
// 0 prints "_41". The negated <= also makes a NaN entry fail, since every comparison with NaN is
// false.
inline ::testing::AssertionResult Near(const D3DXMATRIX& a, const D3DXMATRIX& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tolerance))
                return ::testing::AssertionFailure()
                       << "entry _" << r + 1 << c + 1 << ": " << a.m[r][c] << " vs " << b.m[r][c];
    return ::testing::AssertionSuccess();
}

// The helpers make channels that already hold a value, and Link puts them under an operator. A
// helper returns null if its channel could not be made; Link then reports it, so tests can nest
// the calls without checking.
class OperatorTest : public devicetest::ChannelTest {
protected:
    Kox_MatrixChannel* Matrix(const D3DXMATRIX& m) {
        auto* c = New<Kox_MatrixChannel>(KOX_MATRIX_CHANNEL_GUID);
        if (c) c->SetMatrix(m);
        return c;
    }
    Kox_FloatChannel* Value(float v) {
        auto* c = New<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID);
        if (c) c->SetFloat(v);
        return c;
    }
    Kox_VectorChannel* Vector(float x, float y, float z) {
        auto* c = New<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID);
        if (c) c->SetVector(D3DXVECTOR3(x, y, z));
        return c;
    }
    Kox_TextChannel* Text(const char* text) {
        auto* c = New<Kox_TextChannel>(KOX_TEXT_CHANNEL_GUID);
        if (c) c->SetText(text);
        return c;
    }
    // Appends `child` to the operator's one variable position.
    static void Link(Zor_Channel* parent, Zor_Channel* child) {
        // As in any helper, a failed ASSERT returns from Link only; the test goes on with the
        // child not linked. `parent` is not checked and must not be null.
        ASSERT_NE(child, nullptr);
        // A negative result from SetChild is taken as a refusal, and 0 or more as success.
        ASSERT_GE(parent->SetChild(child, -1, 0), 0);
    }
};

}  // namespace optest
