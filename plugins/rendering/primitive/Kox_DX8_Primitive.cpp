/*
 * Builds a box, quad, sphere, cylinder, cone, torus, disc or poly-line and draws it through the
 * object data base class. Setters and loading clear the built flag; CallChannel and UpdateData
 * then run CreateShape, which takes a D3DX mesh through FillFromMesh or calls MakeQuad. A
 * poly-line holds no mesh and is drawn from its vector children on each call. Outside edits to the
 * geometry are refused by overrides, so internal code must name the base class explicitly when it
 * changes vertices or indices. Saving stores the settings rather than the geometry, which is
 * rebuilt on loading.
 */
#include <rendering/Kox_DX8_Primitive.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <d3dx8mesh.h>
#include <d3dx8shape.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_VectorChannel.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Row order matters: CheckIfPrimitiveChange and CreateShape fetch the complexity by position 2, so
// inserting or moving rows above it would make them read another link.
const kox::Link kLinks[] = {
    {"Texture Matrix Set 0", "Matrix", KOX_MATRIX_CHANNEL_GUID},
    {"Texture Matrix Set 1", "Matrix", KOX_MATRIX_CHANNEL_GUID},
    {"Primitive Complexity", "Value", KOX_FLOAT_CHANNEL_GUID},
    {.name = "Primitive Information", .typeText = "Type depends on setting", .type = wildcardTypeGuid, .variable = true},
};

// Truncation toward zero that stays defined for any float.
int32_t Truncate(float value) {
    if (std::isnan(value)) return 0;
    // As a float, 2147483647 rounds up to 2147483648, which no int32_t can hold, so the test has
    // to include equality. Values that pass both limits convert directly: 12.9 gives 12 and -3.7
    // gives -3.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return (int32_t)value;
}

// Copying the bits with memcpy reinterprets them as a float without breaking the aliasing rules or
// needing p to be aligned.
float GetF32(const unsigned char* p) {
    uint32_t bits = records::GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Writes 24 bytes at b, four per float. The order of the values is the stored layout, and
// LoadChannel reads them back by the same positions.
void PutOffset(unsigned char* b, const VertTUVOffset& o) {
    const float values[6] = {o.appliedOffsetU, o.appliedOffsetV, o.offsetU, o.offsetV, o.scaleU, o.scaleV};
    for (int i = 0; i < 6; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        records::PutU32(b + 4 * i, bits);
    }
}

const char kWarning[] = "Warning setting new 3d data for a primitive will not be saved!";

}  // namespace

Kox_DX8_Primitive::Kox_DX8_Primitive()
    : built(false),
      primitiveType(PrimitiveBox),
      complexity(12),
      polygonFlip(false),
      textureSetInUse{true, true, false} {
    SetChannelName("DX8 Primitive");
    kox::DeclareLinks<kLinks>(*this);
}

Kox_DX8_Primitive::~Kox_DX8_Primitive() = default;

// ---------------------------------------------------------------- refused base operations

void Kox_DX8_Primitive::Release() {}
// The sizing calls are ignored, so a caller outside cannot resize the generated mesh. FillFromMesh
// and MakeQuad get past this by calling the base versions by qualified name.
void Kox_DX8_Primitive::SetVertexCount(int) {}
void Kox_DX8_Primitive::SetIndexCount(int) {}
void Kox_DX8_Primitive::SetPolygonType(int) {}

bool Kox_DX8_Primitive::SetIndex(DWORD, int index) {
    // Warning only at index 0 gives one message for a loop that tries to write a whole mesh,
    // instead of one per element.
    if (index == 0 && engine) engine->showUserWarningMessage(kWarning);
    return false;
}

bool Kox_DX8_Primitive::SetVertexPosition(D3DXVECTOR3, int index) {
    if (index == 0 && engine) engine->showUserWarningMessage(kWarning);
    return false;
}

bool Kox_DX8_Primitive::SetVertexNormal(D3DXVECTOR3, int) { return false; }
bool Kox_DX8_Primitive::SetVertexColor(DWORD, int) { return false; }

// ---------------------------------------------------------------- shape

bool Kox_DX8_Primitive::CheckIfPrimitiveChange() {
    if (!built) return true;
    // With no value connected the current complexity stands and no rebuild is asked for. Otherwise
    // the input is compared with the whole number that CreateShape last stored.
    Kox_FloatChannel* value = kox::ChannelCast<Kox_FloatChannel>(GetChildFromLinkPosition(2, 0));
    return value && value->GetFloat() != (float)complexity;
}

void Kox_DX8_Primitive::SetPrimitiveType(int type) {
    primitiveType = type;
    // Only marks the shape as stale; the rebuild waits for the next CallChannel or UpdateData, so
    // several setters in a row cost one rebuild.
    built = false;
}

int Kox_DX8_Primitive::GetPrimitiveType() { return primitiveType; }
bool Kox_DX8_Primitive::GetPolygonFlip() { return polygonFlip; }

void Kox_DX8_Primitive::SetPolygonFlip(bool flip) {
    polygonFlip = flip;
    built = false;
}

void Kox_DX8_Primitive::CreateShape() {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    if (Kox_FloatChannel* value = kox::ChannelCast<Kox_FloatChannel>(GetChildFromLinkPosition(2, 0)))
        complexity = Truncate(value->GetFloat());
    // The qualified name is essential, because this class's own Release does nothing and the old
    // mesh would stay.
    if (GetVertexCount() > 0) Kox_DX8_ObjectDataChannel::Release();

    // Counts beyond what a 16-bit mesh can hold are refused by the shape functions; negative
    // ones are refused here so that no count wraps around.
    const int64_t c = complexity;
    // The upper limit is 1073741823, so doubling the count for the sphere and torus still fits in
    // a UINT.
    const bool usable = c >= 0 && c <= 0x7FFFFFFF / 2;
    const UINT uc = usable ? (UINT)c : 0;
    ID3DXMesh* mesh = nullptr;
    // Starting from a failure code sends refused counts and unknown types to the same exit as a
    // failed D3DX call.
    HRESULT hr = D3DERR_INVALIDCALL;
    switch (primitiveType) {
    case PrimitiveBox:
        hr = D3DXCreateBox(device, 1.0f, 1.0f, 1.0f, &mesh, nullptr);
        break;
    case PrimitiveQuad:
        MakeQuad();
        return;
    case PrimitiveSphere:
        if (usable) hr = D3DXCreateSphere(device, 1.0f, 2 * uc, uc, &mesh, nullptr);
        break;
    case PrimitiveCylinder:
        // Stacks are a quarter of the slices, rounded down: complexity 12 gives 12 slices and 3
        // stacks, while 3 gives 0 stacks. The cone below uses the same rule with a second radius
        // of zero.
        if (usable) hr = D3DXCreateCylinder(device, 1.0f, 1.0f, 1.0f, uc, (UINT)(uc * 0.25), &mesh, nullptr);
        break;
    case PrimitiveCone:
        if (usable) hr = D3DXCreateCylinder(device, 1.0f, 0.0f, 1.0f, uc, (UINT)(uc * 0.25), &mesh, nullptr);
        break;
    case PrimitiveTorus:
        if (usable) hr = D3DXCreateTorus(device, 0.5f, 1.0f, uc, 2 * uc, &mesh, nullptr);
        break;
    case PrimitivePolygon:
        // The side length is pi divided by the number of sides, which keeps the perimeter near pi,
        // about that of a circle of diameter 1. Twelve sides give roughly 0.262 each. Zero sides
        // use length 1 to avoid dividing by zero.
        if (usable)
            hr = D3DXCreatePolygon(device, uc == 0 ? 1.0f : 3.141592f / (float)uc, uc, &mesh, nullptr);
        break;
    case PrimitivePolyLine:
        // Nothing is generated here; setting the flag lets CallChannel go on to DrawLine, which
        // reads the points afresh.
        built = true;
        return;
    default:
        break;
    }
    // The built flag is not set on this path, so a shape marked stale is tried again on the next
    // call.
    if (FAILED(hr) || !mesh) {
        RemapTexture();
        return;
    }
    const bool filled = FillFromMesh(mesh);
    if (filled) {
        Kox_DX8_ObjectDataChannel::CreateVertexBuffer();
        built = true;
        // Texture set 0 gets generated coordinates chosen by shape; the torus keeps the zero
        // coordinates from FillFromMesh until RemapTexture runs.
        switch (primitiveType) {
        case PrimitiveBox:
        case PrimitivePolygon:
            CubicTexture(0, false);
            break;
        case PrimitiveSphere:
        case PrimitiveCylinder:
        case PrimitiveCone:
            MakeSphereTexture(0);
            break;
        default:
            break;
        }
    }
    mesh->Release();
    if (filled) RemapTexture();
}

// Copies the mesh into the base class's arrays and returns false if either buffer cannot be
// locked. The caller keeps ownership of the mesh and releases it in both cases.
bool Kox_DX8_Primitive::FillFromMesh(ID3DXMesh* mesh) {
    // The shape function's disc faces +z, away from a camera looking along +z: it is turned to
    // face that camera like the quad, and flipping turns it away.
    const bool flip = polygonFlip != (primitiveType == PrimitivePolygon);
    Kox_DX8_ObjectDataChannel::Release();
    const int count = (int)mesh->GetNumVertices();
    Kox_DX8_ObjectDataChannel::SetVertexCount(count);
    const DWORD fvf = mesh->GetFVF();
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    // Only a plain untransformed position counts, which takes 12 bytes. That is why the normal is
    // read at offset 12 when a position is present.
    const bool hasPosition = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ;
    const bool hasNormal = (fvf & D3DFVF_NORMAL) != 0;
    BYTE* vertices = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices)) || !vertices) return false;
    for (int i = 0; i < count; ++i) {
        // The stride comes from the mesh's own vertex format, so fields that are not copied are
        // stepped over.
        const BYTE* v = vertices + (size_t)i * stride;
        float p[3], n[3];
        if (hasPosition) {
            std::memcpy(p, v, sizeof p);
            Kox_DX8_ObjectDataChannel::SetVertexPosition(D3DXVECTOR3(p[0], p[1], p[2]), i);
        }
        if (hasNormal) {
            std::memcpy(n, v + (hasPosition ? 12 : 0), sizeof n);
            D3DXVECTOR3 normal(n[0], n[1], n[2]);
            if (flip) normal = -normal;
            Kox_DX8_ObjectDataChannel::SetVertexNormal(normal, i);
        }
        for (int set = 0; set < textureSetCount; ++set)
            if (textureSetInUse[set]) SetVertexTUCoord(set, D3DXVECTOR2(0.0f, 0.0f), i);
    }
    mesh->UnlockVertexBuffer();
    InvalidateLocalBox();

    const int faces = (int)mesh->GetNumFaces();
    Kox_DX8_ObjectDataChannel::SetIndexCount(3 * faces);
    const int total = 3 * faces;
    BYTE* indices = nullptr;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices)) || !indices) return false;
    // Index width depends on how the mesh was created, so both 4-byte and 2-byte indices are
    // widened to DWORD.
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    for (int i = 0; i < total; ++i) {
        DWORD value;
        if (wide) {
            std::memcpy(&value, indices + 4 * (size_t)i, 4);
        } else {
            WORD narrow;
            std::memcpy(&narrow, indices + 2 * (size_t)i, 2);
            value = narrow;
        }
        // Filling from the end reverses the winding: with one triangle, a, b, c is stored as c, b,
        // a. Triangle order is reversed too, which leaves the surface the same. The normals were
        // negated above to match.
        Kox_DX8_ObjectDataChannel::SetIndex(value, flip ? total - 1 - i : i);
    }
    mesh->UnlockIndexBuffer();
    return true;
}

void Kox_DX8_Primitive::MakeQuad() {
    Kox_DX8_ObjectDataChannel::Release();
    Kox_DX8_ObjectDataChannel::SetVertexCount(4);
    const D3DXVECTOR3 corners[4] = {{-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}};
    const D3DXVECTOR2 uv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        Kox_DX8_ObjectDataChannel::SetVertexPosition(corners[i], i);
        Kox_DX8_ObjectDataChannel::SetVertexNormal(D3DXVECTOR3(0.0f, 0.0f, -1.0f), i);
        for (int set = 0; set < textureSetCount; ++set)
            if (textureSetInUse[set]) SetVertexTUCoord(set, uv[i], i);
    }
    // Corners run from top left to top right, bottom right and bottom left. Both triangles, 0-2-3
    // and 0-1-2, are clockwise seen from the -z side, in agreement with the normals.
    static constexpr DWORD order[6] = {0, 2, 3, 0, 1, 2};
    Kox_DX8_ObjectDataChannel::SetIndexCount(6);
    for (int i = 0; i < 6; ++i) Kox_DX8_ObjectDataChannel::SetIndex(order[i], i);
    Kox_DX8_ObjectDataChannel::CreateVertexBuffer();
    built = true;
    RemapTexture();
}

// ---------------------------------------------------------------- drawing

void Kox_DX8_Primitive::CallChannel() {
    // The rebuild has to come first, since it decides whether there is anything to draw. Without a
    // device the flag stays clear and a stale shape is skipped.
    if (CheckIfPrimitiveChange()) CreateShape();
    if (!built) return;
    if (primitiveType == PrimitivePolyLine) {
        DrawLine();
        return;
    }
    Kox_DX8_ObjectDataChannel::CallChannel();
}

// Brings the geometry up to date without drawing it.
void Kox_DX8_Primitive::UpdateData() {
    if (CheckIfPrimitiveChange()) CreateShape();
}

void Kox_DX8_Primitive::DrawSegment(IDirect3DDevice8* device, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    struct LineVertex {
        float x, y, z, u, v;
    };
    // The struct must match the vertex format passed below: three position floats and one pair of
    // texture coordinates, 20 bytes. Padding would shift the data the device reads.
    static_assert(sizeof(LineVertex) == 20);
    const LineVertex vertices[2] = {{from.x, from.y, from.z, 0.0f, 0.0f}, {to.x, to.y, to.z, 1.0f, 0.0f}};
    const WORD indices[2] = {0, 1};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    // The UP call reads vertices and indices straight from these local arrays, so no buffers are
    // needed. Texture u runs from 0 to 1 along the segment.
    device->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 2, 1, indices, D3DFMT_INDEX16, vertices, sizeof(LineVertex));
}

void Kox_DX8_Primitive::DrawLine(D3DXVECTOR3 from, D3DXVECTOR3 to) {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Makes the end points world coordinates. The identity transform stays set on the device
    // afterwards, whereas the overload without arguments draws under whatever world transform is
    // current.
    device->SetTransform(D3DTS_WORLD, &identity);
    DrawSegment(device, from, to);
}

void Kox_DX8_Primitive::DrawLine() {
    const int n = GetChildTypeCount(KOX_VECTOR_CHANNEL_GUID);
    // Neighbouring points are joined, so four vectors give three segments, and none or one gives
    // nothing. A child that fails the cast drops the segments touching it, and the rest are still
    // drawn.
    for (int i = 0; i + 1 < n; ++i) {
        auto* a = kox::ChannelCast<Kox_VectorChannel>(GetChildFromLinkGuid(KOX_VECTOR_CHANNEL_GUID, i));
        auto* b = kox::ChannelCast<Kox_VectorChannel>(GetChildFromLinkGuid(KOX_VECTOR_CHANNEL_GUID, i + 1));
        if (!a || !b) continue;
        IDirect3DDevice8* device = Device();
        if (!device) return;
        DrawSegment(device, a->GetVector(), b->GetVector());
    }
}

// ---------------------------------------------------------------- persistence

bool Kox_DX8_Primitive::SaveChannel(ZorFileSaver& saver) {
    // The base class's data comes first, and LoadChannel reads it first as well. Complexity is not
    // written here; it comes from the connected value or keeps its current number.
    if (!Zor_Channel::SaveChannel(saver)) return false;
    saver.SaveInt32("PRST", primitiveType);
    saver.SaveByte("PRFP", polygonFlip ? 1 : 0);
    static const char* const offsetTags[textureSetCount] = {"PRT1", "PRT2", "PRT3"};
    for (int set = 0; set < textureSetCount; ++set) {
        unsigned char b[24];
        PutOffset(b, offsets[set]);
        saver.SaveChunk(offsetTags[set], b, sizeof b);
    }
    unsigned char modes[12], transforms[12];
    // Each array packs one 32-bit integer per texture set, so 12 bytes hold exactly three sets.
    for (int i = 0; i < textureSetCount; ++i) {
        records::PutU32(modes + 4 * i, (uint32_t)mappingModes[i]);
        records::PutU32(transforms + 4 * i, (uint32_t)textureTransformModes[i]);
    }
    saver.SaveChunk("PRTM", modes, sizeof modes);
    saver.SaveChunk("POTT", transforms, sizeof transforms);
    static const char* const useTags[textureSetCount] = {"PRUT", "PRU2", "PRU3"};
    for (int set = 0; set < textureSetCount; ++set) {
        // Without a mesh (not built yet, no device, a poly-line) the arrays say nothing about
        // the settings, which are kept.
        if (GetVertexCount() > 0) textureSetInUse[set] = GetVertexTUUse(set);
        saver.SaveByte(useTags[set], textureSetInUse[set] ? 1 : 0);
    }
    return true;
}

bool Kox_DX8_Primitive::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    reader.ReadInt32("PRST", &primitiveType);
    reader.ReadBool("PRFP", &polygonFlip);
    static const char* const offsetTags[textureSetCount] = {"PRT1", "PRT2", "PRT3"};
    for (int set = 0; set < textureSetCount; ++set) {
        unsigned char b[24];
        // A block that cannot be read leaves that set's offsets as they were. The positions must
        // stay in step with PutOffset.
        if (reader.ReadBlock(offsetTags[set], b, sizeof b))
            offsets[set] = {GetF32(b), GetF32(b + 4), GetF32(b + 8), GetF32(b + 12), GetF32(b + 16), GetF32(b + 20)};
    }
    unsigned char ints[12];
    if (reader.ReadBlock("PRTM", ints, sizeof ints))
        for (int i = 0; i < textureSetCount; ++i) mappingModes[i] = records::GetI32(ints + 4 * i);
    if (reader.ReadBlock("POTT", ints, sizeof ints))
        for (int i = 0; i < textureSetCount; ++i) textureTransformModes[i] = records::GetI32(ints + 4 * i);
    static const char* const useTags[textureSetCount] = {"PRUT", "PRU2", "PRU3"};
    for (int set = 0; set < textureSetCount; ++set) reader.ReadBool(useTags[set], &textureSetInUse[set]);
    // Clearing the flag before building means that if CreateShape fails now, for instance because
    // there is no device yet, CallChannel or UpdateData tries again later.
    built = false;
    CreateShape();
    return true;
}

KOX_PLUGIN(Kox_DX8_Primitive, "DX8 Primitive", KOX_DX8_PRIMITIVE_GUID, KOX_DX8_OBJECTDATA_GUID);
