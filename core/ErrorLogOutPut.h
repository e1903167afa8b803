// The runtime's message output: a dated line per message in "error.log" of the installation.
// An output the host installed before the engine started (the player's, say) keeps receiving
// every message as well.
#pragma once

#include "DebugMessage.h"

class EngineInterface;

class ErrorLogOutPut : public DebugOutPut {
public:
    explicit ErrorLogOutPut(EngineInterface* engine, DebugOutPut* hostOutput = nullptr);
    ~ErrorLogOutPut() override;
    void ShowDebugMessage(DebugMessage* message) override;
    bool GetWriteLog() const { return writeLog; }

private:
    bool writeLog;
    EngineInterface* engine;
    DebugOutPut* hostOutput;
};
