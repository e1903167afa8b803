// Interface of the file-translator channels named by a "ZEXF" chunk. Only a channel whose own or
// base type is fileTranslatorTypeGuid (7C0A1E01-5A00-4C00-8000-0000000002E1) is asked to translate. Slot 13 receives the reader and
// leaves the translated bytes in it.
// Chancore defines the operations with the answers of a missing channel; plug-ins derive from
// this class and override them.
#pragma once

#include "ChancoreExport.h"
#include "Zor_Channel.h"

class ZorChunkReader;

inline constexpr GUID fileTranslatorTypeGuid = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xE1}};

class CHANCORE_API Kox_FileTranslatorChannel : public Zor_Channel {
public:
    Kox_FileTranslatorChannel();
    ~Kox_FileTranslatorChannel() override;

    virtual void Reserved12();                              // 12
    virtual void TranslateFile(ZorChunkReader* reader);     // 13
};
