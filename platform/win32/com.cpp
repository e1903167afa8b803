// COM basics: GUIDs, apartment counting and in-process classes registered by the platform.
// CoCreateInstance does not insist on CoInitialize: nothing here depends on an apartment.
#include "internal.h"

#include <platform_hooks.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <vector>

namespace {
// Guards the GUID source with its user pointer and the class list. Callbacks run after it is
// released, so they may call back into this layer.
std::mutex g_comMutex;
tessark::platform::GuidSource g_guidSource = nullptr;
void* g_guidUser = nullptr;
std::vector<std::pair<CLSID, tessark::platform::ComClassFactory>> g_classes;
// Counted per thread, so CoInitialize on one thread has no effect on the result another thread
// gets.
thread_local int t_comInits = 0;

// Fills the buffer from the system's random device and lets a seeded generator supply whatever is
// left, so the buffer is complete even if the device cannot be opened or stops early.
void RandomBytes(uint8_t* out, size_t size) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    size_t done = 0;
    if (fd >= 0) {
        while (done < size) {
            ssize_t n = read(fd, out + done, size - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        close(fd);
    }
    if (done < size) {
        static std::mutex fallbackMutex;
        static std::mt19937_64 fallback{std::random_device{}()};
        std::lock_guard<std::mutex> lock(fallbackMutex);
        for (; done < size; ++done) out[done] = (uint8_t)fallback();
    }
}
}  // namespace

namespace tessark::platform {
void SetGuidSource(GuidSource source, void* user) {
    std::lock_guard<std::mutex> lock(g_comMutex);
    g_guidSource = source;
    g_guidUser = user;
}

// Adds a class, replaces the factory of a known one, or removes it when the factory is null. Each
// CLSID therefore has at most one entry; a null factory for an unknown CLSID does nothing.
void RegisterComClass(REFCLSID clsid, ComClassFactory factory) {
    std::lock_guard<std::mutex> lock(g_comMutex);
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
        if (it->first == clsid) {
            if (factory == nullptr) g_classes.erase(it);
            else it->second = factory;
            return;
        }
    }
    if (factory != nullptr) g_classes.emplace_back(clsid, factory);
}
}  // namespace tessark::platform

HRESULT CoCreateGuid(GUID* guid) {
    if (guid == nullptr) return E_INVALIDARG;
    tessark::platform::GuidSource source;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_comMutex);
        source = g_guidSource;
        user = g_guidUser;
    }
    if (source != nullptr) {
        // The source's GUID is returned as it stands; the version and variant bits below are
        // applied just to random ones.
        source(user, guid);
        return S_OK;
    }
    uint8_t bytes[16];
    RandomBytes(bytes, sizeof(bytes));
    // Bytes are joined lowest first: 78 56 34 12 becomes 0x12345678.
    guid->Data1 = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    guid->Data2 = (uint16_t)(bytes[4] | bytes[5] << 8);
    // The top four bits are replaced: 0xABCD becomes 0x0BCD, then 0x4BCD.
    guid->Data3 = (uint16_t)(((bytes[6] | bytes[7] << 8) & 0x0FFF) | 0x4000);  // version 4
    for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
    guid->Data4[0] = (uint8_t)((guid->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return S_OK;
}

// Both results count as success: S_OK for the thread's first call, S_FALSE for nested ones.
HRESULT CoInitialize(LPVOID) { return t_comInits++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (t_comInits > 0) --t_comInits;
}

HRESULT CoCreateInstance(REFCLSID clsid, void* outer, DWORD, REFIID iid, LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    tessark::platform::ComClassFactory factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_comMutex);
        for (auto& entry : g_classes)
            if (entry.first == clsid) factory = entry.second;
    }
    if (factory == nullptr) return REGDB_E_CLASSNOTREG;
    HRESULT hr = factory(iid, object);
    // Clears anything a failing factory left behind, so the caller sees null on every failure
    // after the argument check.
    if (FAILED(hr)) *object = nullptr;
    return hr;
}
