// The runtime's message output: a dated line per message in "error.log" of the installation.
#pragma once

#include "DebugMessage.h"

class EngineInterface;

class ErrorLogOutPut : public DebugOutPut {
public:
    explicit ErrorLogOutPut(EngineInterface* engine);
    ~ErrorLogOutPut() override;
    void ShowDebugMessage(DebugMessage* message) override;
    bool GetWriteLog() const { return writeLog; }

private:
    bool writeLog;
    EngineInterface* engine;
};
