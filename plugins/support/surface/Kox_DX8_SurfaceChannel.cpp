/*
 * Holds the render settings of one surface, stores them as a fixed-size block and turns them into
 * Direct3D 8 state around the drawing of a linked mesh. Setters change settings_ alone; nothing
 * reaches the device until one of the draw methods runs DoDrawSurface. That method sets depth,
 * blend and light states, then the material, the texture stages and the world matrix, and calls
 * the mesh last, so the mesh draws under all of them. SetWorldMatrix has to come before the draw
 * it is meant for. Saving and loading go through one byte layout, which the writer, the reader and
 * the size constant must share.
 */
#include <rendering/Kox_DX8_SurfaceChannel.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Texture.h>

#include <PluginKit.h>
#include <ZorChunkReader.h>
#include <values/Kox_DX8_MaterialChannel.h>

#include <cstring>
#include <utility>

namespace {

// The order is fixed: the code below reaches the mesh as link 0, the material as link 1 and the
// textures as link 2.
const kox::Link kLinks[] = {
    {"ObjectData", "Object Data Channel", KOX_DX8_OBJECTDATA_GUID},
    {"DX8 Material", "DX8 Material", KOX_DX8_MATERIAL_GUID},
    {.name = "Textures", .typeText = "Texture Channel", .type = KOX_DX8_TEXTURE_GUID, .variable = true},
};

}  // namespace

namespace {
// What a new surface starts with; made once, copied into each.
const Kox_DX8_SurfaceChannel::Settings& DefaultSettings() {
    using Settings = Kox_DX8_SurfaceChannel::Settings;
    using Stage = Kox_DX8_SurfaceChannel::Stage;
    constexpr int stageCount = Kox_DX8_SurfaceChannel::stageCount;
    static const Settings defaults = [] {
        Settings s{};
        s.alphaRejectValue = 8;
        s.alphaRejectTest = 0;
        s.transparent = 0;
        s.visible = 1;
        s.writeDepth = 1;
        s.checkDepth = 1;
        s.noLightsForPreLight = 0;
        s.smart = 0;
        s.sourceBlend = D3DBLEND_SRCALPHA;
        s.destBlend = D3DBLEND_INVSRCALPHA;
        s.zBias = 0;
        // Differs from any number counted from 0, so a surface without a number can be told apart.
        s.smartNumber = -1;
        for (int i = 0; i < stageCount; ++i) {
            Stage& t = s.stage[i];
            t.colorOp = D3DTOP_MODULATE;
            t.alphaOp = D3DTOP_MODULATE;
            t.coordIndex = 0;
            t.textureWrap = 0;
            t.tillingMode = D3DTADDRESS_WRAP;
            t.colorArg1 = D3DTA_TEXTURE;
            // Stage 0 multiplies its texture by the vertex or lit colour, and later stages
            // multiply theirs by the result so far. Two textures thus give texture 1 * (texture 0
            // * diffuse).
            t.colorArg2 = i == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT;
            t.alphaArg1 = D3DTA_TEXTURE;
            t.alphaArg2 = i == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT;
        }
        // The 17 floats are four colours of four, diffuse, ambient, specular and emissive,
        // followed by the specular power at index 16. DoDrawSurface relies on this order.
        for (int i = 0; i < 17; ++i) s.material[i] = 0.0f;
        for (int i = 0; i < 8; ++i) s.material[i] = 1.0f;  // white diffuse and ambient
        return s;
    }();
    return defaults;
}
}  // namespace

// The settings are a copy of the shared defaults, so changing one surface leaves the others alone.
Kox_DX8_SurfaceChannel::Kox_DX8_SurfaceChannel() : settings_(DefaultSettings()) {
    SetChannelName("DX8 Surface");
    kox::DeclareLinks<kLinks>(*this);
    D3DXMatrixIdentity(&worldMatrix_);
}

Kox_DX8_SurfaceChannel::~Kox_DX8_SurfaceChannel() = default;

// ---------------------------------------------------------------- persistence

namespace {

// In order: the alpha reject value, seven flags and a filler byte, four 32-bit values, nine values
// per stage, and the material floats. With eight stages that is 4 + 8 + 16 + 288 + 68 = 384 bytes.
// A change to what WriteSettings writes must be made here as well, since the buffers are sized by
// it.
constexpr int kSettingsBytes = 4 + 8 + 4 * 4 + 9 * 4 * Kox_DX8_SurfaceChannel::stageCount + 17 * 4;

// The stored block holds each per-stage value for all stages in turn, in this order.
using StageValue = DWORD Kox_DX8_SurfaceChannel::Stage::*;
// Reordering these entries changes the stored format, and adding one also changes the 9 in
// kSettingsBytes.
constexpr StageValue kStoredStageValues[] = {
    &Kox_DX8_SurfaceChannel::Stage::colorOp,     &Kox_DX8_SurfaceChannel::Stage::alphaOp,
    &Kox_DX8_SurfaceChannel::Stage::coordIndex,  &Kox_DX8_SurfaceChannel::Stage::textureWrap,
    &Kox_DX8_SurfaceChannel::Stage::tillingMode, &Kox_DX8_SurfaceChannel::Stage::colorArg1,
    &Kox_DX8_SurfaceChannel::Stage::colorArg2,   &Kox_DX8_SurfaceChannel::Stage::alphaArg1,
    &Kox_DX8_SurfaceChannel::Stage::alphaArg2,
};

// Appends values at a moving pointer without any bounds check; the caller must supply room for
// everything it writes.
class Writer {
public:
    explicit Writer(unsigned char* out) : p_(out) {}
    void U8(uint8_t v) { *p_++ = v; }
    void U32(uint32_t v) {
        records::PutU32(p_, v);
        p_ += 4;
    }
    void F32(float v) {
        uint32_t bits;
        // Copies the bit pattern, so the float is stored exactly and no pointer cast breaks the
        // aliasing rules.
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    unsigned char* p_;
};

// Mirror of Writer, equally unchecked: the buffer must hold every byte that is asked for.
class Reader {
public:
    explicit Reader(const unsigned char* in) : p_(in) {}
    uint8_t U8() { return *p_++; }
    uint32_t U32() {
        uint32_t v = records::GetU32(p_);
        p_ += 4;
        return v;
    }
    float F32() {
        uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    const unsigned char* p_;
};

void WriteSettings(const Kox_DX8_SurfaceChannel::Settings& s, unsigned char* out) {
    Writer w(out);
    w.U32(s.alphaRejectValue);
    w.U8(s.alphaRejectTest);
    w.U8(s.transparent);
    w.U8(s.visible);
    w.U8(s.writeDepth);
    w.U8(s.checkDepth);
    w.U8(s.noLightsForPreLight);
    w.U8(s.smart);
    // Filler that brings the flags to eight bytes; ReadSettings skips it at the same place.
    w.U8(0);
    w.U32(s.sourceBlend);
    w.U32(s.destBlend);
    w.U32(s.zBias);
    w.U32((uint32_t)s.smartNumber);
    // Values outside, stages inside: colorOp of all stages comes first, then alphaOp of all
    // stages, and so on. ReadStage depends on this nesting.
    for (StageValue value : kStoredStageValues)
        for (const Kox_DX8_SurfaceChannel::Stage& stage : s.stage) w.U32(stage.*value);
    for (float f : s.material) w.F32(f);
}

// One stage's values from the stored block, `at` on its first: each value is written out with
// the member it goes to known here.
template <size_t... V>
void ReadStage(const unsigned char* at, Kox_DX8_SurfaceChannel::Stage& stage, std::index_sequence<V...>) {
    // Distance from one value to the next for the same stage, 32 bytes with eight stages. Stage 3
    // starts at byte 12 of the stage part, so its alphaOp lies at 12 + 32 = 44.
    constexpr size_t stride = sizeof(DWORD) * Kox_DX8_SurfaceChannel::stageCount;
    ((stage.*kStoredStageValues[V] = records::GetU32(at + V * stride)), ...);
}

// Needs a full kSettingsBytes at `in`. Flags are reduced to 0 or 1, so a stored byte of 5 becomes
// 1 and is saved as 1 afterwards.
void ReadSettings(const unsigned char* in, Kox_DX8_SurfaceChannel::Settings& s) {
    Reader r(in);
    s.alphaRejectValue = r.U32();
    s.alphaRejectTest = r.U8() != 0;
    s.transparent = r.U8() != 0;
    s.visible = r.U8() != 0;
    s.writeDepth = r.U8() != 0;
    s.checkDepth = r.U8() != 0;
    s.noLightsForPreLight = r.U8() != 0;
    s.smart = r.U8() != 0;
    r.U8();
    s.sourceBlend = r.U32();
    s.destBlend = r.U32();
    s.zBias = r.U32();
    s.smartNumber = (int32_t)r.U32();
    for (int k = 0; k < Kox_DX8_SurfaceChannel::stageCount; ++k)
        ReadStage(r.p_ + 4 * k, s.stage[k], std::make_index_sequence<std::size(kStoredStageValues)>());
    // ReadStage works on offsets and leaves the reader where it was, so the whole stage part is
    // stepped over here before the material floats are read.
    r.p_ += sizeof(DWORD) * std::size(kStoredStageValues) * Kox_DX8_SurfaceChannel::stageCount;
    for (float& f : s.material) f = r.F32();
}

}  // namespace

bool Kox_DX8_SurfaceChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    unsigned char block[kSettingsBytes];
    WriteSettings(settings_, block);
    saver.SaveTag("SUST");
    saver.SaveBlockSize(kSettingsBytes);
    saver.SaveDataToFile(block, kSettingsBytes);
    return true;
}

bool Kox_DX8_SurfaceChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    // A whole block is read where it lies; a short or missing one keeps the defaults of what it
    // does not hold.
    const unsigned char* stored = nullptr;
    size_t storedBytes = 0;
    // A block longer than expected is accepted too, and its tail is ignored.
    if (reader.TakeBlock("SUST", &stored, &storedBytes) && stored && storedBytes >= (size_t)kSettingsBytes) {
        ReadSettings(stored, settings_);
        return true;
    }
    unsigned char block[kSettingsBytes];
    // The current settings are laid out as bytes first and the stored ones copied over their
    // start. With 12 stored bytes, the alpha reject value and the flags come from the file, and
    // everything from sourceBlend on stays as it was.
    WriteSettings(settings_, block);
    // Fits in the block, because a stored block of full size or more has already returned above.
    if (stored && storedBytes) std::memcpy(block, stored, storedBytes);
    ReadSettings(block, settings_);
    return true;
}

// ---------------------------------------------------------------- drawing

void Kox_DX8_SurfaceChannel::InvalidateDeviceObjects() {}  // the base owns no Direct3D objects

// The opaque pass. DrawTransparentSurface tests the same flag the other way round, so a caller
// running both passes draws each surface once.
void Kox_DX8_SurfaceChannel::DrawSurface() {
    if (!settings_.transparent) DoDrawSurface(true);
}

void Kox_DX8_SurfaceChannel::DrawTransparentSurface() {
    if (settings_.transparent) DoDrawSurface(true);
}


// Does not look at which pass is running; the callers decide that. An invisible surface, or one
// without a graphics channel or device, leaves the device state untouched.
void Kox_DX8_SurfaceChannel::DoDrawSurface(bool resetStages) {
    if (!settings_.visible || !directGraphics_) return;
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return;
    // Asked for before the states are set so that the fetches run meanwhile.
    FetchLinkedDrawLines();
    Kox_DX8_DirectGraphicsChannel* dg = directGraphics_;
    const Settings& s = settings_;

    dg->SetRenderState(D3DRS_ZENABLE, s.checkDepth ? D3DZB_TRUE : D3DZB_FALSE);
    dg->SetRenderState(D3DRS_ZWRITEENABLE, s.writeDepth ? TRUE : FALSE);
    dg->SetRenderState(D3DRS_ZBIAS, s.zBias);
    dg->SetRenderState(D3DRS_ALPHABLENDENABLE, s.transparent ? TRUE : FALSE);
    // The factors have no effect while blending is off, so they are set just for surfaces that
    // blend.
    if (s.transparent) {
        dg->SetRenderState(D3DRS_SRCBLEND, s.sourceBlend);
        dg->SetRenderState(D3DRS_DESTBLEND, s.destBlend);
    }
    dg->SetRenderState(D3DRS_ALPHATESTENABLE, s.alphaRejectTest ? TRUE : FALSE);
    if (s.alphaRejectTest) {
        dg->SetRenderState(D3DRS_ALPHAREF, s.alphaRejectValue);
        // Pixels whose alpha is at least the reference pass. With the default value 8, alpha 7 is
        // dropped and alpha 8 is drawn.
        dg->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    dg->SetRenderState(D3DRS_LIGHTING, s.noLightsForPreLight ? FALSE : TRUE);

    // The material child applies itself; without one the surface's own values are used.
    if (Zor_Channel* material = GetChild(1)) {
        // A child that is not a material channel is called like any other channel and is expected
        // to set what it needs itself.
        if (Kox_DX8_MaterialChannel* applied = kox::ChannelCast<Kox_DX8_MaterialChannel>(material))
            applied->ApplyMaterial();
        else
            material->CallChannel();
    } else {
        D3DMATERIAL8 m = {};
        m.Diffuse = {s.material[0], s.material[1], s.material[2], s.material[3]};
        m.Ambient = {s.material[4], s.material[5], s.material[6], s.material[7]};
        m.Specular = {s.material[8], s.material[9], s.material[10], s.material[11]};
        m.Emissive = {s.material[12], s.material[13], s.material[14], s.material[15]};
        m.Power = s.material[16];
        device->SetMaterial(&m);
    }

    int textured = GetChildLinkPositionCount(2);
    // One stage is kept back so that the stage after the last texture exists and can be switched
    // off below. With eight stages, at most seven textures are applied, in stages 0 to 6.
    if (textured > stageCount - 1) textured = stageCount - 1;
    for (int i = 0; i < textured; ++i) {
        const DWORD stage = (DWORD)i;
        if (Zor_Channel* texture = GetChildFromLinkPosition(2, i)) {
            if (Kox_DX8_Texture* t = kox::ChannelCast<Kox_DX8_Texture>(texture)) t->SetTexture(i);
            const Stage& st = s.stage[i];
            dg->SetTextureStageState(stage, D3DTSS_COLOROP, st.colorOp);
            dg->SetTextureStageState(stage, D3DTSS_ALPHAOP, st.alphaOp);
            dg->SetTextureStageState(stage, D3DTSS_COLORARG1, st.colorArg1);
            dg->SetTextureStageState(stage, D3DTSS_COLORARG2, st.colorArg2);
            dg->SetTextureStageState(stage, D3DTSS_ALPHAARG1, st.alphaArg1);
            dg->SetTextureStageState(stage, D3DTSS_ALPHAARG2, st.alphaArg2);
            dg->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, st.coordIndex);
            // The wrap states have consecutive numbers, so adding the stage to the first one
            // selects the right state.
            dg->SetRenderState(D3DRS_WRAP0 + stage, st.textureWrap);
            dg->SetTextureStageState(stage, D3DTSS_ADDRESSU, st.tillingMode);
            dg->SetTextureStageState(stage, D3DTSS_ADDRESSV, st.tillingMode);
        } else {
            // Direct3D stops at the first disabled stage, so textures linked behind an empty
            // position do not show: with stage 1 empty, a texture in stage 2 has no effect.
            dg->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device->SetTexture(stage, nullptr);
        }
    }
    if (textured == 0) {
        // No texture: the lit (or vertex) colour alone.
        dg->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dg->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dg->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dg->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetTexture(0, nullptr);
        // Ends the chain after stage 0, or a stage set up by an earlier surface would still be
        // blended in.
        dg->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    } else {
        // Same reason as above: stages behind the last texture may still carry the set-up of a
        // surface drawn before.
        dg->SetTextureStageState((DWORD)textured, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }

    device->SetTransform(D3DTS_WORLD, &worldMatrix_);
    // The mesh draws itself in its CallChannel, with the world transform just set; object data
    // is given the matrix too, since it culls with it (the 3D text never reads the device's).
    if (Zor_Channel* mesh = GetChild(0)) {
        if (auto* data = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(mesh)) data->SetWorldMatrix(worldMatrix_);
        mesh->CallChannel();
    }

    // Leaves no texture bound and puts wrapping and the coordinate set back to 0 for the stages
    // used, so that these do not leak into what is drawn next. Colour and alpha operations are
    // left as set.
    if (resetStages) {
        for (int i = 0; i < textured; ++i) {
            device->SetTexture((DWORD)i, nullptr);
            dg->SetRenderState(D3DRS_WRAP0 + (DWORD)i, 0);
            dg->SetTextureStageState((DWORD)i, D3DTSS_TEXCOORDINDEX, 0);
        }
    }
}

// ---------------------------------------------------------------- settings

void Kox_DX8_SurfaceChannel::SetAlphaRejectValue(DWORD value) { settings_.alphaRejectValue = value; }
DWORD Kox_DX8_SurfaceChannel::GetAlphaRejectValue() { return settings_.alphaRejectValue; }
void Kox_DX8_SurfaceChannel::SetAlphaRejectTest(bool test) { settings_.alphaRejectTest = test; }
// Flags are kept as bytes, as in the stored block, and turned back into bool on reading. This
// holds for all the flag getters.
bool Kox_DX8_SurfaceChannel::GetAlphaRejectTest() { return settings_.alphaRejectTest != 0; }
void Kox_DX8_SurfaceChannel::SetTransparentSurface(bool transparent) { settings_.transparent = transparent; }
bool Kox_DX8_SurfaceChannel::GetTransparentSurface() { return settings_.transparent != 0; }
void Kox_DX8_SurfaceChannel::SetVisible(bool visible) { settings_.visible = visible; }
bool Kox_DX8_SurfaceChannel::GetVisible() { return settings_.visible != 0; }
void Kox_DX8_SurfaceChannel::SetSourceBlend(DWORD blend) { settings_.sourceBlend = blend; }
DWORD Kox_DX8_SurfaceChannel::GetSourceBlend() { return settings_.sourceBlend; }
void Kox_DX8_SurfaceChannel::SetDestBlend(DWORD blend) { settings_.destBlend = blend; }
DWORD Kox_DX8_SurfaceChannel::GetDestBlend() { return settings_.destBlend; }
void Kox_DX8_SurfaceChannel::SetWriteDepthBuffer(bool write) { settings_.writeDepth = write; }
bool Kox_DX8_SurfaceChannel::GetWriteDepthBuffer() { return settings_.writeDepth != 0; }
void Kox_DX8_SurfaceChannel::SetCheckDepthBuffer(bool check) { settings_.checkDepth = check; }
bool Kox_DX8_SurfaceChannel::GetCheckDepthBuffer() { return settings_.checkDepth != 0; }
DWORD Kox_DX8_SurfaceChannel::GetZBias() { return settings_.zBias; }
void Kox_DX8_SurfaceChannel::SetZBias(DWORD bias) { settings_.zBias = bias; }
void Kox_DX8_SurfaceChannel::SetNoLightsForPreLight(bool noLights) { settings_.noLightsForPreLight = noLights; }
bool Kox_DX8_SurfaceChannel::GetNoLightsForPreLight() { return settings_.noLightsForPreLight != 0; }

// Per-stage values: a stage outside 0 to 7 is ignored by setters and reads as 0.
#define SURFACE_STAGE_VALUE(Get, Set, field)                                        \
    DWORD Kox_DX8_SurfaceChannel::Get(int stage) {                                  \
        return ValidStage(stage) ? settings_.stage[stage].field : 0;                \
    }                                                                               \
    void Kox_DX8_SurfaceChannel::Set(DWORD value, int stage) {                      \
        if (ValidStage(stage)) settings_.stage[stage].field = value;                \
    }
// In the setters the value comes first and the stage second. As both are integers, swapped
// arguments compile without complaint.
SURFACE_STAGE_VALUE(GetColorOp, SetColorOp, colorOp)
SURFACE_STAGE_VALUE(GetAplhaOp, SetAplhaOp, alphaOp)
SURFACE_STAGE_VALUE(GetCoordIndex, SetCoordIndex, coordIndex)
SURFACE_STAGE_VALUE(GetTextureWrap, SetTextureWrap, textureWrap)
SURFACE_STAGE_VALUE(GetTillingMode, SetTillingMode, tillingMode)
SURFACE_STAGE_VALUE(GetColorArg1, SetColorArg1, colorArg1)
SURFACE_STAGE_VALUE(GetColorArg2, SetColorArg2, colorArg2)
SURFACE_STAGE_VALUE(GetAlphaArg1, SetAlphaArg1, alphaArg1)
SURFACE_STAGE_VALUE(GetAlphaArg2, SetAlphaArg2, alphaArg2)
#undef SURFACE_STAGE_VALUE

Zor_Channel* Kox_DX8_SurfaceChannel::GetObjectData() { return GetChild(0); }
// Both passes give the matrix the last frame gave, as a rule.
void Kox_DX8_SurfaceChannel::SetWorldMatrix(D3DXMATRIX matrix) { kox::StoreIfChanged(worldMatrix_, matrix); }
D3DXMATRIX Kox_DX8_SurfaceChannel::GetWorldMatrix() { return worldMatrix_; }

// Index 0 to 3 is diffuse, 4 to 7 ambient, 8 to 11 specular, 12 to 15 emissive and 16 the power;
// others are ignored. The values count in drawing just while no material child is linked.
void Kox_DX8_SurfaceChannel::SetMaterialValue(float value, int index) {
    if (index >= 0 && index < 17) settings_.material[index] = value;
}

float Kox_DX8_SurfaceChannel::GetMaterialValue(int index) {
    return index >= 0 && index < 17 ? settings_.material[index] : 0.0f;
}

Zor_Channel* Kox_DX8_SurfaceChannel::GetTextureFromStageNr(int stage) {
    return stage >= 0 ? GetChildFromLinkPosition(2, stage) : nullptr;
}

// A null texture is ignored, so this cannot empty a stage; ClearTextureStage does that.
void Kox_DX8_SurfaceChannel::SetTextureAsStage(Zor_Channel* texture, int stage) {
    if (texture && stage >= 0 && stage < stageCount) SetChild(texture, stage, 2);
}

void Kox_DX8_SurfaceChannel::ClearTextureStage(int stage) {
    if (stage < 0 || stage >= GetChildLinkPositionCount(2)) return;
    ChildCreation* textures = channelInternal.GetChildCreateType(this, 2);
    if (!textures || !textures->header) return;
    // RemoveChild takes an index into the list of all children, not a place within the link.
    // Subtracting the header's own position from its list index gives where the textures begin:
    // list index 3 at position 1 means they begin at 2, so stage 2 is entry 4.
    RemoveChild(textures->header->listIndex - textures->header->position + stage);
}

// Skips the transparency test of the two passes, so it draws the surface whichever way that flag
// is set.
void Kox_DX8_SurfaceChannel::DrawSmartSurface() { DoDrawSurface(true); }
// The smart flag and number are kept and saved with the settings, but DoDrawSurface reads neither.
void Kox_DX8_SurfaceChannel::SetSmartSurface(bool smart) { settings_.smart = smart; }
Kox_DX8_SurfaceChannel* Kox_DX8_SurfaceChannel::GetResourceSurfaceChannel() { return this; }
bool Kox_DX8_SurfaceChannel::GetSmartSurface() { return settings_.smart != 0; }
int Kox_DX8_SurfaceChannel::GetSmartSurfaceNr() { return settings_.smartNumber; }
void Kox_DX8_SurfaceChannel::SetSmartSurfaceNr(int number) { settings_.smartNumber = number; }
bool Kox_DX8_SurfaceChannel::GetIfSmartSurface() { return settings_.smart != 0; }

KOX_PLUGIN(Kox_DX8_SurfaceChannel, "DX8 Surface", KOX_DX8_SURFACE_GUID, KOX_DX8_SURFACE_GUID);
