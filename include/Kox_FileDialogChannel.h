// Interface of the outside file-dialog channel (type 7C0A1E01-5A00-4C00-8000-000000000221).
// Slot 21 receives a filter text, a default extension and a buffer of 260 characters that it
// fills with the chosen path, or leaves empty when nothing was chosen.
// Chancore defines the operations with the answers of a missing channel; plug-ins derive from
// this class and override them.
#pragma once

#include "ChancoreExport.h"
#include "Zor_Channel.h"

inline constexpr GUID fileDialogTypeGuid = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x21}};

class CHANCORE_API Kox_FileDialogChannel : public Zor_Channel {
public:
    Kox_FileDialogChannel();
    ~Kox_FileDialogChannel() override;

    virtual void Reserved12();  // 12
    virtual void Reserved13();  // 13
    virtual void Reserved14();  // 14
    virtual void Reserved15();  // 15
    virtual void Reserved16();  // 16
    virtual void Reserved17();  // 17
    virtual void Reserved18();  // 18
    virtual void Reserved19();  // 19
    virtual void Reserved20();  // 20
    virtual void GetOpenFileName(const char* filter, const char* defaultExtension,
                                 char* buffer);  // 21
};
