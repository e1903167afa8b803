// Mouse picking over a real object, surfaces and object data, with the camera set on the device
// and the cursor moved through window messages.
#include "InputFixture.h"

#include <animation/Kox_DX8_DetectMouseCollision.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>

#include <d3dx8math.h>

#include <initializer_list>
#include <utility>

using namespace inputtest;

namespace {

class MouseCollisionTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        D3DXMATRIX view, projection;
        D3DXMatrixIdentity(&view);  // at the origin, looking along +z
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 64.0f / 48.0f, 0.5f, 100.0f);
        device_->SetTransform(D3DTS_VIEW, &view);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        object_ = New<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID);
        pick_ = New<Kox_DX8_DetectMouseCollision>(KOX_DX8_DETECTMOUSECOLLISION_GUID);
        ASSERT_NE(object_, nullptr);
        ASSERT_NE(pick_, nullptr);
        ASSERT_EQ(pick_->SetChild(object_, 0, 0), 0);
    }

    // A surface holding one triangle at depth z around the view axis; clockwise as the camera
    // sees it unless `reversed`.
    Kox_DX8_SurfaceChannel* Triangle(float z, bool reversed = false, int polygonType = 4,
                                     float size = 1.0f) {
        return Triangles({{z, 0.0f}}, reversed, polygonType, size);
    }
    // One surface with a triangle per (depth, sideways offset) pair.
    Kox_DX8_SurfaceChannel* Triangles(std::initializer_list<std::pair<float, float>> places, bool reversed = false,
                                      int polygonType = 4, float size = 1.0f) {
        auto* data = New<Kox_DX8_ObjectDataChannel>(KOX_DX8_OBJECTDATA_GUID);
        auto* surface = New<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID);
        data->SetVertexCount(3 * (int)places.size());
        int v = 0;
        for (const auto& [z, x] : places) {
            data->SetVertexPosition(D3DXVECTOR3(x - size, -size, z), v);
            data->SetVertexPosition(D3DXVECTOR3(x, size, z), v + (reversed ? 2 : 1));
            data->SetVertexPosition(D3DXVECTOR3(x + size, -size, z), v + (reversed ? 1 : 2));
            v += 3;
        }
        data->SetIndexCount(v);
        for (int i = 0; i < v; ++i) data->SetIndex((DWORD)i, i);
        data->SetPolygonType(polygonType);
        EXPECT_EQ(surface->SetChild(data, 0, 0), 0);
        EXPECT_GE(object_->SetChild(surface, -1, 2), 0);
        return surface;
    }
    float Pick(int x, int y) {
        MouseAt(x, y);
        NextFrame();
        return pick_->GetFloat();
    }

    Kox_DX8_ObjectChannel* object_ = nullptr;
    Kox_DX8_DetectMouseCollision* pick_ = nullptr;
};

TEST_F(MouseCollisionTest, TypeRecordAndLink) {
    ChannelType t = pick_->GetChannelType();
    EXPECT_STREQ(t.name, "DX8 DetectMouseCollision");
    EXPECT_TRUE(t.baseType == KOX_FLOAT_CHANNEL_GUID);
    ChildCreation* link = channelInternal.GetChildCreateType(pick_, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link->linkName, "3D Object");
    EXPECT_STREQ(link->acceptedType.name, "DX8_Object");
    EXPECT_TRUE(link->acceptedType.type == KOX_DX8_OBJECT_GUID);
    EXPECT_EQ(link->requestLink, 0);
    EXPECT_EQ(link->linkOption, 1);
    EXPECT_FALSE(link->autoCreate);
}

TEST_F(MouseCollisionTest, FrontFacingTrianglesUnderTheCursorAreHit) {
    Triangle(5.0f);
    EXPECT_EQ(Pick(32, 24), 1.0f);
    EXPECT_EQ(Pick(1, 1), 0.0f);     // beside the triangle
    EXPECT_EQ(Pick(32, 100), 0.0f);  // below the viewport
    EXPECT_EQ(Pick(32, 24), 1.0f);
    EXPECT_TRUE(pick_->Result()->hit);
    // A second call in the same tree count keeps the value but clears the hit flag.
    EXPECT_EQ(pick_->GetFloat(), 1.0f);
    EXPECT_FALSE(pick_->Result()->hit);
}

TEST_F(MouseCollisionTest, TheRightAndBottomEdgesOfTheViewportStillPick) {
    Triangle(1.0f, false, 4, 20.0f);
    EXPECT_EQ(Pick(64, 24), 1.0f);
    EXPECT_EQ(Pick(65, 24), 0.0f);
    EXPECT_EQ(Pick(32, 48), 1.0f);
    EXPECT_EQ(Pick(32, 49), 0.0f);
}

// Reads its cursor and mode from a scripted input channel.
class ScriptedPick : public Kox_DX8_DetectMouseCollision {
public:
    explicit ScriptedPick(FakeInput* fake) { inputChannel = fake; }
};

TEST_F(MouseCollisionTest, InputModeOneHoldsTheLastPick) {
    Triangle(5.0f);
    FakeInput fake;
    ScriptedPick pick(&fake);
    ASSERT_EQ(pick.SetChild(object_, 0, 0), 0);
    POINT centre{32, 24};
    ClientToScreen(session_->Window(), &centre);
    fake.record.cursorX = centre.x;
    fake.record.cursorY = centre.y;
    NextFrame();
    EXPECT_EQ(pick.GetFloat(), 1.0f);
    fake.mode = 1;
    fake.record.cursorX = centre.x - 30;
    NextFrame();
    EXPECT_EQ(pick.GetFloat(), 1.0f);
    EXPECT_TRUE(pick.Result()->hit);  // not cleared while held
    fake.mode = 0;
    NextFrame();
    EXPECT_EQ(pick.GetFloat(), 0.0f);
    // Without a record there is nothing to pick.
    fake.record.cursorX = centre.x;
    fake.withRecord = false;
    NextFrame();
    EXPECT_EQ(pick.GetFloat(), 0.0f);
    pick.RemoveChildren();
}

TEST_F(MouseCollisionTest, BackFacesAndStripsAreNeverHit) {
    Triangle(5.0f, true);
    Triangle(6.0f, false, 5);
    EXPECT_EQ(Pick(32, 24), 0.0f);
    EXPECT_EQ(pick_->GetSelectedSurface(), -1);
}

// A mesh around the eye: its box holds the eye, so every triangle is tested.
TEST_F(MouseCollisionTest, TrianglesBehindTheCameraAreNeverHit) {
    Kox_DX8_SurfaceChannel* around = Triangles({{-5.0f, 0.0f}, {5.0f, 8.0f}});
    EXPECT_EQ(Pick(32, 24), 0.0f);
    EXPECT_EQ(pick_->GetSelectedSurface(), -1);
    // One just behind the eye is nearer than one ahead, yet the one ahead is picked.
    around->SetVisible(false);
    Triangles({{-1.0f, 0.0f}, {6.0f, 0.0f}});
    EXPECT_EQ(Pick(32, 24), 1.0f);
    EXPECT_EQ(pick_->GetSelectedSurface(), 1);
    EXPECT_NEAR(pick_->Result()->hitPoint.z, 6.0f, 1e-4f);
}

TEST_F(MouseCollisionTest, SelectedSurfaceIsTheNearestVisibleOne) {
    Triangle(8.0f);
    Kox_DX8_SurfaceChannel* nearer = Triangle(4.0f);
    EXPECT_EQ(Pick(32, 24), 1.0f);
    EXPECT_EQ(pick_->GetSelectedSurface(), 1);
    const CollisionResult* r = pick_->Result();
    EXPECT_NEAR(r->hitPoint.z, 4.0f, 1e-4f);
    EXPECT_NEAR(r->squaredDistance, 16.0f, 1e-3f);
    EXPECT_LT(r->normal.z, 0.0f);

    nearer->SetVisible(false);
    EXPECT_EQ(pick_->GetSelectedSurface(), 0);
    EXPECT_NEAR(pick_->Result()->hitPoint.z, 8.0f, 1e-4f);
}

TEST_F(MouseCollisionTest, OrthographicRaysRunAlongTheViewAxis) {
    D3DXMATRIX projection;
    D3DXMatrixOrthoLH(&projection, 64.0f, 48.0f, 0.5f, 100.0f);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    Triangle(5.0f);
    // One unit of the view is one pixel: the triangle spans pixels 31 to 33 across.
    EXPECT_EQ(Pick(32, 24), 1.0f);
    EXPECT_EQ(Pick(28, 24), 0.0f);
}

}  // namespace
