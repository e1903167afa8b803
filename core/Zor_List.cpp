/*
 * Keeps an ordered array of untyped pointers that grows as entries are added. The list owns the
 * array but never frees what the entries point to. Methods that add entries grow the array through
 * IncreaseRealListLength, which returns nothing: on failure it leaves the array as it was, so the
 * callers compare against capacity again before writing. Slots from count up to capacity hold no
 * meaningful value.
 */
#include "Zor_List.h"

#include "EngineInterface.h"
#include "SmallBlocks.h"
#include "Zor_Channel.h"

#include <climits>
#include <cstring>
#include <new>

namespace {
// Most entries a list may hold: keeps the byte size of the array well inside int range.
constexpr double maxCapacity = (double)(INT_MAX / 2 / sizeof(void*));

// Arrays of the many short lists (every channel has two) share the small-block slabs. NULL when
// the memory is not there.
void** NewArray(int entries) {
    return static_cast<void**>(tessark::core::AllocateSmallBlockOrNull(sizeof(void*) * (size_t)entries));
}
// The block is given back with its byte size, so entries must be the number it was allocated with;
// capacity therefore has to match the array exactly.
void FreeArray(void** items, int entries) {
    if (items) tessark::core::FreeSmallBlock(items, sizeof(void*) * (size_t)entries);
}

void ReportToBox(const char* text, int value, bool withValue) {
    EngineInterface* engine = EngineInterface::LiveGlobalEngine();
    if (!engine) return;
    if (withValue)
        engine->showMessageBox(text, value);
    else
        engine->showMessageBox(text);
}
}  // namespace

Zor_List::Zor_List() : items(nullptr), count(0), capacity(0) {}

// The members must be empty first, because the assignment frees whatever array they describe.
Zor_List::Zor_List(const Zor_List& other) : items(nullptr), count(0), capacity(0) { *this = other; }

Zor_List& Zor_List::operator=(const Zor_List& other) {
    if (this == &other) return *this;
    // The old entries go before the new array is requested, so a failed allocation leaves this
    // list empty.
    ReleaseItems();
    if (other.count > 0) {
        items = NewArray(other.count);
        if (items) {
            std::memcpy(items, other.items, sizeof(void*) * other.count);
            count = capacity = other.count;
        }
    }
    return *this;
}

Zor_List::~Zor_List() { FreeArray(items, capacity); }

void Zor_List::IncreaseRealListLength(int requestedSize) {
    if (requestedSize < -1) requestedSize = -1;
    int current = capacity < 0 ? 0 : capacity;
    int base = requestedSize == -1 ? current : requestedSize;
    // Computed in double so that a large base cannot overflow int. With -1 an empty list gets 32
    // slots, then 32 * 1.25 + 32 = 72, then 122.
    double wanted = (double)base * 1.25 + 32.0;
    if (wanted > maxCapacity) {
        ReportToBox("Error couldn't extend list", wanted > INT_MAX ? INT_MAX : (int)wanted, true);
        return;
    }
    int newCapacity = (int)wanted;
    void** grown = NewArray(newCapacity);
    if (!grown) {
        ReportToBox("Error couldn't extend list", newCapacity, true);
        return;
    }
    int keep = count < newCapacity ? count : newCapacity;
    if (keep > 0) std::memcpy(grown, items, sizeof(void*) * keep);
    FreeArray(items, capacity);
    items = grown;
    capacity = newCapacity;
}

int Zor_List::AddItem(void* item) {
    if (count >= capacity) IncreaseRealListLength(-1);
    if (count >= capacity) return -1;
    items[count] = item;
    return count++;
}

// Fills the first null slot if there is one, so the returned index may lie before the end.
int Zor_List::AddItemOrNULL(void* item) {
    for (int i = 0; i < count; ++i)
        if (!items[i]) {
            items[i] = item;
            return i;
        }
    return AddItem(item);
}

bool Zor_List::InsertItem(void* item, int index) {
    // One slot must stay free beyond the new entry: with count 31 and capacity 32 the list first
    // grows to 72.
    if (count + 1 >= capacity) IncreaseRealListLength(count + 1);
    if (count + 1 >= capacity) {
        ReportToBox("Zor_List::InsertItem Error reallist is to small!!!", 0, false);
        return false;
    }
    if (index < 0) return false;
    if (index > count) return AddItem(item) >= 0;
    std::memmove(items + index + 1, items + index, sizeof(void*) * (count - index));
    items[index] = item;
    ++count;
    return true;
}

void Zor_List::RemoveItem(int index) {
    if (index < 0 || index >= count) return;
    std::memmove(items + index, items + index + 1, sizeof(void*) * (count - index - 1));
    --count;
}

void Zor_List::SetItem(void* item, int index) {
    if (index < 0) return;
    // An append with room to spare: what Allocate(index + 1) would do, without the call.
    if (index == count && count + 2 < capacity) {
        items[count++] = item;
        return;
    }
    if (index >= count) {
        // index + 1 would overflow at INT_MAX. Allocate nulls the gap, so setting index 5 in a
        // list of 2 leaves entries 2 to 4 null.
        if (index == INT_MAX || !Allocate(index + 1)) return;
    }
    items[index] = item;
}

bool Zor_List::Allocate(int newCount) {
    if (newCount < 0) return false;
    if (newCount >= capacity - 1) IncreaseRealListLength(newCount);
    if (newCount >= capacity) return false;
    for (int i = count; i < newCount; ++i) items[i] = nullptr;
    count = newCount;
    return true;
}

void Zor_List::ReleaseItems() {
    FreeArray(items, capacity);
    items = nullptr;
    count = 0;
    capacity = 0;
}

// Keeps the array for reuse, unlike ReleaseItems.
void Zor_List::ClearItems() { count = 0; }
