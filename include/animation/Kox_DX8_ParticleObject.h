// A particle system that is itself a mesh: every vertex of the emitter (the object data linked at
// position 0) is the birth place of one particle slot, and every live particle is a
// camera-facing quad in this object's vertex buffer, so a surface draws it like any other mesh.
// The water simulation reads and bounces particles through GetParticleCount, GetParticle and
// CollideInNormal. Own virtual operations follow the object data's (slots 66 to 110).
#pragma once

#include <PluginKit.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>

#include <d3dx8math.h>

#include <cstddef>
#include <cstdint>

// 7C0A1E01-5A00-4C00-8000-000000000108
inline constexpr GUID KOX_DX8_PARTICLEOBJECT_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x08}};

// One particle.
struct ParticlesExplodeInfo {
    D3DXVECTOR3 position;      // at the previous step
    float previousAge;         // age at the previous step
    D3DXVECTOR3 nextPosition;  // at the current step; the quad is drawn here
    D3DXVECTOR3 acceleration;
    D3DXVECTOR3 startPoint;    // world position where the current flight began
    D3DXVECTOR3 velocity;      // initial velocity of the current flight
    float startSize;           // half extent of the quad at age 0
    float age;                 // time-step units since the flight began
    bool alive;
    float currentSize;         // half extent of the quad this frame
    float rotation;            // about the view axis, radians
};

// The emitter settings; stored as the 84-byte chunk "PANI" (see ParticleSettingsBytes).
struct ParticleSettings {
    float birthRate;  // particles per time-step unit
    float endSize;
    float lifeTime;  // time-step units
    D3DXVECTOR3 startColor;  // red, green, blue in 0..1
    D3DXVECTOR3 endColor;
    float velocity;
    float velocityRandomize;
    D3DXVECTOR3 direction;  // added to the acceleration
    float startSize;
    float startSizeRandomize;
    float explodeCount;
    bool useNormalizeVelocity;
    float gravity;
    bool useInterpolate;
    float rotateValue;  // radians added to each particle's rotation per step
};

inline constexpr size_t particleSettingsSize = 84;

// Corner of a particle quad: position, diffuse colour, texture sets 0 and 1.
struct ParticleVertex {
    float x, y, z;
    D3DCOLOR diffuse;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(ParticleVertex) == 32, "one particle vertex is 32 bytes");

class KOX_PLUGIN_API Kox_DX8_ParticleObject : public Kox_DX8_ObjectDataChannel {
public:
    // Link positions.
    enum : int {
        EmitterPosition = 0,
        BirthRatePosition = 1,
        GravityPosition = 2,
        LifeTimePosition = 3,
        VelocityPosition = 4,
        VelocityRandomizePosition = 5,
        SizePosition = 6,
        EndSizePosition = 7,
        SizeRandomizePosition = 8,
        AlivePosition = 9,
        StartColorPosition = 10,
        EndColorPosition = 11,
        ExplodeCountPosition = 12,
        ResetPosition = 13,
        NormalizePosition = 14,
        DirectionPosition = 15,
        RotationPosition = 16,
        linkPositionCount = 17,
    };
    // Particle indices are 16 bits wide: four corners per particle.
    static constexpr int maxParticles = 16384;

    Kox_DX8_ParticleObject();
    ~Kox_DX8_ParticleObject() override;                                             // 0

    void CallChannel() override;                                                    // 1
    void OneTimeInitialize() override;                                              // 2
    bool SaveChannel(ZorFileSaver& saver) override;                                 // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;     // 6
    void DoDependencyInit(Zor_List* list) override;                                 // 11
    void Release() override;                                                        // 14
    void StreamTextureMatrices() override;                                          // 18
    bool CreateVertexBuffer() override;                                             // 19
    bool GetIfObjectIsVisible() override;                                           // 57

    virtual void CreateParticleObject();                                            // 66
    virtual void AlignSquares();                                                    // 67
    virtual void CalculateParticleDynamics();                                       // 68
    virtual bool EmmitNewParticles(int index, int toEmit, int emittedSoFar);        // 69
    virtual bool CheckParticleNeedsReEmit(int index);                               // 70
    virtual float GetCurrentTickCount();                                            // 71
    virtual void ResetSystem();                                                     // 72
    virtual int GetParticleCount();                                                 // 73
    virtual ParticlesExplodeInfo* GetParticle(int index);                           // 74
    virtual void SetParticleBorn(int index, bool alive);                            // 75
    virtual void CollideInNormal(int index, D3DXVECTOR3 normal, D3DXVECTOR3 point,
                                 float factor);                                     // 76
    virtual float GetParticleLifeTime();                                            // 77
    virtual void SetParticleLifeTime(float value);                                  // 78
    virtual float GetParticleEndSize();                                             // 79
    virtual void SetParticleEndSize(float value);                                   // 80
    virtual D3DXVECTOR3 GetStartColor();                                            // 81
    virtual void SetStartColor(D3DXVECTOR3 value);                                  // 82
    virtual D3DXVECTOR3 GetEndColor();                                              // 83
    virtual void SetEndColor(D3DXVECTOR3 value);                                    // 84
    virtual float GetBirthRate();                                                   // 85
    virtual void SetBirthRate(float value);                                         // 86
    virtual void SetParticlesAlive(float value);                                    // 87
    virtual float GetVelocity();                                                    // 88
    virtual void SetVelocity(float value);                                          // 89
    virtual float GetVelocityRandomize();                                           // 90
    virtual void SetVelocityRandomize(float value);                                 // 91
    virtual D3DXVECTOR3 GetDirection();                                             // 92
    virtual void SetDirection(D3DXVECTOR3 value);                                   // 93
    virtual float GetGravity();                                                     // 94
    virtual void SetGravity(float value);                                           // 95
    virtual float GetParticleStartSize();                                           // 96
    virtual void SetParticleStartSize(float value);                                 // 97
    virtual float GetParticleStartSizeRandomize();                                  // 98
    virtual void SetParticleStartSizeRandomize(float value);                        // 99
    virtual float GetExplodeCount();                                                // 100
    virtual void SetExplodeCount(float value);                                      // 101
    virtual bool GetUsesNormalize();                                                // 102
    virtual void SetUsesNormalize(float value);                                     // 103
    virtual bool GetUsesInterpolate();                                              // 104
    virtual void SetUsesInterpolate(bool value);                                    // 105
    virtual float GetRotateValue();                                                 // 106
    virtual void SetRotateValue(float value);                                       // 107
    virtual void UpdateParticleInfo();                                              // 108
    virtual bool GetChildVector(int position, D3DXVECTOR3& out);                    // 109
    virtual bool GetChildValue(int position, float& out);                           // 110

    // The settings in their stored form and back. Reading applies only the fields that lie
    // wholly within `size` bytes; the others keep their values.
    static void ParticleSettingsBytes(const ParticleSettings& settings, unsigned char out[particleSettingsSize]);
    static void ParticleSettingsFromBytes(const unsigned char* in, size_t size, ParticleSettings& settings);

protected:
    void SetChildFloat(int position, float value, float* field);
    void SetChildVector(int position, const D3DXVECTOR3& value, D3DXVECTOR3* field);
    D3DXVECTOR3 EmitterOrigin();
    Kox_DX8_ObjectDataChannel* EmitterChild();

    bool created;
    ParticlesExplodeInfo* particles;
    int32_t particleCount;
    WORD* quadIndices;               // 6 per particle
    ParticleVertex* stagingVertices;  // 4 per particle
    WORD* visibleIndices;            // 6 per particle alive at the last AlignSquares, packed
    int32_t visibleCount;
    D3DXVECTOR3* cornerTable;        // 4 unit corners
    float carriedFraction;
    int32_t nextEmissionIndex;
    Kox_DX8_ObjectDataChannel* emitter;
    ParticleSettings* settings;
    Zor_Channel* timeStepChannel;
    int32_t explodeCounter;
    bool emissionEnabled;
    int32_t emitterVertexCount;
    D3DXMATRIX drawMatrix;
    D3DXVECTOR3 previousOrigin;
    D3DXVECTOR3 currentOrigin;
    bool creating;  // guards against an emitter chain that leads back here
};
KOX_CHANNEL_TYPE(Kox_DX8_ParticleObject, KOX_DX8_PARTICLEOBJECT_GUID);
