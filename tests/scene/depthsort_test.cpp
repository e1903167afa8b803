// The depth-sort render: camera, lights around the passes, objects far to near, distance
// culling, the run-time function types and the blending state it leaves.
#include "SceneFixture.h"

#include <cmath>

using namespace scenetest;

namespace {

class RecordingCamera : public Kox_DX8_CameraChannel {
public:
    void SetTypeRecord(const ChannelType& record) {
        delete typeCache;
        typeCache = new ChannelType(record);
    }
    void CallChannel() override { Log().push_back("camera"); }
};

class RecordingLight : public Kox_DX8_LightInstanceChannel {
public:
    void SetTypeRecord(const ChannelType& record) {
        delete typeCache;
        typeCache = new ChannelType(record);
    }
    void EnableLight() override { Log().push_back(name + ":on"); }
    void DisableLight() override { Log().push_back(name + ":off"); }
    std::string name = "light";
};

// Unlinks and deletes another object when drawn.
class DeletingObject : public RecordingObject {
public:
    void DrawSurfaces() override {
        RecordingObject::DrawSurfaces();
        if (!victim) return;
        channelInternal.RemoveChild(render, victim);
        delete victim;
        victim = nullptr;
    }
    Zor_Channel* render = nullptr;
    RecordingObject* victim = nullptr;
};

// Unlinks and deletes another surface when drawn opaque.
class DeletingSurface : public RecordingSurface {
public:
    void DrawSurface() override {
        RecordingSurface::DrawSurface();
        if (!victim) return;
        channelInternal.RemoveChild(owner, victim);
        delete victim;
        victim = nullptr;
    }
    Zor_Channel* owner = nullptr;
    RecordingSurface* victim = nullptr;
};

// Renders the scene again from another eye the first time it is drawn.
class NestingObject : public RecordingObject {
public:
    void DrawSurfaces() override {
        RecordingObject::DrawSurfaces();
        if (!render || !device || nested) return;
        nested = true;
        D3DMATRIX view, inner = Translation(0, 0, -eyeZ);
        device->GetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_VIEW, &inner);
        render->DoRenderWithSort();
        device->SetTransform(D3DTS_VIEW, &view);
    }
    Kox_DX8_DepthSortRender* render = nullptr;
    IDirect3DDevice8* device = nullptr;
    float eyeZ = 0;
    bool nested = false;
};

class DepthSortTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        render_ = New<Kox_DX8_DepthSortRender>(KOX_DX8_DEPTHSORTRENDER_GUID);
        ASSERT_NE(render_, nullptr);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device_->SetTransform(D3DTS_VIEW, &identity);  // the eye at the origin
    }
    RecordingObject* AddObject(const std::string& name, float z) {
        RecordingObject* object = NewRecordingObject(name);
        EXPECT_EQ(object->SetChild(NewMatrix(Translation(0, 0, z)), 0, 0), 0);
        EXPECT_GE(render_->SetChild(object, -1, 1), 0);
        return object;
    }
    RecordingLight* AddLight(const std::string& name) {
        RecordingLight* light = Own(MakeTyped<RecordingLight>(
            engine_, Record("DX8 Light", KOX_DX8_LIGHTINSTANCE_GUID, KOX_DX8_LIGHTINSTANCE_GUID)));
        light->name = name;
        EXPECT_GE(render_->SetChild(light, -1, 2), 0);
        return light;
    }
    void AddCamera() {
        RecordingCamera* camera = Own(MakeTyped<RecordingCamera>(
            engine_, Record("DX8 Camera", KOX_DX8_CAMERA_GUID, KOX_DX8_CAMERA_GUID)));
        EXPECT_EQ(render_->SetChild(camera, 0, 0), 0);
    }
    Kox_DX8_DepthSortRender* render_ = nullptr;
};

TEST_F(DepthSortTest, TypeRecordStandsInForTheRenderChannel) {
    const ChannelType type = render_->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 DepthSortRender");
    EXPECT_EQ(type.type, KOX_DX8_DEPTHSORTRENDER_GUID);
    EXPECT_EQ(type.baseType, KOX_DX8_RENDER_GUID);
    EXPECT_STREQ(render_->GetChannelName(), "DX8 DepthSortRender");
}

TEST_F(DepthSortTest, ObjectsAreDrawnFarToNearWithEqualDistancesInLinkOrder) {
    AddCamera();
    AddLight("L1");
    AddLight("L2");
    AddObject("A", 5);
    AddObject("B", -10);  // behind the eye counts by distance alone
    AddObject("C", 5);
    dg_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    render_->RenderObjects();
    EXPECT_EQ(Log(), (std::vector<std::string>{"camera", "L1:on", "L2:on", "B:opaque", "A:opaque", "C:opaque",
                                               "B:transparent", "A:transparent", "C:transparent", "L1:off",
                                               "L2:off"}));
    EXPECT_EQ(dg_->GetCachedRenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(Snapshot().renderState[D3DRS_ALPHABLENDENABLE], 0u);
}

// The order of inserting each object before the first one it is strictly farther than.
TEST_F(DepthSortTest, OrderOnTiesAndDistancesThatCompareWithNothing) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<float> z;  // object i is named 'A' + i
        const char* order;
    };
    const Case cases[] = {
        {"ties at every distance", {5, 10, 5, 7, -10, 5, -7, 1, 10}, "BEIDGACFH"},
        {"all equal", {3, -3, 3, -3, 3}, "ABCDE"},
        {"near to far", {1, 2, 3, 4}, "DCBA"},
        {"a NaN is passed over by those that follow", {5, nan, 10, 5, 2}, "CABDE"},
        {"a NaN first", {nan, 4, 4, 9}, "ADBC"},
        {"a NaN the nearer ones pass over", {4, nan, 6, 5}, "CDAB"},
        {"farther ones placed before a NaN", {2, 3, nan, 4, 4}, "DEBAC"},
        {"infinitely far", {INFINITY, 5, -INFINITY, 5}, "ACBD"},
    };
    for (const Case& c : cases) {
        for (int i = render_->GetChildCount() - 1; i >= 0; --i) channelInternal.RemoveChildPosition(render_, i);
        for (size_t i = 0; i < c.z.size(); ++i) AddObject(std::string(1, (char)('A' + i)), c.z[i]);
        Log().clear();
        render_->DoRenderWithSort();
        std::string opaque;
        for (const std::string& line : Log())
            if (line.size() > 2 && line.compare(1, std::string::npos, ":opaque") == 0) opaque += line[0];
        EXPECT_EQ(opaque, c.order) << c.name;
    }
}

// Scenes large enough to be sorted in merged runs, each frame from another eye and with fewer
// objects than the frame before, against inserting one object at a time.
TEST_F(DepthSortTest, LargeScenesKeepTheInsertionOrderFrameAfterFrame) {
    const struct {
        int objects;
        float eyeZ;
    } frames[] = {{300, 0}, {300, 3}, {300, -40}, {300, 0.5f}, {70, 0}, {33, 2}, {129, -1}};
    for (const auto& frame : frames) {
        for (int i = render_->GetChildCount() - 1; i >= 0; --i) channelInternal.RemoveChildPosition(render_, i);
        std::vector<float> z;
        for (int i = 0; i < frame.objects; ++i) {
            z.push_back((float)((i * 37) % 23 - 11));  // many ties: z and -z, repeats
            AddObject(std::to_string(i), z.back());
        }
        std::vector<int> expected;
        for (int i = 0; i < frame.objects; ++i) {
            const float d = std::fabs(z[(size_t)i] - frame.eyeZ);
            size_t k = 0;
            while (k < expected.size() && !(d > std::fabs(z[(size_t)expected[k]] - frame.eyeZ))) ++k;
            expected.insert(expected.begin() + (std::ptrdiff_t)k, i);
        }
        std::vector<std::string> expectedLog;
        for (const char* pass : {":opaque", ":transparent"})
            for (int i : expected) expectedLog.push_back(std::to_string(i) + pass);
        D3DXMATRIX view = Translation(0, 0, -frame.eyeZ);
        device_->SetTransform(D3DTS_VIEW, &view);
        Log().clear();
        render_->DoRenderWithSort();
        EXPECT_EQ(Log(), expectedLog) << frame.objects << " objects, eye at " << frame.eyeZ;
    }
}

// A draw that renders the same channel again leaves the outer frame's order as it was.
TEST_F(DepthSortTest, RenderingAgainDuringADrawKeepsTheOuterOrder) {
    NestingObject* nester = Own(MakeTyped<NestingObject>(
        engine_, Record("DX8 3D Object", KOX_DX8_OBJECT_GUID, KOX_DX8_OBJECT_GUID)));
    nester->name = "N";
    nester->render = render_;
    nester->device = device_;
    nester->eyeZ = 10;  // from there: C, B, N
    ASSERT_EQ(nester->SetChild(NewMatrix(Translation(0, 0, 10)), 0, 0), 0);
    ASSERT_GE(render_->SetChild(nester, -1, 1), 0);
    AddObject("B", 5);
    AddObject("C", 2);
    render_->DoRenderWithSort();
    EXPECT_EQ(Log(), (std::vector<std::string>{"N:opaque", "C:opaque", "B:opaque", "N:opaque", "C:transparent",
                                               "B:transparent", "N:transparent", "B:opaque", "C:opaque",
                                               "N:transparent", "B:transparent", "C:transparent"}));
}

// The transparent pass fetches ahead the surfaces the opaque pass found; one an opaque draw
// deleted is not read, and its object draws what it links now.
TEST_F(DepthSortTest, SurfaceDeletedByAnOpaqueDrawIsNotReadInTheTransparentPass) {
    auto addObject = [&](float z, RecordingSurface* surface) {
        auto* object = New<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID);
        EXPECT_NE(object, nullptr);
        if (!object) return object;
        EXPECT_EQ(object->SetChild(NewMatrix(Translation(0, 0, z)), 0, 0), 0);
        EXPECT_GE(object->SetChild(surface, -1, 2), 0);
        EXPECT_GE(render_->SetChild(object, -1, 1), 0);
        return object;
    };
    DeletingSurface* deleting = Own(MakeTyped<DeletingSurface>(
        engine_, Record("DX8 Surface", KOX_DX8_SURFACE_GUID, KOX_DX8_SURFACE_GUID)));
    deleting->name = "A";
    // Drawn just before the victim's object: the opaque pass has found the victim by then.
    for (int i = 0; i < 8; ++i) ASSERT_NE(addObject(19.0f - (float)i, NewRecordingSurface(std::string(1, (char)('B' + i)))), nullptr);
    ASSERT_NE(addObject(6, deleting), nullptr);
    auto* victim = MakeTyped<RecordingSurface>(engine_, Record("DX8 Surface", KOX_DX8_SURFACE_GUID, KOX_DX8_SURFACE_GUID));
    victim->name = "V";
    Kox_DX8_ObjectChannel* owner = addObject(5, victim);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(addObject(4, NewRecordingSurface("W")), nullptr);
    deleting->owner = owner;
    deleting->victim = victim;
    render_->DoRenderWithSort();
    std::vector<std::string> expected;
    for (const char* pass : {":opaque", ":transparent"})
        for (const char* name : {"B", "C", "D", "E", "F", "G", "H", "I", "A", "W"}) expected.push_back(name + std::string(pass));
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(owner->Getsurface(0), nullptr);
}

TEST_F(DepthSortTest, CullingDistanceDrawsOnlyNearerObjects) {
    AddObject("near", 5);
    AddObject("edge", 7.99f);
    AddObject("far", 8);
    Kox_FloatChannel* distance = NewFloat(8);
    ASSERT_EQ(render_->SetChild(distance, 0, 3), 3);
    struct Case {
        float distance;
        std::vector<std::string> opaque;
    };
    for (const Case& c : {Case{8, {"edge:opaque", "near:opaque"}},
                          Case{0, {"far:opaque", "edge:opaque", "near:opaque"}},
                          Case{-1, {"far:opaque", "edge:opaque", "near:opaque"}}}) {
        Log().clear();
        distance->SetFloat(c.distance);
        render_->DoRenderWithSort();
        std::vector<std::string> opaque;
        for (const std::string& entry : Log())
            if (entry.find(":opaque") != std::string::npos) opaque.push_back(entry);
        EXPECT_EQ(opaque, c.opaque) << c.distance;
    }
}

TEST_F(DepthSortTest, FunctionTypeChoosesCameraAndPasses) {
    AddCamera();
    AddLight("L");
    AddObject("A", 1);
    struct Case {
        int type;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {0, {"camera", "L:on", "A:opaque", "A:transparent", "L:off"}},
        {1, {"L:on", "A:opaque", "A:transparent", "L:off"}},
        {2, {"camera"}},
        {3, {}},
        {9, {}},
    };
    for (const Case& c : cases) {
        Log().clear();
        render_->SetRuntimeFunctionType(c.type);
        EXPECT_EQ(render_->GetRuntimeFunctionType(), c.type);
        render_->RenderObjects();
        EXPECT_EQ(Log(), c.log) << c.type;
    }
}

TEST_F(DepthSortTest, WithoutObjectsBlendingIsNotTouched) {
    AddLight("L");
    dg_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    render_->RenderObjects();
    EXPECT_EQ(Log(), (std::vector<std::string>{"L:on", "L:off"}));
    EXPECT_EQ(dg_->GetCachedRenderState(D3DRS_ALPHABLENDENABLE), 1u);
}

TEST_F(DepthSortTest, DistancesAreTakenFromTheCurrentView) {
    AddObject("A", 0);
    AddObject("B", 10);
    // The eye at z = 12 (view is the inverse): B is nearer.
    D3DXMATRIX view = Translation(0, 0, -12);
    device_->SetTransform(D3DTS_VIEW, &view);
    render_->DoRenderWithSort();
    ASSERT_GE(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "A:opaque");
    EXPECT_EQ(Log()[1], "B:opaque");
}

// Later objects are read ahead of their draw; one a draw deletes is not read again.
TEST_F(DepthSortTest, ObjectDeletedByAnEarlierDrawIsPassedOver) {
    DeletingObject* first = Own(MakeTyped<DeletingObject>(
        engine_, Record("DX8 3D Object", KOX_DX8_OBJECT_GUID, KOX_DX8_OBJECT_GUID)));
    first->name = "A";
    ASSERT_EQ(first->SetChild(NewMatrix(Translation(0, 0, 10)), 0, 0), 0);
    ASSERT_GE(render_->SetChild(first, -1, 1), 0);
    AddObject("B", 5);
    AddObject("C", 4);
    auto* victim = MakeTyped<RecordingObject>(engine_, Record("DX8 3D Object", KOX_DX8_OBJECT_GUID, KOX_DX8_OBJECT_GUID));
    victim->name = "D";
    ASSERT_EQ(victim->SetChild(NewMatrix(Translation(0, 0, 3)), 0, 0), 0);
    ASSERT_GE(render_->SetChild(victim, -1, 1), 0);
    AddObject("E", 2);
    first->render = render_;
    first->victim = victim;
    render_->DoRenderWithSort();
    // D's turn draws what its link index holds now.
    EXPECT_EQ(Log(), (std::vector<std::string>{"A:opaque", "B:opaque", "C:opaque", "E:opaque", "A:transparent",
                                               "B:transparent", "C:transparent", "E:transparent"}));
}

}  // namespace
