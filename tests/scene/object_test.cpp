// The object channel: its matrix and movement, the draw passes and their tests, surfaces in
// the children list, and the world box it culls with.
#include "SceneFixture.h"

using namespace scenetest;

namespace {

// Exposes the local box, which otherwise only meshes or a stored group provide.
class BoxObject : public Kox_DX8_ObjectChannel {
public:
    void SetTypeRecord(const ChannelType& record) {
        delete typeCache;
        typeCache = new ChannelType(record);
    }
    void SetLocalBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max) {
        localMin_ = min;
        localMax_ = max;
    }
};

class ObjectTest : public SceneTest {
protected:
    Kox_DX8_ObjectChannel* NewObject() { return New<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID); }
};

TEST_F(ObjectTest, MatrixIsOffsetThenOrientationAndMovementLagsOneComputation) {
    Kox_DX8_ObjectChannel* object = NewObject();
    ASSERT_NE(object, nullptr);
    Kox_MatrixChannel* orientation = NewMatrix(Translation(1, 0, 0));
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    Kox_MatrixChannel* offset = NewMatrix(scale);

    // An offset alone does not place the object.
    ASSERT_EQ(object->SetChild(offset, 0, 1), 1);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_TRUE(SameMatrix(object->GetObjectMatrix(), identity));

    NextTreeCount();
    ASSERT_EQ(object->SetChild(orientation, 0, 0), 0);
    const D3DXMATRIX place = Translation(1, 0, 0);
    D3DXMATRIX expected;
    D3DXMatrixMultiply(&expected, &scale, &place);  // the offset applies first
    EXPECT_TRUE(SameMatrix(object->GetObjectMatrix(), expected));
    EXPECT_EQ(object->GetOrientation(), orientation);
    EXPECT_EQ(object->GetOffset(), offset);

    // The first computation was at the origin; (1, 0, 0) now.
    EXPECT_EQ(object->GetDeltaMovement(), D3DXVECTOR3(1, 0, 0));
    NextTreeCount();
    orientation->SetMatrix(Translation(3, 0, 0));
    EXPECT_EQ(object->GetDeltaMovement(), D3DXVECTOR3(2, 0, 0));
    EXPECT_EQ(object->GetPosition(), D3DXVECTOR3(1, 0, 0));
    // A second call in the same tree count computes nothing.
    orientation->SetMatrix(Translation(9, 0, 0));
    EXPECT_EQ(object->GetDeltaMovement(), D3DXVECTOR3(2, 0, 0));
    EXPECT_EQ(object->GetObjectMatrix()._41, 3.0f);
}

TEST_F(ObjectTest, FirstComputationHasNoMovement) {
    Kox_DX8_ObjectChannel* object = NewObject();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->SetChild(NewMatrix(Translation(4, 5, 6)), 0, 0), 0);
    EXPECT_EQ(object->GetDeltaMovement(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(object->GetPosition(), D3DXVECTOR3(4, 5, 6));
}

// Frame by frame the object moves, stands still, and moves by a change only the sign of a zero
// shows: the matrix, the movement and the matrix each surface keeps follow every step exactly,
// an unchanged step included.
TEST_F(ObjectTest, MatrixAndMovementFollowEachFrameBitForBit) {
    Kox_DX8_ObjectChannel* object = NewObject();
    ASSERT_NE(object, nullptr);
    Kox_MatrixChannel* orientation = NewMatrix(Translation(1, 0, 0));
    ASSERT_EQ(object->SetChild(orientation, 0, 0), 0);
    RecordingSurface* surface = NewRecordingSurface("S");
    ASSERT_GE(object->SetChild(surface, -1, 2), 0);
    struct Step {
        float x, z;
        D3DXVECTOR3 movement;
    };
    const Step steps[] = {
        {1, 0, {0, 0, 0}}, {3, 0, {2, 0, 0}}, {3, 0, {0, 0, 0}}, {3, 0, {0, 0, 0}},
        {3, -0.0f, {0, 0, 0}}, {3, 0, {0, 0, 0}}, {-2, 0, {-5, 0, 0}},
    };
    for (const Step& step : steps) {
        NextTreeCount();
        orientation->SetMatrix(Translation(step.x, 0, step.z));
        const D3DXMATRIX expected = orientation->GetMatrix();
        object->DrawSurfaces();
        const D3DXMATRIX matrix = object->GetObjectMatrix();
        EXPECT_EQ(std::memcmp(&matrix, &expected, sizeof matrix), 0) << step.x << " " << step.z;
        const D3DXMATRIX kept = surface->GetWorldMatrix();
        EXPECT_EQ(std::memcmp(&kept, &expected, sizeof kept), 0) << step.x << " " << step.z;
        EXPECT_EQ(object->GetDeltaMovement(), step.movement) << step.x;
        EXPECT_EQ(object->GetPosition().x, step.x - step.movement.x);
    }
}

TEST_F(ObjectTest, PassesVisitSurfacesInLinkOrderWithTheObjectMatrix) {
    Kox_DX8_ObjectChannel* object = NewObject();
    ASSERT_NE(object, nullptr);
    RecordingSurface* a = NewRecordingSurface("A");
    RecordingSurface* b = NewRecordingSurface("B");
    RecordingSurface* c = NewRecordingSurface("C");
    ASSERT_EQ(object->SetChild(NewMatrix(Translation(0, 0, 7)), 0, 0), 0);
    for (RecordingSurface* s : {a, b, c}) ASSERT_GE(object->SetChild(s, -1, 2), 0);
    // A channel of another type in the children list is no surface.
    EXPECT_EQ(object->SetChild(NewFloat(0), -1, 2), -1);

    EXPECT_EQ(object->GetSurfaceCount(), 3);
    EXPECT_EQ(object->Getsurface(0), a);
    EXPECT_EQ(object->Getsurface(2), c);
    EXPECT_EQ(object->Getsurface(3), nullptr);  // the header of the surfaces

    object->CallChannel();
    EXPECT_EQ(Log(), (std::vector<std::string>{"A:opaque", "B:opaque", "C:opaque", "A:transparent",
                                               "B:transparent", "C:transparent"}));
    EXPECT_EQ(b->world._43, 7.0f);
    EXPECT_EQ(Snapshot().world._43, 7.0f);

    Log().clear();
    object->DrawTransparentSurfaces();
    object->DrawSurfaces();
    EXPECT_EQ(Log(), (std::vector<std::string>{"A:transparent", "B:transparent", "C:transparent",
                                               "A:opaque", "B:opaque", "C:opaque"}));
}

TEST_F(ObjectTest, DrawObjectValueBelowOneDrawsNothing) {
    struct Case {
        float value;
        bool draws;
    };
    for (const Case& c : {Case{0.999f, false}, Case{1.0f, true}, Case{0.0f, false}, Case{5.0f, true}}) {
        Log().clear();
        Kox_DX8_ObjectChannel* object = NewObject();
        ASSERT_NE(object, nullptr);
        ASSERT_GE(object->SetChild(NewRecordingSurface("S"), -1, 2), 0);
        ASSERT_EQ(object->SetChild(NewFloat(c.value), 0, 3), 3);
        object->DrawSurfaces();
        EXPECT_EQ(Log().size(), c.draws ? 1u : 0u) << c.value;
    }
}

TEST_F(ObjectTest, CulledObjectSetsTheWorldTransformButDrawsNoSurface) {
    BoxObject* object = Own(MakeTyped<BoxObject>(engine_, Record("DX8 3D Object", KOX_DX8_OBJECT_GUID,
                                                                 KOX_DX8_OBJECT_GUID)));
    Kox_MatrixChannel* place = NewMatrix(Translation(0, 0, 10));
    ASSERT_EQ(object->SetChild(place, 0, 0), 0);
    ASSERT_GE(object->SetChild(NewRecordingSurface("S"), -1, 2), 0);
    object->SetLocalBox(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
    object->SetUseFullObjectCulling(true);  // no mesh: the box stays as set

    // Identity view, the default perspective: the eye looks along +z.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    dg_->SetProjectionMatrix(0.4f, 4000.0f, 2.0f, 1.0f);
    dg_->CalcFrustumPlanes();

    object->CallChannel();
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_TRUE(object->GetIfObjectIsVisible());

    Log().clear();
    NextTreeCount();
    place->SetMatrix(Translation(0, 0, -10));
    object->CallChannel();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Snapshot().world._43, -10.0f);
    EXPECT_FALSE(object->GetIfObjectIsVisible());
}

TEST_F(ObjectTest, WorldBoxIsTheLocalBoxThroughTheMatrix) {
    BoxObject* object = Own(MakeTyped<BoxObject>(engine_, Record("DX8 3D Object", KOX_DX8_OBJECT_GUID,
                                                                 KOX_DX8_OBJECT_GUID)));
    const D3DXVECTOR3 localMin(0.1f, 0.2f, 0.3f), localMax(1.1f, 2.2f, 3.3f);
    object->SetLocalBox(localMin, localMax);
    D3DXVECTOR3 min, max;

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    object->DoTransFormMinMax(identity);
    object->GetBoundingBoxMinMax(&min, &max);  // no children: the identity object matrix
    EXPECT_EQ(std::memcmp(&min, &localMin, sizeof min), 0);
    EXPECT_EQ(std::memcmp(&max, &localMax, sizeof max), 0);

    // A quarter turn about y maps x to -z and z to x, then the box moves by (10, 0, 0).
    D3DXMATRIX turn, m;
    const D3DXMATRIX move = Translation(10, 0, 0);
    D3DXMatrixRotationY(&turn, D3DX_PI / 2);
    D3DXMatrixMultiply(&m, &turn, &move);
    ASSERT_EQ(object->SetChild(NewMatrix(m), 0, 0), 0);
    NextTreeCount();
    object->GetBoundingBoxMinMax(&min, &max);
    EXPECT_NEAR(min.x, 10.3f, 1e-5f);
    EXPECT_NEAR(max.x, 13.3f, 1e-5f);
    EXPECT_NEAR(min.y, 0.2f, 1e-5f);
    EXPECT_NEAR(max.y, 2.2f, 1e-5f);
    EXPECT_NEAR(min.z, -1.1f, 1e-5f);
    EXPECT_NEAR(max.z, -0.1f, 1e-5f);

    // No mesh gathered: the local getter writes nothing.
    D3DXVECTOR3 untouched(7, 7, 7);
    object->GetLocalBoundingBoxMinMax(&untouched, nullptr);
    EXPECT_EQ(untouched, D3DXVECTOR3(7, 7, 7));
}

}  // namespace
