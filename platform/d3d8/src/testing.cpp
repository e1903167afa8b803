// The device's test interface and its process-wide state.
#include <cstdarg>
#include <cstdio>

#include "src/device.h"

namespace tessark::d3d8 {

// Tests set the conditions the device runs under and read back what it did, through state shared
// by the whole process. The d3d8test setters write the capability profile and the armed failures
// under G().mutex; the d3d8 functions read them and append trace lines and strict reports under
// the same lock. Atomics mirror part of that state for readers that skip the lock. Functions given
// a device, surface or buffer first convert it to the implementation class and give up when that
// yields null.
Globals& G() {
    static Globals* globals = new Globals();  // outlives every static object that may use it
    return *globals;
}

d3d8test::CapabilityProfile Profile() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().profile;
}

UINT ProfileTextureMem() { return G().availableTextureMem.load(std::memory_order_acquire); }

// The first entry for the call decides, in order of injection; later entries for the same call
// wait until it is used up. With skip 1 and count 2, the first call passes, the next two fail and
// the entry is erased. *hr is written only on a hit.
bool ArmedFailureHits(d3d8test::Call call, HRESULT* hr) {
    Globals& g = G();
    std::lock_guard<std::mutex> lock(g.mutex);
    for (size_t i = 0; i < g.failures.size(); ++i) {
        Globals::Failure& f = g.failures[i];
        if (f.call != call) continue;
        if (f.skip > 0) {
            --f.skip;
            return false;
        }
        *hr = f.result;
        // A negative count is not counted down, so that entry keeps failing its call until the
        // list is cleared. The erase invalidates f, which is why the result is copied out first.
        if (f.count > 0 && --f.count == 0) {
            g.failures.erase(g.failures.begin() + (long)i);
            switches.anyFailure.store(!g.failures.empty(), std::memory_order_release);
        }
        return true;
    }
    return false;
}

void TraceLine(const char* format, ...) {
    // Formatting happens before the lock is taken; text beyond 255 characters is cut.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(G().mutex);
    // Once a million lines are waiting, further ones are dropped until the trace is taken or
    // reset.
    if (G().traceLines.size() < 1000000) G().traceLines.emplace_back(text);
}

void StrictReport(const std::string& text) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().strictReports.push_back(text);
}

}  // namespace tessark::d3d8

namespace tessark::d3d8test {

using d3d8::G;
using d3d8::switches;

void SetCapabilityProfile(const CapabilityProfile& profile) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().profile = profile;
    // ProfileTextureMem reads this copy without the mutex, so it has to change together with the
    // profile.
    G().availableTextureMem.store(profile.availableTextureMem, std::memory_order_release);
}

CapabilityProfile GetCapabilityProfile() { return d3d8::Profile(); }

// Resets process-wide state only: a device keeps its loss state, draw hook and thread count, and
// the live object count stays.
void ResetTestState() {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().profile = CapabilityProfile();
    G().availableTextureMem.store(G().profile.availableTextureMem, std::memory_order_release);
    G().failures.clear();
    switches.anyFailure.store(false, std::memory_order_release);
    switches.trace = false;
    G().traceLines.clear();
    G().strict = false;
    G().strictReports.clear();
}

void InjectFailure(Call call, HRESULT result, int skip, int count) {
    // An entry with count 0 would never be counted down in ArmedFailureHits and so would fail for
    // good.
    if (count == 0) return;
    std::lock_guard<std::mutex> lock(G().mutex);
    G().failures.push_back({call, result, skip < 0 ? 0 : skip, count});
    switches.anyFailure.store(true, std::memory_order_release);
}

void ClearInjectedFailures() {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().failures.clear();
    switches.anyFailure.store(false, std::memory_order_release);
}

void SetDeviceLoss(IDirect3DDevice8* device, DeviceLoss state) {
    if (d3d8::Device* d = d3d8::AsDevice(device)) d->loss = state;
}

DeviceLoss GetDeviceLoss(IDirect3DDevice8* device) {
    d3d8::Device* d = d3d8::AsDevice(device);
    return d ? d->loss : DeviceLoss::None;
}

void EnableCallTrace(bool enable) { switches.trace = enable; }

std::vector<std::string> TakeCallTrace() {
    std::lock_guard<std::mutex> lock(G().mutex);
    std::vector<std::string> lines;
    // The swap empties the shared list under the lock, so a line is handed out once.
    lines.swap(G().traceLines);
    return lines;
}

bool GetStateSnapshot(IDirect3DDevice8* device, StateSnapshot* out) {
    d3d8::Device* d = d3d8::AsDevice(device);
    if (!d || !out) return false;
    d->Snapshot(out);
    return true;
}

namespace {
bool ReadSurfaceData(const sw::SurfaceData& s, platform::Frame* out) {
    if (!out || !s.bits) return false;
    d3d8::FormatInfo f;
    // Unknown and depth formats are refused before *out is touched. On success the pixels are row
    // by row without padding, whatever the surface's own layout.
    if (!d3d8::GetFormatInfo((D3DFORMAT)s.format, &f) || f.depth) return false;
    out->width = s.width;
    out->height = s.height;
    out->pixels.assign((size_t)s.width * s.height, 0);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            out->pixels[(size_t)y * s.width + x] = d3d8::ReadPixelArgb(s, x, y);
    return true;
}
}  // namespace

bool ReadSurface(IDirect3DSurface8* surface, platform::Frame* out) {
    d3d8::Surface* s = d3d8::AsSurface(surface);
    return s && ReadSurfaceData(s->Data(), out);
}

bool ReadTextureLevel(IDirect3DTexture8* texture, UINT level, platform::Frame* out) {
    d3d8::Texture* t = d3d8::AsTexture(texture);
    d3d8::Surface* s = t ? t->Level(level) : nullptr;
    return s && ReadSurfaceData(s->Data(), out);
}

bool ReadBackBuffer(IDirect3DDevice8* device, platform::Frame* out) {
    d3d8::Device* d = d3d8::AsDevice(device);
    return d && d->BackBuffer() && ReadSurfaceData(d->BackBuffer()->Data(), out);
}

bool ReadVertexBuffer(IDirect3DVertexBuffer8* buffer, std::vector<uint8_t>* out) {
    // The cast gives null for a null pointer and for a buffer of another class; both return false.
    d3d8::VertexBuffer* b = dynamic_cast<d3d8::VertexBuffer*>(buffer);
    if (!b || !out) return false;
    out->assign(b->Bytes(), b->Bytes() + b->Length());
    return true;
}

bool ReadIndexBuffer(IDirect3DIndexBuffer8* buffer, std::vector<uint8_t>* out) {
    d3d8::IndexBuffer* b = dynamic_cast<d3d8::IndexBuffer*>(buffer);
    if (!b || !out) return false;
    out->assign(b->Bytes(), b->Bytes() + b->Length());
    return true;
}

bool WriteBackBufferPng(IDirect3DDevice8* device, const std::string& path) {
    platform::Frame frame;
    if (!ReadBackBuffer(device, &frame)) return false;
    return d3d8::WriteFramePng(path, frame);
}

void SetStrictMode(bool strict) { G().strict = strict; }

std::vector<std::string> TakeStrictReports() {
    std::lock_guard<std::mutex> lock(G().mutex);
    std::vector<std::string> reports;
    reports.swap(G().strictReports);
    return reports;
}

int LiveObjectCount() { return switches.liveObjects.load(); }

void SetDrawHook(IDirect3DDevice8* device, DrawHook hook, void* user) {
    if (d3d8::Device* d = d3d8::AsDevice(device)) {
        d->drawHook = hook;
        d->drawHookUser = user;
    }
}

void SetThreadCount(IDirect3DDevice8* device, int threads) {
    if (d3d8::Device* d = d3d8::AsDevice(device)) d->SetThreads(threads);
}

}  // namespace tessark::d3d8test
