#include "DebugMessage.h"
#include "EngineInterface.h"
#include "ErrorLogOutPut.h"

#include <cstdio>
#include <cstring>
#include <string>

CHANCORE_API DebugOutPut* debugOutPut = nullptr;

namespace {
constexpr size_t maxMessage = 499;

std::string Cut(const char* text, size_t maximum) { return std::string(text, strnlen(text, maximum)); }

std::string FormatGcvt(double value, int digits) {
    char buffer[80] = {};
    _gcvt(value, digits, buffer);
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
}
}  // namespace

// ---------------------------------------------------------------- DebugMessage
DebugMessage::DebugMessage() : messageType(0) {}
DebugMessage::~DebugMessage() = default;
const char* DebugMessage::GetDebugMessage() { return text.GetString(); }
int DebugMessage::GetMessageType() { return messageType; }
void DebugMessage::SetDebugMessage(const char* newText) { text.SetString(newText); }
void DebugMessage::SetMessageType(int type) { messageType = type; }

// ---------------------------------------------------------------- DebugOutPut
DebugOutPut::DebugOutPut() : useDebug(true) {}
DebugOutPut::~DebugOutPut() = default;
void DebugOutPut::ShowDebugMessage(DebugMessage*) {}
void DebugOutPut::SetUseDebug(bool use) { useDebug = use; }

// ---------------------------------------------------------------- message functors
ShowDebugMessage::ShowDebugMessage() : reserved(0) {}
ShowDebugMessage::~ShowDebugMessage() = default;

void ShowDebugMessage::Deliver(const char* text, int type, const char* fallbackCaption) {
    DebugMessage* message = new DebugMessage;
    message->SetDebugMessage(text);
    message->SetMessageType(type);
    if (debugOutPut)
        debugOutPut->ShowDebugMessage(message);
    else
        MessageBoxA(nullptr, text, fallbackCaption, MB_OK);
    delete message;
}

void ShowDebugMessage::ShowMessage(const char* text) { Deliver(text, MESSAGE_DEBUG, "Debug"); }
void ShowErrorMessage::ShowMessage(const char* text) { Deliver(text, MESSAGE_ERROR, "Error"); }
void ShowInfoMessage::ShowMessage(const char* text) { Deliver(text, MESSAGE_INFO, "Info"); }
void ShowMessageBox::ShowMessage(const char* text) { Deliver(text, MESSAGE_BOX, "Message"); }
void ShowUserInfoMessage::ShowMessage(const char* text) { Deliver(text, MESSAGE_USER_INFO, "Error"); }
void ShowUserWarningMessage::ShowMessage(const char* text) {
    Deliver(text, MESSAGE_USER_WARNING, "Error");
}
void ShowUserErrorMessage::ShowMessage(const char* text) { Deliver(text, MESSAGE_USER_ERROR, "Error"); }

void ShowDebugMessage::operator()(const char* text) {
    if (!debugOutPut || !text) return;
    ShowMessage(text);
}

void ShowDebugMessage::operator()(const char* text, const char* text2) {
    if (!debugOutPut || !text) return;
    std::string joined = Cut(text, maxMessage) + " ";
    if (text2) joined += text2;
    if (joined.size() > maxMessage) joined.resize(maxMessage);
    ShowMessage(joined.c_str());
}

void ShowDebugMessage::operator()(const char* text, int value) {
    if (!debugOutPut || !text) return;
    std::string joined = Cut(text, maxMessage) + " " + std::to_string(value);
    if (joined.size() > maxMessage) joined.resize(maxMessage);
    ShowMessage(joined.c_str());
}

void ShowDebugMessage::operator()(const char* text, float value) {
    if (!debugOutPut || !text) return;
    std::string joined = Cut(text, maxMessage) + " " + FormatGcvt(value, 5);
    if (joined.size() > maxMessage) joined.resize(maxMessage);
    ShowMessage(joined.c_str());
}

void ShowDebugMessage::operator()(const char* text, unsigned int value) {
    if (!debugOutPut || !text) return;
    std::string joined = Cut(text, maxMessage) + " " + std::to_string(value);
    if (joined.size() > maxMessage) joined.resize(maxMessage);
    ShowMessage(joined.c_str());
}

void ShowDebugMessage::operator()(const char* text, double value) { (*this)(text, (float)value); }

void ShowDebugMessage::operator()(float value) {
    if (!debugOutPut) return;
    ShowMessage(FormatGcvt(value, 50).c_str());
}
void ShowDebugMessage::operator()(int value) { (*this)((float)value); }
void ShowDebugMessage::operator()(unsigned long value) { (*this)((float)value); }
void ShowDebugMessage::operator()(double value) { (*this)((float)value); }

void ShowDebugMessage::operator()(GUID guid) {
    if (!debugOutPut) return;
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  (unsigned)guid.Data1, (unsigned)guid.Data2, (unsigned)guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    ShowMessage(text);
}

// ---------------------------------------------------------------- debug-text functor
ShowDebug::ShowDebug() : engine(nullptr) {}

namespace {
void WriteSlot(EngineInterface* engine, const char* text, int slot) {
    if (!engine || !engine->GetEngineInterfaceExt()) return;
    engine->GetEngineInterfaceExt()->DebugOut(text, slot);
}
}  // namespace

void ShowDebug::operator()(const char* text, int slot) {
    if (text) WriteSlot(engine, text, slot);
}
void ShowDebug::operator()(float value, int slot) {
    WriteSlot(engine, FormatGcvt(value, 10).c_str(), slot);
}
void ShowDebug::operator()(int value, int slot) { (*this)((float)value, slot); }
void ShowDebug::operator()(unsigned int value, int slot) { (*this)((float)value, slot); }
void ShowDebug::operator()(double value, int slot) { (*this)((float)value, slot); }
void ShowDebug::operator()(const char* text, float value, int slot) {
    if (!text || std::strlen(text) > 350) return;
    WriteSlot(engine, (std::string(text) + FormatGcvt(value, 10)).c_str(), slot);
}
void ShowDebug::operator()(const char* text, int value, int slot) {
    if (!text || std::strlen(text) > 350) return;
    WriteSlot(engine, (std::string(text) + std::to_string(value)).c_str(), slot);
}
void ShowDebug::operator()(const char* text, const char* text2, int slot) {
    if (!text || !text2 || std::strlen(text) + std::strlen(text2) >= 400) return;
    WriteSlot(engine, (std::string(text) + text2).c_str(), slot);
}

// ---------------------------------------------------------------- error log
ErrorLogOutPut::ErrorLogOutPut(EngineInterface* engine, DebugOutPut* hostOutput)
    : writeLog(true), engine(engine), hostOutput(hostOutput) {
    EngineInterfaceExt* ext = engine ? engine->GetEngineInterfaceExt() : nullptr;
    if (!ext) return;
    char value[100] = {};
    if (!ext->GetRegData("WriteErrorLog", value, 99)) {
        ext->SetRegData("WriteErrorLog", "No");
        writeLog = false;
    } else if (_stricmp(value, "No") == 0) {
        writeLog = false;
    }
}

ErrorLogOutPut::~ErrorLogOutPut() = default;

void ErrorLogOutPut::ShowDebugMessage(DebugMessage* message) {
    if (!useDebug || !message || !message->GetDebugMessage()) return;
    if (writeLog && engine) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        char date[20] = {}, time[20] = {};
        GetDateFormatA(LOCALE_SYSTEM_DEFAULT, 0, &now, "yyyy'-'MM'-'dd", date, sizeof date);
        GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, TIME_FORCE24HOURFORMAT, &now, "HH':'mm':'ss", time,
                       sizeof time);
        date[sizeof date - 1] = time[sizeof time - 1] = 0;
        const char* prefix = "";
        switch (message->GetMessageType()) {
            case MESSAGE_DEBUG: prefix = "Debug: "; break;
            case MESSAGE_ERROR: prefix = "Error: "; break;
            case MESSAGE_INFO: prefix = "Info : "; break;
            default: break;
        }
        const char* dir = engine->GetInstallDir();
        std::string path = Cut(dir ? dir : "", 299) + "\\error.log";
        // One write per line, so a line is never split by another writer.
        std::string line = std::string(date) + " " + time + " " + prefix + message->GetDebugMessage() + "\r\n";
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            SetFilePointer(file, 0, nullptr, FILE_END);
            DWORD written = 0;
            WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
            CloseHandle(file);
        }
    }
    if (message->GetMessageType() == MESSAGE_BOX)
        MessageBoxA(nullptr, message->GetDebugMessage(), "Message", MB_OK);
    if (hostOutput) hostOutput->ShowDebugMessage(message);
}
