// Interface of the outside background group-loader channel (type
// 7C0A1E01-5A00-4C00-8000-000000000293), a unique channel.
// Chancore defines the operations with the answers of a missing channel; plug-ins derive from
// this class and override them.
#pragma once

#include "ChancoreExport.h"
#include "Zor_Channel.h"

inline constexpr GUID groupLoaderTypeGuid = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x93}};

class CHANCORE_API Kox_GroupLoaderChannel : public Zor_Channel {
public:
    Kox_GroupLoaderChannel();
    ~Kox_GroupLoaderChannel() override;

    // 12: load the group file with that pool name without blocking.
    virtual void LoadGroupInBackground(const char* path, const char* poolName);
    virtual void Reserved13();                            // 13
    virtual void ReleaseGroups();                         // 14: every group was released
    virtual void BeforeDirectLoad(const char* poolName);  // 15: a group of that pool loads now
};
