// Pieces the chunk-reader and file-saver plug-ins share.
#pragma once

#include "ChannelType.h"

#include <platform_hooks.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace tessark::chunkio {

// Plug-in records: type and base type are the same GUID, interface version 50.
inline ChannelType MakeChannelType(const char* name, const GUID& type) {
    ChannelType record;
    std::memset(record.name, 0, sizeof record.name);
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.type = type;
    record.baseType = type;
    record.mainVersion = 1;
    record.interfaceVersion = 50;
    record.channelVersion = 1;
    record.typeFlag = 0;
    record.reservedFlag = 0;
    return record;
}

// Failures surface to callers as false, 0 or NULL; the reason goes to the debug output.
inline void ReportFailure(const char* who, const std::string& why) {
    OutputDebugStringA((std::string(who) + ": " + why).c_str());
}

inline std::string PosixPath(const char* path) { return tessark::platform::ToPosixPath(path); }

}  // namespace tessark::chunkio
