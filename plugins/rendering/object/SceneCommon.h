// Small helpers the scene plug-ins share: link declarations, type records, float blocks.
#pragma once

#include <ChannelType.h>
#include <Zor_Channel.h>
#include <values/KoxValueTypes.h>

#include <cstring>

namespace scene {

struct Link {
    const char* name;
    const char* typeText;
    GUID type;
    bool variable;
    int linkOption;
    bool autoCreate;
    GUID autoCreateType;  // zero: the accepted type
};

inline ChildCreation MakeCreation(const Link& link, int position) {
    return MakeLinkPosition(link.name, link.typeText, link.type, link.variable ? -1 : position,
                            link.autoCreate, link.autoCreateType, link.linkOption);
}

template <size_t N>
void DeclareLinks(Zor_Channel& channel, int count, const Link (&links)[N]) {
    channel.SetChildCreationCount(count);
    for (size_t i = 0; i < N; ++i) channel.SetChildCreateType(MakeCreation(links[i], (int)i), (int)i);
}

inline void FillType(ChannelType& record, const char* name, const GUID& type, const GUID& baseType) {
    kox_values::FillChannelType(record, name, type, baseType);
}

// True when `channel` is present and its base type is `type`.
inline bool BaseIs(Zor_Channel* channel, const GUID& type) {
    return channel != nullptr && channel->GetChannelType().baseType == type;
}
inline bool OwnOrBaseIs(Zor_Channel* channel, const GUID& type) {
    return channel != nullptr && channel->GetChannelType().Matches(type);
}

// A float truncated toward zero; NaN and values beyond the int range give `outside`.
inline int Truncate(float value, int outside) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return outside;
    return (int)value;
}

}  // namespace scene
