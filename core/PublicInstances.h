// What a public call keeps per instance number of its target (the resolved channel, the mark
// while it waits): only for the numbers it was asked for, so a number read from a file sizes
// nothing. The list holds owned InstanceEntry records.
#pragma once

#include "Zor_List.h"

#include <cstdint>

class Zor_Channel;

namespace tessark::core {

struct InstanceEntry {
    int32_t instance;
    Zor_Channel* channel;
};

inline InstanceEntry* FindInstance(Zor_List* list, int instance) {
    for (int i = 0; list && i < list->GetItemCount(); ++i) {
        InstanceEntry* e = (InstanceEntry*)list->GetItem(i);
        if (e && e->instance == instance) return e;
    }
    return nullptr;
}

inline Zor_Channel* InstanceChannel(Zor_List* list, int instance) {
    InstanceEntry* e = FindInstance(list, instance);
    return e ? e->channel : nullptr;
}

// NULL forgets the number.
inline void SetInstanceChannel(Zor_List*& list, int instance, Zor_Channel* channel) {
    InstanceEntry* e = FindInstance(list, instance);
    if (!channel) {
        if (!e) return;
        for (int i = 0; i < list->GetItemCount(); ++i)
            if (list->GetItem(i) == e) {
                list->RemoveItem(i);
                break;
            }
        delete e;
        return;
    }
    if (e) {
        e->channel = channel;
        return;
    }
    if (!list) list = new Zor_List;
    e = new InstanceEntry{instance, channel};
    if (list->AddItem(e) < 0) delete e;
}

inline void FreeInstances(Zor_List*& list) {
    for (int i = 0; list && i < list->GetItemCount(); ++i) delete (InstanceEntry*)list->GetItem(i);
    delete list;
    list = nullptr;
}

}  // namespace tessark::core
