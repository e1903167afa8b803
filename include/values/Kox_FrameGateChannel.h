// The frame gate: a unique channel that tells animations when to take their next step. With an
// update rate set it opens at most that many times per second of the platform clock; with rate 0
// (the default) it is open at every tree count. One answer per tree count.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

class KOX_PLUGIN_API Kox_FrameGateChannel : public Zor_Channel {
public:
    Kox_FrameGateChannel();
    ~Kox_FrameGateChannel() override;

    // Slots 12-13: updates per second; 0 or less opens the gate at every tree count.
    virtual void SetUpdateRate(float perSecond);
    virtual float GetUpdateRate();
    virtual void FrameGateReserved14();
    virtual void FrameGateReserved15();
    virtual void FrameGateReserved16();
    virtual void FrameGateReserved17();
    virtual void FrameGateReserved18();
    virtual void FrameGateReserved19();
    virtual void FrameGateReserved20();
    virtual void FrameGateReserved21();
    virtual void FrameGateReserved22();
    virtual void FrameGateReserved23();
    virtual void FrameGateReserved24();
    virtual void FrameGateReserved25();
    virtual void FrameGateReserved26();
    virtual void FrameGateReserved27();
    virtual void FrameGateReserved28();
    virtual void FrameGateReserved29();
    virtual void FrameGateReserved30();
    virtual void FrameGateReserved31();
    virtual void FrameGateReserved32();
    virtual void FrameGateReserved33();
    virtual void FrameGateReserved34();
    virtual void FrameGateReserved35();
    virtual void FrameGateReserved36();
    virtual void FrameGateReserved37();
    virtual void FrameGateReserved38();
    virtual void FrameGateReserved39();
    virtual void FrameGateReserved40();
    virtual void FrameGateReserved41();
    virtual void FrameGateReserved42();
    virtual void FrameGateReserved43();
    virtual void FrameGateReserved44();
    virtual void FrameGateReserved45();
    virtual void FrameGateReserved46();
    virtual void FrameGateReserved47();
    virtual void FrameGateReserved48();
    virtual void FrameGateReserved49();
    virtual void FrameGateReserved50();
    virtual void FrameGateReserved51();
    virtual void FrameGateReserved52();
    virtual void FrameGateReserved53();
    virtual void FrameGateReserved54();
    virtual void FrameGateReserved55();
    virtual void FrameGateReserved56();
    virtual void FrameGateReserved57();
    virtual void FrameGateReserved58();
    // Slot 59: 1 when the gate is open at this tree count, 0 when values are to be held.
    virtual int GetIfFrameUpdate();

protected:
    float updateRate;
    DWORD lastOpenTick;
    bool opened;
    int gateState;
};
KOX_CHANNEL_TYPE(Kox_FrameGateChannel, KOX_FRAMEGATE_CHANNEL_GUID);
