/*
 * Measures the time between steps in units of 40 ms, and separately the raw milliseconds between
 * calls of GetElapsedCount. GetTimeStep measures once per new render count and repeats that value
 * until the next, so its readers agree.
 */
#include "values/Kox_TimeStepChannel.h"

namespace {
constexpr float millisecondsPerFrame = 40.0f;
}  // namespace

Kox_TimeStepChannel::Kox_TimeStepChannel()
    : lastStepTick(0), stepStarted(false), timeStep(0.0f), lastCountTick(0), countStarted(false) {
    SetChannelName("Time Step");
    SetChildCreationCount(0);
}

Kox_TimeStepChannel::~Kox_TimeStepChannel() = default;

float Kox_TimeStepChannel::GetTimeStep() {
    // Without an engine there is no tree count: every call is a new step.
    if (engine != nullptr && !CheckRenderCount()) return timeStep;
    DWORD now = GetTickCount();
    // The first step has nothing to measure from and gives 0; after that, 20 ms give 0.5. The
    // unsigned difference survives a wrap of the tick count.
    timeStep = stepStarted ? (float)(DWORD)(now - lastStepTick) / millisecondsPerFrame : 0.0f;
    lastStepTick = now;
    stepStarted = true;
    return timeStep;
}

void Kox_TimeStepChannel::ResetTimeStep() {
    stepStarted = false;
    timeStep = 0.0f;
}

void Kox_TimeStepChannel::TimeStepReserved14() {}
void Kox_TimeStepChannel::TimeStepReserved15() {}
void Kox_TimeStepChannel::TimeStepReserved16() {}
void Kox_TimeStepChannel::TimeStepReserved17() {}
void Kox_TimeStepChannel::TimeStepReserved18() {}
void Kox_TimeStepChannel::TimeStepReserved19() {}
void Kox_TimeStepChannel::TimeStepReserved20() {}
void Kox_TimeStepChannel::TimeStepReserved21() {}

// Ignores the render count: each call restarts the measurement, so two callers shorten each
// other's result.
DWORD Kox_TimeStepChannel::GetElapsedCount() {
    DWORD now = GetTickCount();
    DWORD elapsed = countStarted ? (DWORD)(now - lastCountTick) : 0;
    lastCountTick = now;
    countStarted = true;
    return elapsed;
}

KOX_PLUGIN(Kox_TimeStepChannel, "Time Step", KOX_TIMESTEP_CHANNEL_GUID, KOX_TIMESTEP_CHANNEL_GUID);

