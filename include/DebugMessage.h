// Messages: the seven message functors every library reports through, the message record,
// the process-wide output, and the debug-text functor.
#pragma once

#include "ChancoreExport.h"
#include "Zor_String.h"

#include <windows.h>

#include <cstdint>

class EngineInterface;

enum MessageType {
    MESSAGE_DEBUG = 0,
    MESSAGE_ERROR = 1,
    MESSAGE_INFO = 2,
    MESSAGE_BOX = 3,
    MESSAGE_USER_INFO = 4,
    MESSAGE_USER_WARNING = 5,
    MESSAGE_USER_ERROR = 6,
};

class CHANCORE_API DebugMessage {
public:
    DebugMessage();
    virtual ~DebugMessage();
    virtual const char* GetDebugMessage();
    virtual int GetMessageType();
    virtual void SetDebugMessage(const char* text);
    virtual void SetMessageType(int type);

private:
    Zor_String text;
    int32_t messageType;
};

// Base of every message output.
class CHANCORE_API DebugOutPut {
public:
    DebugOutPut();
    virtual ~DebugOutPut();
    virtual void ShowDebugMessage(DebugMessage* message);
    virtual void SetUseDebug(bool use);

protected:
    bool useDebug;
};

// The current output; NULL while none is installed (messages are then dropped).
extern CHANCORE_API DebugOutPut* debugOutPut;

// Message functor (type 0) and base of the six others. Every operator() builds one text and hands
// it to ShowMessage; all of them do nothing while no output is installed.
class CHANCORE_API ShowDebugMessage {
public:
    ShowDebugMessage();
    virtual ~ShowDebugMessage();
    virtual void ShowMessage(const char* text);

    void operator()(const char* text);
    void operator()(const char* text, const char* text2);
    void operator()(const char* text, int value);
    void operator()(const char* text, float value);
    void operator()(const char* text, unsigned int value);  // decimal, as the int form
    void operator()(const char* text, double value);        // as the float form
    void operator()(float value);
    void operator()(int value);
    void operator()(unsigned long value);
    void operator()(double value);
    void operator()(GUID guid);

protected:
    // Shared body of ShowMessage: record, output or fallback box.
    void Deliver(const char* text, int type, const char* fallbackCaption);

private:
    int32_t reserved;
};

class CHANCORE_API ShowErrorMessage : public ShowDebugMessage {
public:
    using ShowDebugMessage::operator();
    void ShowMessage(const char* text) override;
};
class CHANCORE_API ShowInfoMessage : public ShowDebugMessage {
public:
    using ShowDebugMessage::operator();
    void ShowMessage(const char* text) override;
};
class CHANCORE_API ShowMessageBox : public ShowDebugMessage {
public:
    using ShowDebugMessage::operator();
    void ShowMessage(const char* text) override;
};
class CHANCORE_API ShowUserInfoMessage : public ShowDebugMessage {
public:
    using ShowDebugMessage::operator();
    void ShowMessage(const char* text) override;
};
class CHANCORE_API ShowUserWarningMessage : public ShowDebugMessage {
public:
    using ShowDebugMessage::operator();
    void ShowMessage(const char* text) override;
};
class CHANCORE_API ShowUserErrorMessage : public ShowDebugMessage {
public:
    using ShowDebugMessage::operator();
    void ShowMessage(const char* text) override;
};

// Writes short texts into the engine's ten debug text slots (for a host to display).
class CHANCORE_API ShowDebug {
public:
    ShowDebug();
    void SetEngineInterface(EngineInterface* engine) { this->engine = engine; }

    void operator()(const char* text, int slot);
    void operator()(float value, int slot);
    void operator()(int value, int slot);
    void operator()(unsigned int value, int slot);
    void operator()(double value, int slot);
    void operator()(const char* text, float value, int slot);
    void operator()(const char* text, int value, int slot);
    void operator()(const char* text, const char* text2, int slot);

private:
    EngineInterface* engine;
};
