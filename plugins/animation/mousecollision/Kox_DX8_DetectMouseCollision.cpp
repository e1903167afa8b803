/*
 * Tests whether the mouse cursor lies over a 3D object and reports 1 or 0 as a float. The cursor
 * is turned into a ray through the current projection and view, the ray is moved into the space of
 * each surface, and the triangles there are tested one by one. GetFloat stops at the first hit,
 * while GetSelectedSurface examines the surfaces for the nearest one and fills in the point,
 * normal and index. Both work through the shared result member, which has to be cleared before a
 * pass because hits accumulate in it from surface to surface.
 */
#include <animation/Kox_DX8_DetectMouseCollision.h>

#include <EngineInterface.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>

#include <d3d8.h>
#include <d3dx8math.h>
#include <d3dx8mesh.h>
#include <windows.h>
#include <winuser_shim.h>

namespace {

// Row vector times matrix with row 4 added, no division by w.
D3DXVECTOR3 Affine(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    return D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
                       v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
                       v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43);
}

bool Small(float v) { return v > -0.001f && v < 0.001f; }

}  // namespace

Kox_DX8_DetectMouseCollision::Kox_DX8_DetectMouseCollision()
    : inputChannel(nullptr), directGraphics(nullptr), result() {
    SetChannelName("DX8 DetectMouseCollision");
    static const kox::Link links[] = {{"3D Object", "DX8_Object", KOX_DX8_OBJECT_GUID}};
    kox::DeclareLinks(*this, links);
    inputChannel = kox::UniqueChannel<Kox_DX8_InputChannel>(engine);
    if (!inputChannel) ReportError("ERROR USER INPUT NO DX8 INPUT");
    directGraphics = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
    if (!directGraphics) ReportError("Couldn't initialize Direct Graphics !");
    result.hit = false;
}

Kox_DX8_DetectMouseCollision::~Kox_DX8_DetectMouseCollision() = default;

void Kox_DX8_DetectMouseCollision::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DX8_DIRECTGRAPHICS_GUID, list);
    AddChannelGuidDepend(KOX_INPUT_CHANNEL_GUID, list);
    AddChannelGuidDepend(KOX_FLOAT_CHANNEL_GUID, list);
}

float Kox_DX8_DetectMouseCollision::GetFloat() {
    // Without an input channel there is no mode to hold the pick.
    if (inputChannel && inputChannel->GetInputMode() == Kox_DX8_InputChannel::inputModeNoUpdate)
        return floatValue;
    result.hit = false;
    // If CheckRenderCount declines, floatValue still holds the answer of the last pass.
    if (CheckRenderCount()) CalculateCollision(false);
    return floatValue;
}

void Kox_DX8_DetectMouseCollision::CalculateCollision(bool nearest) {
    // Cleared before the child is looked up, so a missing object reads as no hit.
    floatValue = 0.0f;
    Kox_DX8_ObjectChannel* object = kox::ChannelCast<Kox_DX8_ObjectChannel>(GetChild(0));
    if (!object) return;
    const int count = object->GetChildTypeCount(KOX_DX8_SURFACE_GUID);
    result.hit = false;
    for (int i = 0; i < count; ++i) {
        CalculateCollisionSurface(i, nearest);
        // Any hit settles the yes or no question; the nearest search has to go on, since a later
        // surface may be closer.
        if (!nearest && result.hit) break;
    }
    if (result.hit) floatValue = 1.0f;
}

void Kox_DX8_DetectMouseCollision::CalculateCollisionSurface(int surface, bool nearest) {
    IDirect3DDevice8* device = directGraphics ? directGraphics->GetDirect3dDevice() : nullptr;
    DirectInput* state = nullptr;
    if (inputChannel) {
        // The input channel is run first so that GetDirectInput is read after its update.
        inputChannel->CallChannel();
        state = inputChannel->GetDirectInput();
    }
    if (!device || !state) {
        floatValue = 0.0f;
        return;
    }
    D3DXMATRIX projection, view;
    D3DVIEWPORT8 viewport;
    if (FAILED(device->GetTransform(D3DTS_PROJECTION, &projection)) ||
        FAILED(device->GetTransform(D3DTS_VIEW, &view)) || FAILED(device->GetViewport(&viewport)))
        return;
    // Both sizes are divisors in the cursor conversion below.
    if (viewport.Width == 0 || viewport.Height == 0) return;

    POINT pt{state->cursorX - (LONG)viewport.X, state->cursorY - (LONG)viewport.Y};
    ScreenToClient(directGraphics->GetPresentWindow(), &pt);
    const float width = (float)viewport.Width, height = (float)viewport.Height;
    if (pt.x < 0 || pt.y < 0 || (float)pt.x > width || (float)pt.y > height) return;

    // Maps pixels to the range -1 to 1: in a width of 640, x = 320 gives 0 and x = 0 gives -1. The
    // y value is negated because pixel rows count downward while projected y points up.
    const float nx = 2.0f * (float)pt.x / width - 1.0f;
    const float ny = -(2.0f * (float)pt.y / height - 1.0f);
    D3DXMATRIX viewInverse;
    if (!D3DXMatrixInverse(&viewInverse, nullptr, &view)) return;

    D3DXVECTOR3 origin, farPoint;
    // A fourth column that is zero in its first three rows means w does not depend on the point,
    // so the projection is parallel and the rays share one direction instead of one starting
    // point.
    if (Small(projection._14) && Small(projection._24) && Small(projection._34)) {
        D3DXMATRIX projectionInverse;
        if (!D3DXMatrixInverse(&projectionInverse, nullptr, &projection)) return;
        const D3DXVECTOR3 r = Affine(D3DXVECTOR3(nx, ny, 0.0f), projectionInverse);
        origin = Affine(r, viewInverse);
        const D3DXVECTOR3 d(viewInverse._31, viewInverse._32, viewInverse._33);
        // The 1000 only spaces the two points that define the line; it does not limit how far a
        // hit may lie.
        farPoint = origin + 1000.0f * d;
    } else {
        if (projection._11 == 0.0f || projection._22 == 0.0f) return;
        // Undoes the projection at view depth 1: nx = 0.5 with _11 = 2 gives x = 0.25. The ray
        // starts at the eye, which is the translation of the inverse view.
        const D3DXVECTOR3 v(nx / projection._11, ny / projection._22, 1.0f);
        origin = D3DXVECTOR3(viewInverse._41, viewInverse._42, viewInverse._43);
        farPoint = Affine(v, viewInverse);
    }

    auto* object = kox::ChannelCast<Kox_DX8_ObjectChannel>(GetChild(0));
    if (!object) return;
    D3DXMATRIX surfaceMatrix = object->GetSurfaceMatrix(surface), surfaceInverse;
    // A singular surface matrix flattens the surface: nothing there to hit.
    if (!D3DXMatrixInverse(&surfaceInverse, nullptr, &surfaceMatrix)) return;
    D3DXVECTOR3 os, fs;
    // Moving two points into surface space costs far less than moving every vertex out of it, and
    // their difference gives the direction with the surface's scale and rotation already included.
    D3DXVec3TransformCoord(&os, &origin, &surfaceInverse);
    D3DXVec3TransformCoord(&fs, &farPoint, &surfaceInverse);

    auto* surfaceChannel = kox::Input<Kox_DX8_SurfaceChannel>(*object, surface);
    if (!surfaceChannel) return;
    // Hidden surfaces are passed over only in the nearest search.
    if (nearest && !surfaceChannel->GetVisible()) return;
    auto* data = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(surfaceChannel->GetChild(0));
    if (!data) return;

    const D3DXVECTOR3 dir = fs - os;
    const D3DXVECTOR3 boxMin = data->GetBoundingBoxMin(), boxMax = data->GetBoundingBoxMax();
    // A ray that misses the bounding box cannot meet a triangle, which saves the loop below.
    if (!D3DXBoxBoundProbe(&boxMin, &boxMax, &os, &dir)) return;
    if (data->GetPolygonType() != 4) return;

    // Only whole triangles: a trailing partial one would read past the index list.
    for (int k = 0; k + 2 < data->GetIndexCount(); k += 3) {
        const D3DXVECTOR3 p0 = data->GetVertexPosition(data->GetIndexes((DWORD)k));
        const D3DXVECTOR3 p1 = data->GetVertexPosition(data->GetIndexes((DWORD)k + 1));
        const D3DXVECTOR3 p2 = data->GetVertexPosition(data->GetIndexes((DWORD)k + 2));
        const D3DXVECTOR3 e1 = p1 - p0, e2 = p2 - p0;
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);
        const D3DXPLANE plane(n.x, n.y, n.z, -D3DXVec3Dot(&n, &p0));
        D3DXVECTOR3 h;
        // Null means the line runs parallel to the plane.
        if (!D3DXPlaneIntersectLine(&h, &plane, &os, &fs)) continue;
        // Positive when the hit point lies on the inner side of the edge from a to b, 0 when it
        // lies on the edge itself. With all three edges non-negative the point is inside, and
        // border points count as hits.
        auto side = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
            const D3DXVECTOR3 ah = a - h, bh = b - h;
            D3DXVECTOR3 c;
            D3DXVec3Cross(&c, &ah, &bh);
            return D3DXVec3Dot(&c, &n);
        };
        if (side(p0, p1) < 0.0f || side(p1, p2) < 0.0f || side(p2, p0) < 0.0f) continue;
        // Accepts only triangles whose normal points against the ray, so back faces are ignored.
        if (!(D3DXVec3Dot(&n, &dir) < 0.0f)) continue;
        // The line meets the plane behind the eye as well: only the ray ahead can hit.
        const D3DXVECTOR3 toHit = h - os;
        if (D3DXVec3Dot(&toHit, &dir) < 0.0f) continue;
        if (!nearest) {
            result.hit = true;
            return;
        }
        const float q = D3DXVec3LengthSq(&toHit);
        // The first hit is taken whatever squaredDistance holds; after that only a closer one
        // replaces it.
        if (!result.hit || q < result.squaredDistance) {
            result.hit = true;
            result.squaredDistance = q;
            // Point and normal are in the surface's own space, and the normal is not scaled to
            // length 1.
            result.hitPoint = h;
            result.normal = n;
            result.surface = surface;
        }
    }
}

// Runs a fresh nearest search on each call, without asking CheckRenderCount or the input mode, and
// also updates floatValue. Returns -1 when nothing is hit.
int Kox_DX8_DetectMouseCollision::GetSelectedSurface() {
    result.hitPoint = D3DXVECTOR3(0, 0, 0);
    result.normal = D3DXVECTOR3(0, 0, 0);
    result.surface = 0;
    result.squaredDistance = 0.0f;
    result.hit = false;
    CalculateCollision(true);
    return result.hit ? result.surface : -1;
}

// Points at the member itself, so the contents change with the next search.
CollisionResult* Kox_DX8_DetectMouseCollision::Result() { return &result; }

KOX_PLUGIN(Kox_DX8_DetectMouseCollision, "DX8 DetectMouseCollision", KOX_DX8_DETECTMOUSECOLLISION_GUID, KOX_FLOAT_CHANNEL_GUID);

