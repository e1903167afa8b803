/*
 * Answers whether work limited to a number of times per second may run now. SetUpdateRate gives
 * the rate, and GetIfFrameUpdate compares the tick count with the last opening and returns 1 or 0.
 * The answer is kept in gateState, so it can be repeated without being worked out again. A rate of
 * 0 leaves the gate open.
 */
#include "values/Kox_FrameGateChannel.h"

namespace {
}

Kox_FrameGateChannel::Kox_FrameGateChannel()
    : updateRate(0.0f), lastOpenTick(0), opened(false), gateState(1) {
    SetChannelName("Frame Gate");
    SetChildCreationCount(0);
}

Kox_FrameGateChannel::~Kox_FrameGateChannel() = default;

void Kox_FrameGateChannel::SetUpdateRate(float perSecond) {
    updateRate = perSecond > 0.0f ? perSecond : 0.0f;  // NaN counts as 0
    // Forgets the last opening, so the next evaluation opens at once instead of waiting out the
    // old interval.
    opened = false;
}

float Kox_FrameGateChannel::GetUpdateRate() { return updateRate; }

int Kox_FrameGateChannel::GetIfFrameUpdate() {
    // When CheckRenderCount declines, the last answer is repeated, so a second caller sees the
    // same open gate the first one did. Without an engine each call is evaluated.
    if (engine != nullptr && !CheckRenderCount()) return gateState;
    if (updateRate <= 0.0f) {
        gateState = 1;
        return gateState;
    }
    DWORD now = GetTickCount();
    const double milliseconds = 1000.0 / (double)updateRate;
    // A rate of 30 gives 33.33, cut to 33 ms; rates above 1000 give 0 and open on each evaluation.
    // The cap keeps very small rates within DWORD range, where the cast would otherwise be
    // undefined.
    const DWORD interval = milliseconds < 4.0e9 ? (DWORD)milliseconds : (DWORD)4000000000u;
    // Unsigned subtraction survives the tick counter's wrap: from 4294967290 to 10 is 16 ms.
    if (!opened || (DWORD)(now - lastOpenTick) >= interval) {
        opened = true;
        // The next interval counts from this opening, not from when it was due, so delays are not
        // caught up. At 30 per second with 16 ms frames, the gate opens at 0, 48 and 96 ms.
        lastOpenTick = now;
        gateState = 1;
    } else {
        gateState = 0;
    }
    return gateState;
}

// The reserved methods from here on are empty and leave the gate's state alone.
void Kox_FrameGateChannel::FrameGateReserved14() {}
void Kox_FrameGateChannel::FrameGateReserved15() {}
void Kox_FrameGateChannel::FrameGateReserved16() {}
void Kox_FrameGateChannel::FrameGateReserved17() {}
void Kox_FrameGateChannel::FrameGateReserved18() {}
void Kox_FrameGateChannel::FrameGateReserved19() {}
void Kox_FrameGateChannel::FrameGateReserved20() {}
void Kox_FrameGateChannel::FrameGateReserved21() {}
void Kox_FrameGateChannel::FrameGateReserved22() {}
void Kox_FrameGateChannel::FrameGateReserved23() {}
void Kox_FrameGateChannel::FrameGateReserved24() {}
void Kox_FrameGateChannel::FrameGateReserved25() {}
void Kox_FrameGateChannel::FrameGateReserved26() {}
void Kox_FrameGateChannel::FrameGateReserved27() {}
void Kox_FrameGateChannel::FrameGateReserved28() {}
void Kox_FrameGateChannel::FrameGateReserved29() {}
void Kox_FrameGateChannel::FrameGateReserved30() {}
void Kox_FrameGateChannel::FrameGateReserved31() {}
void Kox_FrameGateChannel::FrameGateReserved32() {}
void Kox_FrameGateChannel::FrameGateReserved33() {}
void Kox_FrameGateChannel::FrameGateReserved34() {}
void Kox_FrameGateChannel::FrameGateReserved35() {}
void Kox_FrameGateChannel::FrameGateReserved36() {}
void Kox_FrameGateChannel::FrameGateReserved37() {}
void Kox_FrameGateChannel::FrameGateReserved38() {}
void Kox_FrameGateChannel::FrameGateReserved39() {}
void Kox_FrameGateChannel::FrameGateReserved40() {}
void Kox_FrameGateChannel::FrameGateReserved41() {}
void Kox_FrameGateChannel::FrameGateReserved42() {}
void Kox_FrameGateChannel::FrameGateReserved43() {}
void Kox_FrameGateChannel::FrameGateReserved44() {}
void Kox_FrameGateChannel::FrameGateReserved45() {}
void Kox_FrameGateChannel::FrameGateReserved46() {}
void Kox_FrameGateChannel::FrameGateReserved47() {}
void Kox_FrameGateChannel::FrameGateReserved48() {}
void Kox_FrameGateChannel::FrameGateReserved49() {}
void Kox_FrameGateChannel::FrameGateReserved50() {}
void Kox_FrameGateChannel::FrameGateReserved51() {}
void Kox_FrameGateChannel::FrameGateReserved52() {}
void Kox_FrameGateChannel::FrameGateReserved53() {}
void Kox_FrameGateChannel::FrameGateReserved54() {}
void Kox_FrameGateChannel::FrameGateReserved55() {}
void Kox_FrameGateChannel::FrameGateReserved56() {}
void Kox_FrameGateChannel::FrameGateReserved57() {}
void Kox_FrameGateChannel::FrameGateReserved58() {}

KOX_PLUGIN(Kox_FrameGateChannel, "Frame Gate", KOX_FRAMEGATE_CHANNEL_GUID, KOX_FRAMEGATE_CHANNEL_GUID);

