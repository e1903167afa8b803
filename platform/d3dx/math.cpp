/*
 * Vector, matrix, quaternion, plane and colour math on small value types, with no state kept
 * between calls. Points are row vectors multiplied from the left, so in a product the left matrix
 * acts first and translation sits in the fourth row. Results are built in temporaries and then
 * stored through pOut, which is also returned so that calls can be nested. A null return means
 * there is no answer: a matrix without an inverse, or a line parallel to a plane. Zero-length
 * input to the normalising functions gives zeros instead of a division by zero, and the helpers in
 * the unnamed namespaces inherit that.
 */
#include <d3dx8math.h>

#include <algorithm>
#include <cmath>

namespace {

// The perspective builders fill in just their non-zero entries, so they depend on each other entry
// of this matrix being 0, _44 included.
D3DXMATRIX Zero() { return D3DXMATRIX(); }

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 r;
    D3DXVec3Normalize(&r, &v);
    return r;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 r;
    D3DXVec3Cross(&r, &a, &b);
    return r;
}

// Builds a view matrix from an eye position and a unit zaxis that the caller has already pointed
// the right way for its handedness. The axes go into the columns and the negated dot products into
// the fourth row, so the eye itself maps to the origin. y needs no normalising because zaxis and x
// are perpendicular unit vectors. up need not be unit length or perpendicular to zaxis, but it
// must not be parallel to it, or the cross product has no direction to give.
D3DXMATRIX LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& zaxis, const D3DXVECTOR3& up) {
    const D3DXVECTOR3 x = Normalized(Cross(up, zaxis));
    const D3DXVECTOR3 y = Cross(zaxis, x);
    return D3DXMATRIX(x.x, y.x, zaxis.x, 0, x.y, y.y, zaxis.y, 0, x.z, y.z, zaxis.z, 0,
                      -D3DXVec3Dot(&x, &eye), -D3DXVec3Dot(&y, &eye), -D3DXVec3Dot(&zaxis, &eye), 1);
}

D3DXPLANE NormalizedPlane(const D3DXPLANE& p) {
    D3DXPLANE r;
    D3DXPlaneNormalize(&r, &p);
    return r;
}

}  // namespace

// ---------------------------------------------------------------- vectors
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV) {
    const FLOAT len = D3DXVec2Length(pV);
    *pOut = len > 0 ? D3DXVECTOR2(pV->x / len, pV->y / len) : D3DXVECTOR2(0, 0);
    return pOut;
}

// Treats the input as (x, y, 0, 1): row 3 of the matrix drops out and row 4 is added whole as the
// translation.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
    const D3DXVECTOR2 v = *pV;
    const D3DXMATRIX& m = *pM;
    *pOut = D3DXVECTOR4(v.x * m._11 + v.y * m._21 + m._41, v.x * m._12 + v.y * m._22 + m._42,
                        v.x * m._13 + v.y * m._23 + m._43, v.x * m._14 + v.y * m._24 + m._44);
    return pOut;
}

// Divides by w to get back from homogeneous coordinates, which is what makes this usable with
// projection matrices. A w of exactly 0 has no finite point and gives (0, 0).
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
    D3DXVECTOR4 r;
    D3DXVec2Transform(&r, pV, pM);
    *pOut = r.w != 0 ? D3DXVECTOR2(r.x / r.w, r.y / r.w) : D3DXVECTOR2(0, 0);
    return pOut;
}

// Treats the input as a direction with w = 0, so the translation row is left out and no division
// by w takes place.
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
    const D3DXVECTOR2 v = *pV;
    *pOut = D3DXVECTOR2(v.x * pM->_11 + v.y * pM->_21, v.x * pM->_12 + v.y * pM->_22);
    return pOut;
}

// Only a length of exactly 0 is special; any other vector, however short, is scaled up to unit
// length. pOut may be pV, since the new vector is complete before it is stored.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
    const FLOAT len = D3DXVec3Length(pV);
    *pOut = len > 0 ? D3DXVECTOR3(pV->x / len, pV->y / len, pV->z / len) : D3DXVECTOR3(0, 0, 0);
    return pOut;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
    const D3DXVECTOR3 v = *pV;
    const D3DXMATRIX& m = *pM;
    *pOut = D3DXVECTOR4(v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
                        v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
                        v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43,
                        v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44);
    return pOut;
}

// Same homogeneous divide as the 2D version. The sign of w is not checked, so a point behind the
// eye of a perspective matrix also yields coordinates, mirrored through the centre.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, pV, pM);
    *pOut = r.w != 0 ? D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w) : D3DXVECTOR3(0, 0, 0);
    return pOut;
}

// Uses just the upper 3x3 part. The length changes with any scale in the matrix, and surface
// normals under non-uniform scaling need the inverse transpose passed as pM to stay perpendicular.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
    const D3DXVECTOR3 v = *pV;
    const D3DXMATRIX& m = *pM;
    *pOut = D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
                        v.x * m._13 + v.y * m._23 + v.z * m._33);
    return pOut;
}

namespace {
// Multiplies in the order world, view, projection, the reverse of the parameter list, because the
// leftmost matrix acts first on row vectors. A null matrix counts as the identity.
D3DXMATRIX Combined(const D3DXMATRIX* proj, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    D3DXMATRIX m = world ? *world : Identity();
    if (view) m = m * *view;
    if (proj) m = m * *proj;
    return m;
}
}  // namespace

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT8* pViewport,
                             const D3DXMATRIX* pProjection, const D3DXMATRIX* pView,
                             const D3DXMATRIX* pWorld) {
    const D3DXMATRIX m = Combined(pProjection, pView, pWorld);
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, pV, &m);
    // Maps x and y from -1..1 and z from 0..1 into the viewport; without a viewport the projected
    // coordinates are returned as they are. With X = 0 and Width = 640, x = 0 lands on 320. y is
    // flipped because screen rows grow downwards: y = 1 becomes the top edge, vp.Y.
    if (pViewport) {
        const D3DVIEWPORT8& vp = *pViewport;
        r.x = FLOAT(vp.X) + (1.0f + r.x) * FLOAT(vp.Width) * 0.5f;
        r.y = FLOAT(vp.Y) + (1.0f - r.y) * FLOAT(vp.Height) * 0.5f;
        r.z = vp.MinZ + r.z * (vp.MaxZ - vp.MinZ);
    }
    *pOut = r;
    return pOut;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT8* pViewport,
                               const D3DXMATRIX* pProjection, const D3DXMATRIX* pView,
                               const D3DXMATRIX* pWorld) {
    D3DXMATRIX m = Combined(pProjection, pView, pWorld);
    // Inverting in place is allowed because D3DXMatrixInverse stores its result last. When the
    // combined matrix has no inverse, pOut is left unwritten.
    if (!D3DXMatrixInverse(&m, nullptr, &m)) return nullptr;
    D3DXVECTOR3 v = *pV;
    if (pViewport) {
        const D3DVIEWPORT8& vp = *pViewport;
        // Exact reverse of the mapping in D3DXVec3Project: with X = 0 and Width = 640, 320 gives 2
        // * 320 / 640 - 1 = 0. A viewport with no width, height or depth range puts that
        // coordinate at 0 instead of dividing by zero.
        v.x = vp.Width ? 2.0f * (v.x - FLOAT(vp.X)) / FLOAT(vp.Width) - 1.0f : 0.0f;
        v.y = vp.Height ? 1.0f - 2.0f * (v.y - FLOAT(vp.Y)) / FLOAT(vp.Height) : 0.0f;
        v.z = vp.MaxZ != vp.MinZ ? (v.z - vp.MinZ) / (vp.MaxZ - vp.MinZ) : 0.0f;
    }
    D3DXVec3TransformCoord(pOut, &v, &m);
    return pOut;
}

// Four-dimensional cross product: the result is perpendicular to all three inputs, and is zero
// when they are linearly dependent. a to f are the six 2x2 minors of the second and third vectors,
// each shared by two of the output components.
D3DXVECTOR4* D3DXVec4Cross(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2,
                           const D3DXVECTOR4* pV3) {
    const D3DXVECTOR4 u = *pV1, v = *pV2, w = *pV3;
    const FLOAT a = v.x * w.y - v.y * w.x, b = v.x * w.z - v.z * w.x, c = v.x * w.w - v.w * w.x;
    const FLOAT d = v.y * w.z - v.z * w.y, e = v.y * w.w - v.w * w.y, f = v.z * w.w - v.w * w.z;
    *pOut = D3DXVECTOR4(u.y * f - u.z * e + u.w * d, -(u.x * f) + u.z * c - u.w * b,
                        u.x * e - u.y * c + u.w * a, -(u.x * d) + u.y * b - u.z * a);
    return pOut;
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV) {
    const FLOAT len = D3DXVec4Length(pV);
    *pOut = len > 0 ? *pV / len : D3DXVECTOR4(0, 0, 0, 0);
    return pOut;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM) {
    const D3DXVECTOR4 v = *pV;
    const D3DXMATRIX& m = *pM;
    *pOut = D3DXVECTOR4(v.x * m._11 + v.y * m._21 + v.z * m._31 + v.w * m._41,
                        v.x * m._12 + v.y * m._22 + v.z * m._32 + v.w * m._42,
                        v.x * m._13 + v.y * m._23 + v.z * m._33 + v.w * m._43,
                        v.x * m._14 + v.y * m._24 + v.z * m._34 + v.w * m._44);
    return pOut;
}

// ---------------------------------------------------------------- matrices
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
    // Each entry of the inputs is read several times, so the product is collected in r; writing
    // straight to pOut would spoil the remaining entries when pOut is also pM1 or pM2.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = pM1->m[i][0] * pM2->m[0][j] + pM1->m[i][1] * pM2->m[1][j] +
                        pM1->m[i][2] * pM2->m[2][j] + pM1->m[i][3] * pM2->m[3][j];
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, pM1, pM2);
    return D3DXMatrixTranspose(pOut, &r);
}

// Goes through a temporary as well, so a matrix can be transposed in place;
// D3DXMatrixMultiplyTranspose may likewise be given one of its inputs as pOut.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = pM->m[j][i];
    *pOut = r;
    return pOut;
}

namespace {
// Cofactor expansion in double precision; returns the determinant and the adjugate.
double Adjugate(const D3DXMATRIX& m, double adj[4][4]) {
    // The entries are widened before any multiplication. A product of two floats fits a double
    // exactly, so the differences below lose far less when the terms nearly cancel.
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m.m[i][j];
    // s0 to s5 are the 2x2 minors of rows 0 and 1, c0 to c5 those of rows 2 and 3. The determinant
    // pairs each s with the c that covers the other two columns: s0 uses columns 0 and 1, c5
    // columns 2 and 3.
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // adj may be null when only the determinant is wanted. The entries are already transposed,
    // adj[i][j] being the cofactor of m[j][i], so dividing by det gives the inverse with no
    // further swap. The signs alternate like a chessboard.
    if (adj) {
        adj[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
        adj[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
        adj[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
        adj[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
        adj[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
        adj[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
        adj[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
        adj[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
        adj[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
        adj[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
        adj[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
        adj[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
        adj[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
        adj[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
        adj[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
        adj[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
    }
    return det;
}
}  // namespace

FLOAT D3DXMatrixfDeterminant(const D3DXMATRIX* pM) { return FLOAT(Adjugate(*pM, nullptr)); }

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM) {
    double adj[4][4];
    const double det = Adjugate(*pM, adj);
    // Stored before the test below, so the caller receives the determinant even when the inversion
    // fails.
    if (pDeterminant) *pDeterminant = FLOAT(det);
    // Only an exact 0, an infinity or a NaN is refused; a tiny determinant still goes through and
    // gives very large entries. On failure pOut keeps its old contents.
    if (det == 0 || !std::isfinite(det)) return nullptr;
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = FLOAT(adj[i][j] / det);
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz) {
    *pOut = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return pOut;
}

// With row vectors a positive angle turns +y towards +z; the Y version turns +z towards +x, and
// the Z version +x towards +y. For Z at 90 degrees, (1, 0, 0) picks up the first row (c, s, 0) =
// (0, 1, 0). Angles are in radians.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle) {
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle) {
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle) {
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

// Rodrigues' formula written out as a matrix. The axis may have any length except zero, as it is
// normalised first. For the axis (0, 0, 1) the entries reduce to those of D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
    const D3DXVECTOR3 v = Normalized(*pV);
    const FLOAT c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *pOut = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,
                       t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,
                       t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0,
                       0, 0, 0, 1);
    return pOut;
}

// Expects a unit quaternion; the diagonal form 1 - 2 * (yy + zz) is a rotation only at length 1,
// and nothing here normalises. q and -q give the same matrix, since every term is a product of two
// components.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ) {
    const D3DXQUATERNION q = *pQ;
    const FLOAT xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const FLOAT xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const FLOAT wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    *pOut = D3DXMATRIX(1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0,
                       2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0,
                       2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0,
                       0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *pOut = z * x * y;
    return pOut;
}

// The z axis points from the target back to the eye, so the camera looks along -z in view space.
// The left-handed version swaps the subtraction and looks along +z. The eye and the target must
// differ.
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp) {
    *pOut = LookAt(*pEye, Normalized(*pEye - *pAt), *pUp);
    return pOut;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp) {
    *pOut = LookAt(*pEye, Normalized(*pAt - *pEye), *pUp);
    return pOut;
}

// w and h are the size of the view volume at the near plane. _34 = -1 puts -z into w, positive for
// points ahead of a right-handed camera. Depth maps to 0..1: with zn = 1 and zf = 2, _33 and _43
// are both -2, so z = -1 gives 0 and z = -2 gives 2 / 2 = 1. zn and zf must differ.
D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    D3DXMATRIX r = Zero();
    r._11 = 2 * zn / w;
    r._22 = 2 * zn / h;
    r._33 = zf / (zn - zf);
    r._34 = -1;
    r._43 = zn * zf / (zn - zf);
    *pOut = r;
    return pOut;
}

// Mirror of the right-handed matrix: w takes +z, so _33 changes sign, while _43 keeps the same
// value.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    D3DXMATRIX r = Zero();
    r._11 = 2 * zn / w;
    r._22 = 2 * zn / h;
    r._33 = zf / (zf - zn);
    r._34 = 1;
    r._43 = zn * zf / (zn - zf);
    *pOut = r;
    return pOut;
}

// fovy is the full vertical angle in radians and aspect is width over height. At 90 degrees ys is
// 1, and an aspect of 4/3 makes _11 equal to 0.75, so the wider direction is squeezed more.
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
    const FLOAT ys = 1.0f / std::tan(fovy / 2);
    D3DXMATRIX r = Zero();
    r._11 = ys / aspect;
    r._22 = ys;
    r._33 = zf / (zn - zf);
    r._34 = -1;
    r._43 = zn * zf / (zn - zf);
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
    const FLOAT ys = 1.0f / std::tan(fovy / 2);
    D3DXMATRIX r = Zero();
    r._11 = ys / aspect;
    r._22 = ys;
    r._33 = zf / (zf - zn);
    r._34 = 1;
    r._43 = -zn * zf / (zf - zn);
    *pOut = r;
    return pOut;
}

// l, r, b and t are the edges of the view volume at the near plane. The shift sits in row 3, so it
// scales with z and survives the division by w: x = l at z = -zn comes out at -1. For symmetric
// edges _31 and _32 vanish and the matrix equals the w/h version.
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t,
                                             FLOAT zn, FLOAT zf) {
    D3DXMATRIX m = Zero();
    m._11 = 2 * zn / (r - l);
    m._22 = 2 * zn / (t - b);
    m._31 = (l + r) / (r - l);
    m._32 = (t + b) / (t - b);
    m._33 = zf / (zn - zf);
    m._34 = -1;
    m._43 = zn * zf / (zn - zf);
    *pOut = m;
    return pOut;
}

D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t,
                                             FLOAT zn, FLOAT zf) {
    D3DXMATRIX m = Zero();
    m._11 = 2 * zn / (r - l);
    m._22 = 2 * zn / (t - b);
    // The signs are opposite to the right-handed version because here w is +z rather than -z.
    m._31 = (l + r) / (l - r);
    m._32 = (t + b) / (b - t);
    m._33 = zf / (zf - zn);
    m._34 = 1;
    m._43 = zn * zf / (zn - zf);
    *pOut = m;
    return pOut;
}

// Starts from the identity, not from zeros, because _44 must stay 1 and _34 must stay 0: w remains
// 1 and size does not depend on depth. z = -zn maps to 0 and z = -zf to 1.
D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    D3DXMATRIX r = Identity();
    r._11 = 2 / w;
    r._22 = 2 / h;
    r._33 = 1 / (zn - zf);
    r._43 = zn / (zn - zf);
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    D3DXMATRIX r = Identity();
    r._11 = 2 / w;
    r._22 = 2 / h;
    r._33 = 1 / (zf - zn);
    r._43 = zn / (zn - zf);
    *pOut = r;
    return pOut;
}

// The shift is in row 4 here, a plain translation, since there is no division by depth. With l = 0
// and r = 640, _11 is 1/320 and _41 is -1, so x = 0 gives -1 and x = 640 gives 1.
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn,
                                       FLOAT zf) {
    D3DXMATRIX m = Identity();
    m._11 = 2 / (r - l);
    m._22 = 2 / (t - b);
    m._33 = 1 / (zn - zf);
    m._41 = (l + r) / (l - r);
    m._42 = (t + b) / (b - t);
    m._43 = zn / (zn - zf);
    *pOut = m;
    return pOut;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn,
                                       FLOAT zf) {
    D3DXMATRIX m = Identity();
    m._11 = 2 / (r - l);
    m._22 = 2 / (t - b);
    m._33 = 1 / (zf - zn);
    m._41 = (l + r) / (l - r);
    m._42 = (t + b) / (b - t);
    m._43 = zn / (zn - zf);
    *pOut = m;
    return pOut;
}

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* pOut, const D3DXVECTOR4* pLight, const D3DXPLANE* pPlane) {
    const D3DXPLANE p = NormalizedPlane(*pPlane);
    const D3DXVECTOR4 l = *pLight;
    // (P . L) I - P L: points project with the light's side of the plane giving positive w.
    const FLOAT d = p.a * l.x + p.b * l.y + p.c * l.z + p.d * l.w;
    const FLOAT pl[4] = {p.a, p.b, p.c, p.d}, ll[4] = {l.x, l.y, l.z, l.w};
    D3DXMATRIX r;
    // Each point p becomes d * p minus its plane distance times the light, so points on the plane
    // only get scaled and stay put. A light with w = 0 is a direction, with w = 1 a position. For
    // the plane (0, 1, 0, 0) and light (0, 1, 0, 0), d is 1 and (3, 5, 2) lands on (3, 0, 2).
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = (i == j ? d : 0.0f) - pl[i] * ll[j];
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane) {
    const D3DXPLANE p = NormalizedPlane(*pPlane);
    const FLOAT n[4] = {p.a, p.b, p.c, p.d};
    D3DXMATRIX r = Identity();
    // Subtracts twice the distance to the plane along its normal, which is correct only for a unit
    // normal, hence the normalising above. j stops at 3 so that the w column stays untouched; row
    // 3 supplies the translation. For the plane y = 1, that is (0, 1, 0, -1), y = 3 becomes -3 + 2
    // = -1.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] -= 2 * n[i] * n[j];
    *pOut = r;
    return pOut;
}

// ---------------------------------------------------------------- quaternions
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* pQ, D3DXVECTOR3* pAxis, FLOAT* pAngle) {
    // The vector part is handed out without normalising; for a unit quaternion its length is
    // sin(angle / 2). Either output may be null.
    if (pAxis) *pAxis = D3DXVECTOR3(pQ->x, pQ->y, pQ->z);
    // Rounding can leave w slightly beyond 1, where acos would return NaN, hence the clamp. The
    // angle lies between 0 and 2 pi.
    if (pAngle) *pAngle = 2.0f * std::acos(std::clamp(pQ->w, -1.0f, 1.0f));
}

// Inverts D3DXMatrixRotationQuaternion for a matrix whose upper 3x3 part is a pure rotation; scale
// has to be removed beforehand. Sums and differences of mirrored entries are products such as 4wx
// or 4xy, so dividing by four times one component yields the others. The branches choose a
// component of at least about 0.5 as divisor, so s does not come near 0. A half turn about x,
// diagonal (1, -1, -1), has trace -1, takes the second branch with s = 4 and gives (1, 0, 0, 0).
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM) {
    const D3DXMATRIX& m = *pM;
    const FLOAT trace = m._11 + m._22 + m._33;
    D3DXQUATERNION q;
    if (trace > 0) {
        const FLOAT s = std::sqrt(trace + 1.0f) * 2;  // 4w
        q = D3DXQUATERNION((m._23 - m._32) / s, (m._31 - m._13) / s, (m._12 - m._21) / s, 0.25f * s);
    } else if (m._11 >= m._22 && m._11 >= m._33) {
        const FLOAT s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2;  // 4x
        q = D3DXQUATERNION(0.25f * s, (m._12 + m._21) / s, (m._31 + m._13) / s, (m._23 - m._32) / s);
    } else if (m._22 >= m._33) {
        const FLOAT s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2;  // 4y
        q = D3DXQUATERNION((m._12 + m._21) / s, 0.25f * s, (m._23 + m._32) / s, (m._31 - m._13) / s);
    } else {
        const FLOAT s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2;  // 4z
        q = D3DXQUATERNION((m._31 + m._13) / s, (m._23 + m._32) / s, 0.25f * s, (m._12 - m._21) / s);
    }
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        q = D3DXQUATERNION(0, 0, 0, 1);  // a zero matrix has no rotation
    *pOut = q;
    return pOut;
}

// Uses half the angle, because a quaternion acts twice in a rotation: 90 degrees about z gives
// about (0, 0, 0.707, 0.707). The axis is normalised here and must not be zero.
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
    const D3DXVECTOR3 v = Normalized(*pV);
    const FLOAT s = std::sin(angle / 2);
    *pOut = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle / 2));
    return pOut;
}

// Closed form of three axis quaternions multiplied in the order roll, pitch, yaw, the same order
// as D3DXMatrixRotationYawPitchRoll, so both describe the same rotation.
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll) {
    const FLOAT sy = std::sin(yaw / 2), cy = std::cos(yaw / 2);
    const FLOAT sp = std::sin(pitch / 2), cp = std::cos(pitch / 2);
    const FLOAT sr = std::sin(roll / 2), cr = std::cos(roll / 2);
    *pOut = D3DXQUATERNION(cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr,
                           cy * cp * sr - sy * sp * cr, cy * cp * cr + sy * sp * sr);
    return pOut;
}

// The operands are swapped so that the product applies pQ1's rotation first and pQ2's second,
// matching the order of D3DXMatrixMultiply. Swapping them back would reverse every chained
// rotation.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                       const D3DXQUATERNION* pQ2) {
    // Hamilton product a b with a = Q2, b = Q1.
    const D3DXQUATERNION a = *pQ2, b = *pQ1;
    *pOut = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                           a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                           a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
    const FLOAT len = D3DXQuaternionLength(pQ);
    *pOut = len > 0 ? *pQ / len : D3DXQUATERNION(0, 0, 0, 0);
    return pOut;
}

// Conjugate divided by the squared length, so it also holds for quaternions that are not unit
// length; for unit ones it equals the conjugate. A zero quaternion gives zeros.
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
    const FLOAT lsq = D3DXQuaternionLengthSq(pQ);
    D3DXQUATERNION c;
    D3DXQuaternionConjugate(&c, pQ);
    *pOut = lsq > 0 ? c / lsq : D3DXQUATERNION(0, 0, 0, 0);
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionLn(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
    // For a unit quaternion (v sin t, cos t): (v t, 0).
    const D3DXQUATERNION q = *pQ;
    const FLOAT vlen = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // atan2 is accurate at small angles, where acos of w would lose precision, and cannot be upset
    // by a w slightly above 1.
    const FLOAT t = std::atan2(vlen, q.w);
    const FLOAT k = vlen > 0 ? t / vlen : 1.0f;
    *pOut = D3DXQUATERNION(q.x * k, q.y * k, q.z * k, 0);
    return pOut;
}

// Reads only the vector part and ignores w, which makes it the counterpart of D3DXQuaternionLn. As
// t goes to 0, sin(t) / t goes to 1, the value used for a zero vector.
D3DXQUATERNION* D3DXQuaternionExp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
    const D3DXQUATERNION q = *pQ;
    const FLOAT t = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    const FLOAT k = t > 0 ? std::sin(t) / t : 1.0f;
    *pOut = D3DXQUATERNION(q.x * k, q.y * k, q.z * k, std::cos(t));
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                    const D3DXQUATERNION* pQ2, FLOAT t) {
    const D3DXQUATERNION a = *pQ1;
    D3DXQUATERNION b = *pQ2;
    FLOAT cosine = D3DXQuaternionDot(&a, &b);
    // b and -b are the same rotation, so the sign that lies nearer to a is taken and the blend
    // follows the shorter arc. As a result t = 1 can return the negative of pQ2.
    if (cosine < 0) {
        b = -b;
        cosine = -cosine;
    }
    // Plain linear weights serve when the inputs are less than about 0.8 degrees apart, where s is
    // too close to 0 to divide by; this also keeps a cosine above 1 out of acos. Otherwise, for 60
    // degrees between them and t = 0.5, both weights are sin 30 / sin 60, about 0.577. The inputs
    // should be unit length, as the result is not normalised.
    FLOAT wa = 1.0f - t, wb = t;
    if (cosine < 0.9999f) {
        const FLOAT angle = std::acos(cosine);
        const FLOAT s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    *pOut = a * wa + b * wb;
    return pOut;
}

// ---------------------------------------------------------------- planes
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP) {
    // The length comes from the normal alone, but d is divided by it too, so the plane stays where
    // it is and plane dot products become true distances.
    const FLOAT len = std::sqrt(pP->a * pP->a + pP->b * pP->b + pP->c * pP->c);
    *pOut = len > 0 ? D3DXPLANE(pP->a / len, pP->b / len, pP->c / len, pP->d / len)
                    : D3DXPLANE(0, 0, 0, 0);
    return pOut;
}

// Works on the endless line through both points, so the hit may lie outside the segment. For the
// plane (0, 0, 1, -2) and points at z = 0 and z = 1, denom is 1 and t is 2, giving z = 2. A
// parallel line returns null with pOut unwritten, even if it lies in the plane.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* pOut, const D3DXPLANE* pP, const D3DXVECTOR3* pV1,
                                    const D3DXVECTOR3* pV2) {
    const D3DXVECTOR3 v1 = *pV1, dir = *pV2 - *pV1;
    const FLOAT denom = D3DXPlaneDotNormal(pP, &dir);
    if (denom == 0) return nullptr;
    const FLOAT t = -D3DXPlaneDotCoord(pP, &v1) / denom;
    *pOut = v1 + dir * t;
    return pOut;
}

// The normal is taken as given, so the plane is normalised only if the normal is. d is chosen to
// make the point itself evaluate to 0: point (0, 0, 5) with normal (0, 0, 1) gives d = -5.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint, const D3DXVECTOR3* pNormal) {
    *pOut = D3DXPLANE(pNormal->x, pNormal->y, pNormal->z, -D3DXVec3Dot(pPoint, pNormal));
    return pOut;
}

// The order of the points decides which way the normal faces: (0, 0, 0), (1, 0, 0), (0, 1, 0)
// gives +z, and swapping the last two gives -z. Points on one line have no normal and produce a
// plane of zeros.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                               const D3DXVECTOR3* pV3) {
    const D3DXVECTOR3 p = *pV1;
    const D3DXVECTOR3 n = Normalized(Cross(*pV2 - p, *pV3 - p));
    return D3DXPlaneFromPointNormal(pOut, &p, &n);
}

// Multiplies the four coefficients by pM as it stands. To move a plane along with points
// transformed by M, the caller has to pass the inverse transpose of M. The result is not
// normalised again.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DXMATRIX* pM) {
    const D3DXVECTOR4 v(pP->a, pP->b, pP->c, pP->d);
    D3DXVECTOR4 r;
    D3DXVec4Transform(&r, &v, pM);
    *pOut = D3DXPLANE(r.x, r.y, r.z, r.w);
    return pOut;
}

// ---------------------------------------------------------------- colours
D3DXCOLOR* D3DXColorAdjustSaturation(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT s) {
    const D3DXCOLOR c = *pC;
    // The weights add up to 1, so a grey colour keeps its value whatever s is. s = 0 gives pure
    // grey, 1 leaves the colour alone and larger values exaggerate it; nothing is clamped. Pure
    // red with s = 0.5 becomes about (0.606, 0.106, 0.106).
    const FLOAT grey = c.r * 0.2125f + c.g * 0.7154f + c.b * 0.0721f;
    *pOut = D3DXCOLOR(grey + s * (c.r - grey), grey + s * (c.g - grey), grey + s * (c.b - grey), c.a);
    return pOut;
}

D3DXCOLOR* D3DXColorAdjustContrast(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT c) {
    const D3DXCOLOR v = *pC;
    *pOut = D3DXCOLOR(0.5f + c * (v.r - 0.5f), 0.5f + c * (v.g - 0.5f), 0.5f + c * (v.b - 0.5f), v.a);
    return pOut;
}
