/*
 * Exercises the D3DX8 math helpers for matrices, vectors, quaternions, planes, bounding volumes
 * and colours. Expected results are either worked out by hand or built by a second route, such as
 * a quaternion turned into a matrix and compared with the matrix function for the same rotation.
 * The helpers at the top build matrices inside expressions and compare them element by element
 * within a tolerance. Tests share only those helpers and two constants, so they can run in any
 * order, while steps inside one test often reuse earlier results.
 */
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;
// Absolute tolerance for rounding. It is needed even for simple angles: the cosine of a float pi /
// 2 comes out near -4e-8, not 0.
constexpr float kEps = 1e-5f;

// Compares with an absolute, not relative, tolerance, so matrices with large elements need a
// larger eps. EXPECT rather than ASSERT lets one run report each wrong element, and the indices
// are printed from 1 to match the member names: m[3][0] appears as _41.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, const std::string& what,
                      float eps = kEps) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], eps) << what << " element _" << i + 1 << j + 1;
}

// Rejects NaN as well as both infinities. The flat index is split into row and column, so 6 reads
// m[1][2].
bool AllFinite(const D3DXMATRIX& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.m[i / 4][i % 4])) return false;
    return true;
}

// Takes the elements row by row. The list must hold at least 16 values, because the matrix
// constructor reads 16 floats from the pointer. The vector is a temporary, which is enough since
// the matrix keeps its own copy.
D3DXMATRIX M(std::initializer_list<float> v) { return D3DXMATRIX(std::vector<float>(v).data()); }

// Turns a builder that writes through an output pointer into an expression returning the matrix by
// value, so that a table initialiser can hold the call.
template <class F>
D3DXMATRIX Make(F f) {
    D3DXMATRIX m;
    f(&m);
    return m;
}

TEST(D3dxMatrix, BuildersMatchHandComputedValues) {
    const D3DXVECTOR3 origin(0, 0, 0), up(0, 1, 0), back(0, 0, -5), front(0, 0, 5), right(1, 0, 0);
    const D3DXVECTOR3 zAxis2(0, 0, 2);
    // A plane (a, b, c, d) holds the points where ax + by + cz + d = 0, so the first is y = 1. The
    // second describes the same plane with a normal of length 2.
    const D3DXPLANE yIsOne(0, 1, 0, -1), yIsOneScaled(0, 2, 0, -2), ground(0, 1, 0, 0);
    // The w component selects the kind of light: 0 makes xyz a direction towards the light, 1
    // makes it a position, here 10 units above the ground.
    const D3DXVECTOR4 sun(0, 1, 0, 0), lamp(0, 10, 0, 1);
    struct Case {
        const char* name;
        D3DXMATRIX actual, expected;
    };
    // Vectors are rows multiplied from the left, so translation sits in the fourth row. For the LH
    // perspective with planes 1 and 101, _33 is 101 / 100 = 1.01 and _43 is -1 * 1.01; the RH form
    // flips the signs of _33 and _34. Off centre with x from -1 to 3, _11 is 2 * 1 / 4 = 0.5 and
    // _31 is (-1 + 3) / (-1 - 3) = -0.5. For the lamp, plane dot light is 10, which fills the
    // diagonal except _22, where 10 - 10 leaves 0.
    const Case cases[] = {
        {"RotationX", Make([](D3DXMATRIX* m) { D3DXMatrixRotationX(m, kPi / 2); }),
         M({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1})},
        {"RotationY", Make([](D3DXMATRIX* m) { D3DXMatrixRotationY(m, kPi / 2); }),
         M({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
        {"RotationZ", Make([](D3DXMATRIX* m) { D3DXMatrixRotationZ(m, kPi / 2); }),
         M({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"RotationAxis normalises", Make([&](D3DXMATRIX* m) { D3DXMatrixRotationAxis(m, &zAxis2, kPi / 2); }),
         M({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"YawPitchRoll yaw", Make([](D3DXMATRIX* m) { D3DXMatrixRotationYawPitchRoll(m, kPi / 2, 0, 0); }),
         M({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
        {"Translation", Make([](D3DXMATRIX* m) { D3DXMatrixTranslation(m, 1, 2, 3); }),
         M({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1})},
        {"Scaling", Make([](D3DXMATRIX* m) { D3DXMatrixScaling(m, 2, 3, 4); }),
         M({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1})},
        {"LookAtLH from behind", Make([&](D3DXMATRIX* m) { D3DXMatrixLookAtLH(m, &back, &origin, &up); }),
         M({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1})},
        {"LookAtLH along +x", Make([&](D3DXMATRIX* m) { D3DXMatrixLookAtLH(m, &origin, &right, &up); }),
         M({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1})},
        {"LookAtRH", Make([&](D3DXMATRIX* m) { D3DXMatrixLookAtRH(m, &front, &origin, &up); }),
         M({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1})},
        {"PerspectiveFovLH", Make([](D3DXMATRIX* m) { D3DXMatrixPerspectiveFovLH(m, kPi / 2, 1, 1, 101); }),
         M({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0})},
        {"PerspectiveFovRH", Make([](D3DXMATRIX* m) { D3DXMatrixPerspectiveFovRH(m, kPi / 2, 2, 1, 101); }),
         M({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.01f, -1, 0, 0, -1.01f, 0})},
        {"PerspectiveLH", Make([](D3DXMATRIX* m) { D3DXMatrixPerspectiveLH(m, 2, 4, 1, 3); }),
         M({1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0})},
        {"PerspectiveOffCenterLH", Make([](D3DXMATRIX* m) { D3DXMatrixPerspectiveOffCenterLH(m, -1, 3, -2, 2, 1, 2); }),
         M({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, -0.5f, 0, 2, 1, 0, 0, -2, 0})},
        {"PerspectiveOffCenterRH", Make([](D3DXMATRIX* m) { D3DXMatrixPerspectiveOffCenterRH(m, -1, 3, -2, 2, 1, 2); }),
         M({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, -2, -1, 0, 0, -2, 0})},
        {"OrthoLH", Make([](D3DXMATRIX* m) { D3DXMatrixOrthoLH(m, 4, 2, 1, 3); }),
         M({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1})},
        {"OrthoRH", Make([](D3DXMATRIX* m) { D3DXMatrixOrthoRH(m, 4, 2, 1, 3); }),
         M({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.5f, 0, 0, 0, -0.5f, 1})},
        {"OrthoOffCenterLH", Make([](D3DXMATRIX* m) { D3DXMatrixOrthoOffCenterLH(m, 0, 4, 0, 2, 0, 1); }),
         M({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1})},
        {"Reflect in y = 1", Make([&](D3DXMATRIX* m) { D3DXMatrixReflect(m, &yIsOne); }),
         M({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1})},
        {"Reflect normalises the plane", Make([&](D3DXMATRIX* m) { D3DXMatrixReflect(m, &yIsOneScaled); }),
         M({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1})},
        {"Shadow of a directional light", Make([&](D3DXMATRIX* m) { D3DXMatrixShadow(m, &sun, &ground); }),
         M({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"Shadow of a point light", Make([&](D3DXMATRIX* m) { D3DXMatrixShadow(m, &lamp, &ground); }),
         M({10, 0, 0, 0, 0, 0, 0, -1, 0, 0, 10, 0, 0, 0, 0, 10})},
    };
    for (const Case& c : cases) ExpectMatrixNear(c.actual, c.expected, c.name);
}

// A point between the light and the plane lands where the light's ray through it meets the
// plane, with a positive w, so the shadow is not clipped away.
TEST(D3dxMatrix, ShadowsLandOnThePlaneWithPositiveW) {
    struct Case {
        const char* name;
        D3DXVECTOR4 light;
        D3DXPLANE plane;
        D3DXVECTOR3 point, landing;
    } cases[] = {
        {"point light over the ground", {0, 10, 0, 1}, {0, 1, 0, 0}, {1, 5, 0}, {2, 0, 0}},
        {"sun slanting over the ground", {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 2, 3}, {-2, 0, 3}},
        {"point light before a wall", {0, 0, -4, 1}, {0, 0, -2, 4}, {1, 1, 0}, {1.5f, 1.5f, 2}},
    };
    // In the first case the matrix has 10 on most of its diagonal and -1 in _24, so (1, 5, 0)
    // becomes (10, 0, 0, 5), and dividing by w gives x = 2.
    for (const Case& c : cases) {
        D3DXMATRIX shadow;
        D3DXMatrixShadow(&shadow, &c.light, &c.plane);
        D3DXVECTOR4 out;
        D3DXVec3Transform(&out, &c.point, &shadow);
        // The sign of w needs its own check: negating the whole matrix would leave the three
        // quotients below unchanged.
        EXPECT_GT(out.w, 0.f) << c.name;
        EXPECT_NEAR(out.x / out.w, c.landing.x, kEps) << c.name;
        EXPECT_NEAR(out.y / out.w, c.landing.y, kEps) << c.name;
        EXPECT_NEAR(out.z / out.w, c.landing.z, kEps) << c.name;
    }
}

TEST(D3dxMatrix, ProductAppliesTheLeftMatrixFirst) {
    D3DXMATRIX t, s, ts, st;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 2, 2);
    // With translation first, the later scale also doubles the offset, giving 2, 4, 6. In the
    // reverse order below, the offset stays 1, 2, 3.
    D3DXMatrixMultiply(&ts, &t, &s);
    ExpectMatrixNear(ts, M({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}), "T x S");
    st = s * t;
    ExpectMatrixNear(st, M({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}), "S x T");
    // Output aliasing an input.
    D3DXMatrixMultiply(&t, &t, &s);
    // ts was computed into a separate output before t was overwritten, so it serves as the
    // reference here.
    ExpectMatrixNear(t, ts, "in place");

    // Roll, then pitch, then yaw.
    D3DXMATRIX ypr, rx, ry, rz;
    // The arguments come as yaw, pitch, roll, meaning angles about y, x and z. This differs from
    // the order in which the rotations are applied, so 0.3 goes to ry and -0.7 to rx.
    D3DXMatrixRotationYawPitchRoll(&ypr, 0.3f, -0.7f, 1.1f);
    D3DXMatrixRotationX(&rx, -0.7f);
    D3DXMatrixRotationY(&ry, 0.3f);
    D3DXMatrixRotationZ(&rz, 1.1f);
    ExpectMatrixNear(ypr, rz * rx * ry, "yaw pitch roll order");

    D3DXMATRIX tr;
    // Transposing moves the offset 2, 4, 6 from the fourth row into the fourth column.
    D3DXMatrixTranspose(&tr, &ts);
    EXPECT_FLOAT_EQ(tr._14, 2);
    EXPECT_FLOAT_EQ(tr._34, 6);
    D3DXMatrixMultiplyTranspose(&tr, &s, &s);
    EXPECT_FLOAT_EQ(tr._11, 4);
}

TEST(D3dxMatrix, InverseAndDeterminant) {
    D3DXMATRIX a, b, m, inv;
    D3DXMatrixRotationYawPitchRoll(&a, 0.4f, 1.2f, -0.3f);
    D3DXMatrixScaling(&b, 2, 4, 8);
    // The determinant is 2 * 4 * 8 = 64, since a rotation contributes a factor of 1. The
    // translation written next does not change it, because the fourth column stays 0, 0, 0, 1.
    m = b * a;
    m._41 = 5;
    m._42 = -3;
    m._43 = 7;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
    // Neighbouring floats at 64 are about 7.6e-6 apart, so kEps would leave room for hardly more
    // than one rounding step.
    EXPECT_NEAR(det, 64, 1e-3);
    EXPECT_NEAR(D3DXMatrixfDeterminant(&m), 64, 1e-3);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    ExpectMatrixNear(m * inv, id, "M x M^-1", 1e-5f);

    // In place.
    D3DXMATRIX copy = m;
    // The determinant pointer is optional. Inverting in place works only if no element is
    // overwritten while it is still needed as input.
    ASSERT_EQ(D3DXMatrixInverse(&copy, nullptr, &copy), &copy);
    ExpectMatrixNear(copy, inv, "in place");

    // Singular: NULL, output untouched, determinant 0.
    D3DXMATRIX flat, out = M({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    const D3DXMATRIX before = out;
    D3DXMatrixScaling(&flat, 1, 0, 1);
    // A nonzero start value proves that the failing call itself stores the 0.
    det = 5;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &flat), nullptr);
    EXPECT_EQ(det, 0);
    EXPECT_TRUE(out == before);
    D3DXMATRIX zero;  // default constructed: all zero
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &zero), nullptr);
    EXPECT_TRUE(out == before);
}

TEST(D3dxMatrix, DegenerateLookAtStaysFinite) {
    const D3DXVECTOR3 eye(1, 2, 3), up(0, 1, 0), above(1, 7, 3);
    D3DXMATRIX same, parallel;
    // Eye and target coincide here, so there is no view direction. In the next call the target is
    // straight above the eye, so the direction equals up and their cross product vanishes.
    D3DXMatrixLookAtLH(&same, &eye, &eye, &up);
    D3DXMatrixLookAtLH(&parallel, &eye, &above, &up);
    EXPECT_TRUE(AllFinite(same));
    EXPECT_TRUE(AllFinite(parallel));
    // The view direction still forms the third column when only up is degenerate.
    EXPECT_FLOAT_EQ(parallel._23, 1);
    // The right axis is the cross product of up and the view direction, which is zero here, so the
    // first column stays zero instead of becoming NaN.
    EXPECT_FLOAT_EQ(parallel._11, 0);
    EXPECT_FLOAT_EQ(same._33, 0);
    EXPECT_FLOAT_EQ(same._44, 1);
}

TEST(D3dxVector, NormalizeLengthCrossAndZeroVectors) {
    D3DXVECTOR3 v(3, 4, 0), n;
    D3DXVec3Normalize(&n, &v);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5);
    EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&v), 25);

    // The zero inputs in this block rely on the default constructors clearing their members. The
    // outputs hold nonzero values beforehand, so a call that wrote nothing would fail the
    // comparison.
    const D3DXVECTOR3 zero3;
    D3DXVec3Normalize(&n, &zero3);
    EXPECT_TRUE(n == D3DXVECTOR3(0, 0, 0));
    const D3DXVECTOR2 zero2;
    D3DXVECTOR2 n2(5, 5);
    D3DXVec2Normalize(&n2, &zero2);
    EXPECT_TRUE(n2 == D3DXVECTOR2(0, 0));
    const D3DXVECTOR4 zero4;
    D3DXVECTOR4 n4(5, 5, 5, 5);
    D3DXVec4Normalize(&n4, &zero4);
    EXPECT_TRUE(n4 == D3DXVECTOR4(0, 0, 0, 0));
    const D3DXQUATERNION zeroQ;
    D3DXQUATERNION nq(1, 1, 1, 1);
    D3DXQuaternionNormalize(&nq, &zeroQ);
    EXPECT_TRUE(nq == D3DXQUATERNION(0, 0, 0, 0));

    const D3DXVECTOR4 light(1, 0, -1, 0);
    D3DXVec4Normalize(&n4, &light);
    EXPECT_FLOAT_EQ(n4.x, 0.70710677f);
    EXPECT_FLOAT_EQ(n4.z, -0.70710677f);

    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    D3DXVECTOR3 z;
    D3DXVec3Cross(&z, &x, &y);
    EXPECT_TRUE(z == D3DXVECTOR3(0, 0, 1));
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&x, &z), 0);

    D3DXVECTOR3 lo, hi;
    const D3DXVECTOR3 a(1, 5, -2), b(3, -1, 0);
    D3DXVec3Minimize(&lo, &a, &b);
    D3DXVec3Maximize(&hi, &a, &b);
    // The minimum is taken per component, so the result can equal neither input: x and z come from
    // a, y from b.
    EXPECT_TRUE(lo == D3DXVECTOR3(1, -1, -2));
    EXPECT_TRUE(hi == D3DXVECTOR3(3, 5, 0));
    D3DXVECTOR3 mid;
    D3DXVec3Lerp(&mid, &a, &b, 0.5f);
    // Exact comparison works because halves of these small integers have no rounding error in
    // float.
    EXPECT_TRUE(mid == D3DXVECTOR3(2, 2, -1));
}

TEST(D3dxVector, Transforms) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 10, 20, 30);
    m._44 = 2;  // a w of 2 halves the coordinates
    const D3DXVECTOR3 p(2, 4, 6);
    D3DXVECTOR3 r;
    // Adds the translation and then divides by w: (2 + 10) / 2 = 6. The normal transform that
    // follows uses neither the fourth row nor the divide, so it returns p unchanged.
    D3DXVec3TransformCoord(&r, &p, &m);
    EXPECT_TRUE(r == D3DXVECTOR3(6, 12, 18));
    D3DXVec3TransformNormal(&r, &p, &m);
    EXPECT_TRUE(r == D3DXVECTOR3(2, 4, 6));
    D3DXVECTOR4 r4;
    D3DXVec3Transform(&r4, &p, &m);
    EXPECT_TRUE(r4 == D3DXVECTOR4(12, 24, 36, 2));
    const D3DXVECTOR4 p4(1, 1, 1, 0);
    // An input w of 0 cancels the fourth row, so the translation drops out and the output w is 0 *
    // 2 = 0.
    D3DXVec4Transform(&r4, &p4, &m);
    EXPECT_TRUE(r4 == D3DXVECTOR4(1, 1, 1, 0));
    const D3DXVECTOR2 p2(1, 2);
    D3DXVECTOR2 r2;
    D3DXVec2TransformCoord(&r2, &p2, &m);
    EXPECT_TRUE(r2 == D3DXVECTOR2(5.5f, 11));

    // w = 0 gives the origin rather than infinities.
    D3DXMATRIX flat;
    D3DXMatrixIdentity(&flat);
    // For the origin, w comes from _44 alone, so this makes it exactly 0.
    flat._44 = 0;
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVec3TransformCoord(&r, &origin, &flat);
    EXPECT_TRUE(r == D3DXVECTOR3(0, 0, 0));

    // Projection to a viewport and back.
    D3DXMATRIX view, proj;
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, kPi / 3, 4.0f / 3.0f, 1, 100);
    const D3DVIEWPORT8 vp{10, 20, 640, 480, 0, 1};
    D3DXVECTOR3 screen, back;
    // A null world matrix counts as identity. The origin lies on the view axis and so lands in the
    // middle of the viewport, offset included: 10 + 640 / 2 = 330 and 20 + 480 / 2 = 260.
    D3DXVec3Project(&screen, &origin, &vp, &proj, &view, nullptr);
    EXPECT_FLOAT_EQ(screen.x, 330);
    EXPECT_FLOAT_EQ(screen.y, 260);
    const D3DXVECTOR3 q(1, -2, 3);
    D3DXVec3Project(&screen, &q, &vp, &proj, &view, nullptr);
    ASSERT_NE(D3DXVec3Unproject(&back, &screen, &vp, &proj, &view, nullptr), nullptr);
    // At view distance 13 the depth is about 0.93, where one float step of 6e-8 maps back to
    // roughly 1e-5 in z. Hence the wider tolerance.
    EXPECT_NEAR(back.x, 1, 1e-3);
    EXPECT_NEAR(back.y, -2, 1e-3);
    EXPECT_NEAR(back.z, 3, 1e-3);
}

// Lets rotations be compared as matrices. Comparing components would be too strict, since q and -q
// describe the same rotation.
D3DXMATRIX FromQuaternion(const D3DXQUATERNION& q) {
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    return m;
}

TEST(D3dxQuaternion, MatchesMatrixRotations) {
    D3DXQUATERNION q;
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionRotationAxis(&q, &z, kPi / 2);
    // A quaternion stores the half angle, so a quarter turn gives sin 45° in z and cos 45° in w.
    EXPECT_NEAR(q.z, 0.70710677f, kEps);
    EXPECT_NEAR(q.w, 0.70710677f, kEps);
    D3DXMATRIX rz;
    D3DXMatrixRotationZ(&rz, kPi / 2);
    ExpectMatrixNear(FromQuaternion(q), rz, "RotationQuaternion");

    // Matrix -> quaternion -> matrix, through every branch of the conversion (half turns
    // have a negative trace).
    const D3DXVECTOR3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-1, 0.5f, 0.2f}};
    for (const D3DXVECTOR3& axis : axes) {
        // The 3x3 trace is 1 + 2 cos(angle): 3 at angle 0, but -1 at kPi and about -0.94 at -2.9.
        // In a half turn about a coordinate axis, that axis has the largest diagonal element, so
        // the first three axes each favour a different component.
        for (float angle : {0.0f, 0.5f, 2.0f, kPi, -2.9f}) {
            D3DXMATRIX m;
            D3DXMatrixRotationAxis(&m, &axis, angle);
            m._41 = 4;  // translation is ignored
            D3DXQUATERNION r;
            D3DXQuaternionRotationMatrix(&r, &m);
            EXPECT_NEAR(D3DXQuaternionLength(&r), 1, 1e-5);
            // A matrix built from a quaternion has no translation, so the offset must be cleared
            // before comparing.
            m._41 = 0;
            ExpectMatrixNear(FromQuaternion(r), m, "round trip", 1e-5f);
        }
    }

    // Multiply(q1, q2) is q1's rotation followed by q2's.
    D3DXQUATERNION qx, qy, qxy;
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    D3DXQuaternionRotationAxis(&qx, &x, 0.7f);
    D3DXQuaternionRotationAxis(&qy, &y, -1.3f);
    D3DXQuaternionMultiply(&qxy, &qx, &qy);
    ExpectMatrixNear(FromQuaternion(qxy), FromQuaternion(qx) * FromQuaternion(qy), "Multiply order");

    D3DXQUATERNION ypr;
    D3DXQuaternionRotationYawPitchRoll(&ypr, 0.3f, -0.7f, 1.1f);
    D3DXMATRIX m;
    // The matrix version serves as the reference, with the same angles that were checked against
    // rz * rx * ry in the matrix tests.
    D3DXMatrixRotationYawPitchRoll(&m, 0.3f, -0.7f, 1.1f);
    ExpectMatrixNear(FromQuaternion(ypr), m, "YawPitchRoll");
}

TEST(D3dxQuaternion, SlerpTakesTheShortestArc) {
    D3DXQUATERNION id, quarter, eighth, r;
    D3DXQuaternionIdentity(&id);
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionRotationAxis(&quarter, &z, kPi / 2);
    D3DXQuaternionRotationAxis(&eighth, &z, kPi / 4);

    D3DXQuaternionSlerp(&r, &id, &quarter, 0);
    ExpectMatrixNear(FromQuaternion(r), FromQuaternion(id), "t = 0");
    D3DXQuaternionSlerp(&r, &id, &quarter, 1);
    ExpectMatrixNear(FromQuaternion(r), FromQuaternion(quarter), "t = 1");
    D3DXQuaternionSlerp(&r, &id, &quarter, 0.5f);
    ExpectMatrixNear(FromQuaternion(r), FromQuaternion(eighth), "t = 0.5");

    // -q is the same rotation; the blend still goes the short way.
    const D3DXQUATERNION negated = -quarter;
    // Without a sign flip the blend would cover 135° between the quaternions instead of 45°, and
    // its midpoint would be a turn of -135° about z rather than +45°.
    D3DXQuaternionSlerp(&r, &id, &negated, 0.5f);
    ExpectMatrixNear(FromQuaternion(r), FromQuaternion(eighth), "negated end");

    // Equal ends: no division by zero.
    D3DXQuaternionSlerp(&r, &quarter, &quarter, 0.3f);
    // A NaN fails this check too, because no comparison with NaN holds.
    EXPECT_NEAR(r.z, quarter.z, kEps);
    EXPECT_NEAR(r.w, quarter.w, kEps);
}

TEST(D3dxPlane, BuildIntersectAndNormalize) {
    D3DXPLANE p;
    const D3DXVECTOR3 point(0, 2, 0), normal(0, 1, 0);
    D3DXPlaneFromPointNormal(&p, &point, &normal);
    EXPECT_TRUE(p == D3DXPLANE(0, 1, 0, -2));
    const D3DXVECTOR3 q(5, 7, 1);
    // With a unit normal this is the signed distance from the plane: 7 - 2 = 5.
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&p, &q), 5);

    const D3DXVECTOR3 a(0, 0, 0), b(1, 0, 0), c(0, 0, 1);
    // The normal is (b - a) x (c - a), so the order of the points sets its sign. Swapping b and c
    // would give +1 for y.
    D3DXPlaneFromPoints(&p, &a, &b, &c);
    EXPECT_TRUE(p == D3DXPLANE(0, -1, 0, 0));

    // The unbounded line, beyond the two points.
    const D3DXPLANE y2(0, 1, 0, -2);
    const D3DXVECTOR3 from(1, 0, 1), to(1, 1, 1), along(3, 0, 1);
    D3DXVECTOR3 hit(9, 9, 9);
    // The line climbs from y = 0 to y = 1 between the points and meets y = 2 at parameter 2,
    // outside the segment.
    ASSERT_EQ(D3DXPlaneIntersectLine(&hit, &y2, &from, &to), &hit);
    EXPECT_TRUE(hit == D3DXVECTOR3(1, 2, 1));
    // Resetting the value shows that the parallel line, which stays at y = 0, leaves the output
    // untouched.
    hit = D3DXVECTOR3(9, 9, 9);
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &y2, &from, &along), nullptr);
    EXPECT_TRUE(hit == D3DXVECTOR3(9, 9, 9));

    const D3DXPLANE big(0, 2, 0, 4), none(0, 0, 0, 3);
    // The offset is divided by the normal's length as well, 4 / 2 = 2, so the plane stays in
    // place. A zero normal clears the offset too.
    D3DXPlaneNormalize(&p, &big);
    EXPECT_TRUE(p == D3DXPLANE(0, 1, 0, 2));
    D3DXPlaneNormalize(&p, &none);
    EXPECT_TRUE(p == D3DXPLANE(0, 0, 0, 0));
}

TEST(D3dxBounds, BoxProbe) {
    const D3DXVECTOR3 lo(-1, -1, -1), hi(1, 1, 1);
    struct Case {
        D3DXVECTOR3 pos, dir;
        BOOL hit;
    };
    // The short direction reaches the face z = -1 only at parameter 4 / 0.01 = 400, so the probe
    // must not stop at 1. Zero direction components call for an inside test instead of a division,
    // and touching the boundary counts as a hit. In the last case y leaves the box at 1/3, long
    // before x enters it at 4.
    const Case cases[] = {
        {{0, 0, -5}, {0, 0, 1}, TRUE},      // straight at it
        {{0, 0, -5}, {0, 0, 0.01f}, TRUE},  // short direction: still a ray
        {{0, 0, -5}, {0, 0, -1}, FALSE},    // pointing away
        {{0, 0, 0}, {1, 0, 0}, TRUE},       // starting inside
        {{0, 3, -5}, {0, 0, 1}, FALSE},     // parallel, outside
        {{1, 1, -5}, {0, 0, 1}, TRUE},      // along an edge
        {{-5, -5, 0}, {1, 1, 0}, TRUE},     // diagonal through a corner region
        {{-5, 0, 0}, {1, 3, 0}, FALSE},     // passes above
    };
    // EXPECT_EQ demands exactly TRUE, so a different nonzero result would fail.
    for (const Case& c : cases)
        EXPECT_EQ(D3DXBoxBoundProbe(&lo, &hi, &c.pos, &c.dir), c.hit)
            << c.pos.x << "," << c.pos.y << "," << c.pos.z << " dir " << c.dir.x << "," << c.dir.y << "," << c.dir.z;

    const D3DXVECTOR3 centre(0, 0, 0), start(0, 0, -5), toward(0, 0, 1), away(0, 0, -1);
    EXPECT_TRUE(D3DXSphereBoundProbe(&centre, 1, &start, &toward));
    EXPECT_FALSE(D3DXSphereBoundProbe(&centre, 1, &start, &away));
}

TEST(D3dxBounds, VertexSizesAndComputedBounds) {
    // Position takes 12 bytes and a default texture coordinate set 8. The next sum is 12 + 12 + 4
    // + 2 * 8 = 44, and the last is 16 + 12 = 28, since its set holds three floats.
    EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZ | D3DFVF_TEX1), 20u);
    EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2), 44u);
    EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0)), 28u);

    // The layout must match D3DFVF_XYZ | D3DFVF_TEX1, 20 bytes in all, because the bounds
    // functions get their stride from the format. The large u and v values would spoil the box if
    // they were read as positions.
    struct V {
        float x, y, z, u, v;
    };
    const V verts[] = {{1, 2, 3, 0, 0}, {-1, 0, 5, 9, 9}, {3, -2, 4, -9, -9}};
    D3DXVECTOR3 lo, hi, centre;
    float radius = 0;
    ASSERT_EQ(D3DXComputeBoundingBox(verts, 3, D3DFVF_XYZ | D3DFVF_TEX1, &lo, &hi), D3D_OK);
    EXPECT_TRUE(lo == D3DXVECTOR3(-1, -2, 3));
    EXPECT_TRUE(hi == D3DXVECTOR3(3, 2, 5));
    ASSERT_EQ(D3DXComputeBoundingSphere(verts, 3, D3DFVF_XYZ | D3DFVF_TEX1, &centre, &radius), D3D_OK);
    EXPECT_TRUE(centre == D3DXVECTOR3(1, 0, 4));
    // Squared distances from the centre are 5, 5 and 8.
    EXPECT_FLOAT_EQ(radius, std::sqrt(8.0f));  // (3, -2, 4) is the farthest
    // The format is valid by itself, so the zero vertex count is what causes the rejection.
    EXPECT_EQ(D3DXComputeBoundingBox(verts, 0, D3DFVF_XYZ, &lo, &hi), D3DERR_INVALIDCALL);
}

TEST(D3dxColor, ConversionsClampAndRound) {
    // The packed order is alpha, red, green, blue, so 0x80 is alpha and 0x40 is green, which is
    // 64.
    const D3DXCOLOR c(0x80FF4000u);
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_FLOAT_EQ(c.g, 64 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);
    EXPECT_EQ(DWORD(c), 0x80FF4000u);
    // Out-of-range channels clamp to FF and 00, and 0.5 * 255 = 127.5 rounds up to 128, or 0x80.
    EXPECT_EQ(DWORD(D3DXCOLOR(1.5f, -1, 0.5f, 1)), 0xFFFF0080u);
    D3DXCOLOR grey;
    const D3DXCOLOR red(1, 0, 0, 0.5f);
    // Saturation 0 leaves only grey, with equal channels, while alpha is carried over from the
    // input.
    D3DXColorAdjustSaturation(&grey, &red, 0);
    EXPECT_FLOAT_EQ(grey.r, grey.g);
    EXPECT_FLOAT_EQ(grey.a, 0.5f);
}

}  // namespace
