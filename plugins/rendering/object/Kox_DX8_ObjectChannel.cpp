/*
 * Places a 3D object by its matrix children and draws its surface children with the resulting
 * world matrix, first with DrawSurface and then with DrawTransparentSurface. DrawPreamble decides
 * whether to draw and prepares the device, then SurfacePass walks the children. GetObjectMatrix
 * refreshes the cached matrix, position and movement, and with culling on the world box too, so
 * methods that need current values call it first. CalculateCulling merges the mesh boxes into a
 * local box, which DoTransFormMinMax turns into the world box.
 */
#include <rendering/Kox_DX8_ObjectChannel.h>

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <rendering/RenderingTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>

namespace {

// This is a link position, while kFirstSurfaceIndex below is a child index. The two differ once
// the Surfaces link holds several children, which is why the draw value is fetched by link.
constexpr int kDrawObjectPosition = 3;
constexpr int kFirstSurfaceIndex = 2;
constexpr int kFixedHeaders = 4;

const kox::Link kLinks[] = {
    {"Object Matrix", "Matrix", KOX_MATRIX_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"OffSetMatrix", "Matrix", KOX_MATRIX_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Surfaces", "DX8 Surface", KOX_DX8_SURFACE_GUID, true, 0, false, zeroGuid},
    {"Draw Object", "Value", KOX_FLOAT_CHANNEL_GUID, false, 0, false, zeroGuid},
};

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Compares without tolerance, so a matrix that is off by a rounding error takes the full
// transformation instead of the shortcut.
bool IsExactIdentity(const D3DXMATRIX& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

}  // namespace

Kox_DX8_ObjectChannel::Kox_DX8_ObjectChannel()
    : directGraphics_(nullptr),
      previousPositionValid_(false),
      previousPosition_(0, 0, 0),
      deltaMovement_(0, 0, 0),
      objectMatrix_(Identity()),
      fullObjectCulling_(false),
      localMin_(0, 0, 0),
      localMax_(0, 0, 0),
      worldMin_(0, 0, 0),
      worldMax_(0, 0, 0),
      localBoxValid_(false) {
    directGraphics_ = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
    if (!directGraphics_) ReportError("Couldn't initialize Direct Graphics !");
    kox::DeclareLinks<kLinks>(*this);
    SetChannelName("DX8 3D Object");
}

Kox_DX8_ObjectChannel::~Kox_DX8_ObjectChannel() = default;

// One preamble serves both passes. Every surface gets its plain pass before any gets its
// transparent one, because blending needs the pixels behind it to be drawn already.
void Kox_DX8_ObjectChannel::CallChannel() {
    D3DXMATRIX matrix;
    int count = 0;
    if (!DrawPreamble(&matrix, &count)) return;
    SurfacePass(matrix, count, false);
    SurfacePass(matrix, count, true);
}

void Kox_DX8_ObjectChannel::OneTimeInitialize() {}

bool Kox_DX8_ObjectChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    unsigned char culling = fullObjectCulling_ ? 1 : 0;
    unsigned char box[12];
    bool ok = saver.SaveChunk("OBUC", &culling, 1);
    // Treats x, y and z as three floats in a row, which the layout of D3DXVECTOR3 guarantees.
    kox_values::PutFloats(&localMin_.x, 3, box);
    ok = saver.SaveChunk("OBMI", box, sizeof box) && ok;
    kox_values::PutFloats(&localMax_.x, 3, box);
    ok = saver.SaveChunk("OBMA", box, sizeof box) && ok;
    return ok;
}

// Chunks that cannot be read leave the current values. localBoxValid_ is not set here, so culling
// works with the loaded box until the first bounding box query gathers a new one from the meshes.
bool Kox_DX8_ObjectChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    uint8_t culling = 0;
    if (reader.ReadByte("OBUC", &culling)) fullObjectCulling_ = culling != 0;
    unsigned char box[12];
    if (reader.ReadBlock("OBMI", box, sizeof box)) kox_values::GetFloats(box, 3, &localMin_.x);
    if (reader.ReadBlock("OBMA", box, sizeof box)) kox_values::GetFloats(box, 3, &localMax_.x);
    return true;
}

void Kox_DX8_ObjectChannel::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DX8_DIRECTGRAPHICS_GUID, list);
}

// Fetching the matrix comes first because it also refreshes the world box tested below. The world
// transform is set before that test, so it stays on the device even when the object is culled. A
// false result means there is nothing to draw.
bool Kox_DX8_ObjectChannel::DrawPreamble(D3DXMATRIX* matrix, int* childCount) {
    *matrix = GetObjectMatrix();
    *childCount = GetChildCount();
    Zor_Channel* draw = GetChildFromLinkPosition(kDrawObjectPosition, 0);
    // Derived types decide their own drawing; only this class obeys "Draw Object".
    if (IsOwnType(KOX_DX8_OBJECT_GUID)) {
        Kox_FloatChannel* value = kox::ChannelCast<Kox_FloatChannel>(draw);
        // Values below 1 hide the object: 0.5 stops the drawing, 1 lets it through. Without a
        // value child the object is drawn.
        if (value && value->GetFloat() < 1.0f) return false;
    }
    if (!directGraphics_) return false;
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return false;
    device->SetTransform(D3DTS_WORLD, matrix);
    if (fullObjectCulling_ && !directGraphics_->CheckAABBVisible(worldMin_, worldMax_)) return false;
    return *childCount > 0;
}

// The loop runs to the last child, beyond the surfaces; the cast skips empty places and children
// of other types, such as the draw value. Each surface receives the world matrix before it draws.
void Kox_DX8_ObjectChannel::SurfacePass(const D3DXMATRIX& matrix, int childCount, bool transparent) {
    for (int i = kFirstSurfaceIndex; i < childCount; ++i) {
        Kox_DX8_SurfaceChannel* surface = kox::ChannelCast<Kox_DX8_SurfaceChannel>(GetChild(i));
        if (!surface) continue;
        surface->SetWorldMatrix(matrix);
        if (transparent)
            surface->DrawTransparentSurface();
        else
            surface->DrawSurface();
    }
}

// Together with DrawTransparentSurfaces this lets a caller split the passes, for instance to draw
// the plain surfaces of several objects before any transparent ones. Each half runs the whole
// preamble again.
void Kox_DX8_ObjectChannel::DrawSurfaces() {
    D3DXMATRIX matrix;
    int count = 0;
    if (DrawPreamble(&matrix, &count)) SurfacePass(matrix, count, false);
}

void Kox_DX8_ObjectChannel::DrawTransparentSurfaces() {
    D3DXMATRIX matrix;
    int count = 0;
    if (DrawPreamble(&matrix, &count)) SurfacePass(matrix, count, true);
}

D3DXMATRIX Kox_DX8_ObjectChannel::GetObjectMatrix() {
    // When CheckRenderCount refuses, the cached matrix is returned and the movement stays intact;
    // computing it again for an unmoved object would make it zero.
    if (!CheckRenderCount()) return objectMatrix_;
    D3DXMATRIX matrix;
    Kox_MatrixChannel* orientation = GetOrientation();
    if (orientation) {
        const D3DXMATRIX object = orientation->GetMatrix();
        matrix = object;
        if (Kox_MatrixChannel* offset = GetOffset()) {
            const D3DXMATRIX first = offset->GetMatrix();
            // With row vectors the left matrix acts first, so the offset is applied in the
            // object's own space. An offset of (1, 0, 0) under an object turned 90 degrees about z
            // and placed at (10, 0, 0) ends up at (10, 1, 0). An offset without an object matrix
            // has no effect.
            D3DXMatrixMultiply(&matrix, &first, &object);
        }
    } else {
        matrix = Identity();
    }
    // An object that stays put writes nothing: its lines stay clean from frame to frame.
    kox::StoreIfChanged(objectMatrix_, matrix);
    const D3DXVECTOR3 translation(matrix._41, matrix._42, matrix._43);
    // The first run has no earlier position to compare with, so it starts from the current one and
    // reports no movement.
    if (!previousPositionValid_) {
        previousPositionValid_ = true;
        previousPosition_ = translation;
    }
    // The movement must be taken before previousPosition_ is overwritten on the next line, or it
    // would come out as zero.
    kox::StoreIfChanged(deltaMovement_, translation - previousPosition_);
    kox::StoreIfChanged(previousPosition_, translation);
    if (fullObjectCulling_) DoTransFormMinMax(objectMatrix_);
    return objectMatrix_;
}

Kox_MatrixChannel* Kox_DX8_ObjectChannel::GetOrientation() { return kox::ChannelCast<Kox_MatrixChannel>(GetChild(0)); }

Kox_MatrixChannel* Kox_DX8_ObjectChannel::GetOffset() { return kox::ChannelCast<Kox_MatrixChannel>(GetChild(1)); }

// Surface 0 is child 2. Negative numbers are refused because -1 would otherwise address the offset
// matrix.
Kox_DX8_SurfaceChannel* Kox_DX8_ObjectChannel::Getsurface(int i) {
    if (i < 0) return nullptr;
    return kox::ChannelCast<Kox_DX8_SurfaceChannel>(GetChild(i + kFirstSurfaceIndex));
}

// A derived type gets 0, so a loop up to this count visits none of its surfaces.
int Kox_DX8_ObjectChannel::GetSurfaceCount() {
    if (!IsOwnType(KOX_DX8_OBJECT_GUID)) return 0;
    return GetChildCount() - kFixedHeaders;
}

D3DXVECTOR3 Kox_DX8_ObjectChannel::GetDeltaMovement() {
    GetObjectMatrix();
    return deltaMovement_;
}

// Lasts only until GetObjectMatrix next recomputes the movement; until then it also shifts the
// result of GetPosition.
void Kox_DX8_ObjectChannel::SetDeltaMovement(D3DXVECTOR3 delta) { deltaMovement_ = delta; }

// After the refresh previousPosition_ already holds the current translation, so subtracting the
// movement gives the place before the latest move. An object that went from x = 4 to x = 6 has
// movement 2 and returns 4.
D3DXVECTOR3 Kox_DX8_ObjectChannel::GetPosition() {
    GetObjectMatrix();
    return previousPosition_ - deltaMovement_;
}

// Switching on gathers the local box at once; the world box follows when GetObjectMatrix next
// recomputes. Surfaces changed later are not noticed until CalculateCulling runs again.
void Kox_DX8_ObjectChannel::SetUseFullObjectCulling(bool use) {
    fullObjectCulling_ = use;
    if (use) CalculateCulling();
}

bool Kox_DX8_ObjectChannel::GetUseFullObjectCulling() { return fullObjectCulling_; }

// Builds the union of the boxes of all surface meshes, each mesh being child 0 of its surface: x
// ranges of -1 to 1 and 0 to 3 give -1 to 3. The first mesh replaces the old box instead of
// extending it, so the box can also shrink. If no mesh is found, the old box and its flag stay.
void Kox_DX8_ObjectChannel::CalculateCulling() {
    bool first = true;
    for (int i = kFirstSurfaceIndex; i < GetChildCount(); ++i) {
        Zor_Channel* surface = kox::ChannelCast<Kox_DX8_SurfaceChannel>(GetChild(i));
        if (!surface) continue;
        Kox_DX8_ObjectDataChannel* mesh = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(surface->GetChild(0));
        if (!mesh) continue;
        localBoxValid_ = true;
        const D3DXVECTOR3 min = mesh->GetBoundingBoxMin();
        const D3DXVECTOR3 max = mesh->GetBoundingBoxMax();
        if (first) {
            localMin_ = min;
            localMax_ = max;
            first = false;
            continue;
        }
        if (min.x < localMin_.x) localMin_.x = min.x;
        if (min.y < localMin_.y) localMin_.y = min.y;
        if (min.z < localMin_.z) localMin_.z = min.z;
        if (max.x > localMax_.x) localMax_.x = max.x;
        if (max.y > localMax_.y) localMax_.y = max.y;
        if (max.z > localMax_.z) localMax_.z = max.z;
    }
}

bool Kox_DX8_ObjectChannel::GetIfObjectIsVisible() {
    GetObjectMatrix();
    if (!directGraphics_) return false;
    return directGraphics_->CheckAABBVisible(worldMin_, worldMax_);
}

// All eight corners are needed because a rotation can make any of them the outermost. Bits 0, 1
// and 2 of the counter pick the maximum of x, y and z, so corner 5 is max x, min y, max z. A box
// from -1 to 1 turned 45 degrees about z reaches about 1.41 in x and y.
void Kox_DX8_ObjectChannel::DoTransFormMinMax(D3DXMATRIX matrix) {
    if (IsExactIdentity(matrix)) {
        worldMin_ = localMin_;
        worldMax_ = localMax_;
        return;
    }
    for (int corner = 0; corner < 8; ++corner) {
        const D3DXVECTOR3 local((corner & 1) ? localMax_.x : localMin_.x,
                                (corner & 2) ? localMax_.y : localMin_.y,
                                (corner & 4) ? localMax_.z : localMin_.z);
        D3DXVECTOR3 world;
        D3DXVec3TransformCoord(&world, &local, &matrix);
        if (corner == 0) {
            // The first corner seeds both ends; comparing with the previous box would never let it
            // shrink.
            worldMin_ = worldMax_ = world;
            continue;
        }
        if (world.x < worldMin_.x) worldMin_.x = world.x;
        if (world.y < worldMin_.y) worldMin_.y = world.y;
        if (world.z < worldMin_.z) worldMin_.z = world.z;
        if (world.x > worldMax_.x) worldMax_.x = world.x;
        if (world.y > worldMax_.y) worldMax_.y = world.y;
        if (world.z > worldMax_.z) worldMax_.z = world.z;
    }
}

// Brings the world box up to date even with culling off, since GetObjectMatrix does that only with
// culling on. Either pointer may be null.
void Kox_DX8_ObjectChannel::GetBoundingBoxMinMax(D3DXVECTOR3* min, D3DXVECTOR3* max) {
    if (!localBoxValid_) CalculateCulling();
    DoTransFormMinMax(GetObjectMatrix());
    if (min) *min = worldMin_;
    if (max) *max = worldMax_;
}

void Kox_DX8_ObjectChannel::GetLocalBoundingBoxMinMax(D3DXVECTOR3* min, D3DXVECTOR3* max) {
    if (!localBoxValid_) CalculateCulling();
    // With no mesh the outputs are left untouched, so a caller should set them beforehand.
    if (!localBoxValid_) return;
    if (min) *min = localMin_;
    if (max) *max = localMax_;
}

bool Kox_DX8_ObjectChannel::SurfacesAreHierarchy() { return false; }

// The index is ignored: all surfaces share the matrix of the object.
D3DXMATRIX Kox_DX8_ObjectChannel::GetSurfaceMatrix(int) { return GetObjectMatrix(); }

KOX_PLUGIN(Kox_DX8_ObjectChannel, "DX8 3D Object", KOX_DX8_OBJECT_GUID, KOX_DX8_OBJECT_GUID);
