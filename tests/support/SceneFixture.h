// An engine on a temporary installation with the scene plug-ins, helpers to make and link
// channels, and in-process surfaces and objects that record what they are asked to do.
#pragma once

#include "ChannelTest.h"

#include <EngineInterface.h>
#include <Zor_Channel.h>
#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_LightInstanceChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_VectorChannel.h>

#include <d3d8_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace scenetest {

// Builds a type record by hand; names longer than the field less one byte are cut.
inline ChannelType Record(const char* name, const GUID& type, const GUID& baseType) {
    ChannelType t;
    std::strncpy(t.name, name, sizeof t.name - 1);
    t.type = type;
    t.baseType = baseType;
    return t;
}

// Objects made here, not by a plug-in, copy the engine from the published word; they report
// `record` as their type (normally the engine supplies it from the plug-in file).
template <class T>
T* MakeTyped(EngineInterface* engine, const ChannelType& record) {
    // The engine must be published before `new T()`, because the constructor is where the object
    // picks it up. The instance word is null since no plug-in makes this object.
    globalEngine = engine;
    globalDllInstance = nullptr;
    T* object = new T();
    // Cleared at once, so that a channel constructed later does not pick up this engine by
    // accident.
    globalEngine = nullptr;
    // T must supply SetTypeRecord itself. The caller receives a raw pointer and has to arrange its
    // deletion, as the fixture's makers do by passing it to Own.
    object->SetTypeRecord(record);
    return object;
}

// What in-process channels are asked to do, in call order.
inline std::vector<std::string>& Log() {
    // A static inside an inline function is one object for the whole program, so all in-process
    // channels append to the same list. It outlives a single test, which is why SceneTest::SetUp
    // empties it.
    static std::vector<std::string> log;
    return log;
}

// The two draw overrides write to Log and do not call the base class, so a test sees the order of
// the passes without any drawing. A surface named "a" adds "a:opaque" or "a:transparent".
class RecordingSurface : public Kox_DX8_SurfaceChannel {
public:
    void SetTypeRecord(const ChannelType& record) {
        // The object owns its cached record, so the old one is freed before a copy of the new one
        // takes its place.
        delete typeCache;
        typeCache = new ChannelType(record);
    }
    void DrawSurface() override { Log().push_back(name + ":opaque"); }
    void DrawTransparentSurface() override { Log().push_back(name + ":transparent"); }
    void SetWorldMatrix(D3DXMATRIX matrix) override {
        // Keeps the matrix for the test to inspect, then forwards it so that the base class still
        // does its own work.
        world = matrix;
        Kox_DX8_SurfaceChannel::SetWorldMatrix(matrix);
    }
    std::string name = "surface";
    // Meaningful only after SetWorldMatrix has been called.
    D3DXMATRIX world;
};

// Draws one triangle in the plane z = 0 facing -z, with the surface's states and material.
class TriangleSurface : public Kox_DX8_SurfaceChannel {
public:
    void SetTypeRecord(const ChannelType& record) {
        delete typeCache;
        typeCache = new ChannelType(record);
    }
    void DoDrawSurface(bool resetStages) override {
        // The base call comes first because it sets the states and material that the triangle is
        // drawn with. It also runs when the checks below end the method without drawing.
        Kox_DX8_SurfaceChannel::DoDrawSurface(resetStages);
        if (!directGraphics_ || !GetVisible()) return;
        IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
        if (!device) return;
        struct Vertex {
            float x, y, z, nx, ny, nz;
        };
        // Seen from -z with y up, the corners run bottom left, top, bottom right. That is
        // clockwise, which Direct3D's default culling treats as the front.
        const Vertex triangle[3] = {
            {-1.0f, -1.0f, 0.0f, 0, 0, -1}, {0.0f, 1.0f, 0.0f, 0, 0, -1}, {1.0f, -1.0f, 0.0f, 0, 0, -1}};
        // In Direct3D 8 a fixed-function vertex format is passed through SetVertexShader. The
        // flags must match Vertex, which holds three position floats followed by three normal
        // floats, a stride of 24 bytes.
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex));
    }
};

// Counterpart of RecordingSurface at object level: it logs the opaque and transparent passes under
// its name instead of drawing its surfaces.
class RecordingObject : public Kox_DX8_ObjectChannel {
public:
    void SetTypeRecord(const ChannelType& record) {
        delete typeCache;
        typeCache = new ChannelType(record);
    }
    void DrawSurfaces() override { Log().push_back(name + ":opaque"); }
    void DrawTransparentSurfaces() override { Log().push_back(name + ":transparent"); }
    std::string name = "object";
};

inline D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// Compares element by element with an absolute tolerance, not a relative one. With the default,
// 1.0 and 1.00002 differ. Near 1000 neighbouring floats are already about 6e-5 apart, so large
// values need a wider tolerance.
inline bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float d = a.m[r][c] - b.m[r][c];
            if (d > tolerance || d < -tolerance) return false;
        }
    return true;
}

class SceneTest : public devicetest::ChannelTest {
protected:
    void SetUp() override {
        // Emptied before the base set-up, so anything logged while the engine starts stays visible
        // to the test.
        Log().clear();
        ChannelTest::SetUp();
    }

    // Like NewFloat and NewVector, passes on a null from New, so a test that needs the channel has
    // to check the result.
    Kox_MatrixChannel* NewMatrix(const D3DXMATRIX& m) {
        Kox_MatrixChannel* channel = New<Kox_MatrixChannel>(KOX_MATRIX_CHANNEL_GUID);
        if (channel) channel->SetMatrix(m);
        return channel;
    }
    Kox_FloatChannel* NewFloat(float value) {
        Kox_FloatChannel* channel = New<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID);
        if (channel) channel->SetFloat(value);
        return channel;
    }
    Kox_VectorChannel* NewVector(const D3DXVECTOR3& value) {
        Kox_VectorChannel* channel = New<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID);
        if (channel) channel->SetVector(value);
        return channel;
    }
    RecordingSurface* NewRecordingSurface(const std::string& name) {
        // Type and base type are the same GUID, so the surface presents itself as the plain
        // surface type and not as one derived from it.
        RecordingSurface* s = Own(MakeTyped<RecordingSurface>(
            engine_, Record("DX8 Surface", KOX_DX8_SURFACE_GUID, KOX_DX8_SURFACE_GUID)));
        // Set the name before the first draw; entries logged earlier carry the default "surface".
        s->name = name;
        return s;
    }
    RecordingObject* NewRecordingObject(const std::string& name) {
        RecordingObject* o = Own(MakeTyped<RecordingObject>(
            engine_, Record("DX8 3D Object", KOX_DX8_OBJECT_GUID, KOX_DX8_OBJECT_GUID)));
        o->name = name;
        return o;
    }
    tessark::d3d8test::StateSnapshot Snapshot() {
        tessark::d3d8test::StateSnapshot snapshot;
        // A failed read marks the test as failed but does not stop it, so the snapshot is still
        // returned.
        EXPECT_TRUE(tessark::d3d8test::GetStateSnapshot(device_, &snapshot));
        return snapshot;
    }
};

}  // namespace scenetest
