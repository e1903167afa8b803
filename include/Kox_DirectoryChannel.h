// Interface of the directory-lister channel (plug-in file "Directory", type
// 7C0A1E01-5A00-4C00-8000-0000000002F1). The declaration order is the slot order (12-18).
// A scan lists the regular files whose name ends in "." + the file type (without case; an empty
// type lists every file) and the subdirectories of one directory; directory links are never
// followed and "." and ".." are listed like any entry.
// Chancore defines the operations with the answers of a missing channel; plug-ins derive from
// this class and override them.
#pragma once

#include "ChancoreExport.h"
#include "Zor_Channel.h"

inline constexpr GUID directoryChannelTypeGuid = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xF1}};

class CHANCORE_API Kox_DirectoryChannel : public Zor_Channel {
public:
    Kox_DirectoryChannel();
    ~Kox_DirectoryChannel() override;

    virtual int GetFileCount();                             // 12
    virtual int GetDirectoryCount();                        // 13
    virtual bool ScanDirectory(const char* pattern);        // 14: "<directory>\*.*"
    virtual void SetFileType(const char* type);             // 15: "DLL"
    virtual void Reserved16();                              // 16
    virtual const char* GetFileName(int index);             // 17: name only, NULL out of range
    virtual const char* GetDirectoryName(int index);        // 18: name only, NULL out of range
};
