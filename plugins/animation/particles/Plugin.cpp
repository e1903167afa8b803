// Plug-in entry points of the particle object.
#include <animation/Kox_DX8_ParticleObject.h>

#include <values/KoxValueTypes.h>

namespace {
ChannelType channelType;
}  // namespace

extern "C" KOX_PARTICLES_API ChannelType* GetType() {
    // Its base type lets it stand in for object data at link positions.
    kox_values::FillChannelType(channelType, "DX8 ParticleObject", KOX_DX8_PARTICLEOBJECT_GUID,
                                KOX_DX8_OBJECTDATA_GUID);
    return &channelType;
}

extern "C" KOX_PARTICLES_API Zor_Channel* InitDLL() { return new Kox_DX8_ParticleObject(); }
