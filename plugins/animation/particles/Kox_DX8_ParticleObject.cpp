/*
 * Simulates and draws a particle system with one particle slot per vertex of a linked emitter.
 * CreateParticleObject sizes the arrays and buffers; CallChannel then rebuilds if the emitter
 * changed size, copies linked values into settings, steps the simulation, turns live particles
 * into camera-facing quads and draws them. Positions are in world space from birth on, so drawing
 * replaces the world matrix. Setters write to a linked child when there is one and to settings
 * otherwise, and the simulation reads settings only. Save and load carry the settings, not the
 * particles.
 */
#include <animation/Kox_DX8_ParticleObject.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_TimeStepChannel.h>
#include <values/Kox_VectorChannel.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// 7C0A1E01-5A00-4C00-8000-000000000115, motion from vectors: a dependency of the particle object.
constexpr GUID motionTypeGuid = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x15}};

// rand() scaled into [-1, 1].
constexpr float randScale = 0.000030518509f;
// The budget of one step is taken from at most this much time.
constexpr float maxBudgetStep = 100.0f;
// The sign makes a positive gravity setting pull down: 10 gives an acceleration of -0.2 on y.
constexpr float gravityScale = -0.02f;

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Truncation toward zero that stays defined for any float.
int32_t Truncate(float value) {
    // Converting NaN or an out-of-range float to int is undefined in C++. The literal
    // 2147483647.0f rounds up to 2147483648, so the comparison catches exactly the values that do
    // not fit.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return (int32_t)value;
}

// Components outside 0..1 saturate: 1.01 is full red, not almost none.
DWORD ColourByte(float value) {
    if (!(value > 0.0f)) return 0;  // NaN too
    if (value >= 1.0f) return 0xFF;
    // Rounds down: 0.5 gives 127.
    return (DWORD)Truncate(value * 255.0f);
}

float RandomUnit() { return 2.0f * (float)crt_rand() * randScale - 1.0f; }

// Returns null instead of throwing when memory runs out, so the caller has to test the result. The
// empty parentheses zero the elements. count must not be negative, as it is converted to size_t.
template <class T>
T* NewArray(int count) {
    return new (std::nothrow) T[(size_t)count]();
}

void PutFloat(unsigned char* p, float v) {
    uint32_t bits;
    // Copies the bit pattern; memcpy avoids reading a float through an integer pointer.
    std::memcpy(&bits, &v, 4);
    records::PutU32(p, bits);
}

float GetFloat(const unsigned char* p) {
    const uint32_t bits = records::GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void PutVector(unsigned char* p, const D3DXVECTOR3& v) {
    PutFloat(p, v.x);
    PutFloat(p + 4, v.y);
    PutFloat(p + 8, v.z);
}

D3DXVECTOR3 GetVector(const unsigned char* p) { return D3DXVECTOR3(GetFloat(p), GetFloat(p + 4), GetFloat(p + 8)); }

// Fields of the legacy settings chunk and where they lie.
constexpr size_t legacyBirthRate = 0, legacyLifeTime = 8, legacyStartColor = 12, legacyEndColor = 24,
                 legacyVelocity = 36, legacyVelocityRandomize = 40, legacyGravity = 44, legacyStartSize = 48,
                 legacyExplodeCount = 56, legacyNormalize = 60, legacySize = 61;

// Link option 1 up to the size randomisation, 0 after it.
const kox::Link kLinks[] = {
    {"Emmiter Shape ObjectData", "DX8 3D ObjectData", KOX_DX8_OBJECTDATA_GUID},
    {"Particle BirthRate", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Particle Gravity", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Particle LifeTime", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Particle Velocity", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Particle Velocity Randomize", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Particle Size", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Particle Ending Size", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Particle Size Randomize", "Value", KOX_FLOAT_CHANNEL_GUID},
    {"Number of Particles Alive", "Value", KOX_FLOAT_CHANNEL_GUID, false, 0},
    {"Start Color", "Value Vector", KOX_VECTOR_CHANNEL_GUID, false, 0},
    {"End Color", "Value Vector", KOX_VECTOR_CHANNEL_GUID, false, 0},
    {"Explode Count", "Value", KOX_FLOAT_CHANNEL_GUID, false, 0},
    {"Reset System", "Value", KOX_FLOAT_CHANNEL_GUID, false, 0},
    {"Use Normalize Velocity", "Value", KOX_FLOAT_CHANNEL_GUID, false, 0},
    {"Particle Direction", "Value Vector", KOX_VECTOR_CHANNEL_GUID, false, 0},
    {"Particle rotation", "Value", KOX_FLOAT_CHANNEL_GUID, false, 0},
};
// Catches a link added to the table without its position constant, or the reverse. It compares the
// counts only, so the order still has to be kept by hand.
static_assert(std::size(kLinks) == Kox_DX8_ParticleObject::linkPositionCount);

}  // namespace

// ---------------------------------------------------------------- settings record

void Kox_DX8_ParticleObject::ParticleSettingsBytes(const ParticleSettings& s, unsigned char out[particleSettingsSize]) {
    // Bytes 69 to 71 and 77 to 79 belong to no field. Clearing the record first gives them a fixed
    // value in the saved data.
    std::memset(out, 0, particleSettingsSize);
    PutFloat(out + 0, s.birthRate);
    PutFloat(out + 4, s.endSize);
    PutFloat(out + 8, s.lifeTime);
    PutVector(out + 12, s.startColor);
    PutVector(out + 24, s.endColor);
    PutFloat(out + 36, s.velocity);
    PutFloat(out + 40, s.velocityRandomize);
    PutVector(out + 44, s.direction);
    PutFloat(out + 56, s.startSize);
    PutFloat(out + 60, s.startSizeRandomize);
    PutFloat(out + 64, s.explodeCount);
    out[68] = s.useNormalizeVelocity ? 1 : 0;
    PutFloat(out + 72, s.gravity);
    out[76] = s.useInterpolate ? 1 : 0;
    PutFloat(out + 80, s.rotateValue);
}

// Reads records of any length. A field that does not fit wholly inside size keeps its present
// value: a 72-byte record supplies everything up to the normalise flag at 68 and leaves gravity,
// interpolation and rotation as they were. The offsets must mirror ParticleSettingsBytes.
void Kox_DX8_ParticleObject::ParticleSettingsFromBytes(const unsigned char* in, size_t size, ParticleSettings& s) {
    auto has = [size](size_t offset, size_t length) { return offset + length <= size; };
    if (has(0, 4)) s.birthRate = GetFloat(in + 0);
    if (has(4, 4)) s.endSize = GetFloat(in + 4);
    if (has(8, 4)) s.lifeTime = GetFloat(in + 8);
    if (has(12, 12)) s.startColor = GetVector(in + 12);
    if (has(24, 12)) s.endColor = GetVector(in + 24);
    if (has(36, 4)) s.velocity = GetFloat(in + 36);
    if (has(40, 4)) s.velocityRandomize = GetFloat(in + 40);
    if (has(44, 12)) s.direction = GetVector(in + 44);
    if (has(56, 4)) s.startSize = GetFloat(in + 56);
    if (has(60, 4)) s.startSizeRandomize = GetFloat(in + 60);
    if (has(64, 4)) s.explodeCount = GetFloat(in + 64);
    if (has(68, 1)) s.useNormalizeVelocity = in[68] != 0;
    if (has(72, 4)) s.gravity = GetFloat(in + 72);
    if (has(76, 1)) s.useInterpolate = in[76] != 0;
    if (has(80, 4)) s.rotateValue = GetFloat(in + 80);
}

// ---------------------------------------------------------------- construction

Kox_DX8_ParticleObject::Kox_DX8_ParticleObject()
    : created(false),
      particles(nullptr),
      particleCount(0),
      quadIndices(nullptr),
      stagingVertices(nullptr),
      visibleIndices(nullptr),
      visibleCount(0),
      cornerTable(nullptr),
      carriedFraction(0.0f),
      nextEmissionIndex(0),
      emitter(nullptr),
      settings(nullptr),
      timeStepChannel(nullptr),
      explodeCounter(0),
      emissionEnabled(true),
      emitterVertexCount(-1),
      drawMatrix(Identity()),
      previousOrigin(0.0f, 0.0f, 0.0f),
      currentOrigin(0.0f, 0.0f, 0.0f),
      creating(false) {
    SetChannelName("DX8 ParticleObject");
    kox::DeclareLinks<kLinks>(*this);

    // Owned by this object and deleted in the destructor. Without an engine it stays null and the
    // time step reads as 0.
    if (engine) timeStepChannel = engine->InitChannelFromType(KOX_TIMESTEP_CHANNEL_GUID, nullptr, false);

    // Corners of a square with half-width 1, in the same order as quadUV in CreateParticleObject:
    // corner 0 is (1, -1) and takes texture coordinate (1, 1). Changing one order without the
    // other would twist the image.
    cornerTable = new D3DXVECTOR3[4]{{1.0f, -1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    settings = new ParticleSettings();
    settings->useInterpolate = false;
    settings->rotateValue = 0.0f;

    // Has to describe ParticleVertex field by field: position, diffuse colour, two texture
    // coordinate pairs.
    vertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    vertexSize = sizeof(ParticleVertex);
    // The dynamic flag is what permits the discarding lock that CallChannel uses for each draw.
    bufferUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
}

Kox_DX8_ParticleObject::~Kox_DX8_ParticleObject() {
    // Frees the particle arrays; the objects deleted after it live as long as the channel and
    // survive a rebuild.
    Release();
    delete[] cornerTable;
    delete settings;
    delete timeStepChannel;
}

// Goes through the setters, so a default lands in the linked child if there is one. With these
// values a particle shrinks from 0.25 to nothing and fades from blue to black over its lifetime of
// 20.
void Kox_DX8_ParticleObject::OneTimeInitialize() {
    SetParticleStartSize(0.25f);
    SetBirthRate(5.0f);
    SetDirection(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    SetParticleLifeTime(20.0f);
    SetVelocity(1.0f);
    SetVelocityRandomize(0.05f);
    SetParticleEndSize(0.0f);
    SetParticleStartSizeRandomize(0.0f);
    SetStartColor(D3DXVECTOR3(0.0f, 0.4f, 1.0f));
    SetEndColor(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    SetExplodeCount(0.0f);
    SetGravity(0.0f);
    SetUsesNormalize(1.0f);
}

void Kox_DX8_ParticleObject::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DX8_OBJECTDATA_GUID, list);
    AddChannelGuidDepend(motionTypeGuid, list);
    AddChannelGuidDepend(KOX_TIMESTEP_CHANNEL_GUID, list);
}

// ---------------------------------------------------------------- persistence

bool Kox_DX8_ParticleObject::SaveChannel(ZorFileSaver& saver) {
    // The quads are made from the emitter again: no vertex or index data is stored.
    if (!Zor_Channel::SaveChannel(saver)) return false;
    unsigned char bytes[particleSettingsSize];
    ParticleSettingsBytes(*settings, bytes);
    saver.SaveChunk("PANI", bytes, sizeof bytes);
    return true;
}

bool Kox_DX8_ParticleObject::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    unsigned char bytes[particleSettingsSize];
    size_t stored = 0;
    // A missing record leaves the settings alone, and a short one replaces only the fields it
    // holds.
    if (reader.ReadBlock("PANI", bytes, sizeof bytes, &stored)) ParticleSettingsFromBytes(bytes, stored, *settings);
    unsigned char legacy[legacySize];
    // Read second, so an older record wins where a file has both.
    if (reader.ReadBlock("PARI", legacy, sizeof legacy, &stored)) {
        auto has = [stored](size_t offset, size_t length) { return offset + length <= stored; };
        ParticleSettings& s = *settings;
        if (has(legacyBirthRate, 4)) s.birthRate = GetFloat(legacy + legacyBirthRate);
        if (has(legacyLifeTime, 4)) s.lifeTime = GetFloat(legacy + legacyLifeTime);
        if (has(legacyStartColor, 12)) s.startColor = GetVector(legacy + legacyStartColor);
        if (has(legacyEndColor, 12)) s.endColor = GetVector(legacy + legacyEndColor);
        if (has(legacyVelocity, 4)) s.velocity = GetFloat(legacy + legacyVelocity);
        if (has(legacyVelocityRandomize, 4)) s.velocityRandomize = GetFloat(legacy + legacyVelocityRandomize);
        if (has(legacyGravity, 4)) s.gravity = GetFloat(legacy + legacyGravity);
        if (has(legacyStartSize, 4)) s.startSize = GetFloat(legacy + legacyStartSize);
        if (has(legacyExplodeCount, 4)) s.explodeCount = GetFloat(legacy + legacyExplodeCount);
        if (has(legacyNormalize, 1)) s.useNormalizeVelocity = legacy[legacyNormalize] != 0;
        // The older record has no direction field, so the direction is set to zero, meaning no
        // extra acceleration.
        s.direction = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    return true;
}

// ---------------------------------------------------------------- creation

void Kox_DX8_ParticleObject::Release() {
    // Frees this class's arrays only; the vertex and index data of the base class are released by
    // a separate call in CreateParticleObject. The pointers are set to null so that a second call
    // does no harm.
    particleCount = 0;
    delete[] particles;
    particles = nullptr;
    delete[] stagingVertices;
    stagingVertices = nullptr;
    delete[] quadIndices;
    quadIndices = nullptr;
    delete[] visibleIndices;
    visibleIndices = nullptr;
    visibleCount = 0;
    created = false;
    // No emitter has -1 vertices, so the next comparison in CallChannel sees a change.
    emitterVertexCount = -1;
}

// Routes a buffer rebuild through the full creation, which also restarts the particles. The return
// value is true even when nothing could be built; created holds the real outcome.
bool Kox_DX8_ParticleObject::CreateVertexBuffer() {
    CreateParticleObject();
    return true;
}

void Kox_DX8_ParticleObject::CreateParticleObject() {
    // An emitter chain that leads back here would build forever.
    if (creating) return;
    // Has to be cleared on each way out, or later builds would be refused. created turns true only
    // at the very end, so CallChannel tries an incomplete build again.
    creating = true;
    Kox_DX8_ObjectDataChannel* e = EmitterChild();
    Release();
    emitter = e;
    if (!e) {
        creating = false;
        return;
    }
    // The emitter is brought up to date before its vertices are counted, since the arrays below
    // are sized from that count.
    e->UpdateData();
    const int vertices = e->GetVertexCount();
    if (vertices <= 0) {
        creating = false;
        return;
    }
    // Corner indices are stored as 16-bit WORDs, so maxParticles has to keep 4 * count within
    // 65536.
    const int count = std::min(vertices, (int)maxParticles);
    if (count < vertices && engine)
        engine->showErrorMessage("Particle emitter has more vertices than particles can be made : ", vertices);

    particles = NewArray<ParticlesExplodeInfo>(count);
    stagingVertices = NewArray<ParticleVertex>(4 * count);
    visibleIndices = NewArray<WORD>(6 * count);
    quadIndices = NewArray<WORD>(6 * count);
    if (!particles || !stagingVertices || !visibleIndices || !quadIndices) {
        // Frees whichever of the four allocations succeeded.
        Release();
        if (engine) engine->showErrorMessage("Out of memory for particles : ", count);
        creating = false;
        return;
    }
    // Stores the emitter's full count, not the capped one. CallChannel compares it with the
    // emitter's own count, and a capped value would force a rebuild on every call.
    emitterVertexCount = vertices;
    particleCount = count;
    for (int i = 0; i < count; ++i) {
        ParticlesExplodeInfo& p = particles[i];
        p.startPoint = p.position = e->GetVertexPosition((DWORD)i);
        p.previousAge = 0.0f;
        // Slots begin dead; CalculateParticleDynamics brings them to life as the birth rate
        // allows.
        p.alive = false;
        p.age = 0.0f;
    }
    static constexpr float quadUV[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    for (int p = 0; p < count; ++p) {
        for (int k = 0; k < 4; ++k) {
            ParticleVertex& v = stagingVertices[4 * p + k];
            v = ParticleVertex{0.0f, 0.0f, 0.0f, 0, quadUV[k][0], quadUV[k][1], quadUV[k][0], quadUV[k][1]};
        }
        const WORD base = (WORD)(4 * p);
        // Two triangles share the diagonal from corner 0 to corner 2. Particle 2 has base 8 and
        // gets 8, 9, 10, 8, 10, 11. CallChannel relies on this pattern when it picks the four
        // corners out again.
        const WORD quad[6] = {base, (WORD)(base + 1), (WORD)(base + 2), base, (WORD)(base + 2), (WORD)(base + 3)};
        std::memcpy(quadIndices + 6 * p, quad, sizeof quad);
    }

    // Clears the base class's old vertices and indices before the new counts are set. The plain
    // name would call this class's Release and throw away the arrays just made.
    Kox_DX8_ObjectDataChannel::Release();
    SetVertexCount(4 * count);
    for (int v = 0; v < 4 * count; ++v) {
        // Placeholder positions; the real ones are written into the locked vertex buffer on each
        // draw.
        SetVertexPosition(D3DXVECTOR3(0.0f, 0.0f, 0.0f), v);
        SetVertexColor(0xFFFFFFFF, v);
    }
    for (int p = 0; p < count; ++p) {
        for (int k = 0; k < 4; ++k) {
            const D3DXVECTOR2 uv(quadUV[k][0], quadUV[k][1]);
            SetVertexTUCoord(0, uv, 4 * p + k);
            SetVertexTUCoord(1, uv, 4 * p + k);
        }
    }
    SetIndexCount(6 * count);
    for (int i = 0; i < 6 * count; ++i) SetIndex(quadIndices[i], i);
    // The qualified name matters: this class's own CreateVertexBuffer leads back into this method.
    Kox_DX8_ObjectDataChannel::CreateVertexBuffer();

    ResetSystem();
    visibleCount = 0;
    created = true;
    creating = false;
}

// ---------------------------------------------------------------- simulation

D3DXVECTOR3 Kox_DX8_ParticleObject::EmitterOrigin() {
    D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    if (directGraphics_) {
        const D3DXMATRIX world = directGraphics_->GetWorldMatrix();
        // Transforming the zero point yields the translation of the world matrix, where the
        // emitter stands now.
        D3DXVec3TransformCoord(&origin, &origin, &world);
    }
    return origin;
}

// Ends all particles and restarts the explode count, but keeps the arrays and settings.
// previousOrigin is moved to the present place so that interpolated births do not trail back to an
// old position.
void Kox_DX8_ParticleObject::ResetSystem() {
    for (int i = 0; i < particleCount; ++i) particles[i].alive = false;
    previousOrigin = EmitterOrigin();
    nextEmissionIndex = 0;
    explodeCounter = 0;
    emissionEnabled = true;
}

// Returns the length of the current time step, not a running clock. Without a time channel it is
// 0, so nothing ages.
float Kox_DX8_ParticleObject::GetCurrentTickCount() {
    auto* channel = kox::ChannelCast<Kox_TimeStepChannel>(timeStepChannel);
    return channel ? channel->GetTimeStep() : 0.0f;
}

// True for a live particle at the end of its life. The test must include equality, because
// CalculateParticleDynamics holds age at exactly lifeTime; a strict comparison would keep such
// particles alive.
bool Kox_DX8_ParticleObject::CheckParticleNeedsReEmit(int index) {
    if (index < 0 || index >= particleCount) return false;
    const ParticlesExplodeInfo& p = particles[index];
    return p.alive && settings->lifeTime <= p.age;
}

void Kox_DX8_ParticleObject::CalculateParticleDynamics() {
    const float rate = GetBirthRate();
    // The cap applies to births only. Ageing below uses the whole step.
    const float dt = std::min(GetCurrentTickCount(), maxBudgetStep);
    // Fractions of a birth are carried to the next step. At rate 5 and a step of 0.3 the budget is
    // 1.5: one particle is born and 0.5 is kept, so the next step reaches 2.0 and two are born.
    const float budget = rate * dt + carriedFraction;
    int32_t n = 0;
    if (std::isfinite(budget) && budget < 2147483647.0f && budget > -2147483648.0f) {
        n = Truncate(budget);
        carriedFraction = budget - (float)n;
    } else {
        // A budget beyond any count carries nothing that later steps could use.
        n = std::isnan(budget) ? 0 : Truncate(budget);
        carriedFraction = 0.0f;
    }
    // The loop counts n down, so the original number is kept for spreading births along the
    // emitter's path.
    const int toEmit = n;
    int emitted = 0;
    if (settings->useInterpolate) currentOrigin = EmitterOrigin();

    int aliveCount = 0;
    for (int i = 0; i < particleCount; ++i) {
        ParticlesExplodeInfo& p = particles[i];
        // Expiry comes before emission, so a slot that has just become free can be used again in
        // the same step.
        if (CheckParticleNeedsReEmit(i)) {
            p.alive = false;
            p.position = p.nextPosition;
            p.previousAge = 0.0f;
            p.rotation = 0.0f;
        }
        // EmmitNewParticles must stay last in the condition, as calling it starts a particle. It
        // also advances nextEmissionIndex, so births move through the slots and start over after
        // the end. Whole births that find no free slot are dropped; only the fraction was carried.
        if (i >= nextEmissionIndex && n > 0 && emissionEnabled && EmmitNewParticles(i, toEmit, emitted)) {
            --n;
            ++emitted;
        }
        // Also runs for a particle born a moment ago, which therefore ages and moves by one step
        // at once.
        if (p.alive) {
            ++aliveCount;
            p.previousAge = p.age;
            p.age += GetCurrentTickCount();
            // position and nextPosition together span the latest movement, which CollideInNormal
            // reads to find direction and speed.
            p.position = p.nextPosition;
            const float t = p.age;
            // Computed from the birth state each time, so rounding errors do not pile up from step
            // to step. On one axis, velocity 2 and acceleration -0.2 at age 3 give 6 - 1.8 = 4.2
            // from the start point.
            p.nextPosition = p.startPoint + p.velocity * t + p.acceleration * (t * t);
            // Added once per simulated step, independent of the step's length.
            p.rotation += settings->rotateValue;
        }
        // Holding the age at the lifetime keeps size and colour at their end values for the last
        // draw before the slot expires.
        if (settings->lifeTime <= p.age) p.age = settings->lifeTime;
    }
    SetParticlesAlive((float)aliveCount);
    if (settings->useInterpolate) previousOrigin = currentOrigin;
}

// Tries to start a particle in one slot and returns true only if it did. It declines when the slot
// is still alive, when there is no emitter, or when the explode count is used up.
bool Kox_DX8_ParticleObject::EmmitNewParticles(int index, int toEmit, int emittedSoFar) {
    if (index < 0 || index >= particleCount) return false;
    ParticlesExplodeInfo& p = particles[index];
    if (p.alive || !emitter) return false;
    // Read again for each birth, so an emitter whose vertices move sends particles out from their
    // current places.
    const D3DXVECTOR3 local = emitter->GetVertexPosition((DWORD)index);
    D3DXMATRIX world = directGraphics_ ? directGraphics_->GetWorldMatrix() : Identity();
    if (settings->useInterpolate) {
        // Particles born in one step are spread along the emitter's path during that step.
        const float f = toEmit != 0 ? (float)emittedSoFar / (float)toEmit : 0.0f;
        // With four births due, the third has emittedSoFar = 2, so f = 0.5 and it starts halfway
        // between the old and the new origin. Only the translation is interpolated; the rotation
        // is the current one.
        const D3DXVECTOR3 o = previousOrigin + (currentOrigin - previousOrigin) * f;
        world._41 = o.x;
        world._42 = o.y;
        world._43 = o.z;
    }
    // Each birth attempt in slot 0 counts as the start of a new round. With an explode count of 2,
    // the third attempt finds the counter at 3 and switches emission off; ResetSystem turns it on
    // again. A count of 0 sets no limit.
    if (index == 0) {
        ++explodeCounter;
        const float explodeCount = GetExplodeCount();
        if (explodeCount > 0.0f) {
            if (explodeCount < (float)explodeCounter) {
                emissionEnabled = false;
                return false;
            }
            emissionEnabled = true;
        }
    }
    D3DXVECTOR3 start;
    D3DXVec3TransformCoord(&start, &local, &world);
    // nextPosition has to be set as well, because the step that follows copies it into position
    // and an old value would make the particle jump.
    p.startPoint = p.position = p.nextPosition = start;
    p.previousAge = 0.0f;
    p.rotation = 0.0f;
    p.alive = true;

    // A particle flies outward along its vertex position in the emitter's own space. Normalising
    // gives the particles comparable speeds; without it, vertices farther from the centre send
    // theirs off faster.
    D3DXVECTOR3 d = local;
    if (settings->useNormalizeVelocity) D3DXVec3Normalize(&d, &d);
    // Velocity 1 with randomise 0.05 gives speeds from 0.95 to 1.05. The start size below varies
    // in the same way.
    const float speed = settings->velocity - settings->velocityRandomize * RandomUnit();
    p.velocity = d * speed;
    // The direction setting acts as an acceleration on top of gravity; it does not set the
    // starting heading.
    p.acceleration = settings->direction + D3DXVECTOR3(0.0f, settings->gravity * gravityScale, 0.0f);
    p.age = 0.0f;
    p.startSize = settings->startSize - settings->startSizeRandomize * RandomUnit();
    p.currentSize = 0.0f;

    if (++nextEmissionIndex >= particleCount) nextEmissionIndex = 0;
    return true;
}

int Kox_DX8_ParticleObject::GetParticleCount() { return particleCount; }

// The pointer leads into the particle array and is valid only until the next rebuild or Release.
// An index outside the range gives null.
ParticlesExplodeInfo* Kox_DX8_ParticleObject::GetParticle(int index) {
    if (index < 0 || index >= particleCount || !particles) return nullptr;
    return &particles[index];
}

void Kox_DX8_ParticleObject::SetParticleBorn(int index, bool alive) {
    if (ParticlesExplodeInfo* p = GetParticle(index)) p->alive = alive;
}

// Bounces a particle off a surface at the given point. normal must have length 1. A factor above 0
// scales the speed after the bounce; zero, a negative value or NaN ends the particle.
void Kox_DX8_ParticleObject::CollideInNormal(int index, D3DXVECTOR3 normal, D3DXVECTOR3 point, float factor) {
    ParticlesExplodeInfo* p = GetParticle(index);
    if (!p) return;
    if (!(factor > 0.0f)) {
        p->alive = false;
        return;
    }
    // Points from the new position back to the old one, against the movement, which is why the
    // reflection below subtracts it.
    const D3DXVECTOR3 d = p->position - p->nextPosition;
    const float dot = D3DXVec3Dot(&normal, &d);
    float len = D3DXVec3Length(&d);
    // Has to be read before age is reset. Dividing the distance by this time gives a speed, and a
    // span of 0 leaves the distance as it is.
    const float span = p->age - p->previousAge;
    if (span != 0.0f) len /= span;
    // The path is computed from start point and age, so the bounce begins a new path at the
    // contact point. The lifetime starts over with it, and the acceleration stays.
    p->startPoint = point;
    p->age = 0.0f;
    // Moving from (0, 1, 0) to (1, 0, 0) against a floor with normal (0, 1, 0) gives d = (-1, 1,
    // 0) and dot = 1, so v = (1, 1, 0): the sideways motion stays and the fall becomes a rise.
    D3DXVECTOR3 v = normal * (2.0f * dot) - d;
    D3DXVec3Normalize(&v, &v);
    p->velocity = v * (len * factor);
}

// ---------------------------------------------------------------- children and settings

Kox_DX8_ObjectDataChannel* Kox_DX8_ParticleObject::EmitterChild() {
    // A particle object never emits from itself.
    Kox_DX8_ObjectDataChannel* child = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(GetChild(EmitterPosition));
    return child != this ? child : nullptr;
}

// Leaves out untouched when no float channel is linked; UpdateParticleInfo depends on this to keep
// the stored setting.
bool Kox_DX8_ParticleObject::GetChildValue(int position, float& out) {
    Kox_FloatChannel* child = kox::ChannelCast<Kox_FloatChannel>(GetChild(position));
    if (!child) return false;
    out = child->GetFloat();
    return true;
}

bool Kox_DX8_ParticleObject::GetChildVector(int position, D3DXVECTOR3& out) {
    Kox_VectorChannel* child = kox::ChannelCast<Kox_VectorChannel>(GetChild(position));
    if (!child) return false;
    out = child->GetVector();
    return true;
}

// Copies linked values into settings before a simulation step. The getters read settings, so a
// change in a child shows up in them only after this has run.
void Kox_DX8_ParticleObject::UpdateParticleInfo() {
    ParticleSettings& s = *settings;
    GetChildValue(BirthRatePosition, s.birthRate);
    GetChildValue(GravityPosition, s.gravity);
    GetChildValue(LifeTimePosition, s.lifeTime);
    GetChildValue(VelocityPosition, s.velocity);
    GetChildValue(VelocityRandomizePosition, s.velocityRandomize);
    GetChildValue(SizePosition, s.startSize);
    GetChildValue(EndSizePosition, s.endSize);
    GetChildValue(SizeRandomizePosition, s.startSizeRandomize);
    GetChildVector(StartColorPosition, s.startColor);
    GetChildVector(EndColorPosition, s.endColor);
    // A linked explode count is followed like the other settings, so the link has an effect.
    GetChildValue(ExplodeCountPosition, s.explodeCount);
    float normalize = 0.0f;
    if (GetChildValue(NormalizePosition, normalize)) s.useNormalizeVelocity = normalize >= 1.0f;
    GetChildVector(DirectionPosition, s.direction);
    GetChildValue(RotationPosition, s.rotateValue);
}

// A linked child takes the value and the field is left alone until UpdateParticleInfo copies it
// over; written only to the field, it would be overwritten by the child. A null field means the
// value has nowhere else to go.
void Kox_DX8_ParticleObject::SetChildFloat(int position, float value, float* field) {
    if (Kox_FloatChannel* child = kox::ChannelCast<Kox_FloatChannel>(GetChild(position)))
        child->SetFloat(value);
    else if (field)
        *field = value;
}

void Kox_DX8_ParticleObject::SetChildVector(int position, const D3DXVECTOR3& value, D3DXVECTOR3* field) {
    if (Kox_VectorChannel* child = kox::ChannelCast<Kox_VectorChannel>(GetChild(position)))
        child->SetVector(value);
    else if (field)
        *field = value;
}

float Kox_DX8_ParticleObject::GetParticleLifeTime() { return settings->lifeTime; }
void Kox_DX8_ParticleObject::SetParticleLifeTime(float value) { SetChildFloat(LifeTimePosition, value, &settings->lifeTime); }
float Kox_DX8_ParticleObject::GetParticleEndSize() { return settings->endSize; }
void Kox_DX8_ParticleObject::SetParticleEndSize(float value) { SetChildFloat(EndSizePosition, value, &settings->endSize); }
D3DXVECTOR3 Kox_DX8_ParticleObject::GetStartColor() { return settings->startColor; }
void Kox_DX8_ParticleObject::SetStartColor(D3DXVECTOR3 value) {
    SetChildVector(StartColorPosition, value, &settings->startColor);
}
D3DXVECTOR3 Kox_DX8_ParticleObject::GetEndColor() { return settings->endColor; }
void Kox_DX8_ParticleObject::SetEndColor(D3DXVECTOR3 value) { SetChildVector(EndColorPosition, value, &settings->endColor); }
float Kox_DX8_ParticleObject::GetBirthRate() { return settings->birthRate; }
void Kox_DX8_ParticleObject::SetBirthRate(float value) { SetChildFloat(BirthRatePosition, value, &settings->birthRate); }
// The live count is an output, not a setting: without a linked child it is dropped.
void Kox_DX8_ParticleObject::SetParticlesAlive(float value) { SetChildFloat(AlivePosition, value, nullptr); }
float Kox_DX8_ParticleObject::GetVelocity() { return settings->velocity; }
void Kox_DX8_ParticleObject::SetVelocity(float value) { SetChildFloat(VelocityPosition, value, &settings->velocity); }
float Kox_DX8_ParticleObject::GetVelocityRandomize() { return settings->velocityRandomize; }
void Kox_DX8_ParticleObject::SetVelocityRandomize(float value) {
    SetChildFloat(VelocityRandomizePosition, value, &settings->velocityRandomize);
}
D3DXVECTOR3 Kox_DX8_ParticleObject::GetDirection() { return settings->direction; }
void Kox_DX8_ParticleObject::SetDirection(D3DXVECTOR3 value) {
    SetChildVector(DirectionPosition, value, &settings->direction);
}
float Kox_DX8_ParticleObject::GetGravity() { return settings->gravity; }
void Kox_DX8_ParticleObject::SetGravity(float value) { SetChildFloat(GravityPosition, value, &settings->gravity); }
float Kox_DX8_ParticleObject::GetParticleStartSize() { return settings->startSize; }
void Kox_DX8_ParticleObject::SetParticleStartSize(float value) { SetChildFloat(SizePosition, value, &settings->startSize); }
float Kox_DX8_ParticleObject::GetParticleStartSizeRandomize() { return settings->startSizeRandomize; }
void Kox_DX8_ParticleObject::SetParticleStartSizeRandomize(float value) {
    SetChildFloat(SizeRandomizePosition, value, &settings->startSizeRandomize);
}
float Kox_DX8_ParticleObject::GetExplodeCount() { return settings->explodeCount; }
void Kox_DX8_ParticleObject::SetExplodeCount(float value) {
    SetChildFloat(ExplodeCountPosition, value, &settings->explodeCount);
}
bool Kox_DX8_ParticleObject::GetUsesNormalize() { return settings->useNormalizeVelocity; }
// Takes a float because the link carries one; 1 or more means on, the same threshold as in
// UpdateParticleInfo.
void Kox_DX8_ParticleObject::SetUsesNormalize(float value) {
    if (Kox_FloatChannel* child = kox::ChannelCast<Kox_FloatChannel>(GetChild(NormalizePosition)))
        child->SetFloat(value);
    else
        settings->useNormalizeVelocity = value >= 1.0f;
}
bool Kox_DX8_ParticleObject::GetUsesInterpolate() { return settings->useInterpolate; }
// No link exists for this flag, so it is set here or by loading.
void Kox_DX8_ParticleObject::SetUsesInterpolate(bool value) { settings->useInterpolate = value; }
float Kox_DX8_ParticleObject::GetRotateValue() { return settings->rotateValue; }
void Kox_DX8_ParticleObject::SetRotateValue(float value) { SetChildFloat(RotationPosition, value, &settings->rotateValue); }

// ---------------------------------------------------------------- drawing

void Kox_DX8_ParticleObject::StreamTextureMatrices() {
    if (!directGraphics_) return;
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return;
    // The four texture matrices have consecutive numbers. drawMatrix is the identity set in the
    // constructor, so texture coordinates pass through unchanged.
    for (int stage = 0; stage < 4; ++stage)
        device->SetTransform((D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + stage), &drawMatrix);
}

bool Kox_DX8_ParticleObject::GetIfObjectIsVisible() { return true; }

// Rebuilds the quads of the live particles in stagingVertices and lists their indices in
// visibleIndices, with size and colour worked out from age. It runs on each draw, since the camera
// may have moved even when the simulation has not.
void Kox_DX8_ParticleObject::AlignSquares() {
    const float endSize = GetParticleEndSize();
    D3DXMATRIX camera = directGraphics_ ? directGraphics_->GetCameraMatrix() : Identity();
    D3DXMATRIX facing;
    if (!D3DXMatrixInverse(&facing, nullptr, &camera)) facing = Identity();
    // The inverse of the view holds the camera's axes in its upper rows. Without its translation
    // it only turns a corner to face the camera, and the particle position is added afterwards.
    facing._41 = facing._42 = facing._43 = 0.0f;
    const float life = GetParticleLifeTime();
    // A lifetime of 0 must not be divided by; age is held at the lifetime, so the factor then
    // hardly matters.
    const float invLife = life == 0.0f ? 1.0f : 1.0f / life;
    visibleCount = 0;
    D3DXMATRIX spin = Identity();
    const ParticleSettings& s = *settings;
    for (int p = 0; p < particleCount; ++p) {
        ParticlesExplodeInfo& particle = particles[p];
        if (!particle.alive) continue;
        // Linear from start to end size: 0.25 to 0 over a life of 20 gives 0.1875 at age 5.
        particle.currentSize = particle.startSize + (invLife * particle.age) * (endSize - particle.startSize);
        // Packs the live quads together in the index list, while their vertices stay in the
        // particle's own slot. visibleCount counts quads, not indices.
        std::memcpy(visibleIndices + 6 * visibleCount, quadIndices + 6 * p, 6 * sizeof(WORD));
        ++visibleCount;
        // A lifetime shortened since the last step can leave age above it; the limit keeps the
        // colour from running past the end colour.
        const float f = std::min(invLife * particle.age, 1.0f);
        const D3DXVECTOR3 colour = s.startColor * (1.0f - f) + s.endColor * f;
        // Red, green and blue fill the low three bytes and alpha stays 0. The start colour (0,
        // 0.4, 1) becomes 0x000066FF.
        const D3DCOLOR packed = (ColourByte(colour.x) << 16) | (ColourByte(colour.y) << 8) | ColourByte(colour.z);
        const bool rotate = s.rotateValue != 0.0f;
        if (rotate) {
            const float c = std::cos(particle.rotation), sn = std::sin(particle.rotation);
            spin._11 = c;
            spin._12 = -sn;
            spin._21 = sn;
            spin._22 = c;
        }
        for (int k = 0; k < 4; ++k) {
            D3DXVECTOR3 corner = cornerTable[k] * particle.currentSize;
            // The spin comes before the turn to the camera, so it rotates the quad within its own
            // plane. Done afterwards, it would tip the quad out of view.
            if (rotate) D3DXVec3TransformCoord(&corner, &corner, &spin);
            D3DXVec3TransformCoord(&corner, &corner, &facing);
            ParticleVertex& v = stagingVertices[4 * p + k];
            v.x = corner.x + particle.nextPosition.x;
            v.y = corner.y + particle.nextPosition.y;
            v.z = corner.z + particle.nextPosition.z;
            v.diffuse = packed;
        }
    }
}

void Kox_DX8_ParticleObject::CallChannel() {
    IDirect3DDevice8* device = directGraphics_ ? directGraphics_->GetDirect3dDevice() : nullptr;
    // Looked up on each call because the link can change, and a kept pointer could then refer to a
    // channel that is no longer the emitter.
    emitter = EmitterChild();
    StreamTextureMatrices();
    // Slots match emitter vertices one to one, so a different count needs new arrays. An emitter
    // with the same count is used as it is.
    if (emitter && emitter->GetVertexCount() != emitterVertexCount) created = false;
    float reset = 0.0f;
    if (GetChildValue(ResetPosition, reset) && reset >= 1.0f) {
        ResetSystem();
        // Writes 0 back, so one request restarts the system once and not on every call.
        SetChildFloat(ResetPosition, 0.0f, nullptr);
    }
    if (!created) CreateParticleObject();
    if (!device || !created) return;

    // Only the simulation depends on this test. Further draws that it turns down show the same
    // particles again without moving them on.
    if (CheckRenderCount()) {
        UpdateParticleInfo();
        CalculateParticleDynamics();
    }
    AlignSquares();
    // Goes through a full rebuild that ends all particles and sets visibleCount to 0, so such a
    // call draws nothing.
    if (!buffersValid) CreateVertexBuffer();

    // The quads are already in world space. Leaving the emitter's matrix active would move them a
    // second time, so the identity is used for the draw and the saved matrix is put back at the
    // end.
    const D3DXMATRIX saved = directGraphics_->GetWorldMatrix();
    device->SetTransform(D3DTS_WORLD, &drawMatrix);
    // With lighting on, the device would compute colours from lights and normals, and these
    // vertices have no normals.
    directGraphics_->SetRenderState(D3DRS_LIGHTING, FALSE);
    if (visibleCount > 0) {
        if (vertexBuffer && stagingVertices) {
            BYTE* data = nullptr;
            if (SUCCEEDED(vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data) {
                // Live quads packed at the start; the fixed index buffer then addresses them.
                auto* out = reinterpret_cast<ParticleVertex*>(data);
                for (int i = 0; i < visibleCount; ++i) {
                    const WORD* quad = visibleIndices + 6 * i;
                    // Of the six indices 0, 1, 2, 0, 2, 3, places 0, 1, 2 and 5 name the four
                    // different corners; for particle 2 they are 8, 9, 10 and 11.
                    const WORD corners[4] = {quad[0], quad[1], quad[2], quad[5]};
                    for (int k = 0; k < 4; ++k) std::memcpy(out + 4 * i + k, stagingVertices + corners[k], sizeof(ParticleVertex));
                }
                vertexBuffer->Unlock();
            }
        }
        if (SetDataToStream(0) && visibleCount > 0)
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)GetVertexCount(), 0, (UINT)(2 * visibleCount));
    }
    directGraphics_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetTransform(D3DTS_WORLD, &saved);
}

// Its base type lets it stand in for object data at link positions.
KOX_PLUGIN(Kox_DX8_ParticleObject, "DX8 ParticleObject", KOX_DX8_PARTICLEOBJECT_GUID, KOX_DX8_OBJECTDATA_GUID);
