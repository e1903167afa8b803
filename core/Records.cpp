#include "ChannelType.h"
#include "Zor_String.h"

#include <cstring>

ChannelType::ChannelType()
    : name{}, type(zeroGuid), baseType(zeroGuid), mainVersion(1), interfaceVersion(50),
      channelVersion(1), typeFlag(0), reservedFlag(0), fill{} {}

ChildCreation::ChildCreation()
    : acceptedType(), requestLink(-1), reservedLinkFlag(0), autoCreate(false), linkName{},
      autoCreateType(zeroGuid), header(nullptr), linkOption(1), emptySearchStart(0) {}

PublicCallInfo::PublicCallInfo()
    : channelName{}, poolName{}, groupFile{}, requestedPublicChannelNr(0), autoLoadGroup(true),
      dynamicAutoLoadGroup(0), childCreation() {
    std::strcpy(channelName, "No Name");
    std::strcpy(poolName, "No Pool");
    std::strcpy(groupFile, "No File");
    childCreation.acceptedType.type = wildcardTypeGuid;
    childCreation.acceptedType.baseType = wildcardTypeGuid;
}

ChannelDependency::ChannelDependency() : type(zeroGuid) {}

ChannelDependency::~ChannelDependency() {
    for (int i = 0; i < dllNames.GetItemCount(); ++i) delete (Zor_String*)dllNames.GetItem(i);
    dllNames.ReleaseItems();
}
