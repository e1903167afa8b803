// Small in-process fixtures for the engine core tests.
#pragma once

#include "ChannelType.h"
#include "DebugMessage.h"
#include "EngineInterface.h"
#include "Zor_Channel.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace coretest {

// Records every message instead of logging it.
class MessageRecorder : public DebugOutPut {
public:
    // Takes over the global debugOutPut and keeps the pointer it found there, which the destructor
    // writes back. Nested recorders must therefore end in reverse order of their creation, or a
    // stale pointer is restored.
    MessageRecorder() : previous(debugOutPut) { debugOutPut = this; }
    ~MessageRecorder() override { debugOutPut = previous; }
    void ShowDebugMessage(DebugMessage* message) override {
        // Messages arriving while useDebug is off, or carrying no text, are dropped, so an empty
        // list alone doesn't prove that nothing was reported.
        if (useDebug && message && message->GetDebugMessage())
            messages.emplace_back(message->GetMessageType(), message->GetDebugMessage());
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (auto& m : messages) out.push_back(m.second);
        return out;
    }
    void Clear() { messages.clear(); }

    std::vector<std::pair<int, std::string>> messages;

private:
    DebugOutPut* previous;
};

inline GUID TestGuid(uint16_t n) {
    // The number fills the last two bytes, high byte first: 0x601 ends in 0x06, 0x01. Different
    // numbers thus give different GUIDs.
    return GUID{0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, (uint8_t)(n >> 8), (uint8_t)n}};
}

inline ChannelType MakeType(const char* name, GUID type, GUID base) {
    ChannelType t;
    // strncpy adds no terminator when the name fills the copied length, so the array's last byte
    // must already be zero from ChannelType's own initialisation.
    std::strncpy(t.name, name, sizeof t.name - 1);
    t.type = type;
    t.baseType = base;
    return t;
}

// A channel whose type record is given directly (no plug-in behind it).
class TestChannel : public Zor_Channel {
public:
    // A zero base makes the type its own base. A null name skips SetChannelName, leaving whatever
    // name the base constructor gave.
    explicit TestChannel(GUID type, GUID base = zeroGuid, const char* name = nullptr)
        : type_(MakeType("Test", type, IsZeroGuid(base) ? type : base)) {
        if (name) SetChannelName(name);
    }
    ChannelType GetChannelType() override { return type_; }
    void DoEvent(int event, unsigned long value) override { events.emplace_back(event, value); }

    using Zor_Channel::CheckRenderCount;
    void SetIgnore(bool v) { ignoreTreeCount = v; }
    uint8_t RecalculateCount() const { return treeRecalculateCount; }

    // Declares a position accepting `accepted`; requestLink -1 makes it variable.
    void Declare(int position, int requestLink, GUID accepted, const char* linkName = "") {
        ChildCreation d;
        d.acceptedType.type = accepted;
        d.requestLink = requestLink;
        std::strncpy(d.linkName, linkName, sizeof d.linkName - 1);
        SetChildCreateType(d, position);
    }

    std::vector<std::pair<int, unsigned long>> events;

private:
    ChannelType type_;
};

// An engine object without start-up, published for channels made in the test.
class EngineScope {
public:
    EngineScope() : engine(new EngineInterface), previous(globalEngine) { globalEngine = engine; }
    ~EngineScope() {
        // The engine is destroyed while globalEngine still points to it, so code run during its
        // destruction can still reach it through the global. Only then does the earlier pointer
        // return.
        delete engine;
        globalEngine = previous;
    }
    EngineInterface* engine;

private:
    EngineInterface* previous;
};

}  // namespace coretest
