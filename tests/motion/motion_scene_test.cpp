// The camera and the light made with their children are placed by the motion channel the engine
// creates under their matrix links.
#include "SceneFixture.h"

#include <animation/Kox_DX8_MotionChannel.h>

#include <set>

using namespace scenetest;

namespace {

class MotionSceneTest : public SceneTest {
protected:
    // Made with its children; the whole tree is deleted by the fixture, children last.
    template <class T>
    T* NewWithChildren(const GUID& type) {
        Zor_Channel* root = engine_->InitChannelFromType(type, nullptr, true);
        // ASSERT_NE returns without a value and can't be used in a function that returns a
        // pointer, so the failure is recorded here and null handed back for the caller to assert
        // on.
        EXPECT_NE(root, nullptr);
        if (!root) return nullptr;
        std::vector<Zor_Channel*> tree{root};
        std::set<Zor_Channel*> seen{root};
        // Walks the tree level by level while it grows, so it goes by index: push_back may move
        // the storage and would break an iterator. Empty links give null and are skipped, and a
        // child linked in two places is taken once, as owning it twice would delete it twice.
        for (size_t i = 0; i < tree.size(); ++i)
            for (int k = 0; k < tree[i]->GetChildCount(); ++k) {
                Zor_Channel* child = channelInternal.GetInternalChild(tree[i], k);
                if (child && seen.insert(child).second) tree.push_back(child);
            }
        // The tree goes in reversed, which leaves the root at the back of the list and its deepest
        // children in front of it.
        owned_.insert(owned_.end(), tree.rbegin(), tree.rend());
        return static_cast<T*>(root);
    }

    Kox_DX8_MotionChannel* MotionAt(Zor_Channel* owner) {
        Zor_Channel* child = owner->GetChild(0);
        EXPECT_NE(child, nullptr);
        if (!child || !(child->GetChannelType().type == KOX_DX8_MOTION_GUID)) return nullptr;
        return static_cast<Kox_DX8_MotionChannel*>(child);
    }
};

TEST_F(MotionSceneTest, CameraMatrixIsAMotionAtTheOriginUntilItsPositionMoves) {
    auto* camera = NewWithChildren<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID);
    ASSERT_NE(camera, nullptr);
    Kox_DX8_MotionChannel* motion = MotionAt(camera);
    ASSERT_NE(motion, nullptr);
    ASSERT_NE(motion->GetPosition(), nullptr);
    ASSERT_NE(motion->GetScale(), nullptr);

    NextTreeCount();
    camera->CallChannel();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_TRUE(SameMatrix(Snapshot().view, identity));

    motion->GetPosition()->SetVector(D3DXVECTOR3(0, 0, -5));
    NextTreeCount();
    camera->CallChannel();
    // The view matrix is the inverse of the camera's placement: moving the camera to z = -5 pushes
    // the world to z = +5.
    EXPECT_TRUE(SameMatrix(Snapshot().view, Translation(0, 0, 5)));
}

TEST_F(MotionSceneTest, LightPosIsAMotionThatPlacesAndTurnsTheLight) {
    auto* light = NewWithChildren<Kox_DX8_LightInstanceChannel>(KOX_DX8_LIGHTINSTANCE_GUID);
    ASSERT_NE(light, nullptr);
    Kox_DX8_MotionChannel* motion = MotionAt(light);
    ASSERT_NE(motion, nullptr);
    ASSERT_NE(motion->GetPosition(), nullptr);
    ASSERT_NE(motion->GetRotation(), nullptr);
    motion->GetPosition()->SetVector(D3DXVECTOR3(1, 2, 3));
    // The vector's x is the turn about y, and it runs against D3DXMatrixRotationY, which would
    // take +z to +x for the same angle.
    motion->GetRotation()->SetVector(D3DXVECTOR3(D3DX_PI / 2, 0, 0));  // +z turns to -x
    NextTreeCount();
    const D3DLIGHT8 l = light->GetLightInfo();
    EXPECT_NEAR(l.Position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(l.Position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(l.Position.z, 3.0f, 1e-5f);
    EXPECT_NEAR(l.Direction.x, -1.0f, 1e-5f);
    EXPECT_NEAR(l.Direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(l.Direction.z, 0.0f, 1e-5f);
}

}  // namespace
