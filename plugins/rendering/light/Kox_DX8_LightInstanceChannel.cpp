/*
 * Collects the settings of one Direct3D 8 light from child channels, or from stored fallbacks
 * where a child is absent, into a D3DLIGHT8. Calculate does the collecting and also tracks
 * position and movement; GetLightInfo runs it before handing out a copy. EnableLight and
 * DisableLight switch the light through the light manager and have to alternate, which enabled_
 * checks, while CallChannel simply toggles between them.
 */
#include <rendering/Kox_DX8_LightInstanceChannel.h>

#include <rendering/SceneCommon.h>

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <values/Kox_DX8_LightManagerChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_VectorChannel.h>

#include <cstring>

namespace {

// 7C0A1E01-5A00-4C00-8000-000000000115
constexpr GUID kMotionGuid = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x15}};

// These positions are row numbers in kLinks and must move with its rows. Range, falloff, theta and
// phi have no constant and are addressed as 3 to 6.
constexpr int kPositionMatrix = 0;
constexpr int kPositionDiffuse = 1;
constexpr int kPositionAttenuation = 2;
constexpr int kPositionType = 7;
constexpr int kPositionSpecular = 8;
constexpr int kPositionAmbient = 9;
constexpr int kPositionState = 10;

// Row order matters twice: it gives the child position, and for the single values it is also the
// index into fallbackValues_.
const kox::Link kLinks[] = {
    {"Light Pos", "Matrix", KOX_MATRIX_CHANNEL_GUID, false, 1, true, kMotionGuid},
    {"Diffuse", "Value Vector", KOX_VECTOR_CHANNEL_GUID, false, 1, true, zeroGuid},
    {"Attenuation", "Value Vector", KOX_VECTOR_CHANNEL_GUID, false, 1, true, zeroGuid},
    {"Range", "Value", KOX_FLOAT_CHANNEL_GUID, false, 1, true, zeroGuid},
    {"Falloff", "Value", KOX_FLOAT_CHANNEL_GUID, false, 1, true, zeroGuid},
    {"Theta", "Value", KOX_FLOAT_CHANNEL_GUID, false, 1, true, zeroGuid},
    {"Phi", "Value", KOX_FLOAT_CHANNEL_GUID, false, 1, true, zeroGuid},
    {"Light type", "Value", KOX_FLOAT_CHANNEL_GUID, false, 1, true, zeroGuid},
    {"Specular", "Value Vector", KOX_VECTOR_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Ambient", "Value Vector", KOX_VECTOR_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Light state information", "Value", KOX_FLOAT_CHANNEL_GUID, false, 0, false, zeroGuid},
};

// Shared by every light of the library: how many unbalanced switches came before.
int enabledTwiceCount = 0;
int disabledTwiceCount = 0;

const char* const kEnabledTwice = "ERROR LIGHT IS ENABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : ";
const char* const kDisabledTwice = "ERROR LIGHT IS DISABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : ";


}  // namespace

// fallbackValues_ is indexed by link position, so slots 0 to 2 belong to the matrix and vector
// links and only pad the array; then come range 10000, falloff 1, theta 1, phi 2 and type 0,
// directional. fallbackVectors_ is indexed through VectorIndex: white diffuse, constant
// attenuation, white specular, black ambient.
Kox_DX8_LightInstanceChannel::Kox_DX8_LightInstanceChannel()
    : light_(),
      lightManager_(nullptr),
      lightId_(-1),
      positionKnown_(false),
      lastPosition_(0, 0, 0),
      deltaMovement_(0, 0, 0),
      enabled_(false),
      fallbackValues_{0, 0, 0, 10000, 1, 1, 2, 0},
      fallbackVectors_{D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(0, 0, 0)} {
    // Fields that Calculate never writes, such as the alpha of the three colours, stay at this
    // zero.
    std::memset(&light_, 0, sizeof light_);
    lightManager_ = kox::UniqueChannel<Kox_DX8_LightManagerChannel>(engine);
    // The channel lives on without a manager; EnableLight and DisableLight then only keep their
    // own state.
    if (!lightManager_) ReportError("Couldn't initialize dx8 light !");
    SetChannelName("DX8 Light");
    kox::DeclareLinks<kLinks>(*this);
}

// A light still on is left to the light manager, which never calls a light it lost.
Kox_DX8_LightInstanceChannel::~Kox_DX8_LightInstanceChannel() = default;

// Turns a link position into a slot of fallbackVectors_, so position 8, specular, gives slot 2.
// The result -1 marks a link that holds no vector, and callers must test for it before indexing.
int Kox_DX8_LightInstanceChannel::VectorIndex(int position) {
    switch (position) {
        case kPositionDiffuse: return 0;
        case kPositionAttenuation: return 1;
        case kPositionSpecular: return 2;
        case kPositionAmbient: return 3;
        default: return -1;
    }
}

void Kox_DX8_LightInstanceChannel::CallChannel() {
    if (enabled_)
        DisableLight();
    else
        EnableLight();
}

// Writes the starting values into the children that exist. The single values go through
// SetChannelValue and so land in the fallbacks when there is no child; the vectors need no such
// path, as the constructor already gave their fallbacks the same values.
void Kox_DX8_LightInstanceChannel::OneTimeInitialize() {
    if (Zor_Channel* diffuse = GetChild(kPositionDiffuse)) {
        if (Kox_VectorChannel* vector = kox::ChannelCast<Kox_VectorChannel>(diffuse)) vector->SetVector(D3DXVECTOR3(1, 1, 1));
        // The diffuse channel is handed to the specular link as well, so a later change of its
        // vector shows in both colours.
        SetChild(diffuse, 0, kPositionSpecular);
    }
    if (Kox_VectorChannel* attenuation = kox::ChannelCast<Kox_VectorChannel>(GetChild(kPositionAttenuation)))
        attenuation->SetVector(D3DXVECTOR3(1, 0, 0));
    SetChannelValue(10000, 3);
    SetChannelValue(1, 4);
    SetChannelValue(1, 5);
    SetChannelValue(2, 6);
}

// The sizes follow from the arrays: 8 floats make 32 bytes, 4 vectors of 3 floats make 48.
// LoadChannel reads blocks of the same sizes, so both must change together.
bool Kox_DX8_LightInstanceChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    unsigned char values[32];
    kox_values::PutFloats(fallbackValues_, 8, values);
    float vectorFloats[12];
    for (int i = 0; i < 4; ++i) {
        vectorFloats[3 * i] = fallbackVectors_[i].x;
        vectorFloats[3 * i + 1] = fallbackVectors_[i].y;
        vectorFloats[3 * i + 2] = fallbackVectors_[i].z;
    }
    unsigned char vectors[48];
    kox_values::PutFloats(vectorFloats, 12, vectors);
    bool ok = saver.SaveChunk("LIVI", values, sizeof values);
    // With the call on the left of the &&, the second chunk is written even if the first one
    // failed.
    ok = saver.SaveChunk("LIVE", vectors, sizeof vectors) && ok;
    return ok;
}

// A block that cannot be read is no error: the fallbacks keep the values they had, and loading
// still succeeds. Only a failure of the base class stops it.
bool Kox_DX8_LightInstanceChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    unsigned char values[32];
    if (reader.ReadBlock("LIVI", values, sizeof values)) kox_values::GetFloats(values, 8, fallbackValues_);
    unsigned char vectors[48];
    if (reader.ReadBlock("LIVE", vectors, sizeof vectors)) {
        float vectorFloats[12];
        kox_values::GetFloats(vectors, 12, vectorFloats);
        for (int i = 0; i < 4; ++i)
            fallbackVectors_[i] = D3DXVECTOR3(vectorFloats[3 * i], vectorFloats[3 * i + 1], vectorFloats[3 * i + 2]);
    }
    return true;
}

void Kox_DX8_LightInstanceChannel::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_LIGHTMANAGER_CHANNEL_GUID, list);
}

void Kox_DX8_LightInstanceChannel::Calculate() {
    // When CheckRenderCount refuses, light_ and the movement stay as the last run left them. A
    // repeated run with an unmoved matrix would reset deltaMovement_ to zero.
    if (!CheckRenderCount()) return;
    light_.Diffuse.r = GetVectorValue(1, 0);
    light_.Diffuse.g = GetVectorValue(1, 1);
    light_.Diffuse.b = GetVectorValue(1, 2);
    light_.Attenuation0 = GetVectorValue(2, 0);
    light_.Attenuation1 = GetVectorValue(2, 1);
    light_.Attenuation2 = GetVectorValue(2, 2);
    light_.Range = GetChannelValue(3);
    light_.Falloff = GetChannelValue(4);
    light_.Theta = GetChannelValue(5);
    light_.Phi = GetChannelValue(6);
    light_.Specular.r = GetVectorValue(8, 0);
    light_.Specular.g = GetVectorValue(8, 1);
    light_.Specular.b = GetVectorValue(8, 2);
    light_.Ambient.r = GetVectorValue(9, 0);
    light_.Ambient.g = GetVectorValue(9, 1);
    light_.Ambient.b = GetVectorValue(9, 2);

    // The channel's numbers run opposite to D3DLIGHTTYPE, where point is 1, spot 2 and directional
    // 3, so a plain cast would pick the wrong kind.
    switch (scene::Truncate(GetChannelValue(kPositionType), -1)) {
        case 0: light_.Type = D3DLIGHT_DIRECTIONAL; break;
        case 1: light_.Type = D3DLIGHT_SPOT; break;
        case 2: light_.Type = D3DLIGHT_POINT; break;
        default: break;  // the previous type stays
    }

    // The light shines along its local z axis. Transforming the origin and a point one unit ahead,
    // then subtracting, cancels the translation: a pure move by (5, 0, 0) gives p1 (5, 0, 1), p0
    // (5, 0, 0) and direction (0, 0, 1). Scale in the matrix also changes the length of the
    // direction. With no matrix child the light sits at the origin and faces +z.
    D3DXVECTOR3 p1(0, 0, 1);
    D3DXVECTOR3 p0(0, 0, 0);
    if (Kox_MatrixChannel* placement = kox::ChannelCast<Kox_MatrixChannel>(GetChild(kPositionMatrix))) {
        const D3DXMATRIX m = placement->GetMatrix();
        const D3DXVECTOR3 front = p1;
        const D3DXVECTOR3 origin = p0;
        D3DXVec3TransformCoord(&p1, &front, &m);
        D3DXVec3TransformCoord(&p0, &origin, &m);
    }
    const D3DXVECTOR3 direction = p1 - p0;
    light_.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
    light_.Position = D3DVECTOR{p0.x, p0.y, p0.z};

    // The first run takes its own position as the previous one, so a light that starts at x = 5
    // reports no movement instead of a jump of 5 from the origin. If the next run finds it at x =
    // 7, the movement is 2.
    if (!positionKnown_) {
        positionKnown_ = true;
        lastPosition_ = p0;
    }
    deltaMovement_ = p0 - lastPosition_;
    lastPosition_ = p0;
}

// A connected child wins over the fallback even when it is not a float channel; the result is then
// 0, not the stored value.
float Kox_DX8_LightInstanceChannel::GetChannelValue(int position) {
    Zor_Channel* child = GetChild(position);
    if (child) {
        Kox_FloatChannel* value = kox::ChannelCast<Kox_FloatChannel>(child);
        return value ? value->GetFloat() : 0.0f;
    }
    return position >= 0 && position < 8 ? fallbackValues_[position] : 0.0f;
}

// The value goes to one place only. With a child connected the fallback keeps its old number,
// which GetChannelValue returns again once the child is gone.
void Kox_DX8_LightInstanceChannel::SetChannelValue(float value, int position) {
    Zor_Channel* child = GetChild(position);
    if (child) {
        if (Kox_FloatChannel* channel = kox::ChannelCast<Kox_FloatChannel>(child)) channel->SetFloat(value);
        return;
    }
    if (position >= 0 && position < 8) fallbackValues_[position] = value;
}

// Follows the same precedence as GetChannelValue. Components 0, 1 and 2 are x, y and z, which
// Calculate uses as red, green and blue; any other component gives 0.
float Kox_DX8_LightInstanceChannel::GetVectorValue(int position, int component) {
    D3DXVECTOR3 v(0, 0, 0);
    Zor_Channel* child = GetChild(position);
    if (child) {
        Kox_VectorChannel* vector = kox::ChannelCast<Kox_VectorChannel>(child);
        if (!vector) return 0.0f;
        v = vector->GetVector();
    } else {
        const int index = VectorIndex(position);
        if (index < 0) return 0.0f;
        v = fallbackVectors_[index];
    }
    switch (component) {
        case 0: return v.x;
        case 1: return v.y;
        case 2: return v.z;
        default: return 0.0f;
    }
}

void Kox_DX8_LightInstanceChannel::SetVectorValue(int position, D3DXVECTOR3 value) {
    Zor_Channel* child = GetChild(position);
    if (child) {
        if (Kox_VectorChannel* vector = kox::ChannelCast<Kox_VectorChannel>(child)) vector->SetVector(value);
        return;
    }
    const int index = VectorIndex(position);
    if (index >= 0) fallbackVectors_[index] = value;
}

// Red sits in the lowest byte, as in a COLORREF and unlike a D3DCOLOR. For example 0x000080FF
// gives red 1, green 128 / 255, about 0.5, and blue 0. The top byte is ignored, and only the
// diffuse colour changes.
void Kox_DX8_LightInstanceChannel::SetLightColor(DWORD colour) {
    SetVectorValue(kPositionDiffuse, D3DXVECTOR3((colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                                                 ((colour >> 16) & 0xFF) / 255.0f));
}

// A second call without DisableLight in between never reaches the manager; it shows a debug line
// with the count so far and leaves the light on.
void Kox_DX8_LightInstanceChannel::EnableLight() {
    if (enabled_) {
        if (engine) engine->showDebug(kEnabledTwice, enabledTwiceCount, 5);
        ++enabledTwiceCount;
        return;
    }
    if (lightManager_) lightManager_->EnableLight(this);
    enabled_ = true;
    // Mirrors the switch into the optional state child, 1 for on and 0 in DisableLight. Nothing
    // here reads it back; enabled_ alone decides.
    if (Kox_FloatChannel* state = kox::ChannelCast<Kox_FloatChannel>(GetChild(kPositionState))) state->SetFloat(1.0f);
}

void Kox_DX8_LightInstanceChannel::DisableLight() {
    if (!enabled_) {
        if (engine) engine->showDebug(kDisabledTwice, disabledTwiceCount, 2);
        ++disabledTwiceCount;
        return;
    }
    enabled_ = false;
    if (lightManager_) lightManager_->DisableLight(this);
    if (Kox_FloatChannel* state = kox::ChannelCast<Kox_FloatChannel>(GetChild(kPositionState))) state->SetFloat(0.0f);
}

// The id is only stored for the caller; switching passes the channel itself, not this number.
void Kox_DX8_LightInstanceChannel::SetLightID(int id) { lightId_ = id; }

int Kox_DX8_LightInstanceChannel::GetLightID() { return lightId_; }

D3DLIGHT8 Kox_DX8_LightInstanceChannel::GetLightInfo() {
    Calculate();
    return light_;
}

// Returns the channel's own numbering, 0 directional, 1 spot and 2 point, and reads it live. For
// an unknown number it can therefore differ from light_.Type, which keeps the previous kind.
int Kox_DX8_LightInstanceChannel::GetLightType() { return scene::Truncate(GetChannelValue(kPositionType), -1); }

void Kox_DX8_LightInstanceChannel::SetLightType(int type) { SetChannelValue((float)type, kPositionType); }

// Does not run Calculate, so the movement is that of the last calculation, or zero before the
// first.
D3DXVECTOR3 Kox_DX8_LightInstanceChannel::GetDeltaMovement() { return deltaMovement_; }

// Before the first Calculate the translation row of the matrix is read directly and nothing is
// stored, so asking early does not disturb the movement tracking. Afterwards the answer is the
// position from the last calculation, even if the matrix has changed since.
D3DXVECTOR3 Kox_DX8_LightInstanceChannel::GetPosition() {
    if (!positionKnown_) {
        if (Kox_MatrixChannel* placement = kox::ChannelCast<Kox_MatrixChannel>(GetChild(kPositionMatrix))) {
            const D3DXMATRIX m = placement->GetMatrix();
            return D3DXVECTOR3(m._41, m._42, m._43);
        }
    }
    return lastPosition_;
}

KOX_PLUGIN(Kox_DX8_LightInstanceChannel, "DX8 Light", KOX_DX8_LIGHTINSTANCE_GUID, KOX_DX8_LIGHTINSTANCE_GUID);
