// The timers channel: running times from the platform clock. Shared as the unique channel named
// "Unique Timers". Within one tree count every timer reads one clock sample.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

#include <cstdint>

class KOX_PLUGIN_API Kox_TimersChannel : public Zor_Channel {
public:
    static constexpr int timerCount = 16;

    Kox_TimersChannel();
    ~Kox_TimersChannel() override;

    // Slot 12: running time of timer `number` in frames of 1/25 s since it was started (at
    // creation, or by ResetTimer); 0 for a number out of range.
    virtual float GetTimer(int number);
    // Slot 13: timer `number` starts again from 0.
    virtual void ResetTimer(int number);
    // Slot 14: timer `number` continues from `time` (frames of 1/25 s, not negative).
    virtual void SetTimer(int number, float time);

protected:
    DWORD Now();

    DWORD startTick[timerCount];
    DWORD sampleTick;
};
KOX_CHANNEL_TYPE(Kox_TimersChannel, KOX_TIMERS_CHANNEL_GUID);
