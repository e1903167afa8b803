/*
 * Runs a set of timers that count in frames of 40 ms, each kept as the tick at which it stood at
 * zero. All read one clock sample, renewed when CheckRenderCount says so, so timers read within
 * one render agree.
 */
#include "values/Kox_TimersChannel.h"

namespace {
constexpr float millisecondsPerFrame = 40.0f;
}  // namespace

Kox_TimersChannel::Kox_TimersChannel() : sampleTick(GetTickCount()) {
    for (DWORD& start : startTick) start = sampleTick;
    SetChannelName("Timers");
    SetChildCreationCount(0);
}

Kox_TimersChannel::~Kox_TimersChannel() = default;

DWORD Kox_TimersChannel::Now() {
    if (engine == nullptr || CheckRenderCount()) sampleTick = GetTickCount();
    return sampleTick;
}

float Kox_TimersChannel::GetTimer(int number) {
    if (number < 0 || number >= timerCount) return 0.0f;
    // The unsigned difference stays right when the tick count wraps to 0. 1000 ms give 25.
    return (float)(DWORD)(Now() - startTick[number]) / millisecondsPerFrame;
}

void Kox_TimersChannel::ResetTimer(int number) {
    if (number < 0 || number >= timerCount) return;
    startTick[number] = Now();
}

void Kox_TimersChannel::SetTimer(int number, float time) {
    if (number < 0 || number >= timerCount) return;
    if (!(time > 0.0f)) time = 0.0f;  // also NaN
    const float limit = 4.0e9f;       // stays within the 32-bit clock
    float ms = time * millisecondsPerFrame;
    if (ms > limit) ms = limit;
    // Moves the start back: a time of 50 puts it 2000 ms before now.
    startTick[number] = Now() - (DWORD)ms;
}

KOX_PLUGIN(Kox_TimersChannel, "Timers", KOX_TIMERS_CHANNEL_GUID, KOX_TIMERS_CHANNEL_GUID);

