// Channel type records, link declarations and children-list entries, with the explicit
// little-endian forms of the records that are stored in files.
#pragma once

#include "ChancoreExport.h"
#include "SmallBlocks.h"
#include "Zor_List.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

class Zor_Channel;
struct ChildInfo;

// Any channel is accepted at a link position declared with this type.
inline constexpr GUID wildcardTypeGuid = {
    0x11111111, 0x1111, 0x1111, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}};
inline constexpr GUID zeroGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline bool IsZeroGuid(const GUID& g) { return g == zeroGuid; }

// Interface types of a channel.
enum {
    KOX_NORMAL = 0,
    KOX_PUBLIC = 1,
    KOX_PUBLICCALL = 2,
    KOX_PARAMETER = 3,
    KOX_CUSTOMCHANNELGET = 4,
    KOX_PUBLICCUSTOMCHANNELGET = 5,
};

struct CHANCORE_API ChannelType {
    ChannelType();

    char name[80];
    GUID type;
    GUID baseType;
    int32_t mainVersion;
    int32_t interfaceVersion;
    int32_t channelVersion;
    int32_t typeFlag;
    uint8_t reservedFlag;
    uint8_t fill[3];

    // Own type or base type equals `wanted`.
    bool Matches(const GUID& wanted) const { return type == wanted || baseType == wanted; }
};

struct CHANCORE_API ChildCreation {
    ChildCreation();
    TESSARK_SMALL_BLOCKS

    ChannelType acceptedType;
    int32_t requestLink;      // -1: variable position; otherwise fixed and unique per channel
    uint8_t reservedLinkFlag;
    bool autoCreate;
    char linkName[102];
    GUID autoCreateType;      // zero: create acceptedType
    ChildInfo* header;        // set by the engine
    int32_t linkOption;
    // Engine's own: no entry of this variable run before this run index is empty.
    int32_t emptySearchStart;
};

struct CHANCORE_API ChildInfo {
    ChildInfo();
    TESSARK_SMALL_BLOCKS

    Zor_Channel* channel;
    int32_t linkIndex;
    bool isHeader;
    bool isVariable;
    int32_t position;
    int32_t listIndex;
    int32_t reservedValue;
    int32_t poolCount;
    int32_t poolIndex;
};

struct ParameterInfo {
    int32_t parameterIndex = 0;
};

// Placeholder position and load settings of a public call.
struct CHANCORE_API PublicCallInfo {
    PublicCallInfo();

    char channelName[80];
    char poolName[80];
    char groupFile[260];
    int32_t requestedPublicChannelNr;
    bool autoLoadGroup;
    int32_t dynamicAutoLoadGroup;
    ChildCreation childCreation;
};

struct ParameterInterfaceInfo {
    char name[40] = {};
    GUID type = zeroGuid;
};

// One entry of a dependency list: a type and the library files it needs (Zor_String*).
class CHANCORE_API ChannelDependency {
public:
    ChannelDependency();
    virtual ~ChannelDependency();

    GUID type;
    Zor_List dllNames;
};

// A plug-in's type record: its name, its own type and the type it stands in for at link
// positions; versions 1, 50, 1 and flags 0 as every delivered plug-in has them.
inline ChannelType MakeChannelType(const char* name, const GUID& type, const GUID& baseType) {
    ChannelType t;  // name all zeros: the text alone is copied in
    if (name) std::memcpy(t.name, name, strnlen(name, sizeof t.name - 1));
    t.type = type;
    t.baseType = baseType;
    t.mainVersion = 1;
    t.interfaceVersion = 50;
    t.channelVersion = 1;
    t.typeFlag = 0;
    t.reservedFlag = 0;
    return t;
}

// A link position accepting `accepted` (by own or base type); requestLink -1 declares a variable
// position, otherwise the position's own number.
inline ChildCreation MakeLinkPosition(const char* linkName, const char* typeText, const GUID& accepted,
                                      int requestLink, bool autoCreate = false,
                                      const GUID& autoCreateType = zeroGuid, int linkOption = 1) {
    ChildCreation c;  // link name all zeros: the text alone is copied in
    c.acceptedType = MakeChannelType(typeText, accepted, wildcardTypeGuid);
    c.requestLink = requestLink;
    c.autoCreate = autoCreate;
    if (linkName) std::memcpy(c.linkName, linkName, strnlen(linkName, sizeof c.linkName - 1));
    c.autoCreateType = autoCreateType;
    c.header = nullptr;
    c.linkOption = linkOption;
    return c;
}

// ---------------------------------------------------------------- stored forms (little-endian)
namespace records {

inline constexpr size_t guidSize = 16;
inline constexpr size_t channelTypeSize = 132;
inline constexpr size_t childCreationSize = 264;
inline constexpr size_t publicCallInfoSize = 696;
inline constexpr size_t parameterInterfaceInfoSize = 56;

inline void PutU32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}
inline void PutU16(unsigned char* p, uint16_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}
inline uint32_t GetU32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint16_t GetU16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline int32_t GetI32(const unsigned char* p) { return (int32_t)GetU32(p); }

inline void WriteGuid(const GUID& g, unsigned char* out) {
    PutU32(out, g.Data1);
    PutU16(out + 4, g.Data2);
    PutU16(out + 6, g.Data3);
    std::memcpy(out + 8, g.Data4, 8);
}
inline GUID ReadGuid(const unsigned char* in) {
    GUID g;
    g.Data1 = GetU32(in);
    g.Data2 = GetU16(in + 4);
    g.Data3 = GetU16(in + 6);
    std::memcpy(g.Data4, in + 8, 8);
    return g;
}

// Texts are stored in fixed fields; the read side always terminates them.
inline void WriteText(const char* text, size_t width, unsigned char* out) {
    std::memset(out, 0, width);
    std::memcpy(out, text, strnlen(text, width));
}
inline void ReadText(const unsigned char* in, size_t width, char* out) {
    std::memcpy(out, in, width);
    out[width - 1] = 0;
}

inline void WriteChannelType(const ChannelType& t, unsigned char* out) {
    WriteText(t.name, 80, out);
    WriteGuid(t.type, out + 80);
    WriteGuid(t.baseType, out + 96);
    PutU32(out + 112, (uint32_t)t.mainVersion);
    PutU32(out + 116, (uint32_t)t.interfaceVersion);
    PutU32(out + 120, (uint32_t)t.channelVersion);
    PutU32(out + 124, (uint32_t)t.typeFlag);
    out[128] = t.reservedFlag;
    out[129] = out[130] = out[131] = 0;
}
inline void ReadChannelType(const unsigned char* in, ChannelType& t) {
    ReadText(in, 80, t.name);
    t.type = ReadGuid(in + 80);
    t.baseType = ReadGuid(in + 96);
    t.mainVersion = GetI32(in + 112);
    t.interfaceVersion = GetI32(in + 116);
    t.channelVersion = GetI32(in + 120);
    t.typeFlag = GetI32(in + 124);
    t.reservedFlag = in[128];
}

// The header pointer is never stored: written as 0, ignored when read (the result has none).
inline void WriteChildCreation(const ChildCreation& c, unsigned char* out) {
    WriteChannelType(c.acceptedType, out);
    PutU32(out + 132, (uint32_t)c.requestLink);
    out[136] = c.reservedLinkFlag;
    out[137] = c.autoCreate ? 1 : 0;
    WriteText(c.linkName, 102, out + 138);
    WriteGuid(c.autoCreateType, out + 240);
    PutU32(out + 256, 0);
    PutU32(out + 260, (uint32_t)c.linkOption);
}
inline void ReadChildCreation(const unsigned char* in, ChildCreation& c) {
    ReadChannelType(in, c.acceptedType);
    c.requestLink = GetI32(in + 132);
    c.reservedLinkFlag = in[136];
    c.autoCreate = in[137] != 0;
    ReadText(in + 138, 102, c.linkName);
    c.autoCreateType = ReadGuid(in + 240);
    c.header = nullptr;
    c.linkOption = GetI32(in + 260);
}

inline void WritePublicCallInfo(const PublicCallInfo& p, unsigned char* out) {
    WriteText(p.channelName, 80, out);
    WriteText(p.poolName, 80, out + 80);
    WriteText(p.groupFile, 260, out + 160);
    PutU32(out + 420, (uint32_t)p.requestedPublicChannelNr);
    out[424] = p.autoLoadGroup ? 1 : 0;
    out[425] = out[426] = out[427] = 0;
    PutU32(out + 428, (uint32_t)p.dynamicAutoLoadGroup);
    WriteChildCreation(p.childCreation, out + 432);
}
inline void ReadPublicCallInfo(const unsigned char* in, PublicCallInfo& p) {
    ReadText(in, 80, p.channelName);
    ReadText(in + 80, 80, p.poolName);
    ReadText(in + 160, 260, p.groupFile);
    p.requestedPublicChannelNr = GetI32(in + 420);
    p.autoLoadGroup = in[424] != 0;
    p.dynamicAutoLoadGroup = GetI32(in + 428);
    ReadChildCreation(in + 432, p.childCreation);
}

inline void WriteParameterInterfaceInfo(const ParameterInterfaceInfo& p, unsigned char* out) {
    WriteText(p.name, 40, out);
    WriteGuid(p.type, out + 40);
}
inline void ReadParameterInterfaceInfo(const unsigned char* in, ParameterInterfaceInfo& p) {
    ReadText(in, 40, p.name);
    p.type = ReadGuid(in + 40);
}

}  // namespace records

static_assert(sizeof(ChannelType) == records::channelTypeSize, "ChannelType is 132 bytes");
static_assert(offsetof(ChannelType, type) == 80 && offsetof(ChannelType, baseType) == 96 &&
                  offsetof(ChannelType, mainVersion) == 112 && offsetof(ChannelType, reservedFlag) == 128,
              "ChannelType layout");
static_assert(records::channelTypeSize + 4 + 1 + 1 + 102 + 16 + 4 + 4 == records::childCreationSize,
              "ChildCreation stored form");
static_assert(80 + 80 + 260 + 4 + 4 + 4 + records::childCreationSize == records::publicCallInfoSize,
              "PublicCallInfo stored form");
static_assert(40 + records::guidSize == records::parameterInterfaceInfoSize,
              "ParameterInterfaceInfo stored form");
