// The wiring every channel plug-in library shares.
//
// One line per library defines its entry points and its type record:
//     KOX_PLUGIN(Kox_DX8_CameraChannel, "DX8 Camera", KOX_DX8_CAMERA_GUID, KOX_DX8_CAMERA_GUID);
// (versions 1, 50, 1 and type flag 0; a channel version and a type flag may follow the base).
//
// Classes other libraries derive from or call are exported with KOX_PLUGIN_API, and a class
// whose type is known names it once after its declaration:
//     class KOX_PLUGIN_API Kox_FloatChannel : public Zor_Channel { ... };
//     KOX_CHANNEL_TYPE(Kox_FloatChannel, KOX_FLOAT_CHANNEL_GUID);
// so that a channel read from a file is cast only after its type was checked:
//     if (Kox_FloatChannel* value = kox::ChannelCast<Kox_FloatChannel>(GetChild(2))) ...
//     auto* device = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
//
// Link positions are a table, declared in order (position i is the table's row i):
//     const kox::Link kLinks[] = {
//         {"Object Matrix", "Matrix", KOX_MATRIX_CHANNEL_GUID},
//         {.name = "Surfaces", .typeText = "DX8 Surface", .type = KOX_DX8_SURFACE_GUID,
//          .variable = true, .linkOption = 0},
//     };
//     kox::DeclareLinks<kLinks>(*this);
#pragma once

#include <ChancoreExport.h>
#include <ChannelType.h>
#include <EngineInterface.h>
#include <Zor_Channel.h>

#include <windows.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

// Classes of a plug-in library that other libraries link against or call by name.
#define KOX_PLUGIN_API __attribute__((visibility("default")))

namespace kox {

// The type a channel class answers to; specialised for each class by KOX_CHANNEL_TYPE. A class
// without one cannot be the target of ChannelCast (a derived class never inherits its base's).
template <class T>
struct ChannelTypeOf;

// The record GetType hands out.
inline ChannelType TypeRecord(const char* name, const GUID& type, const GUID& baseType,
                              int channelVersion = 1, int typeFlag = 0) {
    ChannelType record = MakeChannelType(name, type, baseType);
    record.channelVersion = channelVersion;
    record.typeFlag = typeFlag;
    return record;
}

// `channel` as a T when its own or its base type is T's type; NULL otherwise.
template <class T>
T* ChannelCast(Zor_Channel* channel) {
    if (channel == nullptr || !channel->IsOfType(ChannelTypeOf<T>::type)) return nullptr;
    return static_cast<T*>(channel);
}

// The engine's unique channel of T's type (and name, when given), checked like ChannelCast.
template <class T>
T* UniqueChannel(EngineInterface* engine, const char* name = nullptr) {
    return engine != nullptr ? ChannelCast<T>(engine->GetUniqueChannel(ChannelTypeOf<T>::type, name)) : nullptr;
}

// Input k of a class: the k-th child, counted in children-list order, whose own or base type is
// T's type.
template <class T>
T* Input(Zor_Channel& owner, int k) {
    return ChannelCast<T>(owner.GetChildFromLinkGuid(ChannelTypeOf<T>::type, k));
}

// One link position: a fixed position holds one child, a variable one any number.
struct Link {
    const char* name;
    const char* typeText;
    GUID type;
    bool variable = false;
    int linkOption = 1;
    bool autoCreate = false;
    GUID autoCreateType = zeroGuid;  // zero: the accepted type
};

inline ChildCreation LinkPosition(const Link& link, int position) {
    return MakeLinkPosition(link.name, link.typeText, link.type, link.variable ? -1 : position,
                            link.autoCreate, link.autoCreateType, link.linkOption);
}

// Clears the channel's declarations and declares the table's positions 0, 1, 2 ... in order.
template <size_t N>
void DeclareLinks(Zor_Channel& channel, const Link (&links)[N]) {
    channel.SetChildCreationCount((int)N);
    for (size_t i = 0; i < N; ++i) channel.SetChildCreateType(LinkPosition(links[i], (int)i), (int)i);
}

// The same for a table that lives as long as its library (a constant at namespace scope): every
// channel of the class declares the same positions, so they are made once, on the first channel,
// and the records they share are looked up once too.
template <const auto& links>
void DeclareLinks(Zor_Channel& channel) {
    constexpr size_t N = std::extent_v<std::remove_reference_t<decltype(links)>>;
    static const std::array<ChildCreation, N> made = [] {
        std::array<ChildCreation, N> positions;
        for (size_t i = 0; i < N; ++i) positions[i] = LinkPosition(links[i], (int)i);
        return positions;
    }();
    static std::array<std::atomic<ChildCreation*>, N> kept{};
    channel.DeclarePositions(made.data(), (int)N, kept.data());
}

}  // namespace kox

#define KOX_CHANNEL_TYPE(Class, guid)                 \
    namespace kox {                                   \
    template <>                                       \
    struct ChannelTypeOf<Class> {                     \
        static constexpr GUID type = guid;            \
    };                                                \
    }                                                 \
    static_assert(true, "")

// A plug-in library's entry points: GetType hands out the type record made from the arguments
// after the class (see kox::TypeRecord), InitDLL makes one object of the class.
#define KOX_PLUGIN(Class, ...)                                              \
    PLUGIN_EXPORT ChannelType* GetType() {                                  \
        static ChannelType record = kox::TypeRecord(__VA_ARGS__);           \
        return &record;                                                     \
    }                                                                       \
    PLUGIN_EXPORT Zor_Channel* InitDLL() { return new Class(); }            \
    static_assert(true, "")
