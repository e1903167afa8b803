// Channels with a fixed type record, so links can be tested in-process without an engine.
#pragma once

#include <ChannelType.h>
#include <Zor_Channel.h>

#include <cstring>

namespace values_test {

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
