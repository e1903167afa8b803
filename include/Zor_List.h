// Growable array of untyped pointers. The list never owns what its entries point to.
#pragma once

#include "ChancoreExport.h"

#include <cstdint>

class CHANCORE_API Zor_List {
public:
    Zor_List();
    Zor_List(const Zor_List& other);             // duplicates the array, not the items
    Zor_List& operator=(const Zor_List& other);
    virtual ~Zor_List();

    int AddItem(void* item);                      // index used; -1 when the list cannot grow
    int AddItemOrNULL(void* item);                // first hole, else appended
    bool InsertItem(void* item, int index);
    void RemoveItem(int index);
    void* GetItem(int index) const { return index < 0 || index >= count ? nullptr : items[index]; }
    void SetItem(void* item, int index);
    int GetItemCount() const { return count; }
    // Where entry `index` is kept (NULL out of range), for fetching it ahead without reading it.
    void* const* GetItemAddress(int index) const { return index < 0 || index >= count ? nullptr : items + index; }
    bool Allocate(int newCount);
    void ReleaseItems();
    void ClearItems();

protected:
    void IncreaseRealListLength(int requestedSize);

    void** items;
    int32_t count;
    int32_t capacity;
};
