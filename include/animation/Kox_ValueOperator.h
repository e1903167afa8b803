// A float value computed from its linked children by one of a table of numbered operations:
// vector arithmetic, distances, counters, text measurements, toggles and a few engine look-ups.
// Computed at most once per tree count. Virtual operations in their fixed slot order (19 on).
#pragma once

#include <PluginKit.h>
#include <values/Kox_FloatChannel.h>

#include <d3dx8math.h>

#include <cstdint>

class Kox_DX8_DirectGraphicsChannel;
class Kox_TextChannel;

// 7C0A1E01-5A00-4C00-8000-000000000111
inline constexpr GUID KOX_VALUEOPERATOR_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11}};

class KOX_PLUGIN_API Kox_ValueOperator : public Kox_FloatChannel {
public:
    // Operation numbers outside [0, operationCount) yield 0.
    static constexpr int operationCount = 27;

    Kox_ValueOperator();
    ~Kox_ValueOperator() override;

    void CallChannel() override;                                                 // 1
    bool SaveChannel(ZorFileSaver& saver) override;                              // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;  // 6
    void DoDependencyInit(Zor_List* list) override;                              // 11
    float GetFloat() override;                                                   // 12

    virtual float CalculateValue();                                              // 19
    virtual void SetOperationType(int type);                                     // 20
    virtual int GetOperationType();                                              // 21
    virtual void SetStoreCurrentValue(bool store);                               // 22
    virtual bool GetStoreCurrentValue();                                         // 23

protected:
    bool InputVector(int k, D3DXVECTOR3* out);
    bool InputPosition(int k, D3DXVECTOR3* out);  // row 4 of Matrix k
    bool InputValue(int k, float* out);
    const char* InputText(int k);  // NULL without the child or its string
    Kox_TextChannel* TextChild(int k);
    float SpeedOfSeparation();
    float WrappingCounter(bool keepMax);
    float LastPosition();
    float ObjectVisibility();
    float FileSize();
    float PublishedValue();
    float CameraDistance();
    float OccurrenceCount();
    void Flip() { toggleState = toggleState < 1.0f ? 1.0f : 0.0f; }

    float previousSample;
    int32_t operationType;
    D3DXVECTOR3 storedVector;
    bool sampleTaken;
    Zor_Channel* timeStep;  // owned
    float toggleState;
    Kox_DX8_DirectGraphicsChannel* directGraphics;  // the unique device channel; not owned
    uint32_t textStamps[2];
    bool textStampsSet;
    bool storeCurrentValue;
};
KOX_CHANNEL_TYPE(Kox_ValueOperator, KOX_VALUEOPERATOR_GUID);
