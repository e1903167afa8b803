// Motion from vectors: the angle road, the look-at road, parents, the begin matrix, one
// computation per tree count and the children made with it.
#include "MotionFixture.h"

#include <animation/Kox_DX8_MotionChannel.h>

using namespace motiontest;

namespace {

// TransformCoord takes the point with w = 1, so the matrix's translation counts, and divides the
// result by its w.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, D3DXVECTOR3 point) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &point, &m);
    return out;
}

// A NaN in either vector makes its comparison false, so a broken matrix fails the test. This
// overload would hide the fixture's Near for matrices; the using declaration after it brings both
// into one overload set.
bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}
using motiontest::Near;

class MotionTest : public MotionEngine {
protected:
    // With children, the motion comes with its position, rotation and size vectors. A test that
    // asks for them has to put them into owned_ itself, as MadeWithChildren does.
    Kox_DX8_MotionChannel* NewMotion(bool withChildren = false) {
        return New<Kox_DX8_MotionChannel>(KOX_DX8_MOTION_GUID, withChildren);
    }
};

TEST_F(MotionTest, TypeRecordAndLinks) {
    Kox_DX8_MotionChannel* motion = NewMotion();
    ASSERT_NE(motion, nullptr);
    const ChannelType t = motion->GetChannelType();
    EXPECT_STREQ(t.name, "DX8 Motion");
    EXPECT_TRUE(t.type == KOX_DX8_MOTION_GUID);
    EXPECT_TRUE(t.baseType == KOX_MATRIX_CHANNEL_GUID);
    EXPECT_EQ(t.mainVersion, 1);
    EXPECT_EQ(t.interfaceVersion, 50);
    EXPECT_EQ(t.channelVersion, 1);
    EXPECT_EQ(t.typeFlag, 0);
    EXPECT_STREQ(motion->GetChannelName(), "DX8 Motion");
    struct Expected {
        const char* name;
        GUID type;
        bool autoCreate;
    };
    // The three vectors are made on request, the two matrices are not: a look-at matrix that was
    // present by default would switch the motion from the angles to the look-at road.
    const Expected links[] = {
        {"Position Vector", KOX_VECTOR_CHANNEL_GUID, true}, {"Rotation Vector", KOX_VECTOR_CHANNEL_GUID, true},
        {"Size Vector", KOX_VECTOR_CHANNEL_GUID, true},     {"Look At Matrix", KOX_MATRIX_CHANNEL_GUID, false},
        {"Parent Matrix", KOX_MATRIX_CHANNEL_GUID, false},
    };
    EXPECT_EQ(channelInternal.GetChildCreationCount(motion), 5);
    for (int i = 0; i < 5; ++i) {
        ChildCreation* c = channelInternal.GetChildCreateType(motion, i);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->linkName, links[i].name);
        EXPECT_TRUE(c->acceptedType.type == links[i].type);
        EXPECT_TRUE(c->acceptedType.baseType == wildcardTypeGuid);
        EXPECT_EQ(c->autoCreate, links[i].autoCreate);
        EXPECT_EQ(c->requestLink, i);
        EXPECT_EQ(c->linkOption, 1);
    }
    // A link refuses a child of the wrong kind with -1: a matrix can't be a position, and a vector
    // can't be a look-at target.
    EXPECT_EQ(motion->SetChild(NewMatrix(Translation(1, 0, 0)), 0, 0), -1);
    EXPECT_EQ(motion->SetChild(NewVector(1, 0, 0), 0, 3), -1);
    // A motion stands in for a matrix.
    EXPECT_EQ(motion->SetChild(NewMotion(), 0, 4), 4);
}

// Points through the angle road: scaled, rolled about z, pitched about x, turned about y, moved.
TEST_F(MotionTest, AngleRoad) {
    const float half = D3DX_PI / 2;
    struct Case {
        const char* name;
        bool position, rotation, size;
        D3DXVECTOR3 pos, rot, scale;
        bool parent;
        D3DXVECTOR3 point, expected;
    };
    const D3DXVECTOR3 o(0, 0, 0), one(1, 1, 1), x(1, 0, 0);
    // All three angles run against the D3DX rotation functions: a roll of 90 degrees takes +x to
    // -y. In "size and roll" (1, 0, 0) is scaled to (2, 0, 0) and then rolled to (0, -2, 0). In
    // "inside a parent" the origin moves to (1, 0, 0), the parent turns that to (0, 1, 0) and adds
    // 7 in z.
    const Case cases[] = {
        {"nothing linked", false, false, false, o, o, one, false, D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 2, 3)},
        {"position only", true, false, false, D3DXVECTOR3(1, 2, 3), o, one, false, o, D3DXVECTOR3(1, 2, 3)},
        {"turn about y", true, true, false, D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(half, 0, 0), one, false, x,
         D3DXVECTOR3(0, 0, 6)},
        {"pitch about x", false, true, false, o, D3DXVECTOR3(0, half, 0), one, false, D3DXVECTOR3(0, 1, 0),
         D3DXVECTOR3(0, 0, -1)},
        {"size and roll", false, true, true, o, D3DXVECTOR3(0, 0, half), D3DXVECTOR3(2, 2, 2), false, x,
         D3DXVECTOR3(0, -2, 0)},
        // Rolled first, then turned: (1, 0, 0) rolls to (0, -1, 0), which the turn leaves alone.
        {"roll before turn", false, true, false, o, D3DXVECTOR3(half, 0, half), one, false, x, D3DXVECTOR3(0, -1, 0)},
        {"inside a parent", true, false, false, D3DXVECTOR3(1, 0, 0), o, one, true, o, D3DXVECTOR3(0, 1, 7)},
    };
    D3DXMATRIX parent;
    D3DXMatrixRotationZ(&parent, half);
    parent._43 = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kox_DX8_MotionChannel* motion = NewMotion();
        ASSERT_NE(motion, nullptr);
        // A vector is linked just where its flag is set; elsewhere the motion has to supply the
        // default itself, which is no offset, no turn and size 1.
        if (c.position) {
            ASSERT_EQ(motion->SetChild(NewVector(c.pos.x, c.pos.y, c.pos.z), 0, 0), 0);
        }
        if (c.rotation) {
            ASSERT_EQ(motion->SetChild(NewVector(c.rot.x, c.rot.y, c.rot.z), 0, 1), 1);
        }
        if (c.size) {
            ASSERT_EQ(motion->SetChild(NewVector(c.scale.x, c.scale.y, c.scale.z), 0, 2), 2);
        }
        if (c.parent) {
            ASSERT_EQ(motion->SetChild(NewMatrix(parent), 0, 4), 4);
        }
        NextTreeCount();
        const D3DXMATRIX m = motion->GetMatrix();
        EXPECT_TRUE(Near(Apply(m, c.point), c.expected));
        // The last column must stay that of an affine matrix, which Apply alone would not show
        // because it divides by w.
        EXPECT_EQ(m._14, 0.0f);
        EXPECT_EQ(m._44, 1.0f);
    }
}

TEST_F(MotionTest, LookAtRoad) {
    struct Case {
        const char* name;
        D3DXVECTOR3 pos, target, size;
        float roll;
        bool parent;
        D3DXVECTOR3 point, expected;
    };
    const float half = D3DX_PI / 2;
    // With the parent, the eye goes from 0 to x = 5 and the target at (5, 0, 10) lies straight
    // ahead; a parent applied a second time would put the point at x = 10. Facing down from y =
    // 10, the point's z of 1 becomes one unit down, hence y = 9. Up and down need their own cases
    // because the viewing line then runs along y, and a y up vector gives no sideways axis.
    const Case cases[] = {
        // Already facing +z: only the scaling is left.
        {"facing +z", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(2, 3, 4), 0, false,
         D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(2, 3, 4)},
        // Facing +x from (0, 0, 0): the object's z axis points along +x.
        {"facing +x", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(1, 1, 1), 0, false,
         D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 0, 0)},
        // Rolled about the viewing axis.
        {"rolled", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(1, 1, 1), half, false,
         D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, -1, 0)},
        // The parent moves the eye and adds nothing more.
        {"parent moves the eye", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(5, 0, 10), D3DXVECTOR3(1, 1, 1), 0, true,
         D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(5, 0, 0)},
        // Straight down from above: the z axis points down, the x axis stays +x.
        {"facing down", D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), 0, false,
         D3DXVECTOR3(1, 0, 1), D3DXVECTOR3(1, 9, 0)},
        {"facing up", D3DXVECTOR3(0, -10, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), 0, false,
         D3DXVECTOR3(1, 0, 1), D3DXVECTOR3(1, -9, 0)},
        // No direction to face: the axes stay as they are, nothing turns into NaN.
        {"target on the eye", D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 1, 1), 0, false,
         D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(2, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kox_DX8_MotionChannel* motion = NewMotion();
        ASSERT_NE(motion, nullptr);
        ASSERT_EQ(motion->SetChild(NewVector(c.pos.x, c.pos.y, c.pos.z), 0, 0), 0);
        // The large turn and pitch would show at once in the result if they leaked into this road;
        // the roll is the one angle it takes.
        ASSERT_EQ(motion->SetChild(NewVector(123.0f, -45.0f, c.roll), 0, 1), 1);  // x and y unused here
        ASSERT_EQ(motion->SetChild(NewVector(c.size.x, c.size.y, c.size.z), 0, 2), 2);
        ASSERT_EQ(motion->SetChild(NewMatrix(Translation(c.target.x, c.target.y, c.target.z)), 0, 3), 3);
        if (c.parent) {
            ASSERT_EQ(motion->SetChild(NewMatrix(Translation(5, 0, 0)), 0, 4), 4);
        }
        NextTreeCount();
        const D3DXMATRIX m = motion->GetMatrix();
        EXPECT_TRUE(Near(Apply(m, c.point), c.expected));
        EXPECT_EQ(m._14, 0.0f);
        EXPECT_EQ(m._24, 0.0f);
        EXPECT_EQ(m._34, 0.0f);
        EXPECT_EQ(m._44, 1.0f);
    }
}

TEST_F(MotionTest, ComputedOncePerTreeCountWithTheBeginMatrixFirst) {
    Kox_DX8_MotionChannel* motion = NewMotion();
    Kox_VectorChannel* position = NewVector(1, 0, 0);
    ASSERT_TRUE(motion && position);
    ASSERT_EQ(motion->SetChild(position, 0, 0), 0);
    NextTreeCount();
    EXPECT_TRUE(Near(motion->GetMatrix(), Translation(1, 0, 0)));
    position->SetVector(D3DXVECTOR3(2, 0, 0));
    // The position has changed but the tree count has not, so the matrix from the first call must
    // come back. Anyone who changes an input has to move the count on to see its effect.
    EXPECT_TRUE(Near(motion->GetMatrix(), Translation(1, 0, 0)));
    NextTreeCount();
    EXPECT_TRUE(Near(motion->GetMatrix(), Translation(2, 0, 0)));

    D3DXMATRIX begin;
    D3DXMatrixRotationZ(&begin, D3DX_PI / 2);
    motion->SetBeginMatrix(begin);
    NextTreeCount();
    // The begin matrix turns (1, 0, 0) to (0, 1, 0), and the position of 2 in x then makes it (2,
    // 1, 0). Applied last instead, it would turn (3, 0, 0) into (0, 3, 0).
    EXPECT_TRUE(Near(Apply(motion->GetMatrix(), D3DXVECTOR3(1, 0, 0)), D3DXVECTOR3(2, 1, 0)));
}

// Made with its children, as the camera and the light get it: three vectors set up as a
// placement at the origin with size 1.
TEST_F(MotionTest, MadeWithChildren) {
    Kox_DX8_MotionChannel* motion = NewMotion(true);
    ASSERT_NE(motion, nullptr);
    Kox_VectorChannel* vectors[] = {motion->GetPosition(), motion->GetRotation(), motion->GetScale()};
    for (Kox_VectorChannel* v : vectors) {
        ASSERT_NE(v, nullptr);
        // The fixture deletes from the back of owned_, so the front is the place for whatever must
        // outlive the motion.
        owned_.insert(owned_.begin(), v);  // deleted after the motion
    }
    EXPECT_STREQ(vectors[0]->GetChannelName(), "Position Vector");
    EXPECT_TRUE(Near(vectors[0]->GetVector(), D3DXVECTOR3(0, 0, 0)));
    EXPECT_TRUE(Near(vectors[1]->GetVector(), D3DXVECTOR3(0, 0, 0)));
    EXPECT_TRUE(Near(vectors[2]->GetVector(), D3DXVECTOR3(1, 1, 1)));
    // Neither matrix link creates its own child, so both stay empty even when the motion is made
    // with children.
    EXPECT_EQ(motion->GetLookAt(), nullptr);
    EXPECT_EQ(motion->GetParent(), nullptr);
    NextTreeCount();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_TRUE(Near(motion->GetMatrix(), identity));

    // Nothing of its own is stored: it comes back as the matrix base stores it.
    vectors[0]->SetVector(D3DXVECTOR3(4, 5, 6));
    NextTreeCount();
    // The call is needed for its effect: it leaves the new placement in the matrix base, which is
    // what Save stores. Without it the identity worked out earlier would be saved.
    motion->GetMatrix();
    auto* copy = Load<Kox_DX8_MotionChannel>(Save(motion), KOX_DX8_MOTION_GUID);
    ASSERT_NE(copy, nullptr);
    // Read through the base on purpose. The motion's own GetMatrix would work the matrix out again
    // from its links, and with nothing linked that gives the identity instead of the stored
    // placement.
    EXPECT_TRUE(Near(copy->Kox_MatrixChannel::GetMatrix(), Translation(4, 5, 6)));
}

}  // namespace
