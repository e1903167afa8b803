// Small plug-ins for the engine tests, one per TP_KIND:
// 1 parent with automatic children, 2 leaf (interface 43), 3 nester (creates a leaf in its
// constructor), 4 interface 44, 5 no GetType, 6 translator to a "DONE" chunk, 7 translator that
// wraps the content in another "ZEXF" chunk naming itself.
#include "Chancore.h"
#include "Kox_FileTranslatorChannel.h"

#include <cstring>
#include <string>

namespace {
// Puts the number into the last two bytes, high byte first: 0x3A1 becomes 0x03, 0xA1. The tests
// look channels up by the same ids.
GUID Guid(uint16_t n) {
    return GUID{0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, (uint8_t)(n >> 8), (uint8_t)n}};
}
const GUID parentGuid = Guid(0x3A1), leafGuid = Guid(0x3A2), nesterGuid = Guid(0x3A3), v44Guid = Guid(0x3A4);

#if TP_KIND == 1
const char* const kName = "Parent";
const GUID kGuid = parentGuid;
const int kVersion = 50;
#elif TP_KIND == 2
const char* const kName = "Leaf";
const GUID kGuid = leafGuid;
const int kVersion = 43;
#elif TP_KIND == 3
const char* const kName = "Nester";
const GUID kGuid = nesterGuid;
const int kVersion = 50;
#elif TP_KIND == 6
const char* const kName = "Translator";
const GUID kGuid = Guid(0x3A6);
const int kVersion = 50;
#elif TP_KIND == 7
const char* const kName = "Wrapper";
const GUID kGuid = Guid(0x3A7);
const int kVersion = 50;
#else
// Kinds 4 and 5 both end up here. Kind 5 exports no GetType, so the engine never gets to see this
// record from it.
const char* const kName = "V44";
const GUID kGuid = v44Guid;
const int kVersion = 44;
#endif

#if TP_KIND == 6 || TP_KIND == 7
// Translators derive from the translator class and also name it as base type in their record; the
// other kinds give their own type as base.
typedef Kox_FileTranslatorChannel Base;
const GUID kBase = fileTranslatorTypeGuid;
#else
typedef Zor_Channel Base;
const GUID kBase = kGuid;
#endif

// The framing of the tests' stand-in reader: tag, uint32 size, data.
[[maybe_unused]] std::string Chunk(const char* tag, const std::string& data) {
    // Takes exactly four characters of the tag. With empty data the chunk is 8 bytes long.
    std::string out(tag, 4);
    unsigned char size[4];
    records::PutU32(size, (uint32_t)data.size());
    return out + std::string((const char*)size, 4) + data;
}

// Without an autoType the accepted type is what gets created, as for the parent's "Light Pos". A
// position that accepts the wildcard names a concrete type instead, as the parent's second one
// does.
[[maybe_unused]] ChildCreation Position(GUID accepted, int requestLink, bool autoCreate, const char* linkName = "",
                       GUID autoType = zeroGuid) {
    ChildCreation d;
    d.acceptedType.type = accepted;
    d.requestLink = requestLink;
    d.autoCreate = autoCreate;
    std::strncpy(d.linkName, linkName, sizeof d.linkName - 1);
    d.autoCreateType = autoType;
    return d;
}

class TestPluginChannel : public Base {
public:
    TestPluginChannel() {
        SetChannelName(kName);
        SetChildCreationCount(3);
#if TP_KIND == 1
        SetChildCreateType(Position(leafGuid, 0, true, "Light Pos"), 0);
        SetChildCreateType(Position(wildcardTypeGuid, -1, true, "", nesterGuid), 1);
        SetChildCreateType(Position(leafGuid, 2, false), 2);
#elif TP_KIND == 3
        SetChildCreateType(Position(leafGuid, 0, false), 0);
        // Runs while the nester itself is still being created, so one creation happens inside
        // another and the engine must keep the two libraries apart. The leaf has no group and
        // belongs to this object.
        nested = engine ? engine->InitChannelFromType(leafGuid, nullptr, false) : nullptr;
        if (nested) SetChild(nested, 0, 0);
#endif
    }
    ~TestPluginChannel() override {
        if (engine) engine->showInfoMessage("delete", kName);
#if TP_KIND == 3
        delete nested;
#endif
    }
    void OneTimeInitialize() override {
        if (engine) engine->showInfoMessage("init", kName);
#if TP_KIND == 1
        // Makes event 0 reach DoEvent in every frame, ahead of the call of the start channel.
        if (engine) engine->AddChannelToEvent(this, 0);
#endif
    }
    void CallChannel() override {
        if (engine) engine->showInfoMessage("call", kName);
    }
    void DoEvent(int event, unsigned long) override {
        if (engine) engine->showInfoMessage("event", event);
    }
#if TP_KIND == 3
    Zor_Channel* nested = nullptr;
#endif
#if TP_KIND == 6 || TP_KIND == 7
    // Kind 6 replaces everything with an empty "DONE" chunk. Kind 7 puts a 24-byte chunk with its
    // own id before the whole old content, so the result asks for the same translator again.
    void TranslateFile(ZorChunkReader* reader) override {
        if (engine) engine->showInfoMessage("translate", kName);
        std::string result;
#if TP_KIND == 6
        result = Chunk("DONE", "");
#else
        reader->ResetPosition();
        unsigned char self[16];
        records::WriteGuid(kGuid, self);
        result = Chunk("ZEXF", std::string((const char*)self, 16)) +
                 std::string(reader->GetBuffer(), (size_t)reader->GetBufferSize());
#endif
        reader->SetBuffer(result.data(), (int)result.size(), true);
    }
#endif
};

ChannelType MakeType() {
    ChannelType t;
    std::strcpy(t.name, kName);
    t.type = kGuid;
    t.baseType = kBase;
    t.interfaceVersion = kVersion;
    return t;
}
// Not const, and handed out by address: a test changes it through GetType to see when channels
// read it.
ChannelType channelType = MakeType();
}  // namespace

// Every call makes a new channel, which the caller has to destroy.
PLUGIN_EXPORT Zor_Channel* InitDLL() { return new TestPluginChannel; }
#if TP_KIND != 5
PLUGIN_EXPORT ChannelType* GetType() { return &channelType; }
#endif
