/*
 * Runs the Win32 registry calls against two replaceable stores, one in memory and one in a text
 * file, and checks key lookup, value sizes, persistence and damaged files. SetText, GetText and
 * Create wrap the raw calls, so a test reads as writes followed by comparisons of strings. A store
 * has to be chosen before the first key is opened, because the calls work on whichever store is
 * current. The file-backed tests end by going back to the memory store, so the process is not left
 * pointing at a path in their temporary directory.
 */
#include <platform_hooks.h>
#include <tessark_test_support.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using tessark::test::TempDir;

namespace {
// The stored size counts the terminator, so "abcd" goes in as 5 bytes. The text must not be null,
// as strlen reads it.
LSTATUS SetText(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), (DWORD)std::strlen(text) + 1);
}

// Failures come back as marker strings, which lets a test cover presence, type and content with
// one comparison. A value larger than the 256-byte buffer also gives "<missing>", since any result
// but ERROR_SUCCESS does.
std::string GetText(HKEY key, const char* name) {
    char buffer[256];
    DWORD size = sizeof(buffer), type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return "<missing>";
    // The string is built up to the first zero byte, so this relies on the query delivering
    // terminated text.
    return type == REG_SZ ? std::string(buffer) : "<not text>";
}

// EXPECT is used because gtest's ASSERT macros return void and cannot stand in a function with a
// result. After a failure the caller may therefore get a null handle. The caller closes the key.
HKEY Create(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}
}  // namespace

TEST(Registry, KeysAndValuesIgnoreCase) {
    tessark::test::MemoryRegistryScope scope;
    // Starting from a non-null value proves that the failed open itself clears the handle.
    HKEY missing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessark", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    DWORD disposition = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessark\\Player", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetText(key, "WriteErrorLog", "No"), ERROR_SUCCESS);
    RegCloseKey(key);

    // This handle stays open while the key is changed through another one below, so it shows that
    // both see the same data.
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\tessark\\PLAYER", 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_EQ(GetText(again, "writeerrorlog"), "No");
    EXPECT_EQ(GetText(again, "TskCrCCheck"), "<missing>");
    // Intermediate keys were made too.
    HKEY parent = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TESSARK", 0, KEY_READ, &parent), ERROR_SUCCESS);
    RegCloseKey(parent);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessark\\Player", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // The variable still holds REG_CREATED_NEW_KEY from the first call, so this passes only if the
    // second call writes it.
    EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(SetText(key, "WRITEERRORLOG", "Yes"), ERROR_SUCCESS);  // same value, other case
    EXPECT_EQ(GetText(again, "WriteErrorLog"), "Yes");
    EXPECT_EQ(RegDeleteValueA(key, "writeErrorLog"), ERROR_SUCCESS);
    // One delete was enough although the value had been written under two spellings, so there was
    // only ever one value.
    EXPECT_EQ(RegDeleteValueA(key, "writeErrorLog"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    RegCloseKey(again);
    EXPECT_EQ(RegCloseKey(again), ERROR_INVALID_HANDLE);
}

TEST(Registry, QuerySizeConventions) {
    tessark::test::MemoryRegistryScope scope;
    HKEY key = Create("Software\\Sizes");
    ASSERT_EQ(SetText(key, "Name", "abcd"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // A null data pointer asks for type and size only, and counts as success instead of
    // ERROR_MORE_DATA.
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);  // with the terminator
    EXPECT_EQ(type, (DWORD)REG_SZ);
    char small[4] = {'x', 'x', 'x', 'x'};
    // The size is both input and output: capacity going in, bytes needed or written coming out. It
    // has to be set again before each query.
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    // Even on failure the size becomes the 5 bytes needed, so a caller can allocate that much and
    // retry.
    EXPECT_EQ(size, 5u);
    char exact[5];
    size = sizeof(exact);
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, "abcd");

    // A size that leaves the terminator out still reads back as a terminated text.
    ASSERT_EQ(RegSetValueExA(key, "Short", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 3), ERROR_SUCCESS);
    // Only x, y and z were stored, and GetText's buffer is not initialised, so the match depends
    // on the query adding the zero.
    EXPECT_EQ(GetText(key, "Short"), "xyz");

    DWORD number = 0x12345678, out = 0;
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    size = sizeof(out);
    EXPECT_EQ(RegQueryValueExA(key, "count", nullptr, &type, reinterpret_cast<BYTE*>(&out), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(out, number);
    // A REG_DWORD must be exactly 4 bytes; 2 are refused.
    EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 2),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
    // The value still exists, but the query through a closed handle fails, which GetText reports
    // as missing.
    EXPECT_EQ(GetText(key, "Name"), "<missing>");  // closed handle
}

TEST(Registry, FileStoreRoundTrip) {
    TempDir dir;
    std::string file = dir.File("cfg\\tessark\\registry");  // missing directories are made
    tessark::platform::UseRegistryFile(dir.File("cfg/tessark/registry"));
    EXPECT_EQ(tessark::platform::RegistryFilePath(), dir.File("cfg/tessark/registry"));
    HKEY key = Create("Software\\Tessark");
    // These are characters that a quoted, line-based format cannot hold as they are: a quote, a
    // backslash, a tab, a line break and a control byte.
    const char* tricky = "quote \" backslash \\ tab\t newline\n \x01 end";
    ASSERT_EQ(SetText(key, "Tricky Name", tricky), ERROR_SUCCESS);
    // The empty name is the key's default value. It is read back below with a null name, which
    // means the same.
    ASSERT_EQ(SetText(key, "", "default"), ERROR_SUCCESS);
    // The leading zero byte would cut the value short if it were handled as text.
    const BYTE blob[] = {0, 1, 0xFE};
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
    RegCloseKey(key);

    // A fresh read of the same file.
    tessark::platform::UseRegistryFile(dir.File("cfg/tessark/registry"));
    HKEY reopened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\tessark", 0, KEY_READ, &reopened), ERROR_SUCCESS);
    EXPECT_EQ(GetText(reopened, "tricky name"), tricky);
    EXPECT_EQ(GetText(reopened, nullptr), "default");
    BYTE back[8];
    DWORD size = sizeof(back), type = 0;
    ASSERT_EQ(RegQueryValueExA(reopened, "blob", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(back, blob, 3), 0);
    RegCloseKey(reopened);
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(TempDir::Read(dir.File("cfg/tessark/registry")).rfind("tessark-registry 1\n", 0), 0u);
    tessark::platform::UseMemoryRegistry();
}

TEST(Registry, CorruptFileReadsAsEmptyAndIsKept) {
    TempDir dir;
    // Each text breaks a different rule: no header line, a key path without its closing quote, a
    // value before any key, a byte that is not hexadecimal, and an unknown escape.
    const char* damaged[] = {
        "garbage",
        "tessark-registry 1\nkey \"HKEY_CURRENT_USER\\\\A\nsz \"x\" \"y\"\n",
        "tessark-registry 1\nsz \"x\" \"y\"\n",
        "tessark-registry 1\nkey \"HKEY_CURRENT_USER\\\\A\"\nval \"x\" 3 0G\n",
        "tessark-registry 1\nkey \"HKEY_CURRENT_USER\\\\A\"\nsz \"x\" \"\\q\"\n",
    };
    for (const char* text : damaged) {
        std::string file = dir.Write("registry", text);
        // The capture must exist before the store is chosen, so that a message printed while
        // reading is not missed.
        tessark::test::DebugOutputCapture debug;
        tessark::platform::UseRegistryFile(file);
        HKEY key = nullptr;
        // Some of the texts hold a good line for key A before the damage. Not finding A shows that
        // nothing is kept from a partly read file.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND) << text;
        EXPECT_NE(debug.Text().find("damaged"), std::string::npos);
        // The next write keeps the damaged file aside.
        HKEY created = Create("B");
        RegCloseKey(created);
        EXPECT_EQ(TempDir::Read(file + ".corrupt"), text);
        EXPECT_EQ(TempDir::Read(file).rfind("tessark-registry 1\n", 0), 0u);
        // Every round uses the same file name, so the copy is removed to let the next round start
        // without one.
        std::remove((file + ".corrupt").c_str());
    }
    tessark::platform::UseMemoryRegistry();
}
