// The time-step channel: the time since the previous frame, from the platform clock. Channels
// that integrate over time each create a private one.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

#include <cstdint>

class KOX_PLUGIN_API Kox_TimeStepChannel : public Zor_Channel {
public:
    Kox_TimeStepChannel();
    ~Kox_TimeStepChannel() override;

    // Slot 12: time since the previous tree count that asked, in frames of 1/25 s (1.0 = 40 ms);
    // 0 the first time. Asked again within one tree count it answers the same step.
    virtual float GetTimeStep();
    // Slot 13: the next step starts from 0 again.
    virtual void ResetTimeStep();
    virtual void TimeStepReserved14();
    virtual void TimeStepReserved15();
    virtual void TimeStepReserved16();
    virtual void TimeStepReserved17();
    virtual void TimeStepReserved18();
    virtual void TimeStepReserved19();
    virtual void TimeStepReserved20();
    virtual void TimeStepReserved21();
    // Slot 22: milliseconds since the previous call of this operation; 0 the first time.
    virtual DWORD GetElapsedCount();

protected:
    DWORD lastStepTick;
    bool stepStarted;
    float timeStep;
    DWORD lastCountTick;
    bool countStarted;
};
KOX_CHANNEL_TYPE(Kox_TimeStepChannel, KOX_TIMESTEP_CHANNEL_GUID);
