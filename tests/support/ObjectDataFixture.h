// A session with the drawing plug-ins, an in-process object data whose internals the tests can
// see, and a helper that draws one frame with the object and reads it back.
#pragma once

#include "ChannelTest.h"

#include <rendering/Kox_DX8_ObjectDataChannel.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace objectdatatest {

namespace d3dt = tessark::d3d8test;

class Probe : public Kox_DX8_ObjectDataChannel {
public:
    IDirect3DVertexBuffer8* VertexBuffer() const { return vertexBuffer; }
    IDirect3DIndexBuffer8* IndexBuffer() const { return indexBuffer; }
    bool Wide() const { return indices32 != nullptr; }
    bool Narrow() const { return indices16 != nullptr; }
    bool BuffersValid() const { return buffersValid; }
};

using devicetest::Make;

// Four corners of a square in clip space (identity transforms) at depth z, one colour.
inline void FillSquare(Kox_DX8_ObjectDataChannel* o, float half, D3DCOLOR colour, float z = 0.5f) {
    o->SetVertexCount(4);
    const D3DXVECTOR3 corners[4] = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
    for (int i = 0; i < 4; ++i) {
        o->SetVertexPosition(corners[i], i);
        o->SetVertexColor(colour, i);
    }
    const DWORD indices[6] = {0, 1, 2, 0, 2, 3};
    o->SetIndexCount(6);
    for (int i = 0; i < 6; ++i) o->SetIndex(indices[i], i);
}

class ObjectDataTest : public devicetest::ChannelTest {
protected:
    EngineInterface* Engine() const { return session_->Engine(); }

    // Identity transforms, no lighting or culling, stage 0 passing the diffuse colour.
    void PlainStates() {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device_->SetTransform(D3DTS_WORLD, &identity);
        device_->SetTransform(D3DTS_VIEW, &identity);
        device_->SetTransform(D3DTS_PROJECTION, &identity);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        dg_->CalcFrustumPlanes();
    }

    // One frame cleared to black with the object's CallChannel in it; the next tree count.
    tessark::platform::Frame Draw(Zor_Channel* object) {
        return DrawFrame(D3DCLEAR_TARGET, 0xFF000000, [&] { object->CallChannel(); });
    }

    static int CountCalls(const std::vector<std::string>& trace, const std::string& name) {
        int n = 0;
        for (const std::string& line : trace)
            if (line.compare(0, name.size() + 1, name + "(") == 0) ++n;
        return n;
    }
};

}  // namespace objectdatatest
