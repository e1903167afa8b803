/*
 * Turns the text of a child channel into an extruded mesh and copies it into this object's own
 * vertices and indices for streaming. CallChannel and UpdateData both ask CheckIfTextChange
 * whether the text, complexity or font differs from what textStamp, deviation and font recorded,
 * and run CreateText if so. CreateText has D3DX build a temporary mesh, FillFromMesh copies it,
 * and RemapTexture follows. Saving and loading cover the texture mapping settings, not the mesh,
 * so a load clears built to force a new one.
 */
#include <rendering/Kox_DX8_3DText.h>

#include <ZorChunkReader.h>
#include <d3dx8mesh.h>
#include <d3dx8shape.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_Win32FontChannel.h>

#include <cstring>

namespace {

enum : int {
    kTextureMatrix0 = 0,
    kTextureMatrix1 = 1,
    kTextPosition = 2,
    kFontPosition = 3,
    kComplexityPosition = 4,
};

// Depth of the letters, handed to D3DXCreateText.
constexpr float kExtrusion = 0.15f;

// Rows in the order of the positions above.
const kox::Link kLinks[] = {
    {"Texture Matrix Set 0", "Matrix", KOX_MATRIX_CHANNEL_GUID},
    {"Texture Matrix Set 1", "Matrix", KOX_MATRIX_CHANNEL_GUID},
    {.name = "Text to convert to 3d text", .typeText = "Text", .type = KOX_TEXT_CHANNEL_GUID, .autoCreate = true},
    {"Font to use for the Text", "Win32 Font", KOX_WIN32FONT_CHANNEL_GUID},
    {"Text Complexity", "Value", KOX_FLOAT_CHANNEL_GUID},
};

// The float travels as its raw 32 bits through memcpy, so a saved value comes back bit for bit and
// no alignment is needed.
float GetF32(const unsigned char* p) {
    uint32_t bits = records::GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void PutF32(unsigned char* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    records::PutU32(p, bits);
}

// Writes six floats, 24 bytes: the applied offsets at 0 and 4, the offsets at 8 and 12, the scales
// at 16 and 20. GetOffset has to read the same order.
void PutOffset(unsigned char* b, const VertTUVOffset& o) {
    const float values[6] = {o.appliedOffsetU, o.appliedOffsetV, o.offsetU, o.offsetV, o.scaleU, o.scaleV};
    for (int i = 0; i < 6; ++i) PutF32(b + 4 * i, values[i]);
}

// The braces fill the members in declaration order, so reordering VertTUVOffset would change the
// meaning of saved data.
VertTUVOffset GetOffset(const unsigned char* b) {
    return {GetF32(b), GetF32(b + 4), GetF32(b + 8), GetF32(b + 12), GetF32(b + 16), GetF32(b + 20)};
}

// A complexity of 0..1 (clamped) maps to a chordal deviation of 0.021 down to 0.001.
float DeviationOf(float complexity) {
    // For example 0.5 gives 0.5 * 0.02 + 0.001 = 0.011, and 3.0 is clamped to 1 and gives 0.001.
    // NaN fails both comparisons, so it gets past the clamps and needs its own test.
    float a = complexity;
    if (a < 0.0f) a = 0.0f;
    if (a > 1.0f) a = 1.0f;
    if (a != a) a = 0.0f;  // NaN counts as no detail
    return (1.0f - a) * 0.02f + 0.001f;
}

}  // namespace

// A false built forces the first build. The deviation of 0.005, equal to a complexity of 0.8,
// stays in use while there is no complexity child.
Kox_DX8_3DText::Kox_DX8_3DText()
    : built(false),
      font{},
      deviation(0.005f),
      textureSet0InUse(true),
      textureSet1InUse(true),
      textStamp(0xFFFFFFFF) {
    SetChannelName("DX8 3DText");
    kox::DeclareLinks<kLinks>(*this);
}

Kox_DX8_3DText::~Kox_DX8_3DText() = default;

// ---------------------------------------------------------------- children

namespace {

// The result can be null, and callers here test it before use; the two helpers below work alike.
Kox_TextChannel* TextChild(Zor_Channel* owner) {
    return kox::ChannelCast<Kox_TextChannel>(owner->GetChildFromLinkPosition(kTextPosition, 0));
}

Kox_Win32FontChannel* FontChild(Zor_Channel* owner) {
    return kox::ChannelCast<Kox_Win32FontChannel>(owner->GetChildFromLinkPosition(kFontPosition, 0));
}

Kox_FloatChannel* ComplexityChild(Zor_Channel* owner) {
    return kox::ChannelCast<Kox_FloatChannel>(owner->GetChildFromLinkPosition(kComplexityPosition, 0));
}

}  // namespace

// Returns true when the mesh has to be made again. It is not a pure query: a text child whose text
// is null makes it release the geometry that is still held.
bool Kox_DX8_3DText::CheckIfTextChange() {
    if (Kox_TextChannel* child = TextChild(this)) {
        if (child->GetText()) {
            // The time stamp stands for the content, so the strings themselves are not compared.
            if (!text.GetString() || child->GetTimeStamp() != textStamp) return true;
        } else if (GetVertexCount() > 0) {
            Release();
        }
    }
    if (Kox_FloatChannel* complexity = ComplexityChild(this)) {
        const float d = DeviationOf(complexity->GetFloat());
        // The tolerance of 0.0001 absorbs rounding and equals a complexity step of 0.005, so
        // smaller moves do not trigger a costly rebuild.
        if (!(deviation - 0.0001f < d && d < deviation + 0.0001f)) return true;
    }
    if (!built) return true;
    Kox_Win32FontChannel* fontChild = FontChild(this);
    if (!fontChild) return false;
    const LOGFONTA now = fontChild->GetFont();
    // The whole LOGFONTA is compared, including bytes after the end of the face name; a difference
    // there costs one extra rebuild.
    return std::memcmp(&now, &font, sizeof font) != 0;
}

// ---------------------------------------------------------------- the mesh

void Kox_DX8_3DText::CreateText() {
    // Deviation and time stamp are recorded before the steps that can fail, so a failed build does
    // not by itself make them look changed on the next check.
    if (Kox_FloatChannel* complexity = ComplexityChild(this)) deviation = DeviationOf(complexity->GetFloat());

    Kox_TextChannel* textChild = TextChild(this);
    if (!textChild) return;
    textStamp = textChild->GetTimeStamp();
    const char* source = textChild->GetText();
    text.SetString(source);

    IDirect3DDevice8* device = Device();
    if (!device || !source) return;
    if (!*source) {
        // Indices of an earlier text must not outlive its vertices.
        Release();
        // Empty text is a valid result with zero vertices, and D3DX is not asked for a mesh.
        SetVertexCount(0);
        CreateVertexBuffer();
        return;
    }

    HFONT hfont = nullptr;
    if (Kox_Win32FontChannel* fontChild = FontChild(this)) {
        font = fontChild->GetFont();
        // A font without a face name ends the attempt before any GDI object exists.
        if (!font.lfFaceName[0]) return;
        hfont = CreateFontIndirectA(&font);
    } else {
        hfont = CreateFontA(0, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
    }
    if (!hfont) return;

    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        DeleteObject(hfont);
        return;
    }
    // D3DX takes the typeface from the device context. The previous object is selected back
    // afterwards, because GDI does not delete a font that is still selected.
    HGDIOBJ previous = SelectObject(dc, hfont);
    ID3DXMesh* mesh = nullptr;
    const HRESULT hr = D3DXCreateTextA(device, dc, text.GetString(), deviation, kExtrusion, &mesh, nullptr, nullptr);
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(hfont);
    if (FAILED(hr) || !mesh) return;

    if (mesh->GetNumVertices() == 0) {
        mesh->Release();
        return;
    }
    const bool filled = FillFromMesh(mesh);
    // The mesh is only a source for the copy, so it is released whether or not the copy worked.
    mesh->Release();
    if (!filled) return;
    built = true;
    // FillFromMesh leaves the texture coordinates at zero, so the mapping must run after it.
    RemapTexture();
}

// Replaces the current geometry with a copy of the mesh. It returns false if either buffer cannot
// be locked, and CreateText then skips setting built and the mapping.
bool Kox_DX8_3DText::FillFromMesh(ID3DXMesh* mesh) {
    Release();
    const int count = (int)mesh->GetNumVertices();
    SetVertexCount(count);
    const DWORD fvf = mesh->GetFVF();
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    const bool hasPosition = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ;
    const bool hasNormal = (fvf & D3DFVF_NORMAL) != 0;
    BYTE* vertices = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices)) || !vertices) return false;
    for (int i = 0; i < count; ++i) {
        // Vertices are addressed by the stride of the mesh's own format. With position and normal
        // the stride is 24, so vertex 2 starts at byte 48 and its normal at 60.
        const BYTE* v = vertices + (size_t)i * stride;
        float p[3], n[3];
        if (hasPosition) {
            std::memcpy(p, v, sizeof p);
            SetVertexPosition(D3DXVECTOR3(p[0], p[1], p[2]), i);
        }
        if (hasNormal) {
            std::memcpy(n, v + (hasPosition ? 12 : 0), sizeof n);
            SetVertexNormal(D3DXVECTOR3(n[0], n[1], n[2]), i);
        }
        if (textureSet0InUse) SetVertexTUCoord(0, D3DXVECTOR2(0.0f, 0.0f), i);
        if (textureSet1InUse) SetVertexTUCoord(1, D3DXVECTOR2(0.0f, 0.0f), i);
    }
    mesh->UnlockVertexBuffer();
    // The positions have changed, so a bounding box computed from the old ones no longer holds.
    InvalidateLocalBox();

    const int total = 3 * (int)mesh->GetNumFaces();
    SetIndexCount(total);
    BYTE* indices = nullptr;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices)) || !indices) return false;
    // Indices are four bytes wide in a 32-bit mesh and two otherwise; reading with the wrong width
    // would scramble the triangles.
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
        SetIndex(value, i);
    }
    mesh->UnlockIndexBuffer();
    // Runs last, when both vertices and indices are in place.
    CreateVertexBuffer();
    return true;
}

// ---------------------------------------------------------------- channel operations

// The world matrix for culling is the one last given with SetWorldMatrix, not the device's.
void Kox_DX8_3DText::CallChannel() {
    // The rebuild comes before streaming, so a changed text shows in the same call.
    if (CheckIfTextChange()) CreateText();
    if (built) StreamVertexData();
}

void Kox_DX8_3DText::UpdateData() {
    if (CheckIfTextChange()) CreateText();
}

bool Kox_DX8_3DText::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    // Four bytes for each texture set. The buffer is used again for the transform modes below,
    // after the first chunk has been handed over.
    unsigned char ints[12];
    for (int i = 0; i < textureSetCount; ++i) records::PutU32(ints + 4 * i, (uint32_t)mappingModes[i]);
    saver.SaveChunk("POTM", ints, sizeof ints);
    static const char* const offsetTags[textureSetCount] = {"VTOP", "VTO2", "VTO3"};
    for (int set = 0; set < textureSetCount; ++set) {
        unsigned char b[24];
        PutOffset(b, offsets[set]);
        saver.SaveChunk(offsetTags[set], b, sizeof b);
    }
    saver.SaveByte("VTUT", textureSet0InUse ? 1 : 0);
    saver.SaveByte("VTU2", textureSet1InUse ? 1 : 0);
    for (int i = 0; i < textureSetCount; ++i) records::PutU32(ints + 4 * i, (uint32_t)textureTransformModes[i]);
    saver.SaveChunk("POTT", ints, sizeof ints);
    return true;
}

// Tags and layouts mirror SaveChannel. A block that cannot be read leaves its member at the
// current value.
bool Kox_DX8_3DText::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    unsigned char ints[12];
    if (reader.ReadBlock("POTM", ints, sizeof ints))
        for (int i = 0; i < textureSetCount; ++i) mappingModes[i] = records::GetI32(ints + 4 * i);
    static const char* const offsetTags[textureSetCount] = {"VTOP", "VTO2", "VTO3"};
    for (int set = 0; set < textureSetCount; ++set) {
        unsigned char b[24];
        if (reader.ReadBlock(offsetTags[set], b, sizeof b)) offsets[set] = GetOffset(b);
    }
    reader.ReadBool("VTUT", &textureSet0InUse);
    reader.ReadBool("VTU2", &textureSet1InUse);
    if (reader.ReadBlock("POTT", ints, sizeof ints))
        for (int i = 0; i < textureSetCount; ++i) textureTransformModes[i] = records::GetI32(ints + 4 * i);
    // The mesh on hand was made with the earlier settings; the next CallChannel or UpdateData
    // builds it anew.
    built = false;
    return true;
}

KOX_PLUGIN(Kox_DX8_3DText, "DX8 3DText", KOX_DX8_3DTEXT_GUID, KOX_DX8_OBJECTDATA_GUID);
