// The matrix operator: its table of operations on linked children and device transforms, blending
// over time, the once-per-tree-count cache and its stored operation number.
#include "OperatorFixture.h"

#include <animation/Kox_MatrixOperator.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <values/Kox_FrameGateChannel.h>

#include <functional>

using namespace optest;

namespace {

// Single precision, so sines and cosines of kPi / 2 come out near 0 and 1 but not exact; compare
// through Near, not with ==.
constexpr float kPi = 3.14159265f;

// Gives the tests an operator with its operation already set. GetMatrix alone returns the stored
// result while the tree count stands still, so tests call Evaluate for a new value and a bare
// GetMatrix for the cached one.
class MatrixOperatorTest : public OperatorTest {
protected:
    Kox_MatrixOperator* Op(int operation) {
        auto* op = New<Kox_MatrixOperator>(KOX_MATRIXOPERATOR_GUID);
        if (op) op->SetOperationType(operation);
        return op;
    }
    // The tree count has to move before GetMatrix, or the last result would come back. The matrix
    // is returned by value, so a copy kept in a local doesn't change with later evaluations.
    D3DXMATRIX Evaluate(Kox_MatrixOperator* op) {
        NextTreeCount();
        return op->GetMatrix();
    }
};

TEST_F(MatrixOperatorTest, TypeRecordAndLinkPosition) {
    Kox_MatrixOperator* op = Op(1);
    ASSERT_NE(op, nullptr);
    ChannelType t = op->GetChannelType();
    EXPECT_STREQ(t.name, "MatrixOperator");
    EXPECT_TRUE(t.type == KOX_MATRIXOPERATOR_GUID);
    EXPECT_TRUE(t.baseType == KOX_MATRIX_CHANNEL_GUID);
    EXPECT_EQ(t.interfaceVersion, 50);
    EXPECT_STREQ(op->GetChannelName(), "MatrixOperator");
    // The operator has a single link position for operands of different kinds, so a child's order
    // among the links, not a separate position, tells the first operand from the second.
    ChildCreation* link = channelInternal.GetChildCreateType(op, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(channelInternal.GetChildCreationCount(op), 1);
    EXPECT_STREQ(link->linkName, "Matrix Operands");
    EXPECT_STREQ(link->acceptedType.name, "Type depends on setting!");
    EXPECT_EQ(link->requestLink, -1);
    EXPECT_EQ(link->linkOption, 2);
    EXPECT_FALSE(link->autoCreate);
    // A new operator multiplies; anything may be linked.
    Kox_MatrixOperator* fresh = New<Kox_MatrixOperator>(KOX_MATRIXOPERATOR_GUID);
    EXPECT_EQ(fresh->GetOperationType(), 1);
    Link(fresh, Text("anything"));
    Link(fresh, Value(2));
}

// One row of the operation table. link attaches the operands after the number is set and before
// the single evaluation; expected is the whole matrix, so elements an operation leaves alone are
// checked too.
struct Case {
    const char* name;
    int operation;
    std::function<void(Kox_MatrixOperator*)> link;
    D3DXMATRIX expected;
};

TEST_F(MatrixOperatorTest, OperationsOnLinkedChildren) {
    D3DXMATRIX rotY, rotZ, turned, lookAt;
    D3DXMatrixRotationY(&rotY, kPi / 2);
    D3DXMatrixRotationZ(&rotZ, kPi / 2);
    const D3DXMATRIX move = Translation(4, 5, 6), scale = Scaling(2, 3, 4);
    D3DXMatrixMultiply(&turned, &rotZ, &move);  // rotation then translation
    D3DXMATRIX scaledTurn;
    // The left factor acts first on D3DX row vectors. With the scale leftmost the parts can be
    // read back from the rows: the first three are (0, 2, 0), (-3, 0, 0) and (0, 0, 4), with
    // lengths 2, 3 and 4, and the last is the position (4, 5, 6).
    D3DXMatrixMultiply(&scaledTurn, &scale, &turned);
    // Sixteen different elements, so a misplaced one shows. The identity cases link it as well: an
    // operator that passed its operand through would fail them.
    const D3DXMATRIX numbered = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const D3DXMATRIX numberedT = Rows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16});
    const D3DXMATRIX zero = Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const auto none = [](Kox_MatrixOperator*) {};
    // The lambdas capture by reference, which holds because they run in the loop below, inside
    // this test body. A missing operand has no single outcome: zoom and mirror plane have
    // defaults, interpolation without B returns A, while look-at, basis, axis rotation and tiles
    // give identity.
    const std::vector<Case> cases = {
        {"identity", 0, [&](Kox_MatrixOperator* op) { Link(op, Matrix(numbered)); }, Identity()},
        {"identity again", 12, [&](Kox_MatrixOperator* op) { Link(op, Matrix(numbered)); }, Identity()},
        {"number above the table", 29, [&](Kox_MatrixOperator* op) { Link(op, Matrix(numbered)); }, Identity()},
        {"negative number", -1, [&](Kox_MatrixOperator* op) { Link(op, Matrix(numbered)); }, Identity()},
        {"product applies A first", 1,
         [&](Kox_MatrixOperator* op) {
             // The translation is A: the origin moves to (1, 2, 3) and is then doubled to (2, 4,
             // 6), the last row expected. The other order would leave (1, 2, 3) there.
             Link(op, Matrix(Translation(1, 2, 3)));
             Link(op, Matrix(Scaling(2, 2, 2)));
         },
         Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1})},
        {"product of one matrix", 1, [&](Kox_MatrixOperator* op) { Link(op, Matrix(numbered)); }, numbered},
        {"product skips a value linked first", 1,
         [&](Kox_MatrixOperator* op) {
             Link(op, Value(7));
             Link(op, Matrix(numbered));
         },
         numbered},
        {"product without matrices", 1, none, Identity()},
        {"inverse", 2, [&](Kox_MatrixOperator* op) { Link(op, Matrix(Translation(1, 2, 3))); },
         Translation(-1, -2, -3)},
        {"inverse of a vector is refused", 2, [&](Kox_MatrixOperator* op) { Link(op, Vector(1, 2, 3)); },
         Identity()},
        {"inverse of a singular matrix", 2, [&](Kox_MatrixOperator* op) { Link(op, Matrix(zero)); }, Identity()},
        {"translation part", 3, [&](Kox_MatrixOperator* op) { Link(op, Matrix(scaledTurn)); },
         Translation(4, 5, 6)},
        {"rotation part", 4, [&](Kox_MatrixOperator* op) { Link(op, Matrix(scaledTurn)); }, rotZ},
        {"rotation part keeps a zero row", 4,
         [&](Kox_MatrixOperator* op) { Link(op, Matrix(Scaling(0, 3, 1))); },
         Rows({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"orthographic, zoom 1", 6, none,
         Rows({3.222f, 0, 0, 0, 0, 4.3086666f, 0, 0, 0, 0, 1.0f / 9800, 0, 0, 0, -200.0f / 9800, 1})},
        {"orthographic, zoom 2", 6, [&](Kox_MatrixOperator* op) { Link(op, Value(2)); },
         Rows({1.611f, 0, 0, 0, 0, 2.1543333f, 0, 0, 0, 0, 1.0f / 9800, 0, 0, 0, -200.0f / 9800, 1})},
        {"orthographic, zoom 0 has no view", 6, [&](Kox_MatrixOperator* op) { Link(op, Value(0)); },
         Identity()},
        {"look-at", 7,
         [&](Kox_MatrixOperator* op) {
             Link(op, Vector(0, 0, -5));
             Link(op, Vector(0, 0, 0));
         },
         Translation(0, 0, 5)},
        // Straight down or up the up vector (0, 1, 0): +z, or -z, is up in the view instead.
        {"look-at straight down", 7,
         [&](Kox_MatrixOperator* op) {
             // The view direction (0, -1, 0) is parallel to the usual up vector, so their cross
             // product would be zero and leave no right axis. With +z as up, right is (1, 0, 0),
             // and the 10 in the last row brings the eye to depth 0.
             Link(op, Vector(0, 10, 0));
             Link(op, Vector(0, 0, 0));
         },
         Rows({1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 10, 1})},
        {"look-at straight up", 7,
         [&](Kox_MatrixOperator* op) {
             Link(op, Vector(0, -10, 0));
             Link(op, Vector(0, 0, 0));
         },
         Rows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 10, 1})},
        {"look-at without a target", 7, [&](Kox_MatrixOperator* op) { Link(op, Vector(0, 0, -5)); }, Identity()},
        {"reflection through y = 0", 8, none, Scaling(1, -1, 1)},
        {"reflection through a matrix's plane", 8,
         [&](Kox_MatrixOperator* op) { Link(op, Matrix(Translation(0, 0, 2))); },
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 4, 1})},
        {"transpose", 10, [&](Kox_MatrixOperator* op) { Link(op, Matrix(numbered)); }, numberedT},
        {"scaling", 15, [&](Kox_MatrixOperator* op) { Link(op, Vector(2, 3, 4)); }, Scaling(2, 3, 4)},
        {"yaw, pitch and roll", 16, [&](Kox_MatrixOperator* op) { Link(op, Vector(kPi / 2, 0, 0)); }, rotY},
        {"rotation about an axis", 17,
         [&](Kox_MatrixOperator* op) {
             Link(op, Value(kPi / 2));
             Link(op, Vector(0, 0, 1));
         },
         rotZ},
        {"rotation about an axis without an angle", 17,
         [&](Kox_MatrixOperator* op) { Link(op, Vector(0, 0, 1)); }, Identity()},
        {"translation", 18, [&](Kox_MatrixOperator* op) { Link(op, Vector(1, 2, 3)); }, Translation(1, 2, 3)},
        {"translation from a value is refused", 18, [&](Kox_MatrixOperator* op) { Link(op, Value(1)); },
         Identity()},
        {"scale part", 19, [&](Kox_MatrixOperator* op) { Link(op, Matrix(scaledTurn)); }, Scaling(2, 3, 4)},
        {"texture translation", 20, [&](Kox_MatrixOperator* op) { Link(op, Matrix(Translation(1, 2, 3))); },
         Rows({1, 0, 0, 0, 0, 1, 0, 0, -1, 2, 1, 0, 0, 0, 0, 1})},
        {"basis from four vectors", 21,
         [&](Kox_MatrixOperator* op) {
             // The first vector becomes the last row, the position; the other three become rows
             // one to three in link order, unchanged.
             Link(op, Vector(7, 8, 9));
             Link(op, Vector(0, 0, 1));
             Link(op, Vector(1, 0, 0));
             Link(op, Vector(0, 1, 0));
         },
         Rows({0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 7, 8, 9, 1})},
        {"basis from three vectors", 21,
         [&](Kox_MatrixOperator* op) {
             Link(op, Vector(7, 8, 9));
             Link(op, Vector(0, 0, 1));
             Link(op, Vector(1, 0, 0));
         },
         Identity()},
        {"orientation looking up", 23,
         [&](Kox_MatrixOperator* op) {
             Link(op, Vector(1, 2, 3));
             Link(op, Vector(0, 5, 0));
         },
         Rows({0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 2, 3, 1})},
        {"orientation looking down", 23,
         [&](Kox_MatrixOperator* op) {
             Link(op, Vector(1, 2, 3));
             Link(op, Vector(0, -5, 0));
         },
         Rows({0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 2, 3, 1})},
        {"orientation along z", 23,
         [&](Kox_MatrixOperator* op) {
             Link(op, Vector(0, 0, 0));
             Link(op, Vector(0, 0, 1));
         },
         Rows({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"interpolation halfway", 26,
         [&](Kox_MatrixOperator* op) {
             Link(op, Matrix(Identity()));
             Link(op, Value(0.5f));
             Link(op, Matrix(Translation(2, 0, 0)));
         },
         Translation(1, 0, 0)},
        {"interpolation clamped to B", 26,
         [&](Kox_MatrixOperator* op) {
             // A weight of 1.5 counts as 1. Carried past B, the position would be (6, 7.5, 9) and
             // not the target's (4, 5, 6).
             Link(op, Matrix(Identity()));
             Link(op, Value(1.5f));
             Link(op, Matrix(turned));
         },
         turned},
        {"interpolation without B", 26,
         [&](Kox_MatrixOperator* op) {
             Link(op, Matrix(numbered));
             Link(op, Value(0.5f));
         },
         numbered},
        {"whole tiled view", 28,
         [&](Kox_MatrixOperator* op) {
             // The values are near, far, zoom, tile count and tile index. Near 1 and far 100 give
             // the depth terms 100 / 99 and -100 / 99, and one tile with index 0 covers the full
             // view.
             for (float v : {1.0f, 100.0f, 1.0f, 1.0f, 0.0f}) Link(op, Value(v));
         },
         Rows({4.6418073f, 0, 0, 0, 0, 6.2073246f, 0, 0, 0, 0, 100.0f / 99, 1, 0, 0, -100.0f / 99, 0})},
        {"upper right of four tiles", 28,
         [&](Kox_MatrixOperator* op) {
             // Four tiles form a 2 by 2 grid, so both scales double. The upper right tile, index
             // 3, then spans 0 to 2 on both axes; the -1, -1 in the third row, multiplied by z and
             // then divided by it, moves it to -1 to 1.
             for (float v : {1.0f, 100.0f, 1.0f, 4.0f, 3.0f}) Link(op, Value(v));
         },
         Rows({9.2836146f, 0, 0, 0, 0, 12.414649f, 0, 0, -1, -1, 100.0f / 99, 1, 0, 0, -100.0f / 99, 0})},
        {"no tiles", 28,
         [&](Kox_MatrixOperator* op) {
             for (float v : {1.0f, 100.0f, 1.0f, 0.0f, 0.0f}) Link(op, Value(v));
         },
         Identity()},
        {"negative tile count", 28,
         [&](Kox_MatrixOperator* op) {
             // A negative count has no real square root for the side of a grid, so it ends in
             // identity as 0 does.
             for (float v : {1.0f, 100.0f, 1.0f, -4.0f, 0.0f}) Link(op, Value(v));
         },
         Identity()},
        {"tiles at zoom 0", 28,
         [&](Kox_MatrixOperator* op) {
             for (float v : {1.0f, 100.0f, 0.0f, 4.0f, 0.0f}) Link(op, Value(v));
         },
         Identity()},
        {"tiles without an index", 28,
         [&](Kox_MatrixOperator* op) {
             for (float v : {1.0f, 100.0f, 1.0f, 1.0f}) Link(op, Value(v));
         },
         Identity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kox_MatrixOperator* op = Op(c.operation);
        ASSERT_NE(op, nullptr);
        c.link(op);
        EXPECT_TRUE(Near(Evaluate(op), c.expected, 1e-4f));
    }
}

// A shadow matrix flattens points onto the plane along rays from the light.
TEST_F(MatrixOperatorTest, ShadowProjectsAlongLightRays) {
    // No plane is linked, so the plane is y = 0. The ray from the light at (0, 10, 0) through (1,
    // 5, 0) reaches it after twice the way, at x = 2; parallel rays along the light's direction
    // would give x = 1.
    Kox_MatrixOperator* op = Op(9);
    Link(op, Vector(0, 10, 0));
    const D3DXMATRIX m = Evaluate(op);
    D3DXVECTOR4 out;
    const D3DXVECTOR4 point(1, 5, 0, 1);
    D3DXVec4Transform(&out, &point, &m);
    // The transformed point is homogeneous and has to be divided by w, so a zero w ends the test
    // here.
    ASSERT_NE(out.w, 0.0f);
    EXPECT_NEAR(out.x / out.w, 2.0f, 1e-5f);
    EXPECT_NEAR(out.y / out.w, 0.0f, 1e-5f);
    EXPECT_NEAR(out.z / out.w, 0.0f, 1e-5f);
}

TEST_F(MatrixOperatorTest, DeviceTransformsAndViewportScaling) {
    // Three different matrices, so an operation that reads the wrong transform fails.
    const D3DXMATRIX view = Translation(1, 2, 3), projection = Scaling(2, 3, 4), world = Translation(-4, 0, 1);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetTransform(D3DTS_WORLD, &world);
    D3DXMATRIX scaling;
    dg_->GetViewPortScalingMatrix(scaling);
    const std::pair<int, D3DXMATRIX> cases[] = {{5, view}, {11, projection}, {13, world}, {14, scaling}};
    for (const auto& [operation, expected] : cases) {
        SCOPED_TRACE(operation);
        Kox_MatrixOperator* op = Op(operation);
        EXPECT_TRUE(op->Valid3DDevice());
        EXPECT_TRUE(Near(Evaluate(op), expected));
    }
    // Made without an engine, an operator has no device channel.
    EngineInterface* published = globalEngine;
    // The pointer is null just while the operator below is constructed, and is put back before any
    // check, since the fixture's other channels need the engine.
    globalEngine = nullptr;
    Kox_MatrixOperator alone;
    globalEngine = published;
    for (int operation : {5, 11, 13, 14}) {
        alone.SetOperationType(operation);
        EXPECT_FALSE(alone.Valid3DDevice());
        // NextTreeCount isn't called in this loop, so the calculation is asked for directly and
        // not through GetMatrix.
        EXPECT_TRUE(Near(alone.CalculateMatrix(), Identity()));
    }
}

TEST_F(MatrixOperatorTest, WorldMatrixOfLinkedObjectData) {
    auto* data = New<Kox_DX8_ObjectDataChannel>(KOX_DX8_OBJECTDATA_GUID);
    ASSERT_NE(data, nullptr);
    data->SetWorldMatrix(Translation(3, 2, 1));
    Kox_MatrixOperator* op = Op(27);
    EXPECT_TRUE(Near(Evaluate(op), Identity()));
    // A value in front shows that the object data is found by its type, not as the first child.
    Link(op, Value(1));
    Link(op, data);
    EXPECT_TRUE(Near(Evaluate(op), Translation(3, 2, 1)));
}

// The value is computed once per tree count, copied to the base's output and left to SetMatrix
// in between.
TEST_F(MatrixOperatorTest, CachedOncePerTreeCount) {
    Kox_MatrixOperator* op = Op(1);
    Kox_MatrixChannel* a = Matrix(Translation(1, 0, 0));
    Link(op, a);
    EXPECT_TRUE(Near(Evaluate(op), Translation(1, 0, 0)));
    a->SetMatrix(Translation(2, 0, 0));
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(1, 0, 0)));
    op->SetMatrix(Translation(9, 9, 9));
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(9, 9, 9)));
    // Neither the calculation nor SetMatrix has written the old matrix; it is still identity.
    EXPECT_TRUE(Near(op->GetOldMatrix(), Identity()));
    EXPECT_TRUE(Near(Evaluate(op), Translation(2, 0, 0)));
    // Pulled through the matrix-channel interface, as a parent would.
    Kox_MatrixChannel* asMatrix = op;
    EXPECT_TRUE(Near(asMatrix->GetMatrix(), Translation(2, 0, 0)));
}

// Blend: the first evaluation takes the target, then each frame moves rate x time step of the
// remaining way, from wherever SetMatrix left the value.
TEST_F(MatrixOperatorTest, BlendFollowsTheTargetOverTime) {
    devicetest::Clock clock(5000);
    DWORD now = 5000;
    Kox_MatrixOperator* op = Op(24);
    Kox_MatrixChannel* target = Matrix(Translation(2, 0, 0));
    Kox_FloatChannel* rate = Value(0.5f);
    Link(op, target);
    Link(op, rate);
    // The tick has to be set before the evaluation, since the operator measures its time step when
    // it computes.
    auto frame = [&]() {
        now += 40;  // one time step
        clock.SetTick(now);
        return Evaluate(op);
    };
    EXPECT_TRUE(Near(Evaluate(op), Translation(2, 0, 0)));
    target->SetMatrix(Translation(10, 0, 0));
    frame();  // the private clock's first step is 0
    // From 2 towards 10, half the remaining 8 is 4, giving 6; the next frame adds half of 4.
    EXPECT_TRUE(Near(frame(), Translation(6, 0, 0)));
    EXPECT_TRUE(Near(frame(), Translation(8, 0, 0)));
    op->SetMatrix(Translation(0, 0, 0));
    EXPECT_TRUE(Near(frame(), Translation(5, 0, 0)));
    // Rate 1 lands on the target rebuilt from scale, rotation and position.
    D3DXMATRIX turned;
    D3DXMatrixRotationX(&turned, 0.7f);
    turned._41 = 3;
    target->SetMatrix(turned);
    rate->SetFloat(4.0f);  // clamped to 1
    EXPECT_TRUE(Near(frame(), turned));
    // A long frame lands on the target instead of passing it: two time steps at rate 1, then
    // three steps a frame, which would swing ever wider around it.
    target->SetMatrix(Translation(1, 0, 0));
    op->SetMatrix(Identity());
    rate->SetFloat(1.0f);
    // With the 40 in frame this makes 80 ms, two steps. Unclamped, a factor of 2 would go from 0
    // to 2, past the target at 1.
    now += 40;
    EXPECT_TRUE(Near(frame(), Translation(1, 0, 0)));
    target->SetMatrix(Translation(10, 0, 0));
    for (int i = 0; i < 4; ++i) {
        // Now 120 ms, three steps. Unclamped, the distance to the target would be multiplied by -2
        // a frame: from 1 to 28, then to -26.
        now += 80;
        EXPECT_TRUE(Near(frame(), Translation(10, 0, 0))) << "frame " << i;
    }
}

TEST_F(MatrixOperatorTest, GatedBlendHoldsWhileTheGateIsShut) {
    devicetest::Clock clock(20000);
    DWORD now = 20000;
    auto* gate = static_cast<Kox_FrameGateChannel*>(engine_->GetUniqueChannel(KOX_FRAMEGATE_CHANNEL_GUID, nullptr));
    ASSERT_NE(gate, nullptr);
    // The gate is the engine's unique channel, which the operator consults without being linked to
    // it. At rate 0 it lets the 40 ms frames below through.
    gate->SetUpdateRate(0.0f);
    Kox_MatrixOperator* op = Op(25);
    Link(op, Matrix(Translation(8, 0, 0)));
    Link(op, Value(0.5f));
    auto frame = [&](DWORD ms) {
        now += ms;
        clock.SetTick(now);
        return Evaluate(op);
    };
    EXPECT_TRUE(Near(frame(40), Identity()));  // the first evaluation holds
    frame(40);                                 // the private clock's first step is 0
    EXPECT_TRUE(Near(frame(40), Translation(4, 0, 0)));
    // 25 updates a second are one in 40 ms, so the 10 ms frame below finds the gate shut.
    gate->SetUpdateRate(25.0f);
    frame(40);
    const D3DXMATRIX before = op->GetMatrix();
    const D3DXMATRIX held = frame(10);
    // Makes sure the gate really was shut in that frame; otherwise an unchanged matrix would prove
    // nothing about holding.
    ASSERT_EQ(gate->GetIfFrameUpdate(), 0);
    EXPECT_TRUE(Near(held, before));
    const D3DXMATRIX moved = frame(40);
    ASSERT_EQ(gate->GetIfFrameUpdate(), 1);
    EXPECT_GT(moved._41, before._41);
    // Five time steps at rate 0.5 reach the target and stop there.
    EXPECT_TRUE(Near(frame(200), Translation(8, 0, 0)));
    // Puts the rate back, as the gate belongs to the engine and not to this operator.
    gate->SetUpdateRate(0.0f);
}

TEST_F(MatrixOperatorTest, OperationNumberIsSavedAndLoaded) {
    // 29 and -1 lie outside the table and evaluate to identity, yet the number itself is stored
    // and loaded as it was set.
    for (int operation : {0, 7, 28, 29, -1}) {
        SCOPED_TRACE(operation);
        Kox_MatrixOperator* op = Op(operation);
        const std::string bytes = Saved(op);
        EXPECT_NE(bytes.find("MAOT"), std::string::npos);
        auto* copy = Loaded<Kox_MatrixOperator>(KOX_MATRIXOPERATOR_GUID, bytes);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetOperationType(), operation);
    }
    // Without the chunk the number stays as it was.
    Zor_Channel* plain = New<Zor_Channel>(KOX_FLOAT_CHANNEL_GUID);
    ZorChunkReader reader(engine_);
    std::string bytes = Saved(plain);
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    // 17 differs from the default 1, so a load that reset the number would be noticed.
    Kox_MatrixOperator* op = Op(17);
    EXPECT_TRUE(op->LoadChannel(reader, engine_->CreateNewGroup("Plain", false, -1)));
    EXPECT_EQ(op->GetOperationType(), 17);
}

}  // namespace
