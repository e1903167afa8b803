// Helpers for tests of channel classes: a channel's chunks through memory, and the slot number of
// a virtual operation. Header only; the tests that use it link the engine core.
#pragma once

#include <ZorChunkReader.h>
#include <Zor_Channel.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace tessark::test {

// The chunks `channel` saves, written to memory through the engine's file saver.
inline std::string SaveToMemory(EngineInterface* engine, Zor_Channel* channel) {
    ZorFileSaver saver(engine);
    saver.OpenMemory();
    bool ok = channel->SaveChannel(saver);
    saver.CloseMemory();
    if (!ok || !saver.GetBuffer()) return std::string();
    return std::string(saver.GetBuffer(), saver.GetBufferSize());
}

// Reads `bytes` into `channel` through the engine's chunk reader, as a group file would.
inline bool LoadFromMemory(EngineInterface* engine, Zor_Channel* channel, std::string bytes,
                           Zor_ChannelGroup* group) {
    ZorChunkReader reader(engine);
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    return channel->LoadChannel(reader, group);
}

// The slot of a virtual operation, counted as the declarations count them (the destructor is
// one slot). Itanium C++ ABI: a pointer to a virtual member holds 1 + the byte offset of its
// entry, and the destructor takes two entries. -1 for a non-virtual member.
template <class F>
int VirtualSlot(F member) {
    uintptr_t value;
    static_assert(sizeof(member) >= sizeof(value));
    std::memcpy(&value, &member, sizeof value);
    if ((value & 1) == 0) return -1;
    return (int)((value - 1) / sizeof(void*)) - 1;
}

}  // namespace tessark::test
