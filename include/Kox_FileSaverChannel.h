// Interface of the outside file-saver channel (type 7C0A1E01-5A00-4C00-8000-000000000292,
// slots 12-21). ZorFileSaver forwards to these operations; the plug-in owns the byte framing.
// Chancore defines every operation below with the result a missing channel gives (false, 0,
// NULL, nothing) and holds the class's virtual table and type record; the plug-in derives its
// channel class from this one and overrides the operations. The declaration order is the slot
// order and does not change.
//
// Contract: OpenSaveFile(path, false) creates the file (false when it cannot); SaveTag starts a
// chunk, SaveBlockSize(n) followed by SaveDataToFile(data, n) adds one block to it; SaveDataToFile
// without a preceding tag writes raw bytes unchanged. CloseSaveFile ends the file; after it,
// GetSaveingFileName names the file when it was written whole and is in place and answers NULL
// when it could not be. AbandonSaveFile drops an open file and keeps whatever was there before.
// The int results are 0 on failure and non-zero on success.
#pragma once

#include "ChancoreExport.h"
#include "Zor_Channel.h"

class CHANCORE_API Kox_FileSaverChannel : public Zor_Channel {
public:
    Kox_FileSaverChannel();
    ~Kox_FileSaverChannel() override;

    virtual bool OpenSaveFile(const char* path, bool mode);           // 12
    virtual int SaveTag(const char* tag);                             // 13
    virtual int SaveBlockSize(unsigned long size);                    // 14
    virtual int SaveDataToFile(const void* data, unsigned long size); // 15
    virtual void CloseSaveFile();                                     // 16
    virtual const char* GetSaveingFileName();                         // 17
    virtual void OpenMemory();                                        // 18
    virtual void CloseMemory();                                       // 19
    virtual char* GetBuffer();                                        // 20
    virtual unsigned long GetBufferSize();                            // 21
    virtual void AbandonSaveFile();                                   // 22
};
