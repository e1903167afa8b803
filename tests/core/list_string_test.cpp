/*
 * Pins the edge behaviour of Zor_List and Zor_String: how capacity grows, which indexes are
 * accepted, and where text is cut. Each test makes its own objects, so tests share no state, but
 * within a test the steps build on one another and can't be reordered freely. List tests store
 * made-up pointers and compare them; string tests read the text back through GetString.
 */
#include "Zor_List.h"
#include "Zor_String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Exposes the capacity the growth rule produced.
class ProbeList : public Zor_List {
public:
    int Capacity() const { return capacity; }
};

// Turns a number into a pointer value that is only compared, never dereferenced. Callers pass i +
// 1 for item i, since P(0) would look like an empty slot.
void* P(intptr_t v) { return (void*)v; }
}  // namespace

TEST(ZorList, AppendGrowthFollowsTheCapacitySequence) {
    ProbeList list;
    std::vector<int> capacities;
    for (int i = 0; i < 1059; ++i) {
        ASSERT_EQ(list.AddItem(P(i + 1)), i);
        if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
    }
    // The figures fit n + n/4 + 32 in integer arithmetic, n being the item count when the list is
    // full: 0 gives 32, 32 gives 72, 122 gives 122 + 30 + 32 = 184. The 1059 items exactly fill
    // the last step.
    EXPECT_EQ(capacities, (std::vector<int>{32, 72, 122, 184, 262, 359, 480, 632, 822, 1059}));
    EXPECT_EQ(list.GetItem(1058), P(1059));
}

TEST(ZorList, IndexedOperations) {
    ProbeList list;
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(0), nullptr);

    list.SetItem(P(7), 10);  // extends with holes
    EXPECT_EQ(list.GetItemCount(), 11);
    // Here n is the count needed, 11: 11 + 2 + 32 = 45.
    EXPECT_EQ(list.Capacity(), 45);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(list.GetItem(i), nullptr);
    EXPECT_EQ(list.GetItem(10), P(7));
    EXPECT_EQ(list.GetItem(11), nullptr);
    list.SetItem(P(1), -1);  // ignored
    EXPECT_EQ(list.GetItemCount(), 11);

    ProbeList five;
    for (int i = 0; i < 5; ++i) five.AddItem(P(i + 1));
    five.SetItem(nullptr, 3);
    // The hole at index 3 is filled first; with no hole left, the next call appends at 5.
    EXPECT_EQ(five.AddItemOrNULL(P(40)), 3);
    EXPECT_EQ(five.AddItemOrNULL(P(50)), 5);

    five.RemoveItem(0);
    EXPECT_EQ(five.GetItem(0), P(2));
    EXPECT_EQ(five.GetItemCount(), 5);
    // Six items less one leaves indexes 0 to 4, so 5 is just past the end.
    five.RemoveItem(5);  // out of range: nothing
    EXPECT_EQ(five.GetItemCount(), 5);

    int capacity = five.Capacity();
    // Allocate sets the item count: a smaller one drops the tail but keeps the memory, and a
    // negative one is refused without change.
    EXPECT_TRUE(five.Allocate(2));
    EXPECT_EQ(five.GetItemCount(), 2);
    EXPECT_EQ(five.Capacity(), capacity);
    EXPECT_FALSE(five.Allocate(-1));
    EXPECT_EQ(five.GetItemCount(), 2);

    ProbeList small;
    small.AddItem(P(1));
    EXPECT_TRUE(small.Allocate(100));
    // 100 + 25 + 32 = 157, and the added slots read as null.
    EXPECT_EQ(small.Capacity(), 157);
    EXPECT_EQ(small.GetItem(99), nullptr);
}

TEST(ZorList, InsertAndClear) {
    ProbeList list;
    for (int i = 0; i < 3; ++i) list.AddItem(P(i + 1));
    EXPECT_TRUE(list.InsertItem(P(9), 1));
    EXPECT_EQ(list.GetItem(1), P(9));
    EXPECT_EQ(list.GetItem(3), P(3));
    // Unlike SetItem, an index past the end leaves no holes: 4 + 5 = 9 lands at index 4.
    EXPECT_TRUE(list.InsertItem(P(8), list.GetItemCount() + 5));  // appended at count
    EXPECT_EQ(list.GetItem(4), P(8));
    EXPECT_EQ(list.GetItemCount(), 5);
    EXPECT_FALSE(list.InsertItem(P(7), -1));
    EXPECT_EQ(list.GetItemCount(), 5);

    int capacity = list.Capacity();
    list.ClearItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.Capacity(), capacity);
    // ClearItems keeps the buffer for reuse, while ReleaseItems also gives up the capacity.
    list.ReleaseItems();
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.GetItem(0), nullptr);
}

TEST(ZorString, SetAddAndCut) {
    Zor_String s;
    EXPECT_EQ(s.GetString(), nullptr);
    // Empty text and no text are distinct states: "" gives a real buffer, null gives a null
    // pointer.
    s.SetString("");
    ASSERT_NE(s.GetString(), nullptr);
    EXPECT_STREQ(s.GetString(), "");
    s.SetString(nullptr);
    EXPECT_EQ(s.GetString(), nullptr);

    s.AddString("ab");
    EXPECT_STREQ(s.GetString(), "ab");
    s.SetString("x");
    s.AddString("ab");
    EXPECT_STREQ(s.GetString(), "xab");
    s.AddString(nullptr);
    EXPECT_STREQ(s.GetString(), "xab");

    std::string big(70000, 'q');
    s.SetString(big.c_str());
    // Text is capped at 65534 characters, and adding to a full string changes nothing.
    EXPECT_EQ(std::strlen(s.GetString()), 65534u);
    s.AddString("more");
    EXPECT_EQ(std::strlen(s.GetString()), 65534u);
    s.SetString(big.substr(0, 65530).c_str());
    s.AddString("123456789");
    // Only 65534 - 65530 = 4 characters still fit, so the addition is cut rather than refused.
    EXPECT_EQ(std::string(s.GetString()).substr(65530), "1234");

    // The source lies inside the buffer being replaced, so it has to be copied before that buffer
    // goes. 65534 - 65000 leaves 534 characters.
    s.SetString(s.GetString() + 65000);  // from its own text
    EXPECT_EQ(std::strlen(s.GetString()), 534u);

    s.SetString("abcdef");
    // Zero is ignored rather than emptying the text, and a limit equal to the length cuts nothing.
    s.SetMaxCars(0);
    s.SetMaxCars(6);
    EXPECT_STREQ(s.GetString(), "abcdef");
    s.SetMaxCars(3);
    EXPECT_STREQ(s.GetString(), "abc");
    s.StrUpr();
    EXPECT_STREQ(s.GetString(), "ABC");
    s.StrLwr();
    EXPECT_STREQ(s.GetString(), "abc");
}

// Cuts after the last slash of either kind, editing the caller's buffer and returning it. A
// separator at index 0 doesn't count, so "\\file.dll" stays whole, and a trailing one leaves an
// empty name. The object's own string stays null.
TEST(ZorString, MakeFULLName) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\dir\\file.dll", "file.dll"},
        {"dir/file.dll", "file.dll"},
        {"file.dll", "file.dll"},
        {"\\file.dll", "\\file.dll"},
        {"a\\b/c.so", "c.so"},
        {"dir\\", ""},
    };
    Zor_String s;
    for (const Case& c : cases) {
        char buffer[260];
        std::strcpy(buffer, c.in);
        EXPECT_EQ(s.MakeFULLName(buffer), buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    EXPECT_EQ(s.GetString(), nullptr);
}
