// D3DX maths: vectors, matrices, quaternions, planes and colours.
//
// Conventions: row vectors (v' = v x M), translation in the fourth row (_41, _42, _43), and a
// product A x B applies A first. Every output may be the same object as an input. The default
// constructors zero their members.
//
// Edge behaviours, chosen once:
//  - Normalising a zero vector, quaternion or plane normal gives zero (never NaN).
//  - D3DXMatrixInverse returns NULL and leaves the output untouched when the determinant is 0 or
//    not finite; the determinant is stored in *pDeterminant either way.
//  - D3DXVec3TransformCoord / D3DXVec2TransformCoord give (0, 0, 0) when the transformed w is 0.
//  - D3DXMatrixLookAtLH/RH with eye = at or up parallel to the view direction follow the same
//    formula: the axes that cannot be formed are zero; the result holds no NaN.
//  - D3DXMatrixRotationAxis normalises the axis; a zero axis gives cos(angle) on the diagonal.
//  - D3DXQuaternionSlerp takes the shortest arc (the second quaternion is negated when the two
//    are more than 90 degrees apart) and blends linearly when they are nearly equal.
//  - D3DXPlaneIntersectLine meets the unbounded line through the two points; it returns NULL and
//    leaves the output untouched when the line is parallel to the plane.
#pragma once

#include <d3d8.h>

#include <cmath>

// Provides the value types and small operations of 3D maths on single-precision floats. The types
// are plain runs of FLOAT that convert to a FLOAT pointer, so they can be passed wherever an array
// is expected. Operators return new values, while the functions write through pOut and mostly
// return it, so that calls can be nested. Short functions are inline and the longer ones are only
// declared. Points pass through matrices as row vectors, so chained products read left to right in
// the order they are applied.
#define D3DX_PI ((FLOAT)3.141592654f)
#define D3DX_1BYPI ((FLOAT)0.318309886f)
// Angles in this header are radians, so degrees go through this first: 90 becomes about 1.5708.
// The argument is in parentheses, so a sum such as a + b converts as a whole.
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#define D3DXToDegree(radian) ((radian) * (180.0f / D3DX_PI))

// ---------------------------------------------------------------- types
struct D3DXVECTOR2 {
    // The two members must stay adjacent and in this order, because the pointer conversions below
    // hand out &x as an array of two.
    FLOAT x = 0, y = 0;

    D3DXVECTOR2() = default;
    // Reads two floats without a null check. Being explicit, it keeps a bare pointer from silently
    // turning into a vector.
    explicit D3DXVECTOR2(const FLOAT* f) : x(f[0]), y(f[1]) {}
    D3DXVECTOR2(FLOAT fx, FLOAT fy) : x(fx), y(fy) {}

    // Also makes v[1] work as y through the built-in subscript. The pointer refers to this
    // object's own storage and must not outlive it.
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXVECTOR2& operator+=(const D3DXVECTOR2& v) { x += v.x; y += v.y; return *this; }
    D3DXVECTOR2& operator-=(const D3DXVECTOR2& v) { x -= v.x; y -= v.y; return *this; }
    D3DXVECTOR2& operator*=(FLOAT f) { x *= f; y *= f; return *this; }
    // A zero divisor is not checked and gives infinities or NaN, as it does for the other types'
    // division operators.
    D3DXVECTOR2& operator/=(FLOAT f) { x /= f; y /= f; return *this; }

    D3DXVECTOR2 operator+() const { return *this; }
    D3DXVECTOR2 operator-() const { return D3DXVECTOR2(-x, -y); }
    D3DXVECTOR2 operator+(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x + v.x, y + v.y); }
    D3DXVECTOR2 operator-(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x - v.x, y - v.y); }
    D3DXVECTOR2 operator*(FLOAT f) const { return D3DXVECTOR2(x * f, y * f); }
    D3DXVECTOR2 operator/(FLOAT f) const { return D3DXVECTOR2(x / f, y / f); }
    friend D3DXVECTOR2 operator*(FLOAT f, const D3DXVECTOR2& v) { return v * f; }

    // Compares exactly, without a tolerance. Values computed along different paths can differ in
    // the last bit, and a NaN component makes a vector unequal even to itself.
    bool operator==(const D3DXVECTOR2& v) const { return x == v.x && y == v.y; }
    // Written as the negation of ==, so the two operators cannot disagree, even for NaN.
    bool operator!=(const D3DXVECTOR2& v) const { return !(*this == v); }
};
typedef D3DXVECTOR2* LPD3DXVECTOR2;

// Adds no members to its base, so it can be passed where a D3DVECTOR is wanted and arrays of the
// two have the same stride. The size check further down relies on this.
struct D3DXVECTOR3 : public D3DVECTOR {
    // The members belong to the base, so they cannot have default initialisers here; the zeros are
    // passed to it instead.
    D3DXVECTOR3() : D3DVECTOR{0, 0, 0} {}
    explicit D3DXVECTOR3(const FLOAT* f) : D3DVECTOR{f[0], f[1], f[2]} {}
    // Not explicit, so a plain D3DVECTOR can be used directly in the operators and wherever a
    // const D3DXVECTOR3& is taken.
    D3DXVECTOR3(const D3DVECTOR& v) : D3DVECTOR(v) {}
    D3DXVECTOR3(FLOAT fx, FLOAT fy, FLOAT fz) : D3DVECTOR{fx, fy, fz} {}

    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXVECTOR3& operator+=(const D3DXVECTOR3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    D3DXVECTOR3& operator-=(const D3DXVECTOR3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    D3DXVECTOR3& operator*=(FLOAT f) { x *= f; y *= f; z *= f; return *this; }
    D3DXVECTOR3& operator/=(FLOAT f) { x /= f; y /= f; z /= f; return *this; }

    D3DXVECTOR3 operator+() const { return *this; }
    D3DXVECTOR3 operator-() const { return D3DXVECTOR3(-x, -y, -z); }
    D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x + v.x, y + v.y, z + v.z); }
    D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x - v.x, y - v.y, z - v.z); }
    // Multiplies by a scalar. Products of two vectors have no operator; D3DXVec3Dot and
    // D3DXVec3Cross compute them.
    D3DXVECTOR3 operator*(FLOAT f) const { return D3DXVECTOR3(x * f, y * f, z * f); }
    D3DXVECTOR3 operator/(FLOAT f) const { return D3DXVECTOR3(x / f, y / f, z / f); }
    friend D3DXVECTOR3 operator*(FLOAT f, const D3DXVECTOR3& v) { return v * f; }

    bool operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const D3DXVECTOR3& v) const { return !(*this == v); }
};
typedef D3DXVECTOR3* LPD3DXVECTOR3;

// Holds homogeneous coordinates, among them the results of D3DXVec3Transform. The default w is 0,
// which is a direction; a point needs w = 1 set explicitly, or translation has no effect on it.
struct D3DXVECTOR4 {
    FLOAT x = 0, y = 0, z = 0, w = 0;

    D3DXVECTOR4() = default;
    explicit D3DXVECTOR4(const FLOAT* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    D3DXVECTOR4(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}

    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXVECTOR4& operator+=(const D3DXVECTOR4& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    D3DXVECTOR4& operator-=(const D3DXVECTOR4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    // Scales w too. For a homogeneous point with non-zero w this leaves the position after
    // division by w unchanged: (2, 4, 6, 1) times 2 is (4, 8, 12, 2), still the point (2, 4, 6).
    D3DXVECTOR4& operator*=(FLOAT f) { x *= f; y *= f; z *= f; w *= f; return *this; }
    D3DXVECTOR4& operator/=(FLOAT f) { x /= f; y /= f; z /= f; w /= f; return *this; }

    D3DXVECTOR4 operator+() const { return *this; }
    D3DXVECTOR4 operator-() const { return D3DXVECTOR4(-x, -y, -z, -w); }
    D3DXVECTOR4 operator+(const D3DXVECTOR4& v) const { return D3DXVECTOR4(x + v.x, y + v.y, z + v.z, w + v.w); }
    D3DXVECTOR4 operator-(const D3DXVECTOR4& v) const { return D3DXVECTOR4(x - v.x, y - v.y, z - v.z, w - v.w); }
    D3DXVECTOR4 operator*(FLOAT f) const { return D3DXVECTOR4(x * f, y * f, z * f, w * f); }
    // Dividing by the vector's own w turns a homogeneous point into one with w = 1; w must not be
    // 0 for this.
    D3DXVECTOR4 operator/(FLOAT f) const { return D3DXVECTOR4(x / f, y / f, z / f, w / f); }
    friend D3DXVECTOR4 operator*(FLOAT f, const D3DXVECTOR4& v) { return v * f; }

    bool operator==(const D3DXVECTOR4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const D3DXVECTOR4& v) const { return !(*this == v); }
};
typedef D3DXVECTOR4* LPD3DXVECTOR4;

// Declared ahead of the struct because its multiplication operators call D3DXMatrixMultiply from
// inside the class body.
struct D3DXMATRIX;
PLATFORM_API D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                            const D3DXMATRIX* pM2);

// Sixteen floats stored row after row, reachable both by name (_11 to _44) and as m[row][column].
// No members are added to the base, so pointers to this type can be given to interfaces that take
// a D3DMATRIX.
struct D3DXMATRIX : public D3DMATRIX {
    // Gives the zero matrix, not the identity. Transforming by it collapses everything to zero, so
    // call D3DXMatrixIdentity where a neutral start is needed.
    D3DXMATRIX() : D3DMATRIX{} {}
    explicit D3DXMATRIX(const FLOAT* f) : D3DMATRIX{} {
        // The source is read row by row: f[7] goes to m[7 / 4][7 % 4] = m[1][3], which is _24.
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = f[i];
    }
    D3DXMATRIX(const D3DMATRIX& mat) : D3DMATRIX(mat) {}
    D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23,
               FLOAT f24, FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42,
               FLOAT f43, FLOAT f44)
        : D3DMATRIX{} {
        // The arguments arrive in reading order, one row to a line here, so translation is given
        // in f41, f42 and f43.
        _11 = f11; _12 = f12; _13 = f13; _14 = f14;
        _21 = f21; _22 = f22; _23 = f23; _24 = f24;
        _31 = f31; _32 = f32; _33 = f33; _34 = f34;
        _41 = f41; _42 = f42; _43 = f43; _44 = f44;
    }

    // Indices start at 0 and are not checked: mat(3, 0) is _41, the x translation.
    FLOAT& operator()(UINT row, UINT col) { return m[row][col]; }
    FLOAT operator()(UINT row, UINT col) const { return m[row][col]; }

    // The array has sixteen elements in row order, so element 12 is _41.
    operator FLOAT*() { return &m[0][0]; }
    operator const FLOAT*() const { return &m[0][0]; }

    // The matrix is output and first operand at once, which depends on D3DXMatrixMultiply allowing
    // them to be the same object. The transform b takes effect after the one already held.
    D3DXMATRIX& operator*=(const D3DXMATRIX& b) { D3DXMatrixMultiply(this, this, &b); return *this; }
    D3DXMATRIX& operator+=(const D3DXMATRIX& b) {
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] += b.m[i / 4][i % 4];
        return *this;
    }
    D3DXMATRIX& operator-=(const D3DXMATRIX& b) {
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] -= b.m[i / 4][i % 4];
        return *this;
    }
    // Scales all sixteen elements, _44 and the translation included. That is not a scaling
    // transform; D3DXMatrixScaling builds one.
    D3DXMATRIX& operator*=(FLOAT f) {
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] *= f;
        return *this;
    }
    D3DXMATRIX& operator/=(FLOAT f) {
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] /= f;
        return *this;
    }

    D3DXMATRIX operator+() const { return *this; }
    // Negates a copy by way of the scalar operator, so the fourth row and column change sign as
    // well.
    D3DXMATRIX operator-() const { D3DXMATRIX r(*this); r *= -1.0f; return r; }
    // Multiplication is not commutative: world * view takes a point through world first, view *
    // world does not.
    D3DXMATRIX operator*(const D3DXMATRIX& b) const { D3DXMATRIX r; D3DXMatrixMultiply(&r, this, &b); return r; }
    D3DXMATRIX operator+(const D3DXMATRIX& b) const { D3DXMATRIX r(*this); r += b; return r; }
    D3DXMATRIX operator-(const D3DXMATRIX& b) const { D3DXMATRIX r(*this); r -= b; return r; }
    D3DXMATRIX operator*(FLOAT f) const { D3DXMATRIX r(*this); r *= f; return r; }
    D3DXMATRIX operator/(FLOAT f) const { D3DXMATRIX r(*this); r /= f; return r; }
    friend D3DXMATRIX operator*(FLOAT f, const D3DXMATRIX& b) { return b * f; }

    // Exact comparison of all sixteen elements, stopping at the first difference. A matrix rebuilt
    // by a different sequence of products can fail it through rounding alone.
    bool operator==(const D3DXMATRIX& b) const {
        for (int i = 0; i < 16; ++i)
            if (m[i / 4][i % 4] != b.m[i / 4][i % 4]) return false;
        return true;
    }
    bool operator!=(const D3DXMATRIX& b) const { return !(*this == b); }
};
typedef D3DXMATRIX* LPD3DXMATRIX;

// Needed before the struct for the same reason as the matrix: its operators call
// D3DXQuaternionMultiply.
struct D3DXQUATERNION;
// The rotation Q1 followed by the rotation Q2 (the quaternion product Q2 Q1).
PLATFORM_API D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* pOut,
                                                    const D3DXQUATERNION* pQ1,
                                                    const D3DXQUATERNION* pQ2);

// The vector part is x, y, z and the scalar part is w. The default value is all zeros, which is
// not a rotation; D3DXQuaternionIdentity sets (0, 0, 0, 1), the one that turns nothing.
struct D3DXQUATERNION {
    FLOAT x = 0, y = 0, z = 0, w = 0;

    D3DXQUATERNION() = default;
    explicit D3DXQUATERNION(const FLOAT* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    D3DXQUATERNION(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}

    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXQUATERNION& operator+=(const D3DXQUATERNION& q) { x += q.x; y += q.y; z += q.z; w += q.w; return *this; }
    D3DXQUATERNION& operator-=(const D3DXQUATERNION& q) { x -= q.x; y -= q.y; z -= q.z; w -= q.w; return *this; }
    // The rotation already held is applied first and q after it, the same reading order as for
    // matrices.
    D3DXQUATERNION& operator*=(const D3DXQUATERNION& q) { D3DXQuaternionMultiply(this, this, &q); return *this; }
    // Changes the length, so the result is no longer a unit quaternion unless f is 1 or -1. Sums
    // and scaled blends need D3DXQuaternionNormalize before they serve as rotations.
    D3DXQUATERNION& operator*=(FLOAT f) { x *= f; y *= f; z *= f; w *= f; return *this; }
    D3DXQUATERNION& operator/=(FLOAT f) { x /= f; y /= f; z /= f; w /= f; return *this; }

    D3DXQUATERNION operator+() const { return *this; }
    // Flips all four components, which still describes the same rotation. The opposite rotation
    // comes from D3DXQuaternionConjugate, which keeps w.
    D3DXQUATERNION operator-() const { return D3DXQUATERNION(-x, -y, -z, -w); }
    D3DXQUATERNION operator+(const D3DXQUATERNION& q) const { return D3DXQUATERNION(x + q.x, y + q.y, z + q.z, w + q.w); }
    D3DXQUATERNION operator-(const D3DXQUATERNION& q) const { return D3DXQUATERNION(x - q.x, y - q.y, z - q.z, w - q.w); }
    D3DXQUATERNION operator*(const D3DXQUATERNION& q) const { D3DXQUATERNION r; D3DXQuaternionMultiply(&r, this, &q); return r; }
    D3DXQUATERNION operator*(FLOAT f) const { return D3DXQUATERNION(x * f, y * f, z * f, w * f); }
    D3DXQUATERNION operator/(FLOAT f) const { return D3DXQUATERNION(x / f, y / f, z / f, w / f); }
    friend D3DXQUATERNION operator*(FLOAT f, const D3DXQUATERNION& q) { return q * f; }

    // Compares components, not rotations: q and -q turn a vector identically yet are unequal here.
    bool operator==(const D3DXQUATERNION& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const D3DXQUATERNION& q) const { return !(*this == q); }
};
typedef D3DXQUATERNION* LPD3DXQUATERNION;

// Stands for the points with a * x + b * y + c * z + d = 0, where (a, b, c) is the normal. The
// plane z = 5 facing up the z axis is (0, 0, 1, -5).
struct D3DXPLANE {
    FLOAT a = 0, b = 0, c = 0, d = 0;

    D3DXPLANE() = default;
    explicit D3DXPLANE(const FLOAT* f) : a(f[0]), b(f[1]), c(f[2]), d(f[3]) {}
    D3DXPLANE(FLOAT fa, FLOAT fb, FLOAT fc, FLOAT fd) : a(fa), b(fb), c(fc), d(fd) {}

    operator FLOAT*() { return &a; }
    operator const FLOAT*() const { return &a; }

    D3DXPLANE operator+() const { return *this; }
    // The same set of points facing the other way, so signed distances change sign.
    D3DXPLANE operator-() const { return D3DXPLANE(-a, -b, -c, -d); }

    // Multiples of one plane compare as different: (0, 0, 1, -5) and (0, 0, 2, -10) hold the same
    // points but are unequal. Normalise both before comparing.
    bool operator==(const D3DXPLANE& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
    bool operator!=(const D3DXPLANE& p) const { return !(*this == p); }
};
typedef D3DXPLANE* LPD3DXPLANE;

// Floats in the order r, g, b, a, unlike the packed DWORD form with alpha in its top byte.
// Components may leave the range 0 to 1 during arithmetic; they are limited when converted to
// DWORD.
struct D3DXCOLOR {
    FLOAT r = 0, g = 0, b = 0, a = 0;

    D3DXCOLOR() = default;
    // Takes 0xAARRGGBB and maps each byte to 0 to 1: 0xFF800000 gives a = 1, r = 128 / 255 =
    // 0.502, g = b = 0. It is not explicit, so a packed colour can stand wherever a D3DXCOLOR is
    // read.
    D3DXCOLOR(DWORD argb)
        : r(FLOAT((argb >> 16) & 0xFF) / 255.0f), g(FLOAT((argb >> 8) & 0xFF) / 255.0f),
          b(FLOAT(argb & 0xFF) / 255.0f), a(FLOAT(argb >> 24) / 255.0f) {}
    explicit D3DXCOLOR(const FLOAT* f) : r(f[0]), g(f[1]), b(f[2]), a(f[3]) {}
    D3DXCOLOR(const D3DCOLORVALUE& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
    D3DXCOLOR(FLOAT fr, FLOAT fg, FLOAT fb, FLOAT fa) : r(fr), g(fg), b(fb), a(fa) {}

    // Components are clamped to [0, 1] and rounded to the nearest 8-bit value.
    operator DWORD() const {
        // The limits are tested before the cast because converting a negative or too large float
        // to DWORD is undefined. Inside the range 0.5 gives 127.5 + 0.5 = 128.
        auto byte = [](FLOAT v) -> DWORD {
            return v >= 1.0f ? 0xFF : v <= 0.0f ? 0 : DWORD(v * 255.0f + 0.5f);
        };
        // Alpha goes to the top byte although it is the last member: (1, 0.5, 0, 1) becomes
        // 0xFFFF8000.
        return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
    }
    operator FLOAT*() { return &r; }
    operator const FLOAT*() const { return &r; }
    // This and the next three conversions view the members as a D3DCOLORVALUE, so they need the
    // same four floats in the same order. Reordering or adding members here would make them read
    // wrong channels.
    operator D3DCOLORVALUE*() { return reinterpret_cast<D3DCOLORVALUE*>(&r); }
    operator const D3DCOLORVALUE*() const { return reinterpret_cast<const D3DCOLORVALUE*>(&r); }
    operator D3DCOLORVALUE&() { return *reinterpret_cast<D3DCOLORVALUE*>(&r); }
    operator const D3DCOLORVALUE&() const { return *reinterpret_cast<const D3DCOLORVALUE*>(&r); }

    D3DXCOLOR& operator+=(const D3DXCOLOR& c) { r += c.r; g += c.g; b += c.b; a += c.a; return *this; }
    D3DXCOLOR& operator-=(const D3DXCOLOR& c) { r -= c.r; g -= c.g; b -= c.b; a -= c.a; return *this; }
    // Alpha is scaled with the colour. To dim a colour but keep its opacity, restore a afterwards.
    D3DXCOLOR& operator*=(FLOAT f) { r *= f; g *= f; b *= f; a *= f; return *this; }
    D3DXCOLOR& operator/=(FLOAT f) { r /= f; g /= f; b /= f; a /= f; return *this; }

    D3DXCOLOR operator+() const { return *this; }
    // Negates the numbers, alpha included, which converts to 0 for positive components. The
    // photographic negative is D3DXColorNegative.
    D3DXCOLOR operator-() const { return D3DXCOLOR(-r, -g, -b, -a); }
    // Nothing is clamped, so 0.8 + 0.8 stays 1.6 and a later subtraction or scaling still sees the
    // full value.
    D3DXCOLOR operator+(const D3DXCOLOR& c) const { return D3DXCOLOR(r + c.r, g + c.g, b + c.b, a + c.a); }
    D3DXCOLOR operator-(const D3DXCOLOR& c) const { return D3DXCOLOR(r - c.r, g - c.g, b - c.b, a - c.a); }
    D3DXCOLOR operator*(FLOAT f) const { return D3DXCOLOR(r * f, g * f, b * f, a * f); }
    D3DXCOLOR operator/(FLOAT f) const { return D3DXCOLOR(r / f, g / f, b / f, a / f); }
    friend D3DXCOLOR operator*(FLOAT f, const D3DXCOLOR& c) { return c * f; }

    bool operator==(const D3DXCOLOR& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const D3DXCOLOR& c) const { return !(*this == c); }
};
typedef D3DXCOLOR* LPD3DXCOLOR;

// These types are read as raw float arrays and exchanged with their plain base types. A virtual
// function or an extra member would change the layout, and the build stops here if the size moves.
static_assert(sizeof(D3DXVECTOR3) == 12 && sizeof(D3DXMATRIX) == 64 && sizeof(D3DXPLANE) == 16);

// ---------------------------------------------------------------- 2D vectors
inline FLOAT D3DXVec2Length(const D3DXVECTOR2* pV) { return std::sqrt(pV->x * pV->x + pV->y * pV->y); }
// Saves the square root. Use it to compare lengths, with the limit squared as well: longer than 5
// means a result above 25.
inline FLOAT D3DXVec2LengthSq(const D3DXVECTOR2* pV) { return pV->x * pV->x + pV->y * pV->y; }
// Zero for perpendicular vectors, positive when they point to the same side, negative when they
// point apart.
inline FLOAT D3DXVec2Dot(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    return pV1->x * pV2->x + pV1->y * pV2->y;
}
// z component of the 3D cross product.
inline FLOAT D3DXVec2CCW(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    // With y pointing up it is positive when the second vector lies counter-clockwise from the
    // first: (1, 0) and (0, 1) give 1. It is 0 for parallel vectors, and its size is the area of
    // their parallelogram.
    return pV1->x * pV2->y - pV1->y * pV2->x;
}
// The result is built as a temporary before it is assigned, so pOut may be either input without a
// half-written value being read. The other inline functions that fill a vector follow the same
// pattern.
inline D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    *pOut = D3DXVECTOR2(pV1->x + pV2->x, pV1->y + pV2->y);
    return pOut;
}
inline D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    *pOut = D3DXVECTOR2(pV1->x - pV2->x, pV1->y - pV2->y);
    return pOut;
}
// Works on each component separately, so the result may equal neither input: (1, 5) and (3, 2)
// give (1, 2). When a comparison involves NaN it is false and the component of pV2 is taken.
inline D3DXVECTOR2* D3DXVec2Minimize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    *pOut = D3DXVECTOR2(pV1->x < pV2->x ? pV1->x : pV2->x, pV1->y < pV2->y ? pV1->y : pV2->y);
    return pOut;
}
// Together with D3DXVec2Minimize over a set of points this yields the two corners of their
// bounding rectangle.
inline D3DXVECTOR2* D3DXVec2Maximize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    *pOut = D3DXVECTOR2(pV1->x > pV2->x ? pV1->x : pV2->x, pV1->y > pV2->y ? pV1->y : pV2->y);
    return pOut;
}
inline D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, FLOAT s) {
    *pOut = D3DXVECTOR2(pV->x * s, pV->y * s);
    return pOut;
}
// The factor s is not limited to 0 to 1; values outside extrapolate along the same line. From x =
// 2 to x = 6, s = 0.25 gives 3 and s = 2 gives 10.
inline D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2, FLOAT s) {
    *pOut = D3DXVECTOR2(pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y));
    return pOut;
}
PLATFORM_API D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV);
// The input counts as (x, y, 0, 1), so translation applies; all four components are returned and
// nothing is divided by w.
PLATFORM_API D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM);
// Divides by the transformed w, which makes it suitable for points under a perspective matrix.
PLATFORM_API D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM);
// For directions: the input's w counts as 0, so the translation row adds nothing.
PLATFORM_API D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM);

// ---------------------------------------------------------------- 3D vectors
inline FLOAT D3DXVec3LengthSq(const D3DXVECTOR3* pV) { return pV->x * pV->x + pV->y * pV->y + pV->z * pV->z; }
// Takes the root of the squared length, so components beyond about 1e19 overflow to infinity while
// being squared, even though the true length would fit in a FLOAT.
inline FLOAT D3DXVec3Length(const D3DXVECTOR3* pV) { return std::sqrt(D3DXVec3LengthSq(pV)); }
// Equals both lengths times the cosine of the angle between the vectors. For unit vectors it is
// the cosine itself, though rounding can carry it slightly past 1, which matters before calling
// acos.
inline FLOAT D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z;
}
// Perpendicular to both inputs: (1, 0, 0) and (0, 1, 0) give (0, 0, 1). Swapping the operands
// flips the sign, and parallel inputs give zero. Each component reads both operands, so the
// temporary is what allows pOut to be one of them.
inline D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = D3DXVECTOR3(pV1->y * pV2->z - pV1->z * pV2->y, pV1->z * pV2->x - pV1->x * pV2->z,
                        pV1->x * pV2->y - pV1->y * pV2->x);
    return pOut;
}
inline D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = *pV1 + *pV2;
    return pOut;
}
inline D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = *pV1 - *pV2;
    return pOut;
}
// For a bounding box, start the running minimum from the first point. A default-constructed vector
// is the origin and would pull the box out to include it.
inline D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = D3DXVECTOR3(pV1->x < pV2->x ? pV1->x : pV2->x, pV1->y < pV2->y ? pV1->y : pV2->y,
                        pV1->z < pV2->z ? pV1->z : pV2->z);
    return pOut;
}
// The counterpart for the upper corner; it needs the same start from a real point, since zero
// would win over points with negative coordinates.
inline D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = D3DXVECTOR3(pV1->x > pV2->x ? pV1->x : pV2->x, pV1->y > pV2->y ? pV1->y : pV2->y,
                        pV1->z > pV2->z ? pV1->z : pV2->z);
    return pOut;
}
inline D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, FLOAT s) {
    *pOut = *pV * s;
    return pOut;
}
// Blending two unit directions shortens the result: (1, 0, 0) and (0, 1, 0) at s = 0.5 give (0.5,
// 0.5, 0), of length 0.707. Normalise it before using it as a direction.
inline D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2, FLOAT s) {
    *pOut = D3DXVECTOR3(pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y),
                        pV1->z + s * (pV2->z - pV1->z));
    return pOut;
}
// Because a zero input yields zero, a caller that needs a real direction has to test for that
// result.
PLATFORM_API D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV);
// Keeps w, which clipping and perspective need; D3DXVec3TransformCoord is the variant that divides
// it out.
PLATFORM_API D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// Meant for positions: the input counts as having w = 1, so translation moves it.
PLATFORM_API D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// Meant for directions, which translation leaves alone. Surface normals under a non-uniform scale
// need the inverse transpose of the matrix, and the result is generally not of unit length.
PLATFORM_API D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// Object space to viewport and back; NULL matrices are the identity.
PLATFORM_API D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV,
                                          const D3DVIEWPORT8* pViewport, const D3DXMATRIX* pProjection,
                                          const D3DXMATRIX* pView, const D3DXMATRIX* pWorld);
// The z of the input is a viewport depth. Two calls with the same x and y but different depths
// give two points on the picking ray through that pixel.
PLATFORM_API D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV,
                                            const D3DVIEWPORT8* pViewport, const D3DXMATRIX* pProjection,
                                            const D3DXMATRIX* pView, const D3DXMATRIX* pWorld);

// ---------------------------------------------------------------- 4D vectors
inline FLOAT D3DXVec4LengthSq(const D3DXVECTOR4* pV) {
    // The w component counts like the others: the homogeneous point (3, 4, 0, 1) gives 26, not 25.
    return pV->x * pV->x + pV->y * pV->y + pV->z * pV->z + pV->w * pV->w;
}
inline FLOAT D3DXVec4Length(const D3DXVECTOR4* pV) { return std::sqrt(D3DXVec4LengthSq(pV)); }
// Includes the w product, so two points with w = 1 get 1 more than their three-dimensional dot
// product.
inline FLOAT D3DXVec4Dot(const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z + pV1->w * pV2->w;
}
inline D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    *pOut = *pV1 + *pV2;
    return pOut;
}
inline D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    *pOut = *pV1 - *pV2;
    return pOut;
}
// The w components are compared as well, independently of the others; for homogeneous points the
// result has meaning as a box corner when all w are equal.
inline D3DXVECTOR4* D3DXVec4Minimize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    *pOut = D3DXVECTOR4(pV1->x < pV2->x ? pV1->x : pV2->x, pV1->y < pV2->y ? pV1->y : pV2->y,
                        pV1->z < pV2->z ? pV1->z : pV2->z, pV1->w < pV2->w ? pV1->w : pV2->w);
    return pOut;
}
inline D3DXVECTOR4* D3DXVec4Maximize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    *pOut = D3DXVECTOR4(pV1->x > pV2->x ? pV1->x : pV2->x, pV1->y > pV2->y ? pV1->y : pV2->y,
                        pV1->z > pV2->z ? pV1->z : pV2->z, pV1->w > pV2->w ? pV1->w : pV2->w);
    return pOut;
}
inline D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, FLOAT s) {
    *pOut = *pV * s;
    return pOut;
}
// Interpolates w with the rest. For s = 0 the result is pV1 exactly; for s = 1 it is pV2 up to
// rounding, since the difference is added back.
inline D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2, FLOAT s) {
    *pOut = *pV1 + (*pV2 - *pV1) * s;
    return pOut;
}
// The four-dimensional cross product of three vectors.
PLATFORM_API D3DXVECTOR4* D3DXVec4Cross(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1,
                                        const D3DXVECTOR4* pV2, const D3DXVECTOR4* pV3);
// Divides by the four-component length, which is different from dividing by w to recover a point.
PLATFORM_API D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV);
// Uses the input's own w, so one call serves points (w = 1) and directions (w = 0). No division by
// w follows.
PLATFORM_API D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM);

// ---------------------------------------------------------------- matrices
inline D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut) {
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}
// Exact test: an element of 1.0000001 on the diagonal gives FALSE, while -0 off the diagonal still
// passes. A matrix times its computed inverse may therefore not be recognised.
inline BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* pM) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (pM->m[i][j] != (i == j ? 1.0f : 0.0f)) return FALSE;
    return TRUE;
}
// Zero means the matrix flattens space and has no inverse; a negative value means that it mirrors,
// which reverses triangle winding.
PLATFORM_API FLOAT D3DXMatrixfDeterminant(const D3DXMATRIX* pM);
// (M1 x M2) transposed, the layout vertex program constants take.
PLATFORM_API D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                                     const D3DXMATRIX* pM2);
// For a pure rotation the transpose is also the inverse and costs far less than D3DXMatrixInverse.
// With scaling or translation present this no longer holds.
PLATFORM_API D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM);
// Check the returned pointer: after a failure pOut still holds its earlier contents, which a
// caller could mistake for the inverse.
PLATFORM_API D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM);
// A factor of 0 flattens that axis and leaves a matrix that cannot be inverted.
PLATFORM_API D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz);
// Usually placed last, as in scaling * rotation * translation. Placed first, the offset itself is
// scaled and rotated: moving by 3 and then scaling by 2 shifts by 6.
PLATFORM_API D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z);
// Positive angles turn y towards z.
PLATFORM_API D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle);
// Positive angles turn z towards x.
PLATFORM_API D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle);
// Positive angles turn x towards y.
PLATFORM_API D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle);
PLATFORM_API D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle);
// Expects a unit quaternion; other lengths bring scale or skew into the matrix.
PLATFORM_API D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ);
// Roll about z first, then pitch about x, then yaw about y.
PLATFORM_API D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll);
// In the right-handed view space the camera looks along negative z, so it must be paired with a
// projection whose name ends in RH.
PLATFORM_API D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                            const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp);
// Here the view direction is positive z, to match the LH projections. Mixing the two hands puts
// the visible scene behind the camera.
PLATFORM_API D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                            const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp);
// w and h are the size of the view volume at the near plane, so moving zn alone also changes the
// field of view. zn must be above 0 and different from zf.
PLATFORM_API D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf);
PLATFORM_API D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf);
// fovy is the full vertical angle in radians and aspect is width divided by height, so a window
// resize calls for a new matrix.
PLATFORM_API D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf);
PLATFORM_API D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf);
// The edges are measured on the near plane and need not be symmetric. With l = -w / 2, r = w / 2,
// b = -h / 2 and t = h / 2 it equals D3DXMatrixPerspectiveRH.
PLATFORM_API D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b,
                                                          FLOAT t, FLOAT zn, FLOAT zf);
PLATFORM_API D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b,
                                                          FLOAT t, FLOAT zn, FLOAT zf);
// Size does not shrink with distance, and w stays 1 for points, so no perspective division takes
// place. zn may be 0 here, but must differ from zf.
PLATFORM_API D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf);
PLATFORM_API D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf);
// Lets the edges be set separately. Giving a bottom edge larger than the top one turns y
// downwards, as screen coordinates run.
PLATFORM_API D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b,
                                                    FLOAT t, FLOAT zn, FLOAT zf);
PLATFORM_API D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b,
                                                    FLOAT t, FLOAT zn, FLOAT zf);
// Flattens geometry onto the plane (normalised first) as seen from the light: w = 0 is a
// directional light towards (x, y, z), w = 1 a point light at (x, y, z).
PLATFORM_API D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* pOut, const D3DXVECTOR4* pLight, const D3DXPLANE* pPlane);
// Mirror image in the plane (normalised first).
PLATFORM_API D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane);

// ---------------------------------------------------------------- quaternions
inline FLOAT D3DXQuaternionLengthSq(const D3DXQUATERNION* pQ) {
    // A rotation has squared length 1, so the distance of this value from 1 shows how far rounding
    // has carried a quaternion away from a pure rotation.
    return pQ->x * pQ->x + pQ->y * pQ->y + pQ->z * pQ->z + pQ->w * pQ->w;
}
inline FLOAT D3DXQuaternionLength(const D3DXQUATERNION* pQ) { return std::sqrt(D3DXQuaternionLengthSq(pQ)); }
// For unit quaternions its magnitude is the cosine of half the angle between the two rotations. A
// negative value means the pair lies on opposite signs, the case in which one of them is negated
// to get the shorter arc.
inline FLOAT D3DXQuaternionDot(const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2) {
    return pQ1->x * pQ2->x + pQ1->y * pQ2->y + pQ1->z * pQ2->z + pQ1->w * pQ2->w;
}
inline D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* pOut) {
    *pOut = D3DXQUATERNION(0, 0, 0, 1);
    return pOut;
}
// Accepts (0, 0, 0, 1) without tolerance. (0, 0, 0, -1) also turns nothing but gives FALSE.
inline BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* pQ) {
    return pQ->x == 0 && pQ->y == 0 && pQ->z == 0 && pQ->w == 1;
}
// For a unit quaternion this is the reverse rotation, obtained without a division. For other
// lengths D3DXQuaternionInverse is needed.
inline D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
    *pOut = D3DXQUATERNION(-pQ->x, -pQ->y, -pQ->z, pQ->w);
    return pOut;
}
// Expects a unit quaternion, since the angle is twice the arc cosine of w.
PLATFORM_API void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* pQ, D3DXVECTOR3* pAxis, FLOAT* pAngle);
// The rotation of the matrix's upper 3x3 part, which should be orthonormal.
PLATFORM_API D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM);
// Half the angle goes into the components: 90 degrees about the z axis gives about (0, 0, 0.707,
// 0.707).
PLATFORM_API D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle);
PLATFORM_API D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw,
                                                                FLOAT pitch, FLOAT roll);
// Long chains of products drift away from unit length through rounding; calling this now and then
// keeps them usable as rotations.
PLATFORM_API D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ);
// Undoes a rotation: multiplying a non-zero quaternion by its inverse gives the identity apart
// from rounding.
PLATFORM_API D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ);
// Defined for unit quaternions. The result has w = 0 and carries the axis times half the rotation
// angle, so it is not itself a rotation.
PLATFORM_API D3DXQUATERNION* D3DXQuaternionLn(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ);
// Reverses D3DXQuaternionLn: it expects w = 0 input of that form and returns a unit quaternion.
PLATFORM_API D3DXQUATERNION* D3DXQuaternionExp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ);
// Turns at constant speed from pQ1 at t = 0 to pQ2 at t = 1. Both should be unit quaternions.
PLATFORM_API D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                                 const D3DXQUATERNION* pQ2, FLOAT t);

// ---------------------------------------------------------------- planes
inline FLOAT D3DXPlaneDot(const D3DXPLANE* pP, const D3DXVECTOR4* pV) {
    // The vector's w multiplies d, so w = 1 gives the result of D3DXPlaneDotCoord and w = 0 that
    // of D3DXPlaneDotNormal.
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d * pV->w;
}
// Positive on the side the normal points to. It is a distance if the normal has unit length: (0,
// 0, 8) against (0, 0, 1, -5) gives 3, but against (0, 0, 2, -10) it gives 6.
inline FLOAT D3DXPlaneDotCoord(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}
// Leaves d out, as a direction has no position. Zero means that the direction runs parallel to the
// plane.
inline FLOAT D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}
// d is divided by the normal's length together with a, b and c, so the plane keeps its place: (0,
// 0, 2, -10) becomes (0, 0, 1, -5).
PLATFORM_API D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP);
// The meeting point may lie beyond either end. A segment test needs the two points on different
// sides, which the signs of D3DXPlaneDotCoord show.
PLATFORM_API D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* pOut, const D3DXPLANE* pP,
                                                 const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2);
// d is minus the dot product of normal and point: the point (0, 0, 5) with normal (0, 0, 1) gives
// (0, 0, 1, -5).
PLATFORM_API D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint,
                                                 const D3DXVECTOR3* pNormal);
// The plane through three points, normal (p2 - p1) x (p3 - p1) normalised.
PLATFORM_API D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1,
                                            const D3DXVECTOR3* pV2, const D3DXVECTOR3* pV3);
// The plane as a row vector times M; to move a plane by a transform pass its inverse transpose.
PLATFORM_API D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DXMATRIX* pM);

// ---------------------------------------------------------------- colours
inline D3DXCOLOR* D3DXColorNegative(D3DXCOLOR* pOut, const D3DXCOLOR* pC) {
    *pOut = D3DXCOLOR(1.0f - pC->r, 1.0f - pC->g, 1.0f - pC->b, pC->a);
    return pOut;
}
// Alpha is added too, so two opaque colours give alpha 2 until the conversion to DWORD limits it.
inline D3DXCOLOR* D3DXColorAdd(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
    *pOut = *pC1 + *pC2;
    return pOut;
}
// Subtracting one opaque colour from another leaves alpha 0, and channels may turn negative; set a
// afterwards if the result is to be visible.
inline D3DXCOLOR* D3DXColorSubtract(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
    *pOut = *pC1 - *pC2;
    return pOut;
}
// Multiplies alpha by s as well, so a factor below 1 also makes the colour more transparent.
inline D3DXCOLOR* D3DXColorScale(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT s) {
    *pOut = *pC * s;
    return pOut;
}
// Multiplies channel by channel, as when a light tints a surface. White with alpha 1 leaves the
// other colour unchanged, and 0 in a channel removes it.
inline D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
    *pOut = D3DXCOLOR(pC1->r * pC2->r, pC1->g * pC2->g, pC1->b * pC2->b, pC1->a * pC2->a);
    return pOut;
}
// Alpha is interpolated along with the colour, and s is not limited, so values outside 0 to 1 can
// produce channels outside that range.
inline D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2, FLOAT s) {
    *pOut = *pC1 + (*pC2 - *pC1) * s;
    return pOut;
}
// Interpolates between the grey of the colour (s = 0) and the colour (s = 1); alpha is kept.
PLATFORM_API D3DXCOLOR* D3DXColorAdjustSaturation(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT s);
// Interpolates between 50% grey (c = 0) and the colour (c = 1); alpha is kept.
PLATFORM_API D3DXCOLOR* D3DXColorAdjustContrast(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT c);
