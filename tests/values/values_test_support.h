// Shared pieces of the value-channel tests: an injected clock and channels with a fixed type
// record, so links can be tested in-process without an engine.
#pragma once

#include <ChannelType.h>
#include <Zor_Channel.h>
#include <platform_hooks.h>

#include <cstring>

namespace values_test {

// The platform clock, under the test's control while an instance lives.
class FakeClock {
public:
    explicit FakeClock(DWORD start = 1000) : now(start) {
        tessark::platform::SetTickSource(&FakeClock::Read, this);
    }
    ~FakeClock() { tessark::platform::SetTickSource(nullptr, nullptr); }
    void Advance(DWORD ms) { now += ms; }
    void Set(DWORD ms) { now = ms; }

private:
    static DWORD Read(void* self) { return static_cast<FakeClock*>(self)->now; }
    DWORD now;
};

inline ChannelType Record(const char* name, const GUID& type, const GUID& baseType) {
    ChannelType t;
    std::strncpy(t.name, name, sizeof(t.name) - 1);
    t.type = type;
    t.baseType = baseType;
    return t;
}

// A channel of class Base that reports `record` as its type (normally the engine supplies it).
template <class Base>
class Typed : public Base {
public:
    explicit Typed(const ChannelType& record) {
        delete this->typeCache;
        this->typeCache = new ChannelType(record);
    }
};

}  // namespace values_test
